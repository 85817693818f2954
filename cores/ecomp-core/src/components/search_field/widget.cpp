// The search field.
#include <algorithm>
#include <cmath>

#include "../kit/support.hpp"
#include "ecomp/a11y.hpp"
#include "ecomp/icons.hpp"
#include "ecomp/input.hpp"
#include "ecomp/search_field.hpp"
#include "ecomp/state.hpp"
#include "ecomp/style.hpp"
#include "ecomp/tooltip.hpp"
#include "gui_core/containers.hpp"

namespace ecomp {

using gui_core::Color32;
using gui_core::Id;
using gui_core::Rect;
using gui_core::Ui;

namespace search_field {

// Shows a one-line text input with a search icon, a clear button and an optional shortcut badge,
// and decides what Escape means for it. Each frame settles Escape and any input method composition
// first, then lays out and runs the text edit, then the clear button and the icon area, and only
// then paints the frame, because its colours depend on the final focus. The inner edit's id is
// derived from the field's id, so other code can focus the input knowing only the field. The query
// text, the stored edit state and the composition flag carry over between frames.
Id input_id(Id field) { return field.with(salt::kSearchInput); }
Id composition_key(Id field) { return input_id(field).with(salt::kImeComposition); }

// Picks a width from the space and the wish, either of which may be non-finite. A non-finite wish
// fills a finite space, a finite wish stands in for an endless space, and if both are non-finite
// the result is 240.
float field_width(float available, std::optional<float> desired) {
    float d = desired.value_or(280.0f);
    float a;
    if (std::isfinite(available)) {
        a = std::max(available, 24.0f);
        if (!std::isfinite(d)) d = a;
    } else if (std::isfinite(d)) {
        a = std::max(d, 72.0f);
    } else {
        d = a = 240.0f;
    }
    // The wish is raised to 72 or to the space if that is smaller, then cut to the space. With 200
    // available a wish of 280 gives 200; with 50 available a wish of 30 gives 50; with 10
    // available the floor above gives 24.
    return std::min(a, std::max(d, std::min(a, 72.0f)));
}

// Keeps at least 24 of width for the text in a field that is itself at least 24 wide, which is the
// least field_width returns for finite space. A field from 0 to 200 with a reserve of 28 gives 28
// to 172; one from 0 to 40 gives 4 to 28, where the text's minimum wins over the reserve.
Rect text_rect(Rect f, float reserve) {
    const float w = gui_core::width(f);
    const float left = std::min(f.min.x + (w >= 64.0f ? 28.0f : 4.0f), f.max.x - 24.0f);
    const float right = std::min(f.max.x, std::max(f.max.x - reserve, left + 24.0f));
    return {{left, f.min.y}, {right, f.max.y}};
}

// Used by both Escape and the clear button, so that either way of clearing leaves an undo step
// behind.
void clear_query(gui_core::Context& ctx, Id input, std::string& query) {
    gui_core::TextEditState st = gui_core::TextEditState::load(ctx, input).value_or(gui_core::TextEditState{});
    // The undo point must be taken before the text is emptied, or it would record the empty text
    // instead of what the user typed.
    st.add_undo_point(query, st.cursor.value_or(gui_core::CCursorRange{}));
    query.clear();
    // The old cursor could point past the end of the now empty text. The state is a local copy, so
    // it has to be stored again to take effect.
    st.cursor = gui_core::CCursorRange{0, 0};
    st.store(ctx, input);
}

}  // namespace search_field

SearchFieldResponse SearchField::show(Ui& ui) const {
    const Theme theme = theme::current(ui);
    gui_core::Context& ctx = ui.ctx();
    const SizeClass size = resolve_size(size_, theme);
    const float font_size = size == SizeClass::Compact ? 12.0f : size == SizeClass::Large ? 13.5f : 13.0f;
    const float height = size_height(size, theme);
    const float r = size == SizeClass::Large ? 6.0f : 5.0f;
    // Copied before Escape, the edit or the clear button can alter the text; the accessibility
    // node reports it as the previous text after a clear.
    const std::string start_text = query_;
    const bool enabled = ui.is_enabled();
    const Id input = search_field::input_id(id_);
    SearchFieldResponse out;

    const float w = search_field::field_width(ui.available_width(), width_);
    // A click elsewhere or Tab may take focus away in this frame: Escape is then not ours.
    const bool focused = search_field::is_focused(ctx, input) && !search_field::blur_event_pending(ctx);

    // Whether an input method is composing, now or as of the last frame.
    const Id comp_key = search_field::composition_key(id_);
    bool ime_flag = false;
    if (focused) {
        const bool stored = widget_state::load_flag_or_false(ctx, comp_key);
        bool composing = stored;
        bool any = false;
        for (const gui_core::Event& e : ctx.input().events) {
            if (const auto* im = std::get_if<gui_core::event::Ime>(&e)) {
                any = true;
                // The last event of the frame decides. A preedit with empty text counts as no
                // composition, and so does any other kind, such as a commit.
                if (im->kind == gui_core::ImeEventKind::Preedit || im->kind == gui_core::ImeEventKind::Enabled)
                    composing = !im->text.empty();
                else composing = false;
            }
        }
        widget_state::insert_flag(ctx, comp_key, composing);
        // Wider than the composing flag on purpose: in the frame where a composition ends, the
        // flag is already false, but Escape in that frame still belongs to the input method.
        ime_flag = any || stored;
    } else {
        // Without this reset, a composition cut short by losing focus would still be remembered at
        // the next focus, and the first Escape there would not clear the text.
        widget_state::insert_flag(ctx, comp_key, false);
    }

    bool refocus = false;
    bool give_up = false;
    if (focused && enabled) {
        if (ime_flag) {
            // The press belongs to the input method (it cancels the composition there). It is
            // taken out of the frame so that neither the edit nor the popup around the field
            // acts on it: the field keeps its text and focus, the popup stays open.
            if (ctx.input_mut(
                    [](gui_core::InputState& in) { return in.count_and_consume_key({}, gui_core::Key::Escape); }) > 0)
                refocus = true;
        } else if (ctx.input_mut([](gui_core::InputState& in) {
                       return in.count_and_consume_key({}, gui_core::Key::Escape);
                   }) > 0) {
            // Escape works in two stages: with text it clears and keeps the focus, and on an empty
            // field it gives the focus up. The key has been consumed before the edit runs, so the
            // edit does not see it.
            if (!query_.empty()) {
                search_field::clear_query(ctx, input, query_);
                refocus = true;
                out.cleared = true;
            } else {
                give_up = true;
            }
        }
    }

    const Rect field = ui.allocate_space({w, height});
    const float cy = gui_core::center(field).y;
    // Decided after Escape but before the edit runs: a clear by Escape hides the button at once,
    // while the first typed character brings it up in the next frame.
    const bool clear_shown = !query_.empty() && w >= 52.0f;
    float reserve = 8.0f;
    const gui_core::FontId badge_font = gui_core::FontId::proportional(10.5f);
    // The clear button takes precedence over the badge. A shortcut 30 wide needs 52: a badge of 40
    // with 6 free on each side. Focus plays no part here, so the text does not shift when the
    // badge hides on focus.
    if (clear_shown) reserve = 28.0f;
    else if (shortcut_)
        reserve = std::max(paint::text_width(ui.painter(), *shortcut_, badge_font) + 10.0f, 20.0f) + 12.0f;
    const Rect text_area = search_field::text_rect(field, reserve);
    // The background belongs under the text but depends on the focus after the edit and the
    // buttons have run. The slot keeps its place in the paint order and is filled in further down.
    const std::size_t slot = ui.painter().add_placeholder();

    gui_core::Response response;
    ui.allocate_new_ui(gui_core::UiBuilder{}.with_max_rect(text_area).with_id_salt(id_.with("edit")), [&](Ui& edit) {
        response = gui_core::TextEdit::singleline(query_)
                       .id(input)
                       .hint_text(hint_)
                       .hint_color(theme.muted)
                       .desired_width(gui_core::width(text_area))
                       .font(gui_core::FontId::proportional(font_size))
                       .text_color(theme.text)
                       .vertical_align(gui_core::Align::Center)
                       .min_height(height)
                       .interactive(enabled)
                       .frame(false)
                       .show(edit)
                       .response;
    });
    // Held back until the edit has been shown with this id, so the surrender comes after whatever
    // the edit does with focus in this frame.
    if (give_up) ctx.surrender_focus(input);

    if (clear_shown) {
        const Rect cr{{field.max.x - 24.0f, cy - 10.0f}, {field.max.x - 4.0f, cy + 10.0f}};
        gui_core::Response clear = ui.interact(cr, id_.with("clear"), gui_core::Sense::click_sense());
        button::icon_accessibility_node(clear, clear_label_, false);
        if (enabled && clear.clicked()) {
            search_field::clear_query(ctx, input, query_);
            response.mark_changed();
            // The press was on the button, so the focus is sent back to the input and typing can
            // go on.
            refocus = true;
            out.cleared = true;
            ctx.request_repaint();
        }
        if (ui.is_rect_visible(cr)) {
            gui_core::Painter p = ui.painter();
            if (clear.hovered() || clear.has_focus()) p.circle_filled(gui_core::center(cr), 8.5f, theme.subtle);
            if (clear.has_focus()) p.circle_stroke(gui_core::center(cr), 8.5f, gui_core::stroke(1.25f, theme.accent));
            icons::paint_icon(icons::close, p, gui_core::rect_from_center_size(gui_core::center(cr), {12, 12}),
                              clear.hovered() ? theme.text : theme.muted);
        }
        tooltip::widget_tooltip(clear, clear_label_);
        paint::consume_activation_keys(ui, clear);
    }

    // Covers everything left of the text, icon included, so that a click there also puts the focus
    // in the input.
    const Rect lead{field.min, {text_area.min.x, field.max.y}};
    gui_core::Response lead_r = ui.interact(lead, id_.with("lead"), gui_core::Sense{true, false, false});
    if (enabled && lead_r.clicked()) refocus = true;
    if (refocus) ctx.request_focus(input);

    // Read after the surrender and the request above, so the look follows the outcome of this
    // frame.
    const bool has_focus = ctx.has_focus(input);
    // Runs between 0 and 1 and drives the border colour and width, the glow and the icon colour
    // together. At 0.5 the border is 1.25 wide and the glow's alpha is 19.
    const float t = animation::transition(ctx, id_.with("focus").value(), has_focus ? 1.0f : 0.0f, 0.14f,
                                          Easing::EaseOutCubic, theme.reduced_motion, false)
                        .value;
    if (ui.is_rect_visible(field)) {
        const Color32 fill = !enabled     ? theme.surface
                             : theme.dark ? paint::mix(theme.background, theme.surface, 0.34f)
                                          : theme.raised;
        const Color32 border = paint::mix(paint::mix(fill, theme.border, theme.dark ? 0.45f : 0.55f), theme.accent, t);
        std::vector<gui_core::Shape> shapes;
        if (enabled && t > 0.02f) {
            const Color32 glow =
                paint::premultiply({border.r, border.g, border.b, paint::channel(std::round(38.0f * t))});
            shapes.push_back(gui_core::RectShape{gui_core::expand(field, 1.5f), detail::radius(r + 2.0f),
                                                 gui_core::kTransparent, gui_core::stroke(3.0f, glow),
                                                 gui_core::StrokeKind::Middle, 0.0f});
        }
        shapes.push_back(gui_core::RectShape{field, detail::radius(r), fill, {}, gui_core::StrokeKind::Inside, 0.0f});
        if (enabled && theme.dark)
            shapes.push_back(gui_core::LineSegmentShape{{field.min.x + r, field.max.y - 0.5f},
                                                        {field.max.x - r, field.max.y - 0.5f},
                                                        gui_core::stroke(1.0f, Color32{12, 12, 12, 12})});
        shapes.push_back(gui_core::RectShape{field, detail::radius(r), gui_core::kTransparent,
                                             gui_core::stroke(1.0f + 0.5f * t, border), gui_core::StrokeKind::Inside,
                                             0.0f});
        if (ui.painter().opacity() > 0.0f) ui.painter().set_placeholder(slot, gui_core::Shape(std::move(shapes)));

        gui_core::Painter p = ui.painter();
        if (w >= 64.0f) {
            Color32 mc = paint::mix(theme.muted, theme.accent_strong, t);
            if (!enabled)
                mc = Color32{paint::channel(mc.r * 0.45f), paint::channel(mc.g * 0.45f), paint::channel(mc.b * 0.45f),
                             paint::channel(mc.a * 0.45f)};
            icons::paint_icon(icons::search, p,
                              gui_core::rect_from_center_size({field.min.x + 15.0f, cy}, {14.5f, 14.5f}), mc);
        }
        if (shortcut_ && query_.empty() && !has_focus && w >= 96.0f) {
            gui_core::Painter bp = ui.painter_at(field);
            const paint::TextLayout lay = paint::layout_text(bp, *shortcut_, badge_font);
            const float bw = std::max(gui_core::width(lay->rect) + 10.0f, 20.0f);
            const Rect badge{{field.max.x - 6.0f - bw, cy - 9.0f}, {field.max.x - 6.0f, cy + 9.0f}};
            bp.rect_filled(badge, detail::radius(5.0f), paint::mix(theme.surface, theme.subtle, 0.55f));
            paint::draw_text_layout(bp, gui_core::center(badge) - gui_core::size(lay->rect) * 0.5f, lay, theme.muted);
        }
    }

    // Escape emptied the text before the edit ran, so the edit compared nothing and its response
    // does not know of the change.
    if (out.cleared) response.mark_changed();
    search_field::Description d;
    d.label = label_;
    d.hint = hint_;
    d.enabled = enabled;
    d.text = query_;
    // These are views into start_text and query_, which both outlive the call below.
    d.previous_text = out.cleared ? std::string_view(start_text) : std::string_view(query_);
    search_field::accessibility_node(response, d);
    // While the input has focus, arrows and Escape are claimed for it, since they move the cursor
    // and clear the text.
    if (enabled && has_focus) {
        gui_core::EventFilter f;
        f.horizontal_arrows = f.vertical_arrows = f.escape = true;
        ctx.set_focus_lock_filter(input, f);
    }
    out.response = response;
    return out;
}

}  // namespace ecomp
