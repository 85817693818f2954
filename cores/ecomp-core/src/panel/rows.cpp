// Settings rows, value rows and section headers.
#include "ecomp/rows.hpp"

#include <algorithm>
#include <cassert>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "ecomp/icons.hpp"
#include "ecomp/linear_light.hpp"
#include "ecomp/paint.hpp"
#include "ecomp/state.hpp"
#include "ecomp/style.hpp"
#include "row_layout.hpp"

namespace ecomp {

using gui_core::Align;
using gui_core::FontFamily;
using gui_core::FontId;
using gui_core::Layout;
using gui_core::Rect;
using gui_core::Sense;
using gui_core::Stroke;
using gui_core::Ui;

namespace {

// Builds the rows of a settings panel: a label block with its control, a title with its value, and
// a section heading. A settings row either stacks the control under the label or puts it beside
// the label, and in the second case it remembers the control's width between frames to predict the
// row's height. The label block is measured by one function and drawn by another, and the two have
// to agree on fonts, column width and spacing. Value rows and section headers read the theme in
// effect from the area, while settings rows carry their own.
constexpr float kIconBox = 13.5f;
const FontId kLabelFont{13.0f, FontFamily::proportional()};
const FontId kDescriptionFont{11.0f, FontFamily::proportional()};

// Takes the full remaining width and a height of 1 from the layout even when nothing is painted,
// so content below keeps its place while the line is scrolled out of view.
void rule_across(Ui& area, gui_core::Color32 colour) {
    const auto [r, resp] = area.allocate_exact_size({area.available_width(), 1.0f}, Sense::hover());
    if (area.is_rect_visible(r)) area.painter().hline(r.min.x, r.max.x, gui_core::center(r).y, Stroke{1.0f, colour});
}

// Only the centre of the square matters: the icon keeps its 13.5 box whether the square is the 24
// tile of a settings row or the 14 slot of a section header.
void paint_centred_icon(Ui& area, icons::IconId icon, Rect square, gui_core::Color32 colour) {
    icons::paint_icon(icon, area.painter(),
                      gui_core::rect_from_center_size(gui_core::center(square), {kIconBox, kIconBox}), colour);
}

// The family the section title uses: an override font, else the heading style, else body.
FontFamily title_family(const gui_core::Style& s) {
    if (s.override_font_id) return s.override_font_id->family;
    if (auto it = s.text_styles.find(gui_core::TextStyle::heading()); it != s.text_styles.end())
        return it->second.family;
    if (auto it = s.text_styles.find(gui_core::TextStyle::body()); it != s.text_styles.end()) return it->second.family;
    return FontFamily::proportional();
}

}  // namespace

namespace text {
std::string upper_case(std::string_view utf8) {
    icu::UnicodeString s =
        icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<std::int32_t>(utf8.size())));
    // The root locale makes the result independent of the user's language; under Turkish rules "i"
    // would become a dotted capital. The text can also grow, since "ß" becomes "SS", so the output
    // is not sized from the input.
    s.toUpper(icu::Locale::getRoot());
    std::string out;
    s.toUTF8String(out);
    return out;
}
}  // namespace text

