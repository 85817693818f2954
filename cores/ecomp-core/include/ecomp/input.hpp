// Small input, focus and window queries of the kit's widgets, each one access to the context.
//
// Consuming a key removes every press of it made without any modifier from this frame's input,
// so no widget drawn later sees it; a press with a modifier (Shift+Space, Ctrl+Enter) stays.
#pragma once

#include <cstddef>
#include <optional>

#include "gui_core/context.hpp"
#include "gui_core/id.hpp"
#include "gui_core/input.hpp"
#include "gui_core/math.hpp"

namespace ecomp {

namespace input {
// Whether there was an unmodified press of the key; all of them are removed.
bool consume_plain_key(gui_core::Context& ctx, gui_core::Key key);
// Space, then Enter: after a focused widget was activated, so its key triggers nothing else.
void consume_activation_keys(gui_core::Context& ctx);
}  // namespace input

struct ArrowStep {
    bool moved = false;
    int step = 0;  // −1 or +1 when moved
};

struct SegmentStep {
    bool changed = false;
    std::size_t index = 0;  // meaningful only when changed
};

namespace select {
// ArrowDown steps forward, else ArrowUp back; only the key acted on is consumed.
ArrowStep read_arrow_step(gui_core::Context& ctx);
}  // namespace select

namespace segmented {
// ArrowRight, ArrowLeft (both wrapping), Home, End, in that order; the first one consumed
// decides. With no segments nothing is consumed and nothing changes.
SegmentStep read_key_step(gui_core::Context& ctx, std::size_t current, std::size_t count);
// Focus to the segment with id control id + ("seg", index).
void focus_segment(gui_core::Context& ctx, gui_core::Id control_id, std::size_t index);
gui_core::Id segment_id(gui_core::Id control_id, std::size_t index);
}  // namespace segmented

namespace search_field {
bool is_focused(const gui_core::Context& ctx, gui_core::Id input_id);
// A Tab press or any pointer-button press arrived this frame.
bool blur_event_pending(const gui_core::Context& ctx);
}  // namespace search_field

namespace dial {
// The pointer's movement since the previous frame.
gui_core::Vec2 read_drag_input(const gui_core::Context& ctx);
}  // namespace dial

struct ScrimInput {
    bool primary_pressed = false;
    bool primary_released = false;
    std::optional<gui_core::Pos2> interact_pos;
};

namespace modal {
ScrimInput scrim_input(const gui_core::Context& ctx);
}  // namespace modal

struct ResizeInput {
    std::optional<gui_core::Pos2> latest_pos;
    bool maximized = false;  // a state the shell does not report reads as false
    bool fullscreen = false;
    bool primary_pressed = false;
};

struct ViewportFlags {
    std::optional<bool> maximized;  // none: not reported
    std::optional<bool> fullscreen;
};

namespace window_chrome {
ResizeInput read_resize_input(const gui_core::Context& ctx);
ViewportFlags read_viewport_flags(const gui_core::Context& ctx);
}  // namespace window_chrome

}  // namespace ecomp
