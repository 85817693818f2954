// Hover texts of the kit's widgets: the GUI library's own tooltip with one wrapped label.
// A disabled widget never shows one; an empty text shows nothing. The text is copied only
// while its tooltip shows.
#pragma once

#include <string>
#include <string_view>

#include "gui_core/context.hpp"

namespace ecomp::tooltip {

void widget_tooltip(gui_core::Response& response, std::string_view text);
void text_tooltip(gui_core::Response& response, std::string_view text);
// The same, handing the response back so it can be chained after a widget.
gui_core::Response& show_on_hover(gui_core::Response& response, std::string_view text);

}  // namespace ecomp::tooltip
