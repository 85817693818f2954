/*
 * Applies a frame's user actions to the rig, the UI flags and the host. Each action is first
 * turned, where it can be, into a change in host parameter form and noted in the rig session; then
 * the handler for its type runs. Handlers edit the session's current rack and flags in place, or
 * pass the work to the session or the target. What the caller must still do gathers in one outcome
 * shared by the whole batch. Undo merging is decided separately, from the same list of actions.
 */
#include "app/core/dispatcher.hpp"
#include "domain/number_text.hpp"
#include "domain/parameter/address.hpp"

#include <algorithm>
#include <string>
#include <variant>

namespace kestova::app::core {

void DispatchTarget::request_load_rig(std::string_view name, domain::RigBank bank) {
    (void)rig_session().request_load(name, bank);
}

void DispatchTarget::save_rig_as(std::string_view name) { (void)rig_session().save_as(name); }

void DispatchTarget::save_current_rig() { (void)rig_session().save_current(); }

// Only the unsaved-on-quit answer goes to the target, since quitting belongs to the host; the
// session carries out the others.
void DispatchTarget::accept_pending_dialog(const PendingDialog& dialog) {
    if (const auto* quit = dialog.get_if<PendingDialog::UnsavedOnQuit>()) accept_unsaved_on_quit(*quit);
    else (void)rig_session().accept(dialog);
}

namespace {

using domain::MODULE_CATALOGUE;
using domain::ParameterAddress;
using domain::ParameterKind;

std::optional<std::uint16_t> id_of(const ParameterAddress& address) {
    const auto id = ParameterAddress::to_id(address);
    if (!id) return std::nullopt;
    return static_cast<std::uint16_t>(*id);
}

// The address must have an id before its value is converted, so an address without one yields no
// change. The change carries the normalized value, not the plain one.
std::optional<RigChange> value_change(const ParameterAddress& address, float plain) {
    const auto id = id_of(address);
    if (!id) return std::nullopt;
    return RigChange::value_of(*id, ParameterAddress::plain_to_normalized(address, plain));
}

ParameterAddress simple(ParameterKind kind) { return ParameterAddress{kind, 0, 0}; }

// The parameter a gesture's target names; an index past any module's controls has no id.
std::optional<std::uint16_t> gesture_id(const ParamTarget& target) {
    // Tested before the cast to one byte below: 256 would wrap to 0 and name the module's first
    // control.
    if (target.tag == ParamTarget::ModuleControl && target.control_index > 255) return std::nullopt;
    const auto module = static_cast<std::uint8_t>(target.kind);
    switch (target.tag) {
        case ParamTarget::ModuleSwitch: return id_of({ParameterKind::ModuleEnabled, module, 0});
        case ParamTarget::ModuleControl:
            return id_of({ParameterKind::ModuleControl, module, static_cast<std::uint8_t>(target.control_index)});
        case ParamTarget::MasterLevel: return id_of(simple(ParameterKind::MasterLevel));
        case ParamTarget::MasterLimiter: return id_of(simple(ParameterKind::PeakGuard));
        case ParamTarget::Tempo: return id_of(simple(ParameterKind::Tempo));
        default: return id_of(simple(ParameterKind::Bypass));
    }
}

std::optional<std::string> optional_text(const std::optional<ActionText>& name) {
    if (!name) return std::nullopt;
    return name->str();
}

// One handler per action; each group below is one concern.
class Dispatcher {
public:
    explicit Dispatcher(DispatchTarget& target) : t_(target) {}

    void apply(const Action& action) {
        // The change as the host's parameters carry it is noted before the action's own handling,
        // so that what the handler adds (a module switched on, a reset's defaults) follows it.
        if (const auto change = rig_change_of(action)) rig().note(*change);
        // The type held by the action selects the on overload, so adding a handler needs no table
        // or switch here.
        std::visit([this](const auto& a) { on(a); }, action.value);
    }
    DispatchOutcome outcome() const { return outcome_; }

private:
    // These three look the object up on each call and keep no reference, so a later action in the
    // batch edits whichever rack is current by then.
    RigSession& rig() { return t_.rig_session(); }
    UiFlags& ui() { return rig().ui(); }
    domain::RackState& rack() { return rig().current(); }
    void edited() { outcome_.edited = true; }
    void note_value(const domain::ParameterAddress& address, float plain) {
        if (const auto change = value_change(address, plain)) rig().note(*change);
    }
    // For changes in the chain's make-up, which no single parameter value can express. It also
    // counts as an edit, so callers need not call edited themselves.
    void restructured() {
        rig().note(RigChange::structure());
        outcome_.restructured = true;
        edited();
    }

