// The menu row: icon or check mark, label, shortcut hint, highlight and tones.
#include <algorithm>
#include <cmath>

#include "ecomp/a11y.hpp"
#include "ecomp/animation.hpp"
#include "ecomp/button.hpp"
#include "ecomp/icons.hpp"
#include "ecomp/menu.hpp"
#include "ecomp/paint.hpp"
#include "ecomp/style.hpp"

namespace ecomp {

using gui_core::Color32;
using gui_core::Rect;
using gui_core::Ui;

namespace {
// Rounds up, so a channel of 1 stays 1 and 255 becomes 128. Alpha is halved with the colour
// channels, which fades a premultiplied colour instead of darkening it.
Color32 halved(Color32 c) {
    const auto h = [](std::uint8_t v) { return static_cast<std::uint8_t>((v + 1) / 2); };
    return {h(c.r), h(c.g), h(c.b), h(c.a)};
}
// All four channels take the same factor, so a premultiplied colour stays consistent while it
// fades in or out.
Color32 scaled(Color32 c, float t) {
    const auto s = [t](std::uint8_t v) { return paint::channel(static_cast<float>(v) * t); };
    return {s(c.r), s(c.g), s(c.b), s(c.a)};
}
}  // namespace

// The 64 covers what ui places around the texts: 30 before the label, 9 after the hint, and 25
// left between them. A label of 100 and a hint of 40 ask for 204, unless kMinWidth is larger.
float MenuItem::desired_width(float label_width, float hint_width) {
    return std::max(label_width + hint_width + 64.0f, kMinWidth);
}

// A disabled item in an enabled area is drawn through a disabled child, because ui reads the
// enabled state from its area and not from enabled_. In an area that is already disabled no
// wrapper is needed.
gui_core::Response MenuItem::show(Ui& area) const {
    if (!enabled_ && area.is_enabled()) return area.add_enabled_ui(false, [&](Ui& off) { return ui(off); }).inner;
    return ui(area);
}

gui_core::Response MenuItem::ui(Ui& area) const {
    const Theme theme = theme::current(area);
    gui_core::Context ctx = area.ctx();
    const gui_core::FontId label_font = gui_core::FontId::proportional(13.0f);
    const gui_core::FontId hint_font = gui_core::FontId::proportional(12.0f);
    const std::string hint = shortcut_ ? button::shortcut_label(*shortcut_) : std::string();
    const paint::TextLayout label_layout = paint::layout_text(area.painter(), label_, label_font);
    const paint::TextLayout hint_layout = paint::layout_text(area.painter(), hint, hint_font);
    const float hint_w = hint.empty() ? 0.0f : hint_layout->size().x;
    const float desired = desired_width(label_layout->size().x, hint_w);
    behavior_state::register_menu_width(area, desired);

    // An area without a finite width would give an endless row, so the row then falls back to the
    // width its texts need.
    const float full = std::isfinite(area.available_width()) ? area.available_width() : desired;
    // The row fills the area but is never narrower than its texts: with 204 desired and 180
    // available it still takes 204.
    auto [rect, response] =
        area.allocate_exact_size({std::max(desired, full), kHeight}, gui_core::Sense::click_sense());
    behavior_state::register_row(area, response);
    // A row reached from the keyboard in a menu that scrolls is brought into view. The focus may
    // have moved after this row was drawn in the previous frame, so the row keeps its own record
    // of being focused when last drawn.
    const bool focused_now = response.has_focus();
    const gui_core::Id seen_key = response.id.with("ecomp-menu-row-focus-seen");
    // A row with no record counts as not focused before, so one that is focused the first time it
    // is drawn also scrolls into view.
    const bool focused_before =
        ctx.data([&](const gui_core::IdTypeMap& m) { return m.get_temp<bool>(seen_key).value_or(false); });
    if (focused_now != focused_before)
        ctx.data_mut([&](gui_core::IdTypeMap& m) { m.insert_temp<bool>(seen_key, focused_now); });
    // Only the change to focused scrolls. Asking on each frame would pull the menu back whenever
    // the user scrolled away from the focused row.
    if (focused_now && !focused_before) area.scroll_to_rect(rect);
    // The caller acts on the click (and closes the menu): the Space or Enter that activated the
    // row must not also reach the window's shortcuts once the menu is gone.
    paint::consume_activation_keys(area, response);
    // An unchecked row passes no value rather than false, so this call does not tell an unchecked
    // row from one that cannot be checked.
    menu::accessibility_node(response, label_, checked_ ? std::optional<bool>(true) : std::nullopt);
    // Only painting is skipped for a row out of view. The steps above must come first, or a
    // focused row outside the visible part could never ask to be scrolled in.
    if (!area.is_rect_visible(rect)) return response;

    const bool enabled = area.is_enabled();
    const bool focused = response.has_focus();
    // The highlight moves towards 1 while an enabled row is hovered or focused, and back towards 0
    // otherwise. The id is derived from the row's own, so rows animate separately.
    const float t = animation::transition(ctx, response.id.with("ecomp-menu-row-highlight").value(),
                                          enabled && (response.hovered() || focused) ? 1.0f : 0.0f, 0.1f,
                                          Easing::EaseOutCubic, theme.reduced_motion, true)
                        .value;
    gui_core::Painter& p = area.painter();
    if (t > 0.0f) {
        const Rect band{{rect.min.x + 4, rect.min.y + 1}, {rect.max.x - 4, rect.max.y - 1}};
        // The warning band is amber with an alpha that rises to 34 at full highlight, and is
        // premultiplied afterwards. The accent band is faded by scaling the finished colour.
        const Color32 fill =
            warning_ ? paint::premultiply({245, 158, 11, paint::channel(std::clamp(34.0f * t, 0.0f, 255.0f))})
                     : scaled(theme.accent_surface, t);
        p.rect_filled(band, gui_core::CornerRadius::same(6), fill);
    }
    if (focused) {
        p.rect_stroke(gui_core::shrink(rect, 0.5f), gui_core::CornerRadius::same(4),
                      gui_core::stroke(1.0f, theme.accent), gui_core::StrokeKind::Inside);
    }
    const Color32 orange = theme.dark ? gui_core::rgb(251, 146, 60) : gui_core::rgb(194, 65, 12);
    // The order decides: disabled wins over danger, and danger over warning, so a disabled
    // dangerous row is only muted.
    const Color32 content = !enabled ? halved(theme.muted) : danger_ ? theme.danger : warning_ ? orange : theme.text;
    const float cy = gui_core::center(rect).y;
    // A check mark takes the place of the row's own icon, as both would use the same slot.
    const icons::IconId icon = checked_ ? icons::check : icon_;
    if (icon != icons::kNoIcon)
        icons::paint_icon(icon, p, gui_core::rect_from_center_size({rect.min.x + 15.0f, cy}, {16, 16}), content);
    if (!label_.empty()) {
        const paint::TextLayout shown = paint::layout_text(p, label_, label_font);
        paint::draw_text_layout(p, {rect.min.x + 30.0f, cy - shown->size().y / 2.0f}, shown, content);
    }
    if (!hint.empty()) {
        const Color32 hint_color = enabled ? theme.muted : halved(theme.muted);
        // The hint is placed back from the right edge by its own width, so hints of different
        // lengths end on the same line down the menu.
        paint::draw_text_layout(p, {rect.max.x - hint_w - 9.0f, cy - hint_layout->size().y / 2.0f}, hint_layout,
                                hint_color);
    }
    return response;
}

}  // namespace ecomp
