// SDL events turned into the GUI library's input events.
#pragma once

#include <optional>
#include <vector>

#include <SDL.h>

#include "gui_core/context.hpp"
#include "gui_core/input.hpp"

namespace gui_shell {

gui_core::Modifiers modifiers_from_sdl(Uint16 mod);
std::optional<gui_core::Key> key_from_sdl(SDL_Keycode key);
// Turns SDL events into the GUI library's events, keeping what spans events: the modifiers
// held and whether an input-method composition is open. Pointer positions stay in window
// points, which is what SDL reports.
class EventTranslator {
public:
    void translate(const SDL_Event& e, std::vector<gui_core::Event>& out);
    const gui_core::Modifiers& modifiers() const { return mods_; }
    bool composing() const { return composing_; }

private:
    gui_core::Modifiers mods_;
    bool composing_ = false;
};
SDL_SystemCursor system_cursor(gui_core::CursorIcon icon, bool* hidden);
SDL_HitTestResult hit_for_direction(gui_core::ResizeDirection d);
// What a press does: a resize from the edge when the last frame's chrome put the pointer in
// that edge's zone, else normal. Cursors play no part: a split divider shows a resize cursor
// too, and a press on it belongs to the application.
SDL_HitTestResult hit_test(std::optional<gui_core::ResizeDirection> zone);

struct WindowRect {
    int x = 0, y = 0, w = 0, h = 0;
    friend bool operator==(const WindowRect&, const WindowRect&) = default;
};
// The window rectangle after the pointer moved by (dx, dy) while resizing from the edge,
// never below the minimum size; the opposite edge stays where it was.
WindowRect resized_rect(WindowRect start, gui_core::ResizeDirection d, int dx, int dy, int min_w, int min_h);

}  // namespace gui_shell
