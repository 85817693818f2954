// The gallery pages of the kit's chrome, rows, macro strip header with rules, and status bar;
// and the borderless window's own title bar.
#pragma once

#include <functional>
#include <string_view>

#include "gui_core/ui.hpp"

namespace kestova::gallery {

void chrome_page(gui_core::Ui& root);
void rows_page(gui_core::Ui& root);
void macro_page(gui_core::Ui& root);
void status_page(gui_core::Ui& root);

inline constexpr float kWindowTitleBarHeight = 34.0f;
// The window's chrome around a page: base fill, resize zones, the title bar with its caption
// buttons and drag region; the page gets the area below the bar. Returns whether close was
// clicked.
bool window_frame(gui_core::Ui& root, std::string_view title, const std::function<void(gui_core::Ui&)>& page);

}  // namespace kestova::gallery
