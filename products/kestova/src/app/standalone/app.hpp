// The application object's logic without its window: the rig session with its history, the audio
// member, the application state, the status pass and the host's side of the dispatcher.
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
#include "app/standalone/audio_control.hpp"
#include "app/core/clock.hpp"
#include "app/core/dispatcher.hpp"
#include "app/core/rig.hpp"
#include "app/core/rig_session.hpp"
#include "domain/rack_error.hpp"
#include "storage/bank_watch.hpp"

namespace kestova::app::standalone {

// Built on the application model's vocabulary.
using core::Action;
using core::AppState;
using core::MonoTime;
using core::MonotonicClock;
using core::PendingDialog;
using core::RigBank;
using core::RigSession;
using core::system_clock_source;
using core::ThemeChoice;

// Demo riff names by index; an index past the table reads as riff 0.
std::string_view demo_riff_name(std::uint8_t index);

// The desktop services of the rig and cabinet commands, and the folder opener's late failures;
// tests replace them.
struct DesktopServices : core::RigDialogs {
    std::function<std::optional<std::string>()> take_folder_error;

    // The native dialogs and the desktop's file manager.
    static DesktopServices system();
};

struct AppParts {
    std::unique_ptr<AudioEngine> engine;
    storage::StoredSettings stored = storage::StoredSettings::make_default();
    shared::DeviceLists device_lists;
    // When set, the start-up listing that fills the device lists is left to
    // App::list_start_devices (the window runs it beside the first audio start, after its first
    // frame: a JACK server's client is not opened before the window shows).
    DeviceLister start_lister;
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

// The standalone program: the dispatcher's target over its rig session, whose engine port is the
// audio engine (the rack publisher and the custom IR hand-over).
class App : public core::DispatchTarget, private core::RigEnginePort {
public:
    explicit App(AppParts parts);

    // Status line and audio texts.
    void update_status();
    void refresh_audio_text();
    backend::ChainMeterValues meters_snapshot() const;

    // Audio control.
    void sync_tuner_rate(std::uint32_t rate);
    void start_requested_audio();
    // The start-up listing the parts left for later, once; a failed listing leaves the lists as
    // they are.
    void list_start_devices();
    void submit_audio_settings(const domain::RackState& rack, const storage::AudioSettings& fallback);
    void apply_requested_audio();
    std::optional<storage::AudioSettings> finish_audio_settings(const domain::RackState& rack,
                                                                const storage::AudioSettings& fallback);
    void feed_tuner();
    std::optional<shared::DeviceLists> poll_device_scan();

    // The frame's actions, in push order; the frame's edits become one undo step.
    void apply_actions(std::span<const Action> actions);

    bool file_dialog_open() const { return rig.file_dialog_open(); }
    void restore_last_rig();
    // Finds a rig of the list (the bank word "factory" or "user"; other words count as absent)
    // and installs it. False when none matches or it cannot be read.
    bool restore_voice(std::string_view name, const std::optional<std::string>& bank_word);

    // Declared so that they end in the order shutdown needs: the rig is released first, then the
    // audio control stops the engine, then the application state lets its settings writer finish.
    AppState state;
    AudioControl audio;
    RigSession rig;
    // Notices the application composes itself are in Simplified Chinese while the kit shows it.
    bool chinese_texts = false;

private:
    MonoTime now() const { return clock_(); }
    void set_info(std::string_view text) { state.notice.set_info(text, now()); }
    void set_error(std::string_view text) { state.notice.set_error(text, now()); }

    // The dispatcher's target.
    RigSession& rig_session() override { return rig; }
    storage::AudioSettings& requested_audio() override { return audio.requested; }
    // The rig commands of the action table, each handed over to the rig session.
    void request_load_rig(std::string_view name, RigBank bank) override;
    void load_rig(std::string_view name, RigBank bank);
    void save_rig_as(std::string_view name) override;
    void save_current_rig() override;
    void accept_pending_dialog(const PendingDialog& dialog) override;
    void accept_unsaved_on_quit(const PendingDialog::UnsavedOnQuit& quit) override;
    void request_quit() override;
    void allow_close() override { state.close_allowed = true; }
    void toggle_bypass() override;
    void toggle_demo_riff() override;
    void select_demo_riff(std::uint8_t index) override;
    void send_looper_command(shared::LooperCommand command) override;
    void set_looper_level(float level) override;
    void toggle_recording() override;
    bool taps_tempo() const override { return true; }
    std::optional<float> tap_tempo() override;
    void scan_devices() override;
    void set_theme_choice(ThemeChoice choice) override;

    // The rig session's engine port: racks go to the engine while one runs.
    domain::RackState play(const domain::RackState& rack) override;
    void hand_over(const core::RigEdits& edits) override;
    std::uint32_t sample_rate() override;
    void set_custom_ir(const storage::custom_ir::LoadedIr& loaded, std::uint32_t rate) override;
    std::function<void()> waker() override { return audio.repaint; }
    void rig_stored(std::string_view name, RigBank bank, bool saved) override;
    void rig_deleted(std::string_view name) override;

    void remember_last_rig(std::string_view name, RigBank bank);

    MonotonicClock clock_;
    std::function<std::optional<std::string>()> take_folder_error_;
    DeviceLister start_lister_;
    // The user rig folder, looked at on every status pass so the rig list shows what other
    // programs add or delete there.
    storage::BankWatch bank_watch_;
};

}  // namespace kestova::app::standalone
