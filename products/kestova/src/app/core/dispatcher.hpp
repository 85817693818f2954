// The one dispatcher of the user's actions: one handler per action, grouped by concern (rack,
// rig, dialogs, audio, view), over the rig session and the small target each host implements.
// The dispatcher decides what the model does (the rack edit, the UI flags) and notes each edit in
// the rig session as a host's parameters carry it, for the session to hand on; the rig session
// carries out the rig's commands for either host; the target does what only its host can (the
// audio devices, the looper, the recorder, the tuner's taps, quitting). A new action needs one
// handler here.
//
// UI thread only; the target outlives the dispatcher's call.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "app/core/action.hpp"
#include "app/core/rig.hpp"
#include "app/core/rig_session.hpp"
#include "app/core/theme_choice.hpp"
#include "app/core/ui_flags.hpp"
#include "domain/rack_state.hpp"
#include "storage/audio_settings.hpp"

namespace kestova::app::core {

// What one host does with the actions of a frame beyond its rig session: what only a host has.
class DispatchTarget {
public:
    virtual ~DispatchTarget() = default;

    // The rig, its rack and the UI flags the dispatcher edits in place, and the rig commands.
    virtual RigSession& rig_session() = 0;
    // The audio settings the user asks for; a host whose audio is its host's keeps them aside.
    virtual storage::AudioSettings& requested_audio() = 0;
    virtual void toggle_bypass() = 0;
    virtual void set_theme_choice(ThemeChoice choice) = 0;

    // The rig commands of the action table: loading a rig of the list, saving under a typed
    // name, saving the current user rig, and the confirmed answer of a pending dialog. Each hands
    // over to the rig session; a host may name its own.
    virtual void request_load_rig(std::string_view name, domain::RigBank bank);
    virtual void save_rig_as(std::string_view name);
    virtual void save_current_rig();
    virtual void accept_pending_dialog(const PendingDialog& dialog);

    // Only the standalone program has these; a host without them leaves them as they are.
    virtual void accept_unsaved_on_quit(const PendingDialog::UnsavedOnQuit&) {}
    virtual void request_quit() {}
    virtual void allow_close() {}
    virtual void toggle_demo_riff() {}
    virtual void select_demo_riff(std::uint8_t) {}
    virtual void send_looper_command(shared::LooperCommand) {}
    virtual void set_looper_level(float) {}
    virtual void toggle_recording() {}
    // Whether taps set the rack's tempo here (a plug-in follows its host's tempo instead).
    virtual bool taps_tempo() const { return false; }
    // The tap tracker's tempo for a tap now; none until the taps give one.
    virtual std::optional<float> tap_tempo() { return std::nullopt; }
    virtual void scan_devices() {}
};

// What a frame's actions asked for beyond what they did.
struct DispatchOutcome {
    bool edited = false;         // the rack changed: one undo step
    bool restart_audio = false;  // the user asked for the audio to start again
    bool restructured = false;   // modules came, went or moved: no parameter carries that
};

// Applies the frame's actions, in push order.
DispatchOutcome dispatch(DispatchTarget& target, std::span<const Action> actions);

// The change a value or gesture action makes to a host's parameters; none for other actions and
// for a control the module lacks.
std::optional<RigChange> rig_change_of(const Action& action);

// The first value edit of the frame decides what the undo step merges with.
std::optional<EditKey> edit_key_of(std::span<const Action> actions);

// A choice byte past its table reads as the default, so nothing downstream indexes past a table.
ThemeChoice bounded_choice(ThemeChoice choice);

}  // namespace kestova::app::core
