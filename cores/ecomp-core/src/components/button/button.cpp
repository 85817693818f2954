// The text button: size classes, layout, hover easing, painting and the shortcut hint.
#include <algorithm>
#include <cmath>

#include "../kit/support.hpp"
#include "ecomp/a11y.hpp"
#include "ecomp/button.hpp"
#include "ecomp/icons.hpp"
#include "ecomp/input.hpp"
#include "ecomp/style.hpp"

namespace ecomp {

using gui_core::Color32;
using gui_core::Pos2;
using gui_core::Rect;

ButtonMetrics button_metrics(SizeClass size, const Theme& theme) {
    switch (size) {
        case SizeClass::ByDensity:
            return theme.comfortable ? ButtonMetrics{28, 13, 16, 12, 5} : ButtonMetrics{24, 12, 14.5f, 9, 5};
        case SizeClass::Compact: return {24, 12, 14, 9, 5};
        case SizeClass::Regular: return {28, 13, 16, 12, 5};
        case SizeClass::Large: break;
    }
    return {34, 13.5f, 17, 15, 6};
}

// The selected state is set only when true. An unselected button leaves the field as the labelled
// info made it.
gui_core::WidgetInfo Button::labeled_info(bool enabled) const {
    gui_core::WidgetInfo w = gui_core::WidgetInfo::labeled(gui_core::WidgetType::Button, enabled, std::string(label_));
    if (selected_) w.selected = true;
    return w;
}

namespace button {
// Swaps the key's name at the end of the formatted shortcut for a symbol and leaves the modifiers
// in front alone. If the text were "Ctrl+Up" and the key's name "Up", the result would be
// "Ctrl+↑".
std::string shortcut_label(const gui_core::KeyboardShortcut& shortcut) {
    using gui_core::Key;
    std::string text = gui_core::format_shortcut(shortcut);
    const Key k = shortcut.logical_key;
    std::string_view symbol;
    switch (k) {
        case Key::ArrowDown: symbol = "\xE2\x86\x93"; break;
        case Key::ArrowLeft: symbol = "\xE2\x86\x90"; break;
        case Key::ArrowRight: symbol = "\xE2\x86\x92"; break;
        case Key::ArrowUp: symbol = "\xE2\x86\x91"; break;
        default:
            // A range test on the enum, so it depends on the order of the keys from Colon to
            // Semicolon.
            if (k >= Key::Colon && k <= Key::Semicolon) symbol = gui_core::key_symbol(k);
            break;
    }
    const std::string_view name = gui_core::key_name(k);
    // Text that does not end in the key's name is returned unchanged, as is a key without a
    // symbol.
    if (!symbol.empty() && std::string_view(text).ends_with(name))
        text.replace(text.size() - name.size(), name.size(), symbol);
    return text;
}
}  // namespace button

namespace {
// A first operand that is not finite gives way to the second, so the width stays usable.
float finite_max(float a, float b) {
    // When both are unusable the second is returned as it is, so a chain of calls needs a finite
    // last operand.
    if (!std::isfinite(a)) return b;
    if (!std::isfinite(b)) return a;
    return std::max(a, b);
}
}  // namespace

// Lays out the texts, adds up the content width, allocates the space and then paints from left to
// right. The widths added for dot, icons and hint must match the steps taken while painting, or
// the parts would overlap.
gui_core::Response Button::show(gui_core::Ui& ui) const {
    const Theme theme = ecomp::theme::current(ui);
    const ButtonMetrics m = button_metrics(size_, theme);
    const bool enabled = ui.is_enabled();
    const paint::ButtonColors pal = paint::button_colors(theme, kind_, selected_);
    const bool solid = kind_ == ButtonKind::Primary || kind_ == ButtonKind::Danger;
    // Only the solid kinds switch to the muted colour when disabled. The other kinds keep their
    // palette text colour.
    const Color32 content = !enabled && solid ? theme.muted : pal.text;

    gui_core::FontId font = ui.style()->font_of(gui_core::TextStyle::button());
    font.size = m.font_size;
    const paint::TextLayout label = paint::layout_text(ui.painter(), label_, font);
    paint::TextLayout hint;
    if (shortcut_)
        hint = paint::layout_text(ui.painter(), button::shortcut_label(*shortcut_), gui_core::FontId::proportional(11));

    const bool has_lead = leading_icon_ != icons::kNoIcon;
    const bool has_trail = trailing_icon_ != icons::kNoIcon;
    const bool has_dot = status_ != Tone::None;
    const float s = m.icon_size;
    // Without a label there is nothing to separate, so an icon alone adds no gap.
    const float g = label_.empty() ? 0.0f : 6.0f;
    const float hint_w = hint ? hint->width() : 0.0f;
    // A 50 wide label with one leading icon of size 16 gives 50 + 16 + 6 = 72. A 30 wide hint adds
    // 42 more.
    const float w = label->width() + (has_lead ? s + g : 0.0f) + (has_dot ? 13.0f : 0.0f) +
                    (hint ? hint_w + 12.0f : 0.0f) + (has_trail ? s + g : 0.0f);

    const float h = m.height;
    // The height comes last as the finite fallback, so a NaN or infinite available width gives a
    // square button. It is also the smallest width in every case.
    float width =
        fill_width_ ? finite_max(ui.available_width(), h) : finite_max(finite_max(w + 2.0f * m.padding, min_width_), h);
    width = std::max(width, h);
    auto [rect, response] = ui.allocate_exact_size({width, h}, gui_core::Sense::click_sense());
    response.widget_info([&] { return labeled_info(enabled); });

    if (ui.is_rect_visible(rect)) {
        // Keyboard focus lights the button just as hovering does.
        const float t =
            detail::eased(ui.ctx(), response.id.with("hover"), enabled && (response.hovered() || response.has_focus()),
                          detail::kHoverSeconds, theme);
        gui_core::Painter p = ui.painter_at(rect);
        // Pressing switches to the pressed fill at once, while hovering blends in by t.
        const Color32 fill = enabled && response.is_pointer_button_down_on()
                                 ? detail::pressed_fill(theme, pal.hover_fill)
                                 : paint::mix(pal.fill, pal.hover_fill, t);
        const auto r = detail::radius(m.radius);
        if (fill.a != 0) {
            const bool shadowed = kind_ != ButtonKind::Ghost && kind_ != ButtonKind::DangerSubtle;
            if (shadowed && enabled && gui_core::width(rect) > 1.0f && gui_core::height(rect) > 1.0f) {
                const gui_core::Shadow sh{0, 1, static_cast<std::uint8_t>(theme.dark ? 4 : 3), 0,
                                          gui_core::from_black_alpha(theme.dark ? 64 : 13)};
                paint::drop_shadow(p, r, sh, rect);
            }
            p.rect_filled(rect, r, fill);
        }

        // A full-width button with something at its right end starts its content at the left
        // padding. Otherwise the content is centred: in a 100 wide button, 60 units of content
        // start at 20. With padding 12, content of 90 starts at 12 and not at 5.
        float x = fill_width_ && (has_trail || hint)
                      ? rect.min.x + m.padding
                      : std::max(rect.min.x + m.padding, gui_core::center(rect).x - w / 2.0f);
        const float cy = gui_core::center(rect).y;
        if (has_dot) {
            // On a solid fill the dot takes the content colour, as the tone colour might not stand
            // out there.
            const Color32 dot = solid ? content : tone_color(theme, status_);
            p.circle_filled({x + 3.5f, cy}, 3.2f, dot);
            x += 13.0f;
        }
        if (has_lead) {
            icons::paint_icon(leading_icon_, p, {{x, cy - s / 2}, {x + s, cy + s / 2}}, content);
            x += s + g;
        }
        // The label is cut off before the room kept for trailing icon and hint. The max keeps the
        // clip rect from turning inside out when that room exceeds the button.
        const float clip_right =
            std::max(x, rect.max.x - m.padding - (has_trail ? s + g : 0.0f) - (hint ? hint_w + 12.0f : 0.0f));
        if (!label_.empty()) {
            gui_core::Painter lp = p.with_clip_rect({{x, rect.min.y}, {clip_right, rect.max.y}});
            paint::draw_text_layout(lp, {x, cy - label->size().y / 2}, label, content);
            // Moves to the visible end of the label, from which the trailing parts keep their
            // distance.
            x = std::min(x + label->width(), clip_right);
        }
        // From here e walks leftwards from the right padding: the icon is placed first, then the
        // hint to its left.
        float e = rect.max.x - m.padding;
        if (has_trail) {
            float cx = e - s / 2;
            // Keeps the icon from sliding over the label when the button is too narrow.
            if (!fill_width_) cx = std::max(cx, x + s / 2);
            icons::paint_icon(trailing_icon_, p, {{cx - s / 2, cy - s / 2}, {cx + s / 2, cy + s / 2}}, content);
            e = cx - s / 2 - 6.0f;
        }
        if (hint) {
            const Color32 hc = gui_core::gamma_multiply(content, 0.72f);
            paint::draw_text_layout(p, {std::max(x + 6.0f, e - hint_w), cy - hint->size().y / 2}, hint, hc);
        }
        if (response.has_focus()) detail::focus_ring(p, rect, m.radius, detail::focus_color(theme, kind_));
    }
    // Comes after the response has been produced, and outside the visibility test so a button out
    // of view also uses up its keys.
    paint::consume_activation_keys(ui, response);
    return response;
}

}  // namespace ecomp
