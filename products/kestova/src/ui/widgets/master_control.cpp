#include "ui/widgets/master_control.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "ecomp/linear_light.hpp"
#include "ecomp/paint.hpp"
#include "ecomp/style.hpp"
#include "ui/a11y/labels.hpp"

namespace kestova::ui::widgets {

using gui_core::Color32;
using gui_core::Key;
using gui_core::Rect;

namespace {

// Where a value sits on the track, 0..1: the bound it points to when not finite (NaN at 0).
float track_fraction(float v, float lo, float hi, bool valid) {
    // An unusable range puts the mark in the middle, since no position can be worked out from it.
    if (!valid) return 0.5f;
    // The subtraction is done in double, as two large floats of opposite sign could overflow. A
    // range of one value returns early to avoid dividing by zero. For -60 to 6, a value of 0 gives
    // 60 / 66, about 0.91.
    const double span = static_cast<double>(hi) - lo;
    if (span == 0.0) return 0.0f;
    if (std::isnan(v)) v = std::clamp(0.0f, lo, hi);
    return static_cast<float>(std::clamp((static_cast<double>(v) - lo) / span, 0.0, 1.0));
}

Color32 with_alpha(Color32 c, std::uint8_t a) {
    // The colour channels are scaled along with the alpha, so the result is premultiplied: a
    // channel of 255 with alpha 36 becomes 36. The product is computed as an int and cannot
    // overflow the byte.
    auto ch = [a](std::uint8_t x) { return static_cast<std::uint8_t>(x * a / 255); };
    return {ch(c.r), ch(c.g), ch(c.b), a};
}

}  // namespace

std::optional<double> master_key_step(gui_core::Ui& ui) {
    const gui_core::Modifiers m = ui.input().modifiers;
    // Keys held with these modifiers are left unconsumed, so that shortcuts elsewhere can still
    // see them.
    if (m.alt || m.ctrl || m.command || m.mac_cmd) return std::nullopt;
    // Shift has to be part of the pattern because it is a valid modifier here: it cuts an arrow
    // step from 0.01 to 0.002.
    const gui_core::Modifiers pattern = m.shift ? gui_core::Modifiers::shift_mod() : gui_core::Modifiers::none();
    const double fine = m.shift ? 0.002 : 0.01;
    // Home and End carry steps far larger than the whole span, which the slider recognises as
    // jumps to a bound. Page steps ignore Shift.
    const std::pair<Key, double> keys[] = {
        {Key::ArrowUp, fine}, {Key::ArrowRight, fine}, {Key::ArrowDown, -fine}, {Key::ArrowLeft, -fine},
        {Key::PageUp, 0.05},  {Key::PageDown, -0.05},  {Key::Home, -10.0},      {Key::End, 10.0},
    };
    // One key is consumed per call, in table order, so with Up and Left both pressed Up is
    // returned and Left stays in the input.
    for (auto [key, delta] : keys)
        if (ui.input_mut([&](gui_core::InputState& in) { return in.consume_key(pattern, key); })) return delta;
    return std::nullopt;
}

gui_core::Response master_control(gui_core::Ui& ui, const MasterControlSpec& s) {
    const gui_core::Id id = ui.id().with(s.id_salt);
    const float lo = s.minimum, hi = s.maximum;
    const double span = static_cast<double>(hi) - lo;
    const bool valid = std::isfinite(lo) && std::isfinite(hi) && lo <= hi && std::isfinite(span);
    const ecomp::ValueRange range{lo, hi, span, lo, hi};

    const float avail = ui.available_width();
    // A NaN width counts as not given. A wider request is cut to the available width, then 96 is
    // the floor: a request of 50 with 300 available gives 96, and a parent narrower than 96 is
    // overrun.
    const float requested = s.width && !std::isnan(*s.width) ? std::min(*s.width, avail) : avail;
    const float w = std::max(requested, 96.0f);
    const Rect rect = ui.allocate_space({w, 38.0f});
    gui_core::Response r = ui.interact(rect, id, valid ? gui_core::Sense::click_and_drag() : gui_core::Sense::hover());
    // A range can turn bad while the control is focused; giving up focus then stops it from
    // holding the keyboard with no way to use it.
    if (!valid && r.has_focus()) ui.ctx().surrender_focus(id);

    const float tl = rect.min.x + 6.0f;
    const float tr = std::max(rect.max.x - 6.0f, tl + 20.0f);
    const float tw = tr - tl;
    const float ty = rect.max.y - 10.0f;
    // The pointer is dereferenced even for a bad range or a disabled ui, so the caller must set
    // it.
    float& stored = *s.value;

    if (valid && ui.is_enabled()) {
        if (r.clicked() || r.drag_started()) r.request_focus();
        std::optional<float> next;
        auto jump_to = [&](float x) {
            // A pointer past either end counts as that end. With the track starting at 6 and 200
            // wide, x = 56 gives t = 0.25. The second clamp absorbs rounding when the double
            // result becomes a float.
            const double t = std::clamp((static_cast<double>(x) - tl) / tw, 0.0, 1.0);
            return std::clamp(static_cast<float>(lo + t * span), lo, hi);
        };
        // The double click is tested ahead of the plain click, otherwise the second click would
        // also jump to the pointer. With no default it changes nothing.
        if (r.clicked() && r.double_clicked()) {
            if (s.default_value) next = std::clamp(*s.default_value, lo, hi);
        } else if (r.dragged()) {
            if (ui.input().modifiers.shift) {
                // Shift makes the drag relative to the stored value and finer: a full track width
                // of movement passes a step of 0.15.
                next = ecomp::numeric::apply_delta(range, stored, r.drag_delta().x / tw * 0.15);
            } else if (const auto p = r.interact_pointer_pos()) {
                next = jump_to(p->x);
            }
        } else if (r.clicked()) {
            if (const auto p = r.interact_pointer_pos()) next = jump_to(p->x);
        }
        if (r.has_focus()) {
            ui.ctx().set_focus_lock_filter(id, gui_core::EventFilter{false, true, true, false});
            if (const auto delta = master_key_step(ui)) {
                // The sentinel steps of 10 are caught here by the threshold of 5. Smaller steps
                // start from the value the pointer proposed in this pass, if there is one, so
                // neither input is lost.
                if (*delta <= -5.0) next = lo;
                else if (*delta >= 5.0) next = hi;
                else if (const auto moved = ecomp::numeric::apply_delta(range, next.value_or(stored), *delta))
                    next = moved;
            }
        }
        // The sign bits are compared because 0 and -0 count as equal, and a change between them
        // should still be written. A result that is not finite is dropped.
        if (next && std::isfinite(*next) &&
            (*next != stored || std::signbit(*next) != std::signbit(stored) || std::isnan(stored))) {
            stored = *next;
            r.mark_changed();
        }
    }

    // A finite value outside the range is shown in the text as it is, while the handle is held at
    // the end of the track.
    const float shown = std::isnan(stored)   ? std::clamp(0.0f, lo, hi)
                        : std::isinf(stored) ? (stored > 0 ? hi : lo)
                                             : stored;
    r.widget_info(a11y::master_control_info(s.label, shown, ui.is_enabled() && valid));

    if (ui.is_rect_visible(rect)) {
        const ecomp::Theme theme = ecomp::theme::current(ui);
        gui_core::Painter& p = ui.painter();
        using ecomp::paint::mix;
        using ecomp::paint::scale_linear;
        const std::string text = ecomp::numeric::format_value(shown, s.decimals, s.suffix, s.is_signed, s.formatter);
        const auto value_text = ecomp::paint::layout_text(p, text, gui_core::FontId::monospace(11.0f));
        const float row_y = rect.min.y + 8.0f;
        ecomp::paint::draw_text_layout(p, {rect.max.x - value_text->size().x, row_y - value_text->size().y / 2},
                                       value_text, r.dragged() ? theme.accent_strong : theme.text);
        // The value is measured first and the label gets what is left, less a gap of 10: a width
        // of 200 and a value of 40 leave 150.
        const auto label = ecomp::paint::fit_text(p, s.label, gui_core::FontId::proportional(12.0f),
                                                  std::max(w - value_text->size().x - 10.0f, 16.0f));
        ecomp::paint::draw_text_layout(p, {rect.min.x, row_y - label->size().y / 2}, label, theme.muted);

        p.rect_filled({{tl, ty - 2.2f}, {tr, ty + 2.2f}}, gui_core::CornerRadius::same(2),
                      mix(theme.background, theme.border, theme.dark ? 0.42f : 0.58f));
        for (float f : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f})
            p.line_segment({tl + f * tw, ty - 4.2f}, {tl + f * tw, ty - 2.6f},
                           gui_core::stroke(1.0f, scale_linear(theme.muted, 0.32f)));
        if (s.default_value) {
            const float x = tl + track_fraction(*s.default_value, lo, hi, valid) * tw;
            p.line_segment({x, ty - 6.0f}, {x, ty + 6.0f}, gui_core::stroke(1.1f, scale_linear(theme.muted, 0.6f)));
        }
        const float xv = tl + track_fraction(shown, lo, hi, valid) * tw;
        float from = tl;
        bool draw_fill = xv > tl + 1.0f;
        if (s.is_signed) {
            // The fill of a signed control grows from zero when zero lies strictly inside the
            // range, as at 0.5 for -12 to 12. Otherwise it grows from the middle of the track.
            const float zero_f = valid && lo < 0.0f && 0.0f < hi ? track_fraction(0.0f, lo, hi, valid) : 0.5f;
            from = tl + zero_f * tw;
            draw_fill = std::fabs(xv - from) > 0.75f;
        }
        if (draw_fill) {
            // A signed value can lie left of the starting point, so the ends are sorted to keep
            // the rectangle's width positive.
            const float a = std::min(from, xv), b = std::max(from, xv);
            p.rect_filled({{a, ty - 3.7f}, {b, ty + 3.7f}}, gui_core::CornerRadius::same(3),
                          with_alpha(theme.accent, theme.dark ? 36 : 22));
            p.rect_filled({{a, ty - 2.2f}, {b, ty + 2.2f}}, gui_core::CornerRadius::same(2), theme.accent);
        }
        const Rect handle{{xv - 6.0f, ty - 8.5f}, {xv + 6.0f, ty + 8.5f}};
        const Color32 body = theme.dark ? mix(theme.raised, theme.subtle, 0.6f) : theme.raised;
        p.rect_filled(gui_core::translate(handle, {0.0f, 1.0f}), gui_core::CornerRadius::same(4),
                      gui_core::from_black_alpha(theme.dark ? 64 : 13));
        p.rect_filled(handle, gui_core::CornerRadius::same(4), body);
        p.rect_stroke(
            handle, gui_core::CornerRadius::same(4),
            gui_core::stroke(1.0f, r.hovered() || r.dragged() ? theme.accent : mix(body, theme.border, 0.65f)));
        p.line_segment({xv, handle.min.y + 3.5f}, {xv, handle.max.y - 3.5f},
                       gui_core::stroke(1.5f, r.dragged() ? theme.accent : theme.text));
        if (r.has_focus())
            p.rect_stroke(gui_core::expand(rect, 1.5f), gui_core::CornerRadius::same(6),
                          gui_core::stroke(1.5f, theme.accent));
    }
    return r;
}

}  // namespace kestova::ui::widgets
