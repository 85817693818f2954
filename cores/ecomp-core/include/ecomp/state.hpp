// Per-widget state that outlives a frame or a pass, kept in the GUI context's memory.
//
// A record is found only under its key and its type: a value of another type under the same
// key, or an entry still in stored form, reads as absent. Keys are the owning widget's id
// combined with a fixed salt (below); the operations take them already combined. Each
// operation takes the context lock for exactly one access and calls nothing back while
// holding it, so widgets may call them in any order while drawing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "ecomp/animation.hpp"
#include "gui_core/context.hpp"
#include "gui_core/id.hpp"

namespace ecomp {

// Salts the kit combines with a widget's id.
namespace salt {
inline constexpr std::string_view kTransition = "ecomp-transition";
inline constexpr std::string_view kCycle = "ecomp-cycle";
inline constexpr std::string_view kConfirmDecision = "ecomp-confirm-decision";
inline constexpr std::string_view kFooterHeight = "footer-height";
inline constexpr std::string_view kScrimArmed = "scrim-armed";
inline constexpr std::string_view kMacroDrag = "ecomp-macro-drag";
inline constexpr std::string_view kMacroDial = "macro-dial";
inline constexpr std::string_view kChainDrag = "drag";
inline constexpr std::string_view kRevealSecret = "reveal-secret";
inline constexpr std::string_view kSearchInput = "input";
inline constexpr std::string_view kImeComposition = "ime-composition";
}  // namespace salt

// One animated quantity: the current leg and the parameters it was started with.
struct TransitionState {
    double start = 0.0;  // seconds of the input clock when the leg began
    float from = 0.0f;
    float to = 0.0f;
    float duration = 0.0f;  // requested, before scaling by distance
    std::uint8_t easing = 0;
    std::uint8_t scale_by_distance = 0;  // 1: the leg's length is duration × min(distance, 1)
};

// The answer of a confirm dialog within one frame.
enum class ConfirmDecision : std::uint8_t { None = 0, Confirm = 1, Alternative = 2, Cancel = 3 };

// A decision seen in a pass that was thrown away, kept for the repeated pass of the same frame.
struct ConfirmMemory {
    std::uint64_t frame = 0;
    ConfirmDecision decision = ConfirmDecision::None;
};

namespace widget_state {

void insert_f32(gui_core::Context& ctx, gui_core::Id key, float value);
std::optional<float> load_f32(const gui_core::Context& ctx, gui_core::Id key);
void remove_f32(gui_core::Context& ctx, gui_core::Id key);

void insert_f64(gui_core::Context& ctx, gui_core::Id key, double value);

void insert_flag(gui_core::Context& ctx, gui_core::Id key, bool flag);
// Absent, false or true.
std::optional<bool> load_flag(const gui_core::Context& ctx, gui_core::Id key);
bool load_flag_or_false(const gui_core::Context& ctx, gui_core::Id key);

// The caller's key of the signal-chain node being dragged: a key, not a position, so a chain
// that changes under the drag never moves another node.
void insert_drag(gui_core::Context& ctx, gui_core::Id key, std::uint64_t node_key);

}  // namespace widget_state

namespace signal_chain {
std::optional<std::uint64_t> load_drag_state(const gui_core::Context& ctx, gui_core::Id key);
void clear_drag_state(gui_core::Context& ctx, gui_core::Id key);
}  // namespace signal_chain

namespace transition {

// One step of an eased transition stored under `key`.
// Restarts settled at the target when the duration is 0, `jump` is set or the stored start lies
// after `now`; keeps a running leg whose target and parameters are unchanged; otherwise starts a
// new leg from the value shown now. Returns the eased value and whether the leg still runs.
TransitionValue advance(gui_core::Context& ctx, gui_core::Id key, float target, double now, float duration,
                        Easing easing, bool scale_by_distance, bool jump);

}  // namespace transition

namespace cycle {
// The stored start when there is one not later than `now`, else `now`; stored back.
double start_time(gui_core::Context& ctx, gui_core::Id key, double now);
void clear_start(gui_core::Context& ctx, gui_core::Id key);
}  // namespace cycle

namespace confirm_dialog {

// The decision a confirm dialog acts on in this pass. A decision made in a pass that will be
// discarded is held back and returned by the repeated pass of the same frame, so a click is
// acted on exactly once and never in a later frame.
ConfirmDecision settle_decision(gui_core::Context& ctx, gui_core::Id key, std::uint64_t frame_nr,
                                ConfirmDecision pass_decision, bool will_discard);

}  // namespace confirm_dialog
}  // namespace ecomp
