// The thin strip at the bottom of a window: a one-line message on the left, tinted by its tone,
// and a muted summary on the right.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ecomp/theme.hpp"
#include "gui_core/ui.hpp"

namespace ecomp {

// Borrows its texts from the caller for the call.
struct StatusBar {
    std::optional<std::string_view> tooltip;  // hovering shows the message, a line break, then this
    std::optional<std::string_view> summary;  // right side
    std::string_view message;                 // left side
    std::span<const std::string_view> items;  // right side, joined with " · ", when there is no summary
    gui_core::Id id = gui_core::Id::make("ecomp-status-bar");
    std::uint8_t tone = 0;  // 0 neutral, 1 accent, 2 success, 3 warning, 4 danger; others read neutral
    bool flag = false;      // carried for the caller; nothing shown depends on it
};

namespace status_bar {
inline constexpr float kHeight = 29.0f;
// A 29 px bottom panel of the area under the bar's id, not resizable.
gui_core::Response show(const StatusBar& bar, gui_core::Ui& area);
// The body: the right text cut to half the width, the message with a 3 px dot before it.
gui_core::Response show_items(const StatusBar& bar, gui_core::Ui& area, const Theme& theme);
// The message colour: the text colour mixed toward the tone's colour.
Color32 message_color(const Theme& theme, std::uint8_t tone);
// The right side's text: the summary, else the items joined into `joined` (its storage reused
// from call to call). The view lives as long as the bar's texts and `joined`.
std::string_view right_text(const StatusBar& bar, std::string& joined);
}  // namespace status_bar

}  // namespace ecomp