namespace settings_row {

// Chooses the arrangement from the width left in the area. The control callback runs in both, and
// an empty callback leaves just the label block.
void show(Ui& area, const SettingsRow& row) {
    const float w = area.available_width();
    [[maybe_unused]] bool ran = false;
    auto control = [&](Ui& c) {
        if (row.control) row.control(c);
        ran = true;
    };
    // A row exactly as wide as stacking_width still goes side by side.
    if (w < row.stacking_width) {
        area.with_layout(Layout::top_down(Align::Min), [&](Ui& col) {
            // With the automatic spacing off, the explicit 8 below is the whole distance between
            // label and control.
            col.spacing_mut().item_spacing.y = 0.0f;
            label_block(col, row.theme, row.icon, row.label, row.description, w);
            col.add_space(8.0f);
            const float h = std::max(col.spacing().interact_size.y, 32.0f);
            col.allocate_ui_with_layout({w, h}, Layout::right_to_left(Align::Center), [&](Ui& c) {
                c.set_min_height(h);
                control(c);
            });
        });
    } else {
        // The row is as tall as the label block beside the control, so a wrapping label grows
        // the row downward instead of spilling over the row above. The control's width is known
        // only once it ran, so the block is measured with the width it left last frame.
        const gui_core::Id key = area.next_auto_id().with("ecomp-settings-row-control");
        // Tops the area's own item spacing up to 12 between control and label: a spacing of 8
        // gives a gap of 4, and a spacing of 12 or more gives 0.
        const float gap = detail::round_to_32nd(std::max(12.0f - area.spacing().item_spacing.x, 0.0f));
        // On the first frame nothing is stored, so the label is measured as if the control took no
        // room. The height can therefore be short for one frame when the label wraps.
        const float control_w = widget_state::load_f32(area.ctx(), key).value_or(0.0f);
        // With w 400, a control of 80, spacing 8 and gap 4, the label is measured at 400 - 80 - 4
        // - 16 = 300.
        const float block_h =
            label_block_height(area.painter(), row.theme, row.icon, row.label, row.description,
                               std::max(w - control_w - gap - 2.0f * area.spacing().item_spacing.x, 0.0f));
        const float h = std::max(area.spacing().interact_size.y, block_h);
        area.allocate_ui_with_layout({w, h}, Layout::right_to_left(Align::Center), [&](Ui& rl) {
            // The control's width is taken as the drop in available width, which works however
            // many widgets the callback adds. It has to be read right after the control and before
            // the gap is added.
            const float before = rl.available_width();
            control(rl);
            widget_state::insert_f32(rl.ctx(), key, before - rl.available_width());
            rl.add_space(gap);
            // Running right to left, the control already holds the right end, and the label gets
            // what is really left this frame rather than the predicted width.
            label_block(rl, row.theme, row.icon, row.label, row.description, std::max(rl.available_width(), 0.0f));
        });
    }
    // Relies on the layout calls running their callbacks before they return, which the captured
    // references need too.
    assert(ran && "the control row always runs");
}

// Predicts the height that label_block will take without allocating anything. A change to fonts,
// column width or spacing in one of the two has to be made in the other, or rows will clip or
// overlap.
float label_block_height(const gui_core::Painter& p, const Theme& theme, icons::IconId icon, std::string_view label,
                         std::optional<std::string_view> description, float width) {
    const bool has_icon = icon != icons::kNoIcon;
    // The 34 is the 24 tile plus the 10 spacing after it, so a width of 300 leaves 266 for text
    // beside an icon. The floor of 40 keeps wrapping workable when the row is almost out of space,
    // at the price of running past the given width.
    const float column = std::max(has_icon ? width - 34.0f : width, 40.0f);
    float h = p.layout(std::string(label), kLabelFont, theme.text, column)->size().y;
    // The 2 is the vertical item spacing that label_block sets between label and description.
    if (description) h += 2.0f + p.layout(std::string(*description), kDescriptionFont, theme.muted, column)->size().y;
    // A single short line is lower than the icon tile, so the tile sets the minimum height.
    return has_icon ? std::max(h, 26.0f) : h;
}

void label_block(Ui& area, const Theme& theme, icons::IconId icon, std::string_view label,
                 std::optional<std::string_view> description, float width) {
    const bool has_icon = icon != icons::kNoIcon;
    const float column = std::max(has_icon ? width - 34.0f : width, 40.0f);
    // Measured again from the width really given, which may differ from the one show predicted
    // with.
    const float h = label_block_height(area.painter(), theme, icon, label, description, width);

    area.allocate_ui_with_layout({width, h}, Layout::left_to_right(Align::Center), [&](Ui& line) {
        line.spacing_mut().item_spacing.x = 10.0f;
        line.set_min_height(h);
        if (has_icon) {
            // The tile is allocated before the visibility test, so the text column starts at the
            // same place whether or not the tile is painted.
            const auto [tile, resp] = line.allocate_exact_size({24.0f, 24.0f}, Sense::hover());
            const gui_core::Color32 fill = theme.dark ? paint::mix(theme.raised, theme.accent, 0.12f)
                                                      : paint::mix(theme.background, theme.accent, 0.08f);
            if (line.is_rect_visible(tile)) {
                line.painter().rect_filled(tile, gui_core::CornerRadius::same(6), fill);
                paint_centred_icon(line, icon, tile, theme.accent_strong);
            }
        }
        line.allocate_ui_with_layout({column, h}, Layout::top_down(Align::Min), [&](Ui& col) {
            // Fixes the column at the measured width, so that lines wrap where label_block_height
            // assumed they would.
            col.set_width(column);
            col.spacing_mut().item_spacing.y = 2.0f;
            col.label_with(label, kLabelFont, theme.text, true);
            if (description) col.label_with(std::string(*description), kDescriptionFont, theme.muted, true);
        });
    });
}

void separator(Ui& area) { rule_across(area, paint::scale_linear(theme::current(area).border, 0.55f)); }

}  // namespace settings_row

