#pragma once
// The application behind one open plug-in editor: the standalone program's window shell in hosted
// mode over snapshots of the plug-in, with every change sent back through the bridge (the rig
// session's value changes as host gestures, structural and whole-rig changes as a new rack). The rig (its list,
// the current rig, the A/B slots, the baseline, the custom IR) is the rig session's, the same one
// the standalone program runs, over the bridge as its engine port; the plug-in instance keeps it
// between its views (a RigKeeper), so a view made again continues it. The editor keeps the status
// line, the open gesture, the bank listing and the theme. One thread runs it (the one that runs
// the editor).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <future>
#include <vector>

#include "app/core/action.hpp"
#include "app/core/dispatcher.hpp"
#include "app/editor/host_edits.hpp"
#include "app/core/rig.hpp"
#include "app/core/rig_keeper.hpp"
#include "app/core/rig_session.hpp"
#include "app/core/theme_choice.hpp"
#include "app/core/ui_flags.hpp"
#include "gui_core/context.hpp"
#include "gui_core/ui.hpp"
#include "shared/device_lists.hpp"
#include "platform/editor/editor_application.hpp"
#include "plugin/core/host_bridge.hpp"
#include "storage/audio_settings.hpp"
#include "storage/bank_watch.hpp"
#include "storage/preset_bank.hpp"