    // The rack.
    void on(const Action::SelectModule& a) { ui().selected_module = static_cast<std::uint8_t>(a.kind); }
    void on(const Action::SetModuleEnabled& a) {
        rack().module(a.kind).enabled = a.enabled;
        // Switching on drops any card state set by hand; switching off leaves the card state as it
        // was.
        if (a.enabled) ui().card_states[domain::to_index(a.kind)] = CardState::FollowEnabled;
        edited();
    }
    void on(const Action::ResetModule& a) {
        rig().reset_module(a.kind);
        edited();
    }
    void on(const Action::ResetChain&) {
        rig().reset_chain();
        edited();
    }
    void on(const Action::AddModule& a) {
        domain::RackState& r = rack();
        // A module already in the chain but switched off is switched on: that is an edit too, or
        // the audio would never hear what the screen shows.
        const bool was_on = r.chain.contains(a.kind) && r.module(a.kind).enabled;
        // Read before add_module, which may switch the module on; afterwards the old state could
        // no longer be told from the new.
        const bool was_enabled = r.module(a.kind).enabled;
        const bool appended = r.add_module(a.kind);
        ui().selected_module = static_cast<std::uint8_t>(a.kind);
        ui().card_states[domain::to_index(a.kind)] = CardState::Expanded;
        ui().added_module = static_cast<std::uint8_t>(a.kind);
        // Three cases: a module new to the chain is a structural change; one present but off is
        // noted as its switch going to 1.0 and counts as an edit; one present and already on only
        // gets selected and expanded.
        if (appended) restructured();
        // Switched on in place: its switch is a parameter, so a host hears it as one.
        else if (r.module(a.kind).enabled != was_enabled)
            note_value({domain::ParameterKind::ModuleEnabled, static_cast<std::uint8_t>(a.kind), 0}, 1.0f);
        if (appended || (!was_on && r.module(a.kind).enabled)) edited();
    }
    void on(const Action::RemoveModule& a) {
        domain::RackState& r = rack();
        const bool removed = r.remove_module(a.kind);
        ui().card_states[domain::to_index(a.kind)] = CardState::FollowEnabled;
        // The chain is read after the removal, so the selection moves to the first module that
        // remains, or to kNoModule when the chain is empty. A selection on another module stays.
        if (ui().selected_module == static_cast<std::uint8_t>(a.kind)) {
            const auto chain = r.chain.as_slice();
            ui().selected_module = chain.empty() ? kNoModule : static_cast<std::uint8_t>(chain.front());
        }
        if (removed) restructured();
    }
    void on(const Action::MoveModule& a) {
        // The limit is applied in 64 bits, before the cast, so a huge position cannot be cut down
        // to a small one where size_t is narrower.
        const std::size_t position =
            static_cast<std::size_t>(std::min<std::uint64_t>(a.position, domain::MODULE_KIND_COUNT));
        if (rack().move_module(a.kind, position)) restructured();
        ui().selected_module = static_cast<std::uint8_t>(a.kind);
    }
    void on(const Action::SwapModules& a) {
        // The first module becomes selected even when the swap changed nothing; only a real swap
        // counts as restructuring.
        if (rack().swap_modules(a.first, a.second)) restructured();
        ui().selected_module = static_cast<std::uint8_t>(a.first);
    }
    void on(const Action::SetParameter& a) {
        const auto& controls = MODULE_CATALOGUE[a.kind].controls;
        // The index is checked at its full width before the cast, and the frame counts as edited
        // only if the rack reports that it took the value.
        if (a.control_index < controls.size() &&
            rack().set_control_at(a.kind, static_cast<std::size_t>(a.control_index), a.value))
            edited();
    }
    // Gestures only bracket value edits for a host; the model has nothing to do.
    void on(const Action::BeginParameterGesture&) {}
    void on(const Action::EndParameterGesture&) {}
    void on(const Action::SetMasterLevel& a) {
        rack().master_level_db = a.level_db;
        edited();
    }
    void on(const Action::SetPeakGuard& a) {
        rack().master_limiter = a.on;
        edited();
    }
    void on(const Action::SetTempo& a) {
        rack().tempo_bpm = a.tempo_bpm;
        edited();
    }
    void on(const Action::TapTempo&) {
        // A host that does not take its tempo from taps drops the action here, without a message.
        // Elsewhere, a tap that gives no tempo yet leaves the rack alone and only posts the hint.
        if (!t_.taps_tempo()) return;
        if (auto tempo = t_.tap_tempo()) {
            rack().tempo_bpm = *tempo;
            rig().info("Tap tempo: " + domain::fixed_text(*tempo, 0) + " BPM");
            edited();
        } else {
            rig().info("Tap again to set tempo…");
        }
    }
    // Compare, copy, undo and redo go straight to the session and do not set edited; otherwise an
    // undo would itself be reported as a new undo step.
    void on(const Action::ToggleCompareAB&) { rig().toggle_compare(); }
    void on(const Action::CopyToOtherSlot&) { rig().copy_to_other_slot(); }
    void on(const Action::Undo&) { rig().undo(); }
    void on(const Action::Redo&) { rig().redo(); }
    void on(const Action::LoadCabinetIr&) { (void)rig().pick_cabinet_ir(); }

