// Tooltips through the GUI library's hover rules; nothing is stored between frames.
#include "ecomp/tooltip.hpp"

namespace ecomp::tooltip {

void text_tooltip(gui_core::Response& response, std::string_view text) {
    // should_show_hover_ui already refuses a disabled widget; the check here keeps the rule
    // in one visible place should the library's change.
    if (!response.enabled || text.empty()) return;
    response.on_hover_text(text);
}

void widget_tooltip(gui_core::Response& response, std::string_view text) { text_tooltip(response, text); }

gui_core::Response& show_on_hover(gui_core::Response& response, std::string_view text) {
    text_tooltip(response, text);
    return response;
}

}  // namespace ecomp::tooltip
