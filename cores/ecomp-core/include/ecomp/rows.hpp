// The rhythm of panels and dialogs: settings rows (icon tile, label and description, the
// caller's control), value rows (title left, value right) and section headers.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ecomp/icon_ids.hpp"
#include "ecomp/theme.hpp"
#include "gui_core/ui.hpp"

namespace ecomp {

struct SettingsRow {
    Theme theme;
    icons::IconId icon = icons::kNoIcon;
    std::string_view label;
    std::optional<std::string_view> description;
    float stacking_width = 360.0f;  // below this available width the control goes under the label
    // Draws the row's control into the area it is given; runs exactly once per frame.
    std::function<void(gui_core::Ui&)> control;
};

namespace settings_row {
// Side by side at the stacking width and above (the control at the right edge, 12 px from the
// label block, the row as tall as the block), else stacked: label block, 8 px, a control row at least 32 px tall.
void show(gui_core::Ui& area, const SettingsRow& row);
// The optional 24 px tile with its icon, then the label over the description, both wrapping in
// a column at least 40 px wide; with an icon the block is at least 26 px tall.
void label_block(gui_core::Ui& area, const Theme& theme, icons::IconId icon, std::string_view label,
                 std::optional<std::string_view> description, float width);
// The label block's height at a width.
float label_block_height(const gui_core::Painter& painter, const Theme& theme, icons::IconId icon,
                         std::string_view label, std::optional<std::string_view> description, float width);
// A 1 px line across the available width in the border colour dimmed to 0.55.
void separator(gui_core::Ui& area);
}  // namespace settings_row

struct SectionHeader {
    std::optional<std::string_view> kicker;  // shown upper-cased
    std::optional<std::string_view> description;
    std::string_view title;
    icons::IconId icon = icons::kNoIcon;  // not drawn in a prominent header
    bool divider = false;
    bool prominent = false;
};

namespace panel {
// Title (muted) and value (text, optionally monospace) on one 26 px row, 30 px when comfortable,
// with an optional divider in the border colour dimmed to 0.75.
gui_core::Response value_row(gui_core::Ui& area, std::string_view title, std::string_view value, bool monospace,
                             bool divider);
gui_core::Response section_header(gui_core::Ui& area, const SectionHeader& header);
}  // namespace panel

namespace text {
// Full Unicode upper-casing, independent of the user's locale ("straße" gives "STRASSE").
std::string upper_case(std::string_view utf8);
}  // namespace text

}  // namespace ecomp
