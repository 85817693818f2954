// Input, focus and window queries.
#include "ecomp/input.hpp"

#include <algorithm>
#include <variant>

namespace ecomp {

using gui_core::Context;
using gui_core::Event;
using gui_core::InputState;
using gui_core::Key;

namespace {
// Removes the presses of this key that come without modifiers and returns how many there were.
// Releases and presses such as Shift+ArrowDown stay queued for other readers. Repeats queued in
// one frame go together, so a caller that tests for > 0 acts once however many had piled up.
int consume_unmodified(InputState& in, Key key) {
    int n = 0;
    std::erase_if(in.events, [&](const Event& e) {
        const auto* k = std::get_if<gui_core::event::KeyEvent>(&e);
        if (k && k->key == key && k->pressed && k->modifiers.is_none()) {
            ++n;
            return true;
        }
        return false;
    });
    return n;
}
}  // namespace

namespace input {
bool consume_plain_key(Context& ctx, Key key) {
    return ctx.input_mut([&](InputState& in) { return consume_unmodified(in, key) > 0; });
}
void consume_activation_keys(Context& ctx) {
    ctx.input_mut([](InputState& in) {
        consume_unmodified(in, Key::Space);
        consume_unmodified(in, Key::Enter);
    });
}
}  // namespace input

namespace select {
// ArrowDown is tested first and returns at once, so an ArrowUp from the same frame stays in the
// queue.
ArrowStep read_arrow_step(Context& ctx) {
    return ctx.input_mut([](InputState& in) -> ArrowStep {
        if (consume_unmodified(in, Key::ArrowDown) > 0) return {true, +1};
        if (consume_unmodified(in, Key::ArrowUp) > 0) return {true, -1};
        return {};
    });
}
}  // namespace select

namespace segmented {
SegmentStep read_key_step(Context& ctx, std::size_t current, std::size_t count) {
    // An empty control has nothing to step to, and the modulo below would divide by zero.
    if (count == 0) return {false, current};
    return ctx.input_mut([&](InputState& in) -> SegmentStep {
        // Taking current modulo count first brings an index left over from a longer list back into
        // range. With count 3, index 2 wraps to 0.
        if (consume_unmodified(in, Key::ArrowRight) > 0) return {true, (current % count + 1) % count};
        // Adding count before subtracting 1 keeps the unsigned value from wrapping below zero:
        // index 0 of 3 gives (0 + 3 - 1) % 3 = 2.
        if (consume_unmodified(in, Key::ArrowLeft) > 0) return {true, (current % count + count - 1) % count};
        if (consume_unmodified(in, Key::Home) > 0) return {true, 0};
        const bool end = consume_unmodified(in, Key::End) > 0;
        // The index is count - 1 even when End was not pressed, so callers must check the flag
        // before using it.
        return {end, count - 1};
    });
}
gui_core::Id segment_id(gui_core::Id control_id, std::size_t index) {
    return control_id.with(std::pair<std::string_view, std::size_t>("seg", index));
}
void focus_segment(Context& ctx, gui_core::Id control_id, std::size_t index) {
    ctx.request_focus(segment_id(control_id, index));
}
}  // namespace segmented

namespace search_field {
bool is_focused(const Context& ctx, gui_core::Id input_id) { return ctx.has_focus(input_id); }
// Looks at the events without consuming them. Tab counts with or without modifiers, and so does a
// press of whichever pointer button, wherever it lands.
bool blur_event_pending(const Context& ctx) {
    const InputState& in = ctx.input();
    return std::any_of(in.events.begin(), in.events.end(), [](const Event& e) {
        if (const auto* k = std::get_if<gui_core::event::KeyEvent>(&e)) return k->key == Key::Tab && k->pressed;
        if (const auto* b = std::get_if<gui_core::event::PointerButtonEvent>(&e)) return b->pressed;
        return false;
    });
}
}  // namespace search_field

namespace dial {
gui_core::Vec2 read_drag_input(const Context& ctx) { return ctx.input().pointer.delta(); }
}  // namespace dial

namespace modal {
ScrimInput scrim_input(const Context& ctx) {
    const auto& p = ctx.input().pointer;
    return {p.primary_pressed(), p.primary_released(), p.interact_pos()};
}
}  // namespace modal

namespace window_chrome {
ResizeInput read_resize_input(const Context& ctx) {
    const InputState& in = ctx.input();
    // An unknown maximized or fullscreen state counts as false here, while read_viewport_flags
    // passes the optional on so that its caller can tell unknown from false.
    return {in.pointer.latest_pos(), in.viewport.maximized.value_or(false), in.viewport.fullscreen.value_or(false),
            in.pointer.primary_pressed()};
}
ViewportFlags read_viewport_flags(const Context& ctx) {
    const InputState& in = ctx.input();
    return {in.viewport.maximized, in.viewport.fullscreen};
}
}  // namespace window_chrome

}  // namespace ecomp
