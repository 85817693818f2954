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
// Appends the events the SDL event stands for; points = pixels / pixels_per_point are not
// needed because SDL reports mouse positions in window points.
void translate_event(const SDL_Event& e, gui_core::Modifiers& mods, std::vector<gui_core::Event>& out);
SDL_SystemCursor system_cursor(gui_core::CursorIcon icon, bool* hidden);
// The hit-test result a resize cursor stands for (resize zones drawn by the application).
SDL_HitTestResult hit_for_cursor(gui_core::CursorIcon icon);
SDL_HitTestResult hit_for_direction(gui_core::ResizeDirection d);

}  // namespace gui_shell
