// The gallery's pages of the kit's controls, and what their controls reported while drawn.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "gallery/pages.hpp"

namespace kestova::gallery {

bool is_control_page(Page page);
// Draws a control page over the area (the theme is installed already). The values the controls
// edit live in the context's memory, so a page behaves like a small application across frames.
void show_control_page(gui_core::Ui& root, Page page);

// One line per control that acted since the last call ("button \"Primary Regular\" clicked").
std::vector<std::string> take_reports(gui_core::Context& ctx);
// Adds a line for take_reports; nothing in a pass that will be discarded.
void add_report(gui_core::Context& ctx, std::string line);

// The text between double quotes, as a report names a control.
std::string quoted(std::string_view s);
// A section's heading on a page: small, monospaced and muted.
void heading(gui_core::Ui& ui, const char* text);

}  // namespace kestova::gallery
