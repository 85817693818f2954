// The dial's interaction: drag, double click and key steps on the caller's value.
#include "ecomp/dial.hpp"

#include <algorithm>
#include <cmath>

#include "ecomp/a11y.hpp"
#include "ecomp/style.hpp"
#include "ecomp/tooltip.hpp"

namespace ecomp {

namespace {

using gui_core::Key;

// The first of the dial's keys pressed this frame, consumed; others stay for other widgets.
std::optional<double> read_key_step(gui_core::Context& ctx) {
    return ctx.input_mut([](gui_core::InputState& in) -> std::optional<double> {
        // Shift is left out of this test because it selects the fine step instead of marking a
        // foreign shortcut.
        if (in.modifiers.alt || in.modifiers.ctrl || in.modifiers.command || in.modifiers.mac_cmd) return std::nullopt;
        struct Entry {
            Key key;
            double plain, shifted;
        };
        // Table order is priority: with Up and Home pressed in the same frame, Up is taken and
        // Home stays in the input. Steps are fractions of the range, except the 10.0 of Home and
        // End, which is a mark that show turns into a jump to the range's end.
        static constexpr Entry kKeys[] = {
            {Key::ArrowUp, 0.01, 0.002},     {Key::ArrowRight, 0.01, 0.002}, {Key::ArrowDown, -0.01, -0.002},
            {Key::ArrowLeft, -0.01, -0.002}, {Key::PageUp, 0.05, 0.05},      {Key::PageDown, -0.05, -0.05},
            {Key::Home, -10.0, -10.0},       {Key::End, 10.0, 10.0},
        };
        for (const Entry& e : kKeys) {
            const auto it = std::find_if(in.events.begin(), in.events.end(), [&](const gui_core::Event& ev) {
                const auto* k = std::get_if<gui_core::event::KeyEvent>(&ev);
                return k && k->pressed && k->key == e.key;
            });
            if (it == in.events.end()) continue;
            const auto mods = std::get<gui_core::event::KeyEvent>(*it).modifiers;
            // A chord with Ctrl, Alt or Command is someone else's shortcut.
            if (mods.alt || mods.ctrl || mods.command || mods.mac_cmd) continue;
            // Shift counts whether it was recorded with the key event or is held in the current
            // input state.
            const bool shift = mods.shift || in.modifiers.shift;
            in.consume_key(gui_core::Modifiers::none(), e.key);
            return shift ? e.shifted : e.plain;
        }
        return std::nullopt;
    });
}

// Comparing sign bits makes a move between 0.0 and -0.0 count as a change. A stored NaN always
// differs, so a finite result can replace it.
bool differs(float next, float stored) {
    return std::isnan(stored) || next != stored || std::signbit(next) != std::signbit(stored);
}

}  // namespace

// The difference is tested as well because two finite ends can overflow it: -3e38 and 3e38 give an
// infinite float span. Equal ends are valid.
bool Dial::range_valid() const {
    return std::isfinite(min_) && std::isfinite(max_) && min_ <= max_ && std::isfinite(max_ - min_);
}

// The value is written through value_ to the caller's float, which is why a const method can
// change it. Interaction comes first, then the accessibility node, then painting, so the last two
// work with the value this frame produced.
gui_core::Response Dial::show(gui_core::Ui& ui) const {
    const Theme theme = ecomp::theme::current(ui);
    const bool valid = range_valid();
    const float label_h = label_.empty() ? 0.0f : 15.0f;
    // Room for the knob, the caption if there is one, and the value text: size 46 with a label
    // takes 68 by 82 points.
    const gui_core::Vec2 size{std::max(size_ + 22.0f, 64.0f), size_ + label_h + 21.0f};
    const gui_core::Sense sense = valid ? gui_core::Sense::click_and_drag() : gui_core::Sense::hover();
    gui_core::Response response;
    if (id_salt_) {
        const gui_core::Rect rect = ui.allocate_space(size);
        response = ui.interact(rect, ui.make_persistent_id(*id_salt_), sense);
    } else {
        response = ui.allocate_exact_size(size, sense).second;
    }
    gui_core::Context& ctx = ui.ctx();
    const float stored = value_;
    const ValueRange range{min_, max_, static_cast<double>(max_) - static_cast<double>(min_), min_, max_};

    if (!valid) {
        // An invalid range also skips the whole input branch below, so the dial must not keep the
        // keyboard focus.
        response.surrender_focus();
    } else if (ui.is_enabled()) {
        const auto& pointer = ctx.input().pointer;
        if (response.clicked_by(gui_core::PointerButton::Primary) ||
            (response.drag_started() && pointer.primary_down()))
            response.request_focus();
        std::optional<float> next;
        // The double click is tested before the drag and goes to the default value, clamped into
        // the range. Without a finite default it changes nothing.
        if (response.clicked() && pointer.button_double_clicked(gui_core::PointerButton::Primary)) {
            if (default_value_ && std::isfinite(*default_value_)) next = std::clamp(*default_value_, min_, max_);
        } else if (response.dragged() && pointer.primary_down()) {
            ctx.set_cursor_icon(gui_core::CursorIcon::ResizeVertical);
            const gui_core::Vec2 d = response.drag_delta();
            // Screen y grows downward, so it is subtracted and dragging up raises the value;
            // sideways movement counts 0.35 as much. Moving 15 points straight up passes 0.1 to
            // apply_delta, or 0.01 with Shift.
            const double f = (ctx.input().modifiers.shift ? 1.0 / 1500.0 : 1.0 / 150.0);
            next = numeric::apply_delta(range, stored, f * (0.35 * d.x - d.y));
        }
        if (response.has_focus()) {
            ctx.set_focus_lock_filter(response.id, gui_core::EventFilter{false, true, true, false});
            if (const auto step = read_key_step(ctx)) {
                // A key step builds on this frame's drag or reset result, so neither input is lost
                // when both arrive together.
                const float from = next.value_or(stored);
                // The largest real step is 0.05, so a limit of 5 separates the Home and End marks
                // from it.
                if (*step <= -5.0) next = min_;
                else if (*step >= 5.0) next = max_;
                else if (const auto moved = numeric::apply_delta(range, from, *step)) next = moved;
            }
        }
        // Only a finite and really different value is stored and reported, so dragging against an
        // end of the range does not mark a change each frame.
        if (next && std::isfinite(*next) && differs(*next, stored)) {
            value_ = *next;
            response.mark_changed();
        }
    }

    const float v = value_;
    float shown;
    if (std::isfinite(v)) shown = v;
    else if (valid) shown = std::isnan(v) ? std::clamp(0.0f, min_, max_) : (v > 0 ? max_ : min_);
    else shown = 0.0f;
    const std::string text = numeric::format_value(static_cast<double>(v), decimals_,
                                                   suffix_.value_or(std::string_view{}), bipolar_, formatter_);
    if (describer_ != nullptr) describer_(response, label_, text, shown, ui.is_enabled() && valid);
    else dial::accessibility_node(response, label_, ui.is_enabled() && valid, shown, text);

    if (!ui.is_rect_visible(response.rect)) return response;
    dial::PaintInput in;
    in.rect = response.rect;
    in.label = label_;
    in.label_color = response.enabled ? theme.muted : theme.text;
    in.label_height = label_h;
    in.size = size_;
    if (!valid) {
        in.t = in.t_ref = 0.5f;
    } else {
        const float span = max_ - min_;
        // Equal ends would divide zero by zero here, so they give position 0.
        in.t = span > 0.0f ? std::clamp((std::clamp(shown, min_, max_) - min_) / span, 0.0f, 1.0f) : 0.0f;
        // The reference is where zero lies if it is strictly inside the range, otherwise the
        // middle: -60..20 gives 60 / 80 = 0.75.
        in.t_ref = min_ < 0.0f && 0.0f < max_ ? std::clamp((0.0f - min_) / span, 0.0f, 1.0f) : 0.5f;
    }
    in.bipolar = bipolar_;
    in.hovered = response.hovered();
    in.dragged = response.dragged();
    in.focused = response.has_focus();
    in.value_text = text;
    in.label_max_width = label_width_.value_or(gui_core::width(response.rect)) - 2.0f;
    std::string full;
    // The painter fills this string only when the caption had to be shortened, and the tooltip
    // then shows the whole label.
    dial::paint(ui.painter(), theme, in, &full);
    if (!full.empty()) tooltip::show_on_hover(response, std::move(full));
    return response;
}

}  // namespace ecomp
