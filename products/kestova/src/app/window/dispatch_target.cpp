// The standalone program as the dispatcher's target: the rig's undo history and the audio engine
// carry out what the user's actions ask; the frame's edits become one undo step.
#include <algorithm>
#include <cstdio>

#include "app/core/dispatcher.hpp"
#include "app/window/app.hpp"
#include "storage/custom_ir.hpp"

namespace kestova::app::window {

namespace {

// The value load_cabinet_ir writes to the Cab module's "model" control once the engine has been
// given a loaded IR.
constexpr float kCustomCabinetModel = 7.0f;

const char* slot_letter(Slot slot) { return slot == Slot::A ? "A" : "B"; }
const char* other_letter(Slot slot) { return slot == Slot::A ? "B" : "A"; }

}  // namespace

// Dispatch changes the rack and the requested audio in place, through the overrides of this class.
// Both are therefore copied first: the rack as the state an undo returns to, the audio settings to
// detect a change.
void App::apply_actions(std::span<const Action> actions) {
    if (actions.empty()) return;
    const domain::RackState before = rig.current();
    const storage::AudioSettings audio_before = audio.requested;
    const core::DispatchOutcome done = core::dispatch(*this, actions);

    // Compared once after the whole batch, so a frame that changes both sample rate and buffer
    // size applies them together. A restart request applies them even when nothing differs.
    if (done.restart_audio || storage::AudioSettings::differs(audio.requested, audio_before)) apply_requested_audio();
    // Sanitising comes before the commit, so that the history and the engine receive the corrected
    // rack.
    rig.current().sanitize();
    if (done.edited) commit_edit(before, core::edit_key_of(actions));
}

// With the engine stopped the returned function is empty, and the rig's history then has nothing
// to call. It is built anew for each use because the engine may have started or stopped since.
RackPublisher App::engine_publisher() {
    RackPublisher publisher;
    if (audio.engine->running()) publisher = [this](const domain::RackState& rack) { audio.engine->send_rack(rack); };
    return publisher;
}

void App::commit_edit(const domain::RackState& before, std::optional<EditKey> key) {
    rig.push_if_changed(before, key, engine_publisher());
}

// Runs outside apply_actions, once the file dialog has given a path, so it takes its own snapshot
// and commits its own undo step.
void App::load_cabinet_ir(const std::filesystem::path& path) {
    const domain::RackState before = rig.current();
    const auto stream = audio.engine->stream();
    // A running stream's real rate wins over the requested one: with 48000 requested but a stream
    // at 44100, the IR is prepared for 44100.
    const std::uint32_t rate = stream ? stream->sample_rate : audio.requested.sample_rate;
    storage::custom_ir::LoadResult loaded = storage::custom_ir::load_wav(path, rate);
    // Returning here leaves the rack, the engine's IR and the history as they were.
    if (!loaded.ok()) {
        set_error("IR load failed: " + loaded.error());
        return;
    }
    // The engine gets the prepared IR and a function that can prepare it again for another rate.
    // That function captures the source by value, because the load result ends with this call.
    audio.engine->set_custom_ir(loaded.value().name, loaded.value().ir, rate,
                                [source = loaded.value().source](std::uint32_t engine_rate) {
                                    return storage::custom_ir::prepare(*source, engine_rate);
                                });
    domain::RackState& rack = rig.current();
    rack.set_control(ModuleKind::Cab, "model", kCustomCabinetModel);
    rack.module(ModuleKind::Cab).enabled = true;
    rack.sanitize();
    set_info("Loaded Cabinet IR: " + loaded.value().name + ".wav");
    // Without a key, this step names no control to merge with.
    commit_edit(before, std::nullopt);
}

// ---------------------------------------------------------------------------------------------
// The rack and the rig.

void App::reset_module(ModuleKind kind) {
    // Only the live rack changes here; the snapshot and the undo step belong to apply_actions.
    rig.current().reset_module(kind);
    set_info("Reset " + std::string(domain::MODULE_CATALOGUE[kind].display_name) + " to defaults");
}

void App::reset_chain() {
    rig.current() = domain::RackState::make_default();
    set_info("Reset guitar chain to Zaravad Uvivoz Avedo defaults");
}

void App::toggle_compare() {
    rig.toggle_compare();
    publish();
    // The letter is read after the switch, so it names the slot now being heard.
    set_info(std::string("Comparing Slot ") + slot_letter(rig.active_slot()));
}

void App::copy_to_other_slot() {
    rig.copy_to_other_slot();
    set_info(std::string("Copied Slot ") + slot_letter(rig.active_slot()) + " → Slot " +
             other_letter(rig.active_slot()));
}

void App::undo() { rig.undo(engine_publisher()); }

void App::redo() { rig.redo(engine_publisher()); }

void App::pick_cabinet_ir() { open_file_dialog({FileDialogKind::CabinetIr, {}, {}}, desktop_.pick_ir_file); }

void App::open_presets_folder() {
    // An unset service is skipped silently; a set one returns an error only on failure.
    if (desktop_.open_folder) {
        if (auto failure = desktop_.open_folder()) set_error(failure->fmt());
    }
}

// ---------------------------------------------------------------------------------------------
// Dialogs.

void App::request_quit() {
    // A clean rig, or a close already allowed, lets the window close. Otherwise the
    // unsaved-changes question is raised, and asking again while it is open leaves it untouched.
    UiFlags& ui = state.ui_flags;
    if (state.close_allowed || !rig.is_dirty()) {
        state.close_allowed = true;
    } else if (!ui.pending_dialog.get_if<PendingDialog::UnsavedOnQuit>()) {
        // Tells the dialog whether the current name belongs to a user rig; a factory rig of that
        // name does not count.
        const bool user_rig = std::any_of(rig.rig_list().begin(), rig.rig_list().end(), [&](const RigEntry& entry) {
            return entry.bank == RigBank::User && entry.name == rig.name();
        });
        ui.pending_dialog.set(PendingDialog::UnsavedOnQuit{user_rig});
    }
}

// ---------------------------------------------------------------------------------------------
// Audio.

void App::toggle_bypass() {
    state.bypass = !state.bypass;
    // The shared control is stored even while the engine is stopped; a running engine is told
    // directly as well.
    audio.controls.bypass->store(state.bypass);
    if (audio.engine->running()) audio.engine->set_engine_bypass(state.bypass);
}

void App::toggle_demo_riff() {
    auto& flag = *audio.controls.riff_playing;
    bool current = flag.load();
    // A failed exchange reloads the flag into current, so each retry negates the latest value and
    // a change made meanwhile by another thread is not overwritten.
    while (!flag.compare_exchange_weak(current, !current)) {
    }
}

void App::select_demo_riff(std::uint8_t index) {
    audio.controls.riff_choice->store(index);
    if (audio.engine->running()) audio.engine->set_engine_riff(index);
    set_info("Demo riff: " + std::string(demo_riff_name(index)));
}

void App::send_looper_command(LooperCommand command) { audio.controls.looper->send(command); }

void App::set_looper_level(float level) { audio.controls.looper->level.store(level); }

void App::toggle_recording() {
    if (!audio.engine->running()) {
        set_error("Start audio before recording a rehearsal take.");
        return;
    }
    const RecordingToggle result = audio.engine->toggle_recording();
    switch (result.kind) {
        case RecordingToggle::Kind::Stopped: set_info("Finalizing WAV take…"); break;
        case RecordingToggle::Kind::Started: set_info("Recording stereo WAV rehearsal take…"); break;
        case RecordingToggle::Kind::Failed: set_error(result.text); break;
    }
}

std::optional<float> App::tap_tempo() { return audio.tap_tracker.tap(); }

void App::scan_devices() { audio.device_scan.start(audio.device_lister, audio.repaint); }

// ---------------------------------------------------------------------------------------------
// The view.

void App::set_theme_choice(ThemeChoice choice) {
    // The stored names are derived from state.theme, so it is assigned first and the save comes
    // last.
    state.theme = choice;
    state.stored.schema_version = storage::SETTINGS_SCHEMA_VERSION;
    appearance_names_from_choice(state.stored.appearance, state.theme);
    state.save_settings();
}

}  // namespace kestova::app::window
