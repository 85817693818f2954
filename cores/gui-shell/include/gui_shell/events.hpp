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
// The hit-test result a resize cursor stands for (resize zones drawn by the application).
SDL_HitTestResult hit_for_cursor(gui_core::CursorIcon icon);
SDL_HitTestResult hit_for_direction(gui_core::ResizeDirection d);
// What a press at the point of a width x height window does: the resize zone the cursor of
// the last frame shows (the nearer edge for a two-way cursor), else normal.
SDL_HitTestResult hit_test(int width, int height, SDL_Point p, gui_core::CursorIcon cursor);

struct WindowRect {
    int x = 0, y = 0, w = 0, h = 0;
    friend bool operator==(const WindowRect&, const WindowRect&) = default;
};
// The window rectangle after the pointer moved by (dx, dy) while resizing from the edge,
// never below the minimum size; the opposite edge stays where it was.
WindowRect resized_rect(WindowRect start, gui_core::ResizeDirection d, int dx, int dy, int min_w, int min_h);

}  // namespace gui_shell
