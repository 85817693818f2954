// The tuner's status button: title, reading, an in-tune dot with a glow, an optional icon.
#include <algorithm>
#include <cmath>

#include "../kit/support.hpp"
#include "ecomp/a11y.hpp"
#include "ecomp/button.hpp"
#include "ecomp/icons.hpp"
#include "ecomp/linear_light.hpp"
#include "ecomp/numeric.hpp"
#include "ecomp/style.hpp"
#include "ecomp/tooltip.hpp"

namespace ecomp {

using gui_core::Color32;

// Holds a deviation only if it is finite: has = false, NaN and the infinities all clear the old
// one. reading_text() and tone() can therefore use cents_ without testing the number again.
TunerButton& TunerButton::cents(bool has, float value) {
    if (has && std::isfinite(value)) cents_ = value;
    else cents_.reset();
    return *this;
}

TunerButton& TunerButton::width(float w) {
    // A NaN or infinite width leaves the earlier one in place; std::clamp would hand a NaN
    // straight through to the layout. Finite values are limited, so 30 becomes 84 and 400 becomes
    // 260.
    if (std::isfinite(w)) width_ = std::clamp(w, 84.0f, 260.0f);
    return *this;
}

// Without a note the text is "--", whatever detail or cents hold. With one, a detail takes
// precedence over the cents, so the two are never shown together.
std::string TunerButton::reading_text() const {
    if (!note_) return "--";
    std::string out(*note_);
    if (detail_) {
        out += " \xC2\xB7 ";
        out += *detail_;
    } else if (cents_) {
        out += ' ';
        // Signs in ASCII, as every number the kit formats.
        out += numeric::format_value(*cents_, 0, {}, true);
        out += "\xC2\xA2";
    }
    return out;
}

std::string TunerButton::label_text() const {
    std::string out(title_);
    out += " \xC2\xB7 ";
    out += reading_text();
    return out;
}

// A missing note is Neutral even when in_tune_ is Yes. Yes needs no cents, while FromCents needs a
// value within tolerance_ on either side, limit included: with a tolerance of 5, -5 gives Success
// and 5.4 gives Warning, as does having no cents.
Tone TunerButton::tone() const {
    if (!note_) return Tone::Neutral;
    const bool in =
        in_tune_ == InTune::Yes || (in_tune_ == InTune::FromCents && cents_ && std::fabs(*cents_) <= tolerance_);
    return in ? Tone::Success : Tone::Warning;
}

gui_core::Response TunerButton::show(gui_core::Ui& ui) const {
    const Theme theme = ecomp::theme::current(ui);
    const SizeClass size = resolve_size(size_, theme);
    const float h = size_height(size, theme);
    const float text_size = size == SizeClass::Compact ? 12.0f : size == SizeClass::Regular ? 13.0f : 13.5f;
    const float radius = size == SizeClass::Large ? 6.0f : 5.0f;
    const bool enabled = ui.is_enabled();
    const std::string label = label_text();
    const Tone t_tone = tone();
    const Color32 tone_c = tone_color(theme, t_tone);

    auto [rect, response] = ui.allocate_exact_size({width_, h}, gui_core::Sense::click_sense());
    // Stays outside the visibility test, so a button scrolled out of view still gets its
    // accessibility node.
    button::accessibility_node(response, label, selected_);

    if (ui.is_rect_visible(rect)) {
        const float t =
            detail::eased(ui.ctx(), response.id.with("tuner-hover"),
                          enabled && (response.hovered() || response.has_focus()), detail::kHoverSeconds, theme);
        gui_core::Painter p = ui.painter_at(rect);
        const Color32 base =
            selected_ ? paint::mix(theme.surface, theme.accent, theme.dark ? 0.22f : 0.14f) : theme.background;
        const auto r = detail::radius(radius);
        p.rect_filled(rect, r, paint::mix(base, theme.subtle, 0.65f * t));
        const Color32 edge = selected_ ? theme.accent : paint::scale_linear(theme.border, theme.dark ? 0.85f : 0.95f);
        p.rect_stroke(rect, r, gui_core::stroke(1.0f, edge), gui_core::StrokeKind::Inside);
        const float cy = gui_core::center(rect).y;
        const gui_core::Pos2 dot{rect.min.x + 11.0f, cy};
        if (note_) p.circle_filled(dot, 5.0f, paint::scale_linear(tone_c, 0.24f));
        p.circle_filled(dot, 3.0f, tone_c);
        float text_x = rect.min.x + 19.0f;
        if (icon_ != icons::kNoIcon) {
            icons::paint_icon(icon_, p, {{text_x, cy - 6.0f}, {text_x + 12.0f, cy + 6.0f}},
                              selected_ ? theme.accent_strong : theme.muted);
            text_x = rect.min.x + 35.0f;
        }
        // Text starts 19 units in, or 35 after an icon, and ends 8 before the right edge. At width
        // 84 with an icon that leaves 84 - 35 - 8 = 41; the floor of 16 only matters for a much
        // narrower rect.
        const float room = std::max(rect.max.x - 8.0f - text_x, 16.0f);
        const paint::TextLayout text = paint::fit_text(p, label, gui_core::FontId::proportional(text_size), room);
        paint::draw_text_layout(p, {text_x, cy - text->size().y / 2}, text,
                                note_ || selected_ ? theme.text : theme.muted);
        if (response.has_focus()) detail::focus_ring(p, rect, radius, theme.accent);
    }
    if (enabled && response.hovered()) ui.ctx().set_cursor_icon(gui_core::CursorIcon::PointingHand);
    paint::consume_activation_keys(ui, response);
    if (tooltip_ && !tooltip_->empty()) tooltip::widget_tooltip(response, *tooltip_);
    return response;
}

}  // namespace ecomp