    // The rig bank.
    void on(const Action::SaveCurrentRig&) { t_.save_current_rig(); }
    void on(const Action::SetRigNameDraft& a) { ui().rig_name_draft = a.text.str(); }
    void on(const Action::LoadRig& a) { t_.request_load_rig(a.name.view(), a.bank); }
    void on(const Action::SaveRigAs& a) { t_.save_rig_as(a.name.view()); }
    // Nothing is deleted here: the name waits in the pending dialog until the user accepts, and
    // cancelling clears it.
    void on(const Action::RequestDeleteRig& a) { ui().pending_dialog.set(PendingDialog::ConfirmDelete{a.name.str()}); }
    void on(const Action::ImportRig&) { (void)rig().import_rig(); }
    void on(const Action::ExportRig&) { (void)rig().export_rig(); }
    void on(const Action::OpenPresetsFolder&) { (void)rig().open_presets_folder(); }

    // Dialogs and windows.
    void on(const Action::SetTunerOpen& a) { ui().tuner_open = a.open; }
    void on(const Action::SetAudioSettingsOpen& a) {
        ui().audio_settings_open = a.open;
        // Devices are scanned on opening only, so closing the window costs no scan.
        if (a.open) t_.scan_devices();
    }
    void on(const Action::SetSaveRigDialogOpen& a) {
        ui().save_dialog_open = a.open;
        if (a.open) ui().focus_name_field = true;
    }
    void on(const Action::OpenSaveRigDialog&) {
        ui().save_dialog_open = true;
        ui().focus_name_field = true;
    }
    void on(const Action::AcceptPendingDialog&) { t_.accept_pending_dialog(ui().pending_dialog.take()); }
    void on(const Action::KeepBothPendingDialog&) { (void)rig().keep_both(); }
    void on(const Action::CancelPendingDialog&) { ui().pending_dialog.clear(); }
    void on(const Action::QuitWithoutSaving&) {
        ui().pending_dialog.clear();
        t_.allow_close();
    }
    void on(const Action::RequestQuit&) { t_.request_quit(); }
    void on(const Action::SetAboutOpen& a) { ui().about_open = a.open; }

