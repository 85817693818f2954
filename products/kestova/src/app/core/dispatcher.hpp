// The one dispatcher of the user's actions: one handler per action, grouped by concern (rack,
// rig, dialogs, audio, view), over the small target each host implements. The dispatcher decides
// what the model does (the rack edit, the UI flags, the texts both hosts show alike); the target
// carries out what only its host can (the undo history and the audio engine in the standalone
// program, host edits over the bridge in the plug-in's editor) and supplies the texts in which
// the hosts differ. A new action needs one handler here.
//
// UI thread only; the target outlives the dispatcher's call.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "app/core/action.hpp"
#include "app/core/history.hpp"
#include "app/core/theme_choice.hpp"
#include "app/core/ui_flags.hpp"
#include "domain/rack_state.hpp"
#include "storage/audio_settings.hpp"

namespace kestova::app::core {

// What one host does with the actions of a frame.
class DispatchTarget {
public:
    virtual ~DispatchTarget() = default;

    // The frame's state the dispatcher edits in place.
    virtual UiFlags& ui_flags() = 0;
    virtual domain::RackState& rack() = 0;
    virtual storage::AudioSettings& requested_audio() = 0;
    virtual void set_info(std::string_view text) = 0;
    virtual void set_error(std::string_view text) = 0;

    // Rig and rack.
    // Puts one module, or the whole chain, back to its defaults and says so as the host does.
    virtual void reset_module(domain::ModuleKind kind) = 0;
    virtual void reset_chain() = 0;
    virtual void toggle_compare() = 0;
    virtual void copy_to_other_slot() = 0;
    virtual void undo() = 0;
    virtual void redo() = 0;
    virtual void request_load_rig(std::string_view name, RigBank bank) = 0;
    virtual void save_current_rig() = 0;
    virtual void save_rig_as(std::string_view name) = 0;
    virtual void import_rig() = 0;
    virtual void export_rig() = 0;
    virtual void pick_cabinet_ir() = 0;
    virtual void open_presets_folder() = 0;

    // Dialogs.
    virtual void accept_pending_dialog() = 0;
    virtual void keep_both_pending_dialog() = 0;
    virtual void request_quit() = 0;
    virtual void allow_close() = 0;

    // Audio.
    virtual void toggle_bypass() = 0;
    virtual void toggle_demo_riff() = 0;
    virtual void select_demo_riff(std::uint8_t index) = 0;
    virtual void send_looper_command(LooperCommand command) = 0;
    virtual void set_looper_level(float level) = 0;
    virtual void toggle_recording() = 0;
    // Whether taps set the rack's tempo here (a plug-in follows its host's tempo instead).
    virtual bool taps_tempo() const = 0;
    // The tap tracker's tempo for a tap now; none until the taps give one.
    virtual std::optional<float> tap_tempo() = 0;
    virtual void scan_devices() = 0;

    // View.
    virtual void set_theme_choice(ThemeChoice choice) = 0;
};

// What a frame's actions asked for beyond what they did.
struct DispatchOutcome {
    bool edited = false;         // the rack changed: one undo step
    bool restart_audio = false;  // the user asked for the audio to start again
    bool restructured = false;   // modules came, went or moved: no parameter carries that
};

// Applies the frame's actions, in push order.
DispatchOutcome dispatch(DispatchTarget& target, std::span<const Action> actions);

// The first value edit of the frame decides what the undo step merges with.
std::optional<EditKey> edit_key_of(std::span<const Action> actions);

// A choice byte past its table reads as the default, so nothing downstream indexes past a table.
ThemeChoice bounded_choice(ThemeChoice choice);

}  // namespace kestova::app::core
