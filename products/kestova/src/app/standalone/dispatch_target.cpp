// The standalone program as the dispatcher's target: what only it has (quitting, the bypass, the
// demo riff, the looper, the recorder, the tap tracker, the devices, the stored theme); the rig
// session carries out the rest, and the frame's edits become one undo step.
#include <algorithm>

#include "app/core/dispatcher.hpp"
#include "app/standalone/app.hpp"

namespace kestova::app::standalone {

using core::appearance_names_from_choice;
using core::RigEntry;
using core::UiFlags;

// The rack and the requested audio settings are copied before the dispatch, because the actions
// change both in place and the comparison and the undo step below need the earlier values.
void App::apply_actions(std::span<const Action> actions) {
    if (actions.empty()) return;
    const domain::RackState before = rig.current();
    const storage::AudioSettings audio_before = audio.requested;
    const core::DispatchOutcome done = core::dispatch(*this, actions);

    // Audio is applied once for the whole batch, either because an action asked for it or because
    // the requested settings now differ from the copy.
    if (done.restart_audio || storage::AudioSettings::differs(audio.requested, audio_before)) apply_requested_audio();
    // Sanitizing comes before the commit, so the undo step is recorded against the cleaned-up
    // rack.
    rig.current().sanitize();
    if (done.edited) rig.commit_edit(before, core::edit_key_of(actions));
}

// ---------------------------------------------------------------------------------------------
// Dialogs.

void App::request_quit() {
    // With nothing unsaved the close is allowed at once. Otherwise the dialog is opened, and a
    // repeated request leaves one that is already open as it is.
    UiFlags& ui = state.ui_flags;
    if (state.close_allowed || !rig.is_dirty()) {
        state.close_allowed = true;
    } else if (!ui.pending_dialog.get_if<PendingDialog::UnsavedOnQuit>()) {
        // True when the user bank holds a rig under the current name. A rig of that name in
        // another bank does not count.
        const bool user_rig = std::any_of(rig.rig_list().begin(), rig.rig_list().end(), [&](const RigEntry& entry) {
            return entry.bank == RigBank::User && entry.name == rig.name();
        });
        ui.pending_dialog.set(PendingDialog::UnsavedOnQuit{user_rig});
    }
}

// ---------------------------------------------------------------------------------------------
// Audio.

void App::toggle_bypass() {
    // The shared control is written even while audio is stopped, so an engine started later reads
    // the current choice from it.
    state.bypass = !state.bypass;
    audio.controls.bypass->store(state.bypass);
    if (audio.engine->running()) audio.engine->set_engine_bypass(state.bypass);
}

// A failed exchange reloads current, so the next try inverts the fresh value. A separate load and
// store could lose a change made in between by another thread.
void App::toggle_demo_riff() {
    auto& flag = *audio.controls.riff_playing;
    bool current = flag.load();
    while (!flag.compare_exchange_weak(current, !current)) {
    }
}

void App::select_demo_riff(std::uint8_t index) {
    audio.controls.riff_choice->store(index);
    if (audio.engine->running()) audio.engine->set_engine_riff(index);
    set_info("Demo riff: " + std::string(demo_riff_name(index)));
}

void App::send_looper_command(shared::LooperCommand command) { audio.controls.looper->send(command); }

void App::set_looper_level(float level) { audio.controls.looper->level.store(level); }

// Without a running engine no take can begin, so the user gets an error and the engine is not
// asked. An engine failure is shown with its own text.
void App::toggle_recording() {
    if (!audio.engine->running()) {
        set_error("Start audio before recording a rehearsal take.");
        return;
    }
    const RecordingToggle result = audio.engine->toggle_recording();
    if (!result) {
        set_error(result.error());
        return;
    }
    switch (result->kind) {
        case RecordingStep::Kind::Stopped: set_info("Finalizing WAV take…"); break;
        case RecordingStep::Kind::Started: set_info("Recording stereo WAV rehearsal take…"); break;
    }
}

std::optional<float> App::tap_tempo() { return audio.tap_tracker.tap(); }

void App::scan_devices() { audio.device_scan.start(audio.device_lister, audio.repaint); }

// ---------------------------------------------------------------------------------------------
// The view.

void App::set_theme_choice(ThemeChoice choice) {
    state.theme = choice;
    // The version and the appearance names are put into the stored settings first, since
    // save_settings comes last and takes no arguments.
    state.stored.schema_version = storage::SETTINGS_SCHEMA_VERSION;
    appearance_names_from_choice(state.stored.appearance, state.theme);
    state.save_settings();
}

}  // namespace kestova::app::standalone