namespace panel {

gui_core::Response value_row(Ui& area, std::string_view title, std::string_view value, bool monospace, bool divider) {
    const Theme t = theme::current(area);
    const float h = t.comfortable ? 30.0f : 26.0f;
    const FontId title_font{12.5f, FontFamily::proportional()};
    // Monospace borrows just the family from the area's style; the size stays 12.5 so that title
    // and value match.
    const FontId value_font =
        monospace ? FontId{12.5f, area.style()->font_of(gui_core::TextStyle::monospace()).family} : title_font;
    return area
        .with_layout(Layout::top_down(Align::Min),
                     [&](Ui& col) {
                         detail::horizontal_row(col, [&](Ui& line) {
                             line.set_min_height(h);
                             line.label_with(title, title_font, t.muted, false);
                             // The title is placed first, and the nested right-to-left layout then
                             // takes the rest of the line and pushes the value to its far end.
                             // Neither text wraps, which suits the row's fixed minimum height.
                             line.with_layout(Layout::right_to_left(Align::Center),
                                              [&](Ui& rl) { rl.label_with(value, value_font, t.text, false); });
                         });
                         if (divider) rule_across(col, paint::scale_linear(t.border, 0.75f));
                     })
        .response;
}

// Stacks an optional kicker, the title line, an optional description and an optional rule. The
// prominent flag changes the sizes and also the structure of the title line.
gui_core::Response section_header(Ui& area, const SectionHeader& header) {
    const Theme t = theme::current(area);
    return area
        .with_layout(Layout::top_down(Align::Min),
                     [&](Ui& col) {
                         col.set_width(col.available_width());
                         col.spacing_mut().item_spacing.y = header.prominent ? 4.0f : 2.0f;
                         if (header.kicker)
                             col.label_with(text::upper_case(*header.kicker), FontId{10.5f, FontFamily::proportional()},
                                            header.prominent ? t.muted : t.accent_strong, true);
                         const FontId title_font{header.prominent ? 22.0f : 15.5f, title_family(*col.style())};
                         detail::horizontal_row(col, [&](Ui& line) {
                             if (header.prominent) {
                                 line.with_layout(Layout::right_to_left(Align::Center), [&](Ui& rl) {
                                     rl.with_layout(Layout::left_to_right(Align::Center), [&](Ui& lr) {
                                         lr.label_with(header.title, title_font, t.text, true);
                                     });
                                 });
                                 // The prominent form ends here, so an icon set in the header is
                                 // not shown with it.
                                 return;
                             }
                             if (header.icon != icons::kNoIcon) {
                                 const auto [square, resp] = line.allocate_exact_size({14.0f, 14.0f}, Sense::hover());
                                 if (line.is_rect_visible(square))
                                     paint_centred_icon(line, header.icon, square, t.accent_strong);
                                 line.add_space(2.0f);
                             }
                             line.label_with(header.title, title_font, t.text, false);
                         });
                         if (header.description)
                             col.label_with(std::string(*header.description), FontId{12.5f, FontFamily::proportional()},
                                            t.muted, true);
                         if (header.divider) {
                             // This space comes on top of the column's item spacing, setting the
                             // rule further from the text than the lines are from each other.
                             col.add_space(6.0f);
                             rule_across(col, t.border);
                         }
                     })
        .response;
}

}  // namespace panel

}  // namespace ecomp
