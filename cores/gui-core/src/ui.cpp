// Layout areas: placement in four directions, spacing, child areas, tags and simple widgets.
#include "gui_core/ui.hpp"

#include "context_impl.hpp"

namespace gui_core {

// A null style falls back to that of the context. The content rect starts as a point at the top
// left and grows with each item; new_child moves that point for areas that fill from the right or
// bottom.
Ui::Ui(Context ctx, LayerId layer, Id id, Rect max_rect, Rect clip_rect, std::shared_ptr<const Style> style)
    : ctx_(ctx),
      id_(id),
      painter_(ctx, layer, clip_rect),
      style_(std::move(style)),
      max_rect_(max_rect),
      cursor_(max_rect) {
    if (!style_) style_ = ctx_.style();
    min_rect_ = {max_rect.min, max_rect.min};
    bump_auto_id();
    ctx_.impl().ensure_layer(layer);
}

// The next id is prepared ahead, so it can be known before it is taken. It depends on the area's
// id and a running number, so an extra widget shifts the automatic ids of those after it.
void Ui::bump_auto_id() {
    next_auto_id_ = id_.with(std::pair<std::string_view, std::uint64_t>("auto", auto_id_counter_++));
}
Id Ui::take_auto_id() {
    const Id id = next_auto_id_;
    bump_auto_id();
    return id;
}

void Ui::set_style(std::shared_ptr<const Style> s) {
    style_ = std::move(s);
    // The new style may be shared, so the next style_mut has to copy it first.
    style_owned_ = false;
}
// Copies the style on the first change, so that other areas sharing it keep theirs. Later calls
// edit the same copy until set_style replaces it.
Style& Ui::style_mut() {
    if (!style_owned_) {
        style_ = ctx_.style_copy(*style_);
        style_owned_ = true;
    }
    return const_cast<Style&>(*style_);
}

// Searches from the innermost list outwards, so a tag on a nested area hides one of the same name
// further out. The pointer refers into the list and must not outlive it.
const std::any* Ui::find_tag(std::string_view name) const {
    for (const UiTags* t = tags_.get(); t; t = t->parent.get())
        for (const auto& [n, v] : t->tags)
            if (n == name) return &v;
    return nullptr;
}

// What is left between the cursor and the far edge. If items ran past that edge the result is
// empty, not inverted: with the bottom at 100 and the cursor at 110, it spans 110 to 110.
Rect Ui::available_rect_before_wrap() const {
    Rect m = max_rect_;
    switch (layout_.main_dir) {
        case Direction::TopDown: return {{m.min.x, cursor_.min.y}, {m.max.x, std::max(m.max.y, cursor_.min.y)}};
        case Direction::BottomUp: return {{m.min.x, std::min(m.min.y, cursor_.max.y)}, {m.max.x, cursor_.max.y}};
        case Direction::LeftToRight: return {{cursor_.min.x, m.min.y}, {std::max(m.max.x, cursor_.min.x), m.max.y}};
        case Direction::RightToLeft: return {{std::min(m.min.x, cursor_.max.x), m.min.y}, {cursor_.max.x, m.max.y}};
    }
    return m;
}

namespace {
// A size larger than the range sticks out: 120 centered in 0 to 100 starts at -10, and with Max at
// -20.
float align_in(float lo, float hi, float size, Align a) {
    switch (a) {
        case Align::Min: return lo;
        case Align::Center: return lo + (hi - lo - size) * 0.5f;
        case Align::Max: return hi - size;
    }
    return lo;
}
}  // namespace

// Computes a place without claiming it; advance_after does that. Justifying across the layout
// stretches the item to the full width or height, and justifying both ways hands out all the space
// that is left.
Rect Ui::next_item_rect(Vec2 d) const {
    const Rect av = available_rect_before_wrap();
    if (layout_.main_justify && layout_.cross_justify) return av;
    Rect r;
    if (layout_.is_vertical()) {
        const float w = layout_.cross_justify ? width(av) : d.x;
        const float x = align_in(av.min.x, av.max.x, w, layout_.cross_align);
        const float y = layout_.main_dir == Direction::TopDown ? av.min.y : av.max.y - d.y;
        r = rect_from_min_size({x, y}, {w, d.y});
    } else {
        const float h = layout_.cross_justify ? height(av) : d.y;
        const float y = align_in(av.min.y, av.max.y, h, layout_.cross_align);
        const float x = layout_.main_dir == Direction::LeftToRight ? av.min.x : av.max.x - d.x;
        r = rect_from_min_size({x, y}, {d.x, h});
    }
    return r;
}

// The cursor moves past the item plus spacing, but never backwards, so a rect placed behind it
// takes no effect there. An item ending at 20 with spacing 4 puts it at 24. The content rect
// leaves that trailing spacing out, and the available area grows if the item was too large for it.
void Ui::advance_after(Rect item) {
    const Vec2 sp = style_->spacing.item_spacing;
    switch (layout_.main_dir) {
        case Direction::TopDown: cursor_.min.y = std::max(cursor_.min.y, item.max.y + sp.y); break;
        case Direction::BottomUp: cursor_.max.y = std::min(cursor_.max.y, item.min.y - sp.y); break;
        case Direction::LeftToRight: cursor_.min.x = std::max(cursor_.min.x, item.max.x + sp.x); break;
        case Direction::RightToLeft: cursor_.max.x = std::min(cursor_.max.x, item.min.x - sp.x); break;
    }
    min_rect_ = union_rect(min_rect_, item);  // from where the layout starts
    placed_any_ = true;
    max_rect_ = union_rect(max_rect_, item);
}

void Ui::set_max_width(float w) {
    // The edge where the layout starts stays fixed and the opposite one moves.
    if (layout_.main_dir == Direction::RightToLeft) max_rect_.min.x = max_rect_.max.x - w;
    else max_rect_.max.x = max_rect_.min.x + w;
    cursor_.min.x = std::max(cursor_.min.x, max_rect_.min.x);
    cursor_.max.x = std::min(cursor_.max.x, max_rect_.max.x);
}
void Ui::set_max_height(float h) {
    if (layout_.main_dir == Direction::BottomUp) max_rect_.min.y = max_rect_.max.y - h;
    else max_rect_.max.y = max_rect_.min.y + h;
    cursor_.max.y = std::min(cursor_.max.y, max_rect_.max.y);
}
void Ui::set_min_width(float w) {
    if (layout_.main_dir == Direction::RightToLeft) {
        min_rect_.min.x = std::min(min_rect_.min.x, min_rect_.max.x - w);
        max_rect_.min.x = std::min(max_rect_.min.x, min_rect_.min.x);
    } else {
        min_rect_.max.x = std::max(min_rect_.max.x, min_rect_.min.x + w);
        max_rect_.max.x = std::max(max_rect_.max.x, min_rect_.max.x);
    }
    // Marks the area as used, so finish_child keeps this size even if no item follows.
    placed_any_ = true;
}
void Ui::set_min_height(float h) {
    min_rect_.max.y = std::max(min_rect_.max.y, min_rect_.min.y + h);
    max_rect_.max.y = std::max(max_rect_.max.y, min_rect_.max.y);
    placed_any_ = true;
}
void Ui::expand_to_include_rect(Rect r) {
    // While nothing is placed, the content rect is just the starting point. Replacing it keeps
    // that point from stretching the union.
    min_rect_ = placed_any_ ? union_rect(min_rect_, r) : r;
    placed_any_ = true;
    max_rect_ = union_rect(max_rect_, r);
}
// Moves the cursor alone. Space after the last item therefore does not enlarge the content rect;
// it counts once another item is placed beyond it.
void Ui::add_space(float amount) {
    switch (layout_.main_dir) {
        case Direction::TopDown: cursor_.min.y += amount; break;
        case Direction::BottomUp: cursor_.max.y -= amount; break;
        case Direction::LeftToRight: cursor_.min.x += amount; break;
        case Direction::RightToLeft: cursor_.max.x -= amount; break;
    }
}

Rect Ui::allocate_space(Vec2 desired) {
    Rect r = next_item_rect(desired);
    advance_after(r);
    return r;
}

std::pair<Rect, Response> Ui::allocate_exact_size(Vec2 desired, Sense sense) {
    Rect frame = allocate_space(desired);
    // The reserved frame can be larger than asked for when the layout justifies, so the wanted
    // size is aligned inside it. A width of 50 centered in a frame of 200 starts 75 from the left.
    Rect r = rect_from_min_size(
        {align_in(frame.min.x, frame.max.x, desired.x, layout_.is_vertical() ? layout_.cross_align : Align::Min),
         align_in(frame.min.y, frame.max.y, desired.y, layout_.is_horizontal() ? layout_.cross_align : Align::Min)},
        desired);
    if (layout_.main_justify) r = rect_from_center_size(center(frame), desired);
    return {r, interact(r, take_auto_id(), sense)};
}

// Unlike allocate_exact_size, the response covers the whole reserved rect, including what
// justification added.
Response Ui::allocate_response(Vec2 desired, Sense sense) {
    Rect r = allocate_space(desired);
    return interact(r, take_auto_id(), sense);
}

// The caller picks the place; the layout just makes sure that later items start after it.
Response Ui::allocate_rect(Rect r, Sense sense) {
    expand_to_include_rect(r);
    advance_after(r);
    return interact(r, take_auto_id(), sense);
}

Response Ui::interact(Rect r, Id id, Sense sense) {
    return ctx_.interact(r, id, sense, layer_id(), clip_rect(), enabled_);
}
// Covers the content as it stands at the time of the call, so it belongs after the items have been
// placed.
Response Ui::interact_bg(Sense sense) { return interact(min_rect_, id_, sense); }

// Builds a nested area but leaves this one's cursor where it is. The space is claimed when
// finish_child is called with the same builder, once the contents are known.
Ui Ui::new_child(const UiBuilder& b) {
    const Id salt = b.id_salt ? *b.id_salt : Id::make(static_cast<std::uint64_t>(child_counter_));
    // Counts up even when a salt was given, so naming one child does not change the ids of its
    // later siblings.
    ++child_counter_;
    const Rect mr = b.max_rect ? *b.max_rect : available_rect_before_wrap();
    Ui child(ctx_, layer_id(), id_.with(salt), mr, clip_rect(), b.style ? *b.style : style_);
    child.layout_ = b.layout ? *b.layout : layout_;
    // Content has to grow from the edge where the layout begins. Starting at the top left, the
    // first item on the right would stretch the content rect across the full width.
    if (child.layout_.main_dir == Direction::RightToLeft)
        child.min_rect_ = {{mr.max.x, mr.min.y}, {mr.max.x, mr.min.y}};
    if (child.layout_.main_dir == Direction::BottomUp) child.min_rect_ = {{mr.min.x, mr.max.y}, {mr.min.x, mr.max.y}};
    child.enabled_ = enabled_ && !b.disabled;
    // Takes over the parent's painter with its settings; fading and hiding are then added on top
    // for this child.
    child.painter_ = painter_;
    if (!child.enabled_) child.painter_.set_fade_to_color(child.style_->visuals.fade_out_to_color());
    child.sizing_pass_ = sizing_pass_ || b.sizing_pass;
    if (b.invisible || b.sizing_pass) child.painter_.set_invisible();
    child.scroll_requests_ = scroll_requests_;
    if (b.tag_count > 0) {
        std::shared_ptr<UiTags> t = ctx_.impl().tag_list();
        // Entry by entry, so that a kept list reuses the room of its names.
        t->tags.resize(b.tag_count + b.more_tags.size());
        for (std::size_t i = 0; i < t->tags.size(); ++i) {
            const UiBuilderTag& tag = i < b.tag_count ? b.tags[i] : b.more_tags[i - b.tag_count];
            t->tags[i].first.assign(tag.name);
            t->tags[i].second = tag.value;
        }
        // Linking to the outer list, not copying it, keeps the outer tags reachable through
        // find_tag.
        t->parent = tags_;
        child.tags_ = std::move(t);
    } else {
        child.tags_ = tags_;
    }
    if (b.sense) {
        // Reserve the hit-test slot now so the contents drawn later lie above the area itself.
        auto& impl = ctx_.impl();
        // The index is read before the push, so it names the new entry. The rect is a placeholder
        // until finish_child passes the slot on with the real size.
        child.sense_slot_ = impl.widgets.size();
        impl.widgets.push_back({child.id_, layer_id(), kNothingRect, *b.sense, child.enabled_});
    }
    return child;
}

// Claims the space the child really used, which may be smaller or larger than what it was offered.
// An unused child counts as a point at its start, though the spacing after it still applies.
Response Ui::finish_child(Ui& child, const UiBuilder& b) {
    Rect r = child.min_rect();
    if (!child.placed_any_) r = {child.min_rect_.min, child.min_rect_.min};
    advance_after(r);
    const Sense s = b.sense.value_or(Sense::hover());
    Response resp = ctx_.impl().interact(r, child.id_, s, layer_id(), clip_rect(), child.enabled_, child.sense_slot_);
    // The call above goes to the implementation directly, so the context is filled in here.
    resp.ctx = ctx_;
    return resp;
}

Response Ui::label(std::string text) {
    const FontId font = style_->override_font_id
                            ? *style_->override_font_id
                            : style_->font_of(style_->override_text_style.value_or(TextStyle::body()));
    return label_with(std::move(text), font, style_->visuals.text_color(), style_->wrap);
}

Response Ui::label_with(std::string_view text, FontId font, Color32 color, bool wrap) {
    // Lines wrap in vertical layouts alone; in a horizontal one the label keeps its full width and
    // pushes the next item along.
    const float wrap_w = wrap && layout_.is_vertical() ? std::max(0.0f, available_width()) : kInfinity;
    // The text is laid out first, because its size decides how much space to reserve.
    auto g = ctx_.fonts().layout(text, font, color, wrap_w);
    auto [rect, resp] = allocate_exact_size(g->size(), Sense::hover());
    if (is_rect_visible(rect)) painter_.galley(rect.min, g, color);
    const bool en = enabled_;
    resp.widget_info([&] { return WidgetInfo::labeled(WidgetType::Label, en, std::string(text)); });
    return resp;
}

// The line runs across the layout direction, through the middle of a strip 6 thick, so 3 units
// stay free on either side of its center.
Response Ui::separator() {
    const float w = layout_.is_vertical() ? available_width() : 6.0f;
    const float h = layout_.is_vertical() ? 6.0f : available_height();
    auto [rect, resp] = allocate_exact_size({w, h}, Sense::hover());
    const Stroke s = style_->visuals.widgets.noninteractive.bg_stroke;
    if (layout_.is_vertical()) painter_.hline(rect.min.x, rect.max.x, center(rect).y, s);
    else painter_.vline(center(rect).x, rect.min.y, rect.max.y, s);
    return resp;
}

void Ui::scroll_to_rect(Rect r, std::optional<Align> align) {
    // Children share the pointer of their parent, so a request from a nested area reaches the same
    // list. Without a list it is dropped.
    if (scroll_requests_) scroll_requests_->push_back({r, align});
}

}  // namespace gui_core
