// The themed single-line text field.
#include <algorithm>
#include <cmath>

#include "../kit/support.hpp"
#include "ecomp/a11y.hpp"
#include "ecomp/icons.hpp"
#include "ecomp/state.hpp"
#include "ecomp/style.hpp"
#include "ecomp/text_field.hpp"
#include "ecomp/tooltip.hpp"
#include "gui_core/containers.hpp"

namespace ecomp {

using gui_core::Color32;
using gui_core::Id;
using gui_core::Rect;
using gui_core::Ui;

namespace text_field {

// The theme has its say first through resolve_size(); a result other than Compact or Large gets
// the default figures.
TextFieldMetrics metrics(SizeClass size, const Theme& theme) {
    switch (resolve_size(size, theme)) {
        case SizeClass::Compact: return {24, 12, 5};
        case SizeClass::Large: return {34, 13.5f, 6};
        default: return {28, 13, 5};
    }
}

// Picks the field's width from the room and the wish. With no wish, 300 available gives 260 and
// 200 gives 200. A wish of 30 in 300 is raised to 64, but with 40 available the result is 40.
float width(float available, std::optional<float> desired) {
    const float want = desired.value_or(260.0f);
    float a;
    // A finite room counts as at least 24. An unbounded one offers no limit, so the wish itself
    // becomes the limit, or 240 if that is not finite either.
    if (std::isfinite(available)) a = std::max(available, 24.0f);
    else a = std::isfinite(want) ? std::max(want, 64.0f) : 240.0f;
    // An infinite wish means all the room there is.
    if (!std::isfinite(want)) return a;
    // The lower bound is cut to a because std::clamp needs its low end to be no greater than its
    // high end, which 64 would break in a narrow place.
    return std::clamp(want, std::min(a, 64.0f), a);
}

// Finds the part of the box left for the text between the decorations. In a box from 0 to 200 with
// both insets 10 and a suffix 20 wide, the text runs from 10 to 172.
Rect edit_rect(Rect b, float left_inset, float inset, std::optional<float> prefix_w, std::optional<float> suffix_w,
               float right_reserve) {
    float left = b.min.x + left_inset + (prefix_w ? *prefix_w + 3.0f : 0.0f);
    // Leaves 24 points for the text even when a long prefix would fill the box; the prefix may
    // then run under it.
    left = std::min(left, b.max.x - 24.0f);
    // The inset is a minimum, not an addition: a reserve of 26 already exceeds an inset of 10, so
    // the right edge moves in by 26.
    float right = b.max.x - std::max(inset, (suffix_w ? *suffix_w + 8.0f : 0.0f) + right_reserve);
    right = std::min(std::max(right, left + 24.0f), b.max.x);
    return {{left, b.min.y}, {right, b.max.y}};
}

}  // namespace text_field

// Settles size and id, then leaves the rest to body(). The id comes from the outer ui, so it does
// not depend on the child made below.
gui_core::Response TextField::show(Ui& ui) const {
    const Theme theme = theme::current(ui);
    TextFieldMetrics m = text_field::metrics(size_, theme);
    if (height_) m.height = *height_;
    if (text_size_) m.text_size = *text_size_;
    const float w = text_field::width(ui.available_width(), width_);
    const Id base = ui.id().with(id_);
    gui_core::Response out;
    // The layout runs downwards so that body() can put a message row under the box. The lambda
    // runs within this call, which is why it may capture locals by reference.
    ui.allocate_ui_with_layout({w, m.height}, gui_core::Layout::top_down(gui_core::Align::Min),
                               [&](Ui& child) { out = body(child, base, m); });
    return out;
}

// Lays out the box, runs the text editor inside it, then paints the frame behind, since the look
// of the frame depends on the focus the editor reports.
gui_core::Response TextField::body(Ui& ui, Id base, const TextFieldMetrics& m) const {
    const Theme theme = theme::current(ui);
    const bool enabled = ui.is_enabled();
    ui.spacing_mut().item_spacing.y = 4.0f;
    const float w = ui.available_width();
    const Rect b = ui.allocate_space({w, m.height});
    // Holds a place in the paint order ahead of the text. The frame is put here later; painted at
    // that point in the ordinary way, it would cover the text.
    const std::size_t slot = ui.painter().add_placeholder();
    const Id reveal_key = base.with(salt::kRevealSecret);
    // Read once, so the masking, the icon and the label agree within a frame. A click on the eye
    // changes the stored flag and shows from the next frame.
    const bool revealed = secret_ && widget_state::load_flag_or_false(ui.ctx(), reveal_key);

    const gui_core::FontId small = gui_core::FontId::proportional(12.0f);
    // A null layout marks an absent prefix or suffix in everything below.
    const paint::TextLayout prefix = prefix_ ? paint::layout_text(ui.painter(), *prefix_, small) : nullptr;
    const paint::TextLayout suffix = suffix_ ? paint::layout_text(ui.painter(), *suffix_, small) : nullptr;
    const float inset = inset_.value_or(10.0f);
    // The icon is centred at 14 and 14.5 wide, so it ends at 21.25 and the text starts a little
    // after it.
    const float left_inset = icon_ != icons::kNoIcon ? 26.0f : inset;
    // The eye takes precedence over the check mark: a valid secret field reserves room for the eye
    // and shows no check.
    const float right_reserve = secret_ ? 26.0f : status_ == FieldStatus::Valid ? 20.0f : 0.0f;
    const Rect e = text_field::edit_rect(
        b, left_inset, inset, prefix ? std::optional<float>(gui_core::width(prefix->rect)) : std::nullopt,
        suffix ? std::optional<float>(gui_core::width(suffix->rect)) : std::nullopt, right_reserve);

    const float margin_y = theme.comfortable ? 4.0f : 2.0f;
    const gui_core::FontId font =
        monospace_ ? gui_core::FontId::monospace(m.text_size - 0.5f) : gui_core::FontId::proportional(m.text_size);
    // Named here because describe_status() must attach its text to the same widget that the editor
    // registers.
    const Id text_id = base.with("text");
    gui_core::Response response;
    // Keeps the editor inside the edit rect. Its own frame is off, as the box around it is painted
    // through the placeholder.
    ui.allocate_new_ui(gui_core::UiBuilder{}.with_max_rect(e).with_id_salt(base.with("field")), [&](Ui& field) {
        const gui_core::TextEditOutput te = gui_core::TextEdit::singleline(text_)
                                                .id(text_id)
                                                .hint_text(hint_)
                                                .hint_color(theme.muted)
                                                .desired_width(gui_core::width(e))
                                                .font(font)
                                                .text_color(theme.text)
                                                .margin(gui_core::Margin{0, 0, margin_y, margin_y})
                                                .vertical_align(gui_core::Align::Center)
                                                .min_height(m.height)
                                                .password(secret_ && !revealed)
                                                .char_limit(char_limit_)
                                                .interactive(enabled)
                                                .frame(false)
                                                .show(field);
        response = te.response;
    });
    const StatusEffect effect = status_ == FieldStatus::Error     ? StatusEffect::Error
                                : status_ == FieldStatus::Warning ? StatusEffect::Informational
                                                                  : StatusEffect::None;
    text_field::describe_status(ui.ctx(), text_id, label_.value_or(hint_), effect, message_);

    if (secret_) {
        // The click area spans 3 to 25 points from the right edge, inside the 26 reserved, so it
        // stays clear of the text in a box of ordinary width.
        const Rect hit = gui_core::rect_from_center_size({b.max.x - 14.0f, gui_core::center(b).y}, {22, 22});
        gui_core::Response eye = ui.interact(hit, base.with("eye"), gui_core::Sense::click_sense());
        const std::string_view eye_label = revealed ? reveal_hide_ : reveal_show_;
        button::icon_accessibility_node(eye, eye_label, false);
        if (enabled && eye.clicked()) widget_state::insert_flag(ui.ctx(), reveal_key, !revealed);
        if (ui.is_rect_visible(hit)) {
            gui_core::Painter p = ui.painter();
            if (eye.hovered() || eye.has_focus()) p.rect_filled(hit, detail::radius(4.0f), theme.subtle);
            icons::paint_icon(revealed ? icons::eye_off : icons::eye, p,
                              gui_core::rect_from_center_size(gui_core::center(hit), {14.5f, 14.5f}),
                              eye.hovered() ? theme.text : theme.muted);
        }
        tooltip::widget_tooltip(eye, eye_label);
        // Comes after the click was read, so the key press has done its work here before it is
        // withheld from the window's shortcuts.
        paint::consume_activation_keys(ui, eye);
    }

    if (ui.is_rect_visible(b)) {
        const bool focused = response.has_focus();
        // The fade shows on the way in only. Once focus is lost the branches below no longer use
        // tf, and the border returns to rest at once.
        const float tf = animation::transition(ui.ctx(), base.with("focus").value(), focused ? 1.0f : 0.0f, 0.14f,
                                               Easing::EaseOutCubic, theme.reduced_motion, false)
                             .value;
        const Color32 fill = !enabled     ? theme.surface
                             : theme.dark ? paint::mix(theme.background, theme.surface, 0.34f)
                                          : theme.raised;
        Color32 border;
        float border_w = 1.5f;
        // A warning or an error sets the border colour even with focus; the halo then takes that
        // colour too.
        if (status_ == FieldStatus::Warning) border = theme.warning;
        else if (status_ == FieldStatus::Error) border = theme.danger;
        else if (focused) {
            // A valid field starts its fade from a greenish border if the theme's success colour
            // is so, and ends on the accent like any other.
            const Color32 b0 =
                status_ == FieldStatus::Valid ? paint::mix(theme.border, theme.success, 0.55f) : theme.border;
            border = paint::mix(b0, theme.accent, tf);
        } else {
            border = paint::mix(fill, theme.border, theme.dark ? 0.45f : 0.55f);
            border_w = 1.0f;
        }
        // Later shapes cover earlier ones, so the order is halo, fill, lower edge line and border.
        std::vector<gui_core::Shape> shapes = ui.painter().shape_list();
        const auto radius = detail::radius(m.radius);
        const bool alarm = status_ == FieldStatus::Warning || status_ == FieldStatus::Error;
        if (enabled && (focused || alarm)) {
            // Focus starts the halo at 32 (0.85 times 38, rounded) and takes it to 38, so it
            // appears at once and then grows slightly. An alarm without focus gets a steady 17.
            const float alpha = focused ? std::round(std::max(tf, 0.85f) * 38.0f) : 17.0f;
            const Color32 halo = paint::premultiply(Color32{border.r, border.g, border.b, paint::channel(alpha)});
            // A stroke 3 wide centred 1.5 points outside the box covers the ring from its edge to
            // 3 points out, and does not spread over the fill.
            shapes.push_back(gui_core::RectShape{gui_core::expand(b, 1.5f), detail::radius(m.radius + 2.0f),
                                                 gui_core::kTransparent, gui_core::stroke(3.0f, halo),
                                                 gui_core::StrokeKind::Middle, 0.0f});
        }
        shapes.push_back(gui_core::RectShape{b, radius, fill, {}, gui_core::StrokeKind::Inside, 0.0f});
        if (theme.dark && enabled)
            shapes.push_back(gui_core::LineSegmentShape{gui_core::Pos2{b.min.x + m.radius, b.max.y - 0.5f},
                                                        gui_core::Pos2{b.max.x - m.radius, b.max.y - 0.5f},
                                                        gui_core::stroke(1.0f, Color32{12, 12, 12, 12})});
        shapes.push_back(gui_core::RectShape{b, radius, gui_core::kTransparent, gui_core::stroke(border_w, border),
                                             gui_core::StrokeKind::Inside, 0.0f});
        // The list is moved into the slot and must not be used afterwards.
        if (ui.painter().opacity() > 0.0f) ui.painter().set_placeholder(slot, gui_core::Shape(std::move(shapes)));

        gui_core::Painter p = ui.painter();
        const float mid = gui_core::center(b).y;
        if (icon_ != icons::kNoIcon)
            icons::paint_icon(icon_, p, gui_core::rect_from_center_size({b.min.x + 14.0f, mid}, {14.5f, 14.5f}),
                              theme.muted);
        if (prefix)
            paint::draw_text_layout(p, {b.min.x + left_inset, mid - gui_core::height(prefix->rect) / 2.0f}, prefix,
                                    theme.muted);
        if (suffix) {
            const float sw = gui_core::width(suffix->rect);
            // The suffix usually starts where the edit rect ends. When a narrow box has forced
            // that rect to its 24 point minimum, the larger value keeps the suffix from starting
            // on top of the text.
            paint::draw_text_layout(
                p,
                {std::max(e.max.x, b.max.x - right_reserve - sw - 8.0f), mid - gui_core::height(suffix->rect) / 2.0f},
                suffix, theme.muted);
        }
        if (status_ == FieldStatus::Valid && !secret_)
            icons::paint_icon(icons::check, p, gui_core::rect_from_center_size({b.max.x - 12.0f, mid}, {13.5f, 13.5f}),
                              theme.success);
    }

    // The message row comes on top of the height given by the metrics, so a field grows when a
    // message appears.
    if ((status_ == FieldStatus::Warning || status_ == FieldStatus::Error) && !message_.empty()) {
        const Color32 c = status_ == FieldStatus::Warning ? theme.warning : theme.danger;
        ui.horizontal([&](Ui& row) {
            const Rect cell = row.allocate_space({13, 13});
            gui_core::Painter p = row.painter();
            icons::paint_icon(status_ == FieldStatus::Warning ? icons::warning : icons::alert, p,
                              gui_core::rect_from_center_size(gui_core::center(cell), {12, 12}), c);
            // The row puts its own spacing after the icon, so that is taken off to make the gap 5:
            // a spacing of 8 adds -3.
            row.add_space(5.0f - row.spacing().item_spacing.x);
            row.label_with(message_, gui_core::FontId::proportional(11.0f), c, true);
        });
    }
    // This is the editor's response; clicks on the eye are dealt with above and do not show in it.
    return response;
}

}  // namespace ecomp