namespace kestova::app::editor {

// Built on the application model's vocabulary.
using core::Action;
using core::RigEntry;
using core::RigSession;
using core::Slot;
using core::ThemeChoice;
using core::UiFlags;
using core::UiWorkArea;

inline constexpr std::string_view kHostedStatus = "Hosted by your DAW";
inline constexpr std::string_view kHostedStatusZh = "由宿主托管";
// Where the hosting code leaves the host's hints in the context's temporary memory.
inline constexpr std::string_view kHostDarkKey = platform::editor::kHostDarkKey;
inline constexpr std::string_view kHostLanguageKey = platform::editor::kHostLanguageKey;
inline constexpr std::string_view kHostLanguageLockedKey = "vorlek-host-language-locked";
// Set in the context's temporary memory once the kit's fonts are in its font system.
inline constexpr std::string_view kFontsInstalledKey = "kestova-editor-fonts-installed";
// Dark, teal, comfortable: the theme when no settings can be read.
inline constexpr std::uint32_t kFallbackThemeBits = 0x01020001;

// The theme the stored settings name (the fallback when they cannot be read); computed once per
// process and kept.
ThemeChoice initial_theme_choice();
// Fills the process's cell now, if it is still empty.
void remember_initial_theme_choice();

// Lists the user rigs of the bank; it runs on a worker, as the folder may be slow to read.
using BankLister = std::function<std::vector<storage::preset_bank::UserRigEntry>()>;

// The editor is the dispatcher's target over a rig session whose engine port is the bridge: the
// session's value changes reach the plug-in as host edits, a change of modules or their order as
// a new rack, and a whole rig as both.
class EditorApp final : public platform::editor::EditorApplication,
                        private core::DispatchTarget,
                        private core::RigEnginePort {
public:
    // `keeper` holds the plug-in instance's rig between its views (none: a keeper of this
    // editor's own). `wall` is the clock the bank folder's watch reads the age of its times with.
    explicit EditorApp(std::shared_ptr<plugin::core::HostBridge> bridge,
                       std::shared_ptr<core::RigKeeper> keeper = nullptr,
                       BankLister list_bank = storage::preset_bank::list,
                       storage::BankWatch::WallClock wall = &std::chrono::system_clock::now);
    EditorApp(const EditorApp&) = delete;
    EditorApp& operator=(const EditorApp&) = delete;

    // The host's language and dark-mode hints, when they changed.
    void apply_host_hints(gui_core::Context& ctx) override;
    // One layout pass; the frame's actions are applied after its last pass.
    void ui(gui_core::Ui& root) override;
    // Ends the gestures a drag left open.
    void flush_pending_edit() override;
    // Whether the plug-in changed since the last pass drew it, or a file worker is pending.
    bool sync_from_plugin() override;

    // Applies one frame's actions to the rig session over the plug-in's rack; the session then
    // hands their changes to the bridge.
    void apply_actions(gui_core::Context& ctx, const std::vector<Action>& actions);
    // Every parameter but bypass, as complete gestures.
    void announce_rack(const domain::RackState& rack);
    void dispatch_edits(const std::vector<HostEdit>& edits);

    const std::string& status() const { return status_; }
    // The rig loaded, saved or imported in this editor; none while the host's project holds an
    // unnamed rig.
    std::optional<std::string> current_rig_name() const;
    // Whether the rack the last pass drew has moved away from the current rig as it was loaded or
    // saved, by edits in the editor or by the host (its automation, its own sets, a reset).
    bool unsaved() const;
    std::optional<domain::RigBank> rig_bank() const;
    const std::optional<std::string>& custom_ir_name() const { return session_.custom_ir_name(); }
    std::uint8_t compare_slot() const { return session_.active_slot() == Slot::A ? 0 : 1; }
    // Filled from the first pass's snapshot.
    std::optional<domain::RackState> other_slot() const;
    const std::vector<RigEntry>& rig_list() const { return session_.rig_list(); }
    const UiFlags& flags() const { return flags_; }
    UiFlags& flags() { return flags_; }
    std::optional<ThemeChoice> theme_choice() const { return theme_; }
    std::optional<std::uint16_t> open_gesture() const { return pending_.open; }
    // A file dialog or a bank listing has not answered yet.
    bool worker_pending() const { return session_.file_dialog_open() || listing_.has_value(); }

private:
    void apply_host_language(gui_core::Context& ctx);
    void apply_host_theme(gui_core::Context& ctx);
    void install_theme(gui_core::Context& ctx, ThemeChoice choice);
    // Installs the theme when what it was built from changed.
    void refresh_theme(gui_core::Context& ctx);
    // The rig session starts on the instance's rig as its last view left it, or, in the instance's
    // first view, on the plug-in's rack.
    void start(const domain::RackState& rack);
    // The instance's rig, taken up when another view changed it since this one last had it (true
    // then), and handed in when this view changed it.
    bool take_up_kept();
    void hand_in_kept();

    // The dispatcher's target. The frame's actions edit the session's rack, taken from the
    // plug-in's just before them.
    RigSession& rig_session() override { return session_; }
    // The hosted view's device and rate choices go nowhere: the host owns the audio.
    storage::AudioSettings& requested_audio() override { return ignored_audio_; }
    void toggle_bypass() override;
    void set_theme_choice(ThemeChoice choice) override;
    std::vector<Action> run_shell(gui_core::Ui& root, const plugin::core::PluginSnapshot& snapshot, UiFlags& flags);

    // The rig session's engine port: the bridge.
    domain::RackState play(const domain::RackState& rack) override;
    // Values and gestures as host edits, a change of structure as a new rack.
    void hand_over(const core::RigEdits& edits) override;
    std::uint32_t sample_rate() override { return bridge_->snapshot().sample_rate; }
    void set_custom_ir(const storage::custom_ir::LoadedIr& loaded, std::uint32_t rate) override;
    std::function<void()> waker() override;
    bool relist() override;

    // Takes a listing's answer, and starts the next one when one was asked for.
    void keep_listing(gui_core::Context& ctx);
    // The rack becomes the plug-in's and every parameter is told to the host.
    void play_whole_rig(const domain::RackState& rack);
    // A change no parameter carries (modules, their order): the rack becomes the plug-in's and the
    // host is told its project changed.
    void replace_structure(const domain::RackState& rack);

    std::shared_ptr<plugin::core::HostBridge> bridge_;
    std::shared_ptr<core::RigKeeper> keeper_;
    // The number of the kept rig this editor holds (RigKeeper::number).
    std::uint64_t kept_number_ = 0;
    // The context of the frame whose actions are being applied; set only while they are.
    gui_core::Context* ctx_ = nullptr;
    storage::AudioSettings ignored_audio_;
    BankLister list_bank_;
    std::optional<std::future<std::vector<storage::preset_bank::UserRigEntry>>> listing_;
    bool relist_ = true;
    // The user rig folder, looked at once a frame, so that the list follows what another program
    // (the standalone, a second editor) adds or deletes there.
    storage::BankWatch bank_watch_;
    UiFlags flags_;
    UiWorkArea work_;
    std::string status_ = std::string(kHostedStatus);
    RigSession session_;
    bool started_ = false;
    std::optional<plugin::core::PluginSnapshot> last_;
    std::uint8_t last_host_language_ = 10;
    PendingGesture pending_;
    std::optional<ThemeChoice> theme_;
    bool language_resolved_ = false;
    std::optional<bool> last_host_dark_;
    // What the installed theme was built from, and the style it left.
    struct InstalledTheme {
        std::uint32_t bits = 0;
        int language = -1;
        std::optional<gui_core::Theme> system;
        std::shared_ptr<const gui_core::Style> style;
        bool operator==(const InstalledTheme&) const = default;
    };
    std::optional<InstalledTheme> installed_;
    // What the hosted view shows in place of the program's audio state.
    storage::AudioSettings audio_;
    shared::DeviceLists devices_;
    // The host's rate as the status bar shows it, written again only when the rate changes.
    std::string audio_label_;
    std::optional<std::uint32_t> audio_label_rate_;
};

}  // namespace kestova::app::editor