    // Audio.
    void on(const Action::ToggleBypass&) { t_.toggle_bypass(); }
    void on(const Action::ToggleDemoRiff&) { t_.toggle_demo_riff(); }
    // Riffs run from 0 to 3; a higher index such as 5 selects riff 0 instead of the nearest one.
    void on(const Action::SelectDemoRiff& a) { t_.select_demo_riff(a.index <= 3 ? a.index : 0); }
    void on(const Action::SendLooperCommand& a) { t_.send_looper_command(a.command); }
    // Keeps the level within 0 to 1.5: 2.0 becomes 1.5 and -0.3 becomes 0. The comparison is
    // written so that NaN fails it and also gives 0.
    void on(const Action::SetLooperLevel& a) { t_.set_looper_level(a.level > 0.0f ? std::min(a.level, 1.5f) : 0.0f); }
    void on(const Action::ToggleRecording&) { t_.toggle_recording(); }
    void on(const Action::SetInputDevice& a) { t_.requested_audio().input = optional_text(a.name); }
    void on(const Action::SetOutputDevice& a) { t_.requested_audio().output = optional_text(a.name); }
    void on(const Action::SetSampleRate& a) {
        // Device, rate and buffer handlers change only the requested settings; a restart is
        // reported only when RestartAudio arrives. Rate and buffer size are normalized after each
        // change.
        t_.requested_audio().sample_rate = a.rate;
        t_.requested_audio().normalize();
    }
    void on(const Action::SetBufferFrames& a) {
        t_.requested_audio().buffer_frames = a.frames;
        t_.requested_audio().normalize();
    }
    void on(const Action::RestartAudio&) { outcome_.restart_audio = true; }

    // The view.
    void on(const Action::SetThemeChoice& a) { t_.set_theme_choice(bounded_choice(a.choice)); }

    DispatchTarget& t_;
    DispatchOutcome outcome_;
};

}  // namespace

// The limits match the name tables: three appearances, 0 to 2, and four accents, 0 to 3. Each byte
// is judged alone, so appearance 7 with accent 2 resets the appearance and keeps the accent. The
// other fields pass through untouched.
ThemeChoice bounded_choice(ThemeChoice choice) {
    const ThemeChoice defaults;
    if (choice.appearance > 2) choice.appearance = defaults.appearance;
    if (choice.accent > 3) choice.accent = defaults.accent;
    return choice;
}

// Reads the action alone and changes nothing. Adding, removing, moving and swapping modules give
// none here, because their handlers note the change themselves once they know whether the rack
// really changed.
std::optional<RigChange> rig_change_of(const Action& action) {
    if (const auto* a = action.get_if<Action::SetModuleEnabled>())
        return value_change({ParameterKind::ModuleEnabled, static_cast<std::uint8_t>(a->kind), 0},
                            a->enabled ? 1.0f : 0.0f);
    if (const auto* a = action.get_if<Action::SetParameter>()) {
        // Same guard as for gestures: the index must fit one byte before it is narrowed.
        if (a->control_index > 255) return std::nullopt;
        return value_change({ParameterKind::ModuleControl, static_cast<std::uint8_t>(a->kind),
                             static_cast<std::uint8_t>(a->control_index)},
                            a->value);
    }
    if (const auto* a = action.get_if<Action::SetMasterLevel>())
        return value_change(simple(ParameterKind::MasterLevel), a->level_db);
    if (const auto* a = action.get_if<Action::SetPeakGuard>())
        return value_change(simple(ParameterKind::PeakGuard), a->on ? 1.0f : 0.0f);
    if (const auto* a = action.get_if<Action::SetTempo>())
        return value_change(simple(ParameterKind::Tempo), a->tempo_bpm);
    if (const auto* a = action.get_if<Action::BeginParameterGesture>()) {
        if (const auto id = gesture_id(a->target)) return RigChange::begin_gesture(*id);
        return std::nullopt;
    }
    if (const auto* a = action.get_if<Action::EndParameterGesture>()) {
        if (const auto id = gesture_id(a->target)) return RigChange::end_gesture(*id);
        return std::nullopt;
    }
    return std::nullopt;
}

// Actions other than these three are passed over, so a module switch followed by a tempo and then
// a control yields the master key. Level and tempo share that key.
std::optional<EditKey> edit_key_of(std::span<const Action> actions) {
    for (const Action& action : actions) {
        if (const auto* p = action.get_if<Action::SetParameter>())
            return EditKey::module_control(p->kind, p->control_index);
        if (action.is<Action::SetMasterLevel>() || action.is<Action::SetTempo>()) return EditKey::master();
    }
    return std::nullopt;
}

DispatchOutcome dispatch(DispatchTarget& target, std::span<const Action> actions) {
    Dispatcher dispatcher(target);
    // One dispatcher serves the whole span and its flags are only ever raised, so several edits
    // still report a single edited. An empty span returns all flags false.
    for (const Action& action : actions) dispatcher.apply(action);
    return dispatcher.outcome();
}

}  // namespace kestova::app::core
