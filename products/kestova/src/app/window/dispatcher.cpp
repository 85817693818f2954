// The one place where the program's state changes in answer to the user: every action of a
// frame, in push order, then the audio-settings check, the sanitising and the undo step.
#include <algorithm>
#include <cstdio>

#include "app/app_core.hpp"
#include "storage/custom_ir.hpp"

namespace kestova::app {

namespace {

using domain::MODULE_CATALOGUE;

// Upper limit for the level that SetLooperLevel stores in the shared looper control.
constexpr float kLooperLevelMax = 1.5f;
constexpr float kCustomCabinetModel = 7.0f;

const char* slot_letter(Slot slot) { return slot == Slot::A ? "A" : "B"; }
const char* other_letter(Slot slot) { return slot == Slot::A ? "B" : "A"; }

// Turns an action's optional text into an owned string; an absent name stays absent instead of
// becoming an empty string.
std::optional<std::string> optional_text(const std::optional<ActionText>& name) {
    if (!name) return std::nullopt;
    return name->str();
}

// A choice byte past its table reads as the default, so nothing downstream indexes past a table.
ThemeChoice bounded_choice(ThemeChoice choice) {
    // For example, appearance 3 becomes 2 and accent 4 becomes 1, the defaults of ThemeChoice.
    const ThemeChoice defaults;
    if (choice.appearance > 2) choice.appearance = defaults.appearance;
    if (choice.accent > 3) choice.accent = defaults.accent;
    return choice;
}

// The first value edit of the frame decides what the undo step merges with.
std::optional<EditKey> edit_key_of(std::span<const Action> actions) {
    // The scan stops at the first match, so a frame with SetPeakGuard, SetTempo and then
    // SetParameter yields the master key. A frame without a value edit, such as one that only
    // resets a module, yields no key.
    for (const Action& action : actions) {
        if (const auto* p = action.get_if<Action::SetParameter>())
            return EditKey::module_control(p->kind, p->control_index);
        if (action.is<Action::SetMasterLevel>() || action.is<Action::SetTempo>()) return EditKey::master();
    }
    return std::nullopt;
}

}  // namespace

void App::apply_actions(std::span<const Action> actions) {
    if (actions.empty()) return;
    // Copied before the loop because the actions change the live rack in place; this copy becomes
    // the "before" side of the undo step.
    const domain::RackState before = rig.current();
    const storage::AudioSettings audio_before = audio.requested;
    bool edited = false;
    bool restart = false;
    // Each action sees what the earlier ones did. The two flags only ever go from false to true,
    // so one edit is enough for a step, and many edits still make only one.
    for (const Action& action : actions) apply_one(action, edited, restart);

    // The comparison is with the frame's start: a buffer size changed from 256 to 512 and back
    // within one frame does not restart audio by itself.
    if (restart || storage::AudioSettings::differs(audio.requested, audio_before)) apply_requested_audio();
    // Actions such as SetMasterLevel store their value unchecked, so this must run before the
    // commit hands the rack to the history and the engine.
    rig.current().sanitize();
    if (edited) commit_edit(before, edit_key_of(actions));
}

// The publisher stays empty while the engine is stopped, so the edit still enters the history but
// is sent nowhere.
void App::commit_edit(const domain::RackState& before, std::optional<EditKey> key) {
    RackPublisher publisher;
    if (audio.engine->running()) publisher = [this](const domain::RackState& rack) { audio.engine->send_rack(rack); };
    rig.push_if_changed(before, key, publisher);
}

void App::load_cabinet_ir(const std::filesystem::path& path) {
    const domain::RackState before = rig.current();
    const auto stream = audio.engine->stream();
    // The IR must match the rate in use, so an open stream's rate is taken before the requested
    // one.
    const std::uint32_t rate = stream ? stream->sample_rate : audio.requested.sample_rate;
    storage::custom_ir::LoadResult loaded = storage::custom_ir::load_wav(path, rate);
    // A failed load ends before anything is changed, which leaves no undo step behind.
    if (!loaded.ok()) {
        set_error("IR load failed: " + loaded.error());
        return;
    }
    // The callback lets the engine have the IR prepared again at another rate; it owns its
    // captured source, since the load result is gone by then.
    audio.engine->set_custom_ir(loaded.value().name, loaded.value().ir, rate,
                                [source = loaded.value().source](std::uint32_t engine_rate) {
                                    return storage::custom_ir::prepare(*source, engine_rate);
                                });
    domain::RackState& rack = rig.current();
    // The rack is switched to the custom model only after the engine holds the IR that the model
    // plays.
    rack.set_control(ModuleKind::Cab, "model", kCustomCabinetModel);
    rack.module(ModuleKind::Cab).enabled = true;
    rack.sanitize();
    set_info("Loaded Cabinet IR: " + loaded.value().name + ".wav");
    // This is reached from the closed dialog and not from the action loop, so it commits its own
    // step, without a merge key.
    commit_edit(before, std::nullopt);
}

// Carries out one action. A branch raises edited when the rack changed in a way that needs an undo
// step, and restart when audio must be applied again; the caller acts on both after the whole
// frame.
void App::apply_one(const Action& action, bool& edited, bool& restart) {
    UiFlags& ui = state.ui_flags;
    // Looked up anew for each action, because an undo or a slot switch earlier in the frame can
    // change which rack is current.
    domain::RackState& rack = rig.current();
    std::visit(
        [&](const auto& a) {
            using T = std::decay_t<decltype(a)>;
            // The chain of branches has no final else: an action type without a branch compiles
            // and does nothing.
            if constexpr (std::is_same_v<T, Action::SelectModule>) {
                ui.selected_module = static_cast<std::uint8_t>(a.kind);
            } else if constexpr (std::is_same_v<T, Action::SetModuleEnabled>) {
                rack.module(a.kind).enabled = a.enabled;
                // Switching on drops the card's own state so that it follows the module again;
                // switching off leaves the card as it is.
                if (a.enabled) ui.card_states[domain::to_index(a.kind)] = CardState::FollowEnabled;
                edited = true;
            } else if constexpr (std::is_same_v<T, Action::ResetModule>) {
                rack.reset_module(a.kind);
                set_info("Reset " + std::string(MODULE_CATALOGUE[a.kind].display_name) + " to defaults");
                edited = true;
            } else if constexpr (std::is_same_v<T, Action::ResetChain>) {
                rack = domain::RackState::make_default();
                set_info("Reset guitar chain to Zaravad Uvivoz Avedo defaults");
                edited = true;
            } else if constexpr (std::is_same_v<T, Action::AddModule>) {
                // A module already in the chain but switched off is switched on: that is an edit too,
                // or the audio would never hear what the screen shows.
                const bool was_on = rack.chain.contains(a.kind) && rack.module(a.kind).enabled;
                const bool appended = rack.add_module(a.kind);
                ui.selected_module = static_cast<std::uint8_t>(a.kind);
                ui.card_states[domain::to_index(a.kind)] = CardState::Expanded;
                ui.added_module = static_cast<std::uint8_t>(a.kind);
                // Adding a module that was already on selects and expands its card but makes no
                // undo step.
                if (appended || (!was_on && rack.module(a.kind).enabled)) edited = true;
            } else if constexpr (std::is_same_v<T, Action::RemoveModule>) {
                const bool removed = rack.remove_module(a.kind);
                ui.card_states[domain::to_index(a.kind)] = CardState::FollowEnabled;
                // The selection moves only if it pointed at this module: to the first one left in
                // the chain, or to kNoModule when the chain is empty.
                if (ui.selected_module == static_cast<std::uint8_t>(a.kind)) {
                    const auto chain = rack.chain.as_slice();
                    ui.selected_module = chain.empty() ? kNoModule : static_cast<std::uint8_t>(chain.front());
                }
                if (removed) edited = true;
            } else if constexpr (std::is_same_v<T, Action::MoveModule>) {
                // Clamped as a 64-bit value before narrowing; where size_t has 32 bits, a position
                // of 4294967296 would otherwise turn into 0, the front of the chain.
                const std::size_t position =
                    static_cast<std::size_t>(std::min<std::uint64_t>(a.position, domain::MODULE_KIND_COUNT));
                if (rack.move_module(a.kind, position)) edited = true;
                ui.selected_module = static_cast<std::uint8_t>(a.kind);
            } else if constexpr (std::is_same_v<T, Action::SwapModules>) {
                if (rack.swap_modules(a.first, a.second)) edited = true;
                // The first module becomes selected even when the swap was refused and nothing was
                // edited.
                ui.selected_module = static_cast<std::uint8_t>(a.first);
            } else if constexpr (std::is_same_v<T, Action::SetParameter>) {
                const auto& controls = MODULE_CATALOGUE[a.kind].controls;
                // The index is checked against the module's own control table before use, and a
                // value the rack refuses does not count as an edit.
                if (a.control_index < controls.size() &&
                    rack.set_control_at(a.kind, static_cast<std::size_t>(a.control_index), a.value))
                    edited = true;
            } else if constexpr (std::is_same_v<T, Action::BeginParameterGesture> ||
                                 std::is_same_v<T, Action::EndParameterGesture>) {
            } else if constexpr (std::is_same_v<T, Action::SetMasterLevel>) {
                rack.master_level_db = a.level_db;
                edited = true;
            } else if constexpr (std::is_same_v<T, Action::SetPeakGuard>) {
                rack.master_limiter = a.on;
                edited = true;
            } else if constexpr (std::is_same_v<T, Action::SetTempo>) {
                rack.tempo_bpm = a.tempo_bpm;
                edited = true;
            } else if constexpr (std::is_same_v<T, Action::TapTempo>) {
                // The tracker returns a tempo only once it can work one out; until then the rack
                // stays untouched and the status line asks for another tap.
                if (auto tempo = audio.tap_tracker.tap()) {
                    rack.tempo_bpm = *tempo;
                    char text[64];
                    // Only the text is rounded: a tempo of 119.6 shows as 120 BPM while the rack
                    // receives 119.6.
                    std::snprintf(text, sizeof text, "Tap tempo: %.0f BPM", static_cast<double>(*tempo));
                    set_info(text);
                    edited = true;
                } else {
                    set_info("Tap again to set tempo…");
                }
            } else if constexpr (std::is_same_v<T, Action::ToggleBypass>) {
                state.bypass = !state.bypass;
                // Stored whether or not the engine runs, so the shared control always agrees with
                // the state; a running engine also gets a direct call.
                audio.controls.bypass->store(state.bypass);
                if (audio.engine->running()) audio.engine->set_engine_bypass(state.bypass);
            } else if constexpr (std::is_same_v<T, Action::ToggleCompareAB>) {
                rig.toggle_compare();
                // The slot switch does not raise edited, so no commit follows and this call has to
                // send the newly active rack on its own.
                publish();
                set_info(std::string("Comparing Slot ") + slot_letter(rig.active_slot()));
            } else if constexpr (std::is_same_v<T, Action::CopyToOtherSlot>) {
                rig.copy_to_other_slot();
                set_info(std::string("Copied Slot ") + slot_letter(rig.active_slot()) + " → Slot " +
                         other_letter(rig.active_slot()));
            } else if constexpr (std::is_same_v<T, Action::ToggleDemoRiff>) {
                auto& flag = *audio.controls.riff_playing;
                bool current = flag.load();
                // On failure the exchange writes the flag's present value into current, so the
                // next try inverts that value. A plain load and store could lose a change made in
                // between on another thread.
                while (!flag.compare_exchange_weak(current, !current)) {
                }
            } else if constexpr (std::is_same_v<T, Action::SelectDemoRiff>) {
                // The bounded index serves the control, the engine and the text alike: 3 stays 3,
                // while 4 becomes 0.
                const std::uint8_t index = a.index <= 3 ? a.index : 0;
                audio.controls.riff_choice->store(index);
                if (audio.engine->running()) audio.engine->set_engine_riff(index);
                set_info("Demo riff: " + std::string(demo_riff_name(index)));
            } else if constexpr (std::is_same_v<T, Action::SendLooperCommand>) {
                audio.controls.looper->send(a.command);
            } else if constexpr (std::is_same_v<T, Action::SetLooperLevel>) {
                // Gives 1.5 for 2.0 and 0 for -0.3. NaN also becomes 0, because its comparison
                // with zero is false.
                const float level = a.level > 0.0f ? std::min(a.level, kLooperLevelMax) : 0.0f;
                audio.controls.looper->level.store(level);
            } else if constexpr (std::is_same_v<T, Action::ToggleRecording>) {
                // A take can only be recorded from a running engine, so the toggle is refused with
                // an error before the engine is asked.
                if (!audio.engine->running()) {
                    set_error("Start audio before recording a rehearsal take.");
                } else {
                    const RecordingToggle result = audio.engine->toggle_recording();
                    switch (result.kind) {
                        case RecordingToggle::Kind::Stopped: set_info("Finalizing WAV take…"); break;
                        case RecordingToggle::Kind::Started: set_info("Recording stereo WAV rehearsal take…"); break;
                        case RecordingToggle::Kind::Failed: set_error(result.text); break;
                    }
                }
            } else if constexpr (std::is_same_v<T, Action::LoadCabinetIr>) {
                // Only opens the dialog; the rack changes later, in load_cabinet_ir, so edited is
                // not raised here.
                open_file_dialog({FileDialogKind::CabinetIr, {}, {}}, desktop_.pick_ir_file);
            } else if constexpr (std::is_same_v<T, Action::SetTunerOpen>) {
                ui.tuner_open = a.open;
            } else if constexpr (std::is_same_v<T, Action::SetAudioSettingsOpen>) {
                ui.audio_settings_open = a.open;
                // The device lists are refreshed each time the panel is opened; closing it starts
                // no scan.
                if (a.open) audio.device_scan.start(audio.device_lister, audio.repaint);
            } else if constexpr (std::is_same_v<T, Action::SetSaveRigDialogOpen>) {
                ui.save_dialog_open = a.open;
                // Raised only on opening, since a closed dialog has no field to take the focus.
                if (a.open) ui.focus_name_field = true;
            } else if constexpr (std::is_same_v<T, Action::OpenSaveRigDialog>) {
                ui.save_dialog_open = true;
                ui.focus_name_field = true;
            } else if constexpr (std::is_same_v<T, Action::SaveCurrentRig>) {
                save_current_rig();
            } else if constexpr (std::is_same_v<T, Action::SetRigNameDraft>) {
                ui.rig_name_draft = a.text.str();
            } else if constexpr (std::is_same_v<T, Action::LoadRig>) {
                request_load_rig(a.name.view(), a.bank);
            } else if constexpr (std::is_same_v<T, Action::SaveRigAs>) {
                save_rig_as(a.name.view());
            } else if constexpr (std::is_same_v<T, Action::RequestDeleteRig>) {
                // Nothing is deleted yet: the name waits in the dialog until the user accepts or
                // cancels.
                ui.pending_dialog.set(PendingDialog::ConfirmDelete{a.name.str()});
            } else if constexpr (std::is_same_v<T, Action::ImportRig>) {
                import_rig();
            } else if constexpr (std::is_same_v<T, Action::ExportRig>) {
                export_rig();
            } else if constexpr (std::is_same_v<T, Action::AcceptPendingDialog>) {
                accept_pending_dialog();
            } else if constexpr (std::is_same_v<T, Action::KeepBothPendingDialog>) {
                keep_both_pending_dialog();
            } else if constexpr (std::is_same_v<T, Action::CancelPendingDialog>) {
                ui.pending_dialog.clear();
            } else if constexpr (std::is_same_v<T, Action::QuitWithoutSaving>) {
                ui.pending_dialog.clear();
                state.close_allowed = true;
            } else if constexpr (std::is_same_v<T, Action::RequestQuit>) {
                // Nothing unsaved, or permission already given by QuitWithoutSaving, allows the
                // close at once. Otherwise the question is raised one time, and repeated requests
                // leave the open dialog alone.
                if (state.close_allowed || !rig.is_dirty()) {
                    state.close_allowed = true;
                } else if (!ui.pending_dialog.get_if<PendingDialog::UnsavedOnQuit>()) {
                    // True only for an entry in the user bank with the current name, so that the
                    // dialog can tell a user rig from a factory one.
                    const bool user_rig = std::any_of(
                        rig.rig_list().begin(), rig.rig_list().end(),
                        [&](const RigEntry& entry) { return entry.bank == RigBank::User && entry.name == rig.name(); });
                    ui.pending_dialog.set(PendingDialog::UnsavedOnQuit{user_rig});
                }
            } else if constexpr (std::is_same_v<T, Action::SetAboutOpen>) {
                ui.about_open = a.open;
            } else if constexpr (std::is_same_v<T, Action::OpenPresetsFolder>) {
                if (desktop_.open_folder) {
                    if (auto failure = desktop_.open_folder()) set_error(failure->fmt());
                }
            } else if constexpr (std::is_same_v<T, Action::SetInputDevice>) {
                // The device, rate and buffer actions only record the wish; apply_actions compares
                // the result after the loop, so several changes in one frame lead to a single
                // apply.
                audio.requested.input = optional_text(a.name);
            } else if constexpr (std::is_same_v<T, Action::SetOutputDevice>) {
                audio.requested.output = optional_text(a.name);
            } else if constexpr (std::is_same_v<T, Action::SetSampleRate>) {
                audio.requested.sample_rate = a.rate;
                // Normalised at once, so that later actions and the comparison after the loop see
                // the corrected settings.
                audio.requested.normalize();
            } else if constexpr (std::is_same_v<T, Action::SetBufferFrames>) {
                audio.requested.buffer_frames = a.frames;
                audio.requested.normalize();
            } else if constexpr (std::is_same_v<T, Action::RestartAudio>) {
                restart = true;
            } else if constexpr (std::is_same_v<T, Action::Undo> || std::is_same_v<T, Action::Redo>) {
                // Undo and redo move within the existing history, so they do not raise edited; the
                // publisher sends the resulting rack to a running engine.
                RackPublisher publisher;
                if (audio.engine->running())
                    publisher = [this](const domain::RackState& r) { audio.engine->send_rack(r); };
                if constexpr (std::is_same_v<T, Action::Undo>) rig.undo(publisher);
                else rig.redo(publisher);
            } else if constexpr (std::is_same_v<T, Action::SetThemeChoice>) {
                // Bounded before anything else reads it, because the stored names on the following
                // lines are derived from this value and then saved.
                state.theme = bounded_choice(a.choice);
                state.stored.schema_version = storage::SETTINGS_SCHEMA_VERSION;
                appearance_names_from_choice(state.stored.appearance, state.theme);
                state.save_settings();
            }
        },
        action.value);
}

}  // namespace kestova::app
