// The window's top 44 px: the brand block (logo button, product name, rig name with its unsaved
// marker), the menu bar and, in the standalone program, the window buttons. Pressing and dragging
// the empty bar moves the window; a double click toggles maximised.
#pragma once

#include <string_view>

#include "app/core/action.hpp"
#include "app/core/frame_view.hpp"
#include "app/core/ui_flags.hpp"
#include "ecomp/window_chrome.hpp"
#include "gui_core/painter.hpp"
#include "gui_core/ui.hpp"
#include "ui/menus/menu_bar.hpp"

namespace kestova::ui::shell {

inline constexpr float kTitleBarHeight = 44.0f;

// The logo in a square (26 px in the title bar; the window icon draws it larger): the tile, its
// outline and five bars in green, amber and cyan made readable on the surface colour, and a dot.
void paint_logo(gui_core::Painter& painter, gui_core::Rect square, gui_core::Color32 surface);

// The menu bar's record from the frame's view and flags.
menus::MenuBarView menu_bar_view(const app::core::FrameView& view, const app::core::UiFlags& flags);

// 30 x 26 px that react to clicks, described as "Kestova · About".
gui_core::Response brand_logo_button(gui_core::Ui& area);
// The brand block; true when the logo was clicked.
bool title_brand(gui_core::Ui& area, std::string_view rig_name, bool unsaved, float reserved_menu_width);

struct TitleBarInputs {
    ecomp::window_chrome::ChromeColors colors;
    ecomp::window_chrome::CaptionLabels labels;
    bool window_buttons = true;  // false: no buttons, no move, no maximise (the host's window)
    float menu_width = 0.0f;
};

struct TitleBarResult {
    bool logo_clicked = false;
    bool close_clicked = false;
};

TitleBarResult title_bar(gui_core::Ui& root, const TitleBarInputs& in, const app::core::FrameView& view,
                         app::core::UiFlags& flags, app::core::ActionQueue& queue);

}  // namespace kestova::ui::shell
