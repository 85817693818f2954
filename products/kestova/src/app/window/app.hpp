// The application object's logic without its window: the rig with its history, the audio
// member, the application state, the status pass, the action dispatcher and the rig commands.
// The window side (frame cycle, FrameView, theme installation) builds on these members.
// UI thread only.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/core/action.hpp"
#include "app/core/app_state.hpp"
#include "app/window/audio_control.hpp"
#include "app/core/clock.hpp"
#include "app/core/dispatcher.hpp"
#include "app/core/file_dialog_worker.hpp"
#include "app/core/history.hpp"
#include "domain/rack_error.hpp"
#include "storage/bank_watch.hpp"

namespace kestova::app::window {

// Built on the application model's vocabulary.
using namespace core;

// Demo riff names by index; an index past the table reads as riff 0.
std::string_view demo_riff_name(std::uint8_t index);

// The desktop services the rig and cabinet commands use; tests replace them.
struct DesktopServices {
    std::function<std::optional<std::filesystem::path>()> pick_ir_file;
    std::function<std::optional<std::filesystem::path>()> import_dialog;
    std::function<std::optional<std::filesystem::path>(std::string_view)> export_dialog;
    std::function<std::optional<domain::RackError>()> open_folder;
    std::function<std::optional<std::string>()> take_folder_error;
    // Whether the file dialogs can be shown at all; empty: they can.
    std::function<bool()> dialogs_available;

    // The native dialogs and the desktop's file manager.
    static DesktopServices system();
};

struct AppParts {
    std::unique_ptr<AudioEngine> engine;
    storage::StoredSettings stored = storage::StoredSettings::make_default();
    DeviceLists device_lists;
    DeviceLister device_lister;
    // The engine's shared controls; the engine above must have been given these same ones.
    platform::audio::EngineControls controls = platform::audio::EngineControls::create();
    std::function<void()> repaint;
    MonotonicClock clock = system_clock_source();
    DesktopServices desktop = DesktopServices::system();
    storage::settings_store::SaveFunction save;  // empty: the settings file in the data directory
};

// The fixed part of a take's file name, shown when the saved path has no usable file name.
inline constexpr std::string_view kTakeBaseName = "kestova-take.wav";

// The standalone program is the dispatcher's target: its undo history and its audio engine carry
// out the user's actions.
class App : public core::DispatchTarget {
public:
    explicit App(AppParts parts);

    // Status line and audio texts.
    void update_status();
    void refresh_audio_text();
    backend::ChainMeterValues meters_snapshot() const;

    // Audio control.
    void sync_tuner_rate(std::uint32_t rate);
    void start_requested_audio();
    void submit_audio_settings(const domain::RackState& rack, const storage::AudioSettings& fallback);
    void apply_requested_audio();
    std::optional<storage::AudioSettings> finish_audio_settings(const domain::RackState& rack,
                                                                const storage::AudioSettings& fallback);
    void feed_tuner();
    std::optional<DeviceLists> poll_device_scan();

    // The frame's actions, in push order.
    void apply_actions(std::span<const Action> actions);

    // Rig commands.
    void request_load_rig(std::string_view name, RigBank bank) override;
    void load_rig(std::string_view name, RigBank bank);
    void save_rig_as(std::string_view name) override;
    void save_current_rig() override;
    void save_rig(std::string_view name);
    void accept_pending_dialog() override;
    // The second answer of a waiting import over a rig of the same name; other dialogs ignore it.
    void keep_both_pending_dialog() override;
    // The import, export and cabinet IR commands open their dialog on a worker; the status pass
    // carries out the command once the dialog has closed (import through import_rig_from).
    void import_rig() override;
    // Reads the file and imports its rig, asking first when the current rig has unsaved edits and
    // when a user rig holds its name. Nothing is stored before the user has answered.
    void import_rig_from(const std::filesystem::path& path);
    void export_rig() override;
    bool file_dialog_open() const { return file_dialog_.open(); }
    void restore_last_rig();
    // Finds a rig of the list (the bank word "factory" or "user"; other words count as absent)
    // and installs it. False when none matches or it cannot be read.
    bool restore_voice(std::string_view name, const std::optional<std::string>& bank_word);

    // Declared so that they end in the order shutdown needs: the rig is released first, then the
    // audio control stops the engine, then the application state lets its settings writer finish.
    AppState state;
    AudioControl audio;
    Rig rig;
    // Notices the application composes itself are in Simplified Chinese while the kit shows it.
    bool chinese_texts = false;

private:
    MonoTime now() const { return clock_(); }
    void publish();
    void set_info(std::string_view text) override { state.notice.set_info(text, now()); }
    void set_error(std::string_view text) override { state.notice.set_error(text, now()); }

    // The rest of the dispatcher's target.
    UiFlags& ui_flags() override { return state.ui_flags; }
    domain::RackState& rack() override { return rig.current(); }
    storage::AudioSettings& requested_audio() override { return audio.requested; }
    void reset_module(domain::ModuleKind kind) override;
    void reset_chain() override;
    void toggle_compare() override;
    void copy_to_other_slot() override;
    void undo() override;
    void redo() override;
    void pick_cabinet_ir() override;
    void open_presets_folder() override;
    void request_quit() override;
    void allow_close() override { state.close_allowed = true; }
    void toggle_bypass() override;
    void toggle_demo_riff() override;
    void select_demo_riff(std::uint8_t index) override;
    void send_looper_command(LooperCommand command) override;
    void set_looper_level(float level) override;
    void toggle_recording() override;
    bool taps_tempo() const override { return true; }
    std::optional<float> tap_tempo() override;
    void scan_devices() override;
    void set_theme_choice(ThemeChoice choice) override;

    // Sends each new rack to the engine while one runs.
    RackPublisher engine_publisher();
    void remember_last_rig(const std::string& name, RigBank bank);
    // Pushes the change from `before` to the history and sends it to the engine.
    void commit_edit(const domain::RackState& before, std::optional<EditKey> key);
    void open_file_dialog(FileDialogRequest request, DialogFunction dialog);
    void collect_file_dialog();
    void continue_import(std::string name, const domain::RackState& rack);
    void finish_import(std::string_view name, const domain::RackState& rack, bool keep_both);
    void export_rig_to(const std::filesystem::path& path, const std::string& name, const domain::RackState& rack);
    void load_cabinet_ir(const std::filesystem::path& path);

    MonotonicClock clock_;
    DesktopServices desktop_;
    FileDialogWorker file_dialog_;
    // The user rig folder, looked at on every status pass so the rig list shows what other
    // programs add or delete there.
    storage::BankWatch bank_watch_;
};

}  // namespace kestova::app::window
