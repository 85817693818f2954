// Frames, areas, panels, scroll areas, popups and tooltips.
// g++ 12 reports a false stringop-overflow inside std::variant copies of nested shapes.
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#include "gui_core/containers.hpp"

#include "context_impl.hpp"

namespace gui_core {

// --- Frame -------------------------------------------------------------------------------------
Frame Frame::central_panel(const Style& s) {
    // Fields not assigned in these presets keep the defaults of Frame, so a central panel sets no
    // shadow, stroke or rounding of its own.
    Frame f;
    f.inner_margin = Margin::same(8);
    f.fill = s.visuals.panel_fill;
    return f;
}
Frame Frame::side_top_panel(const Style& s) {
    Frame f;
    f.inner_margin = Margin::symmetric(8, 2);
    f.fill = s.visuals.panel_fill;
    return f;
}
Frame Frame::window(const Style& s) {
    Frame f;
    f.inner_margin = s.spacing.window_margin;
    f.corner_radius = s.visuals.window_corner_radius;
    f.shadow = s.visuals.window_shadow;
    f.fill = s.visuals.window_fill;
    f.stroke = s.visuals.window_stroke;
    return f;
}
Frame Frame::popup(const Style& s) {
    Frame f;
    f.inner_margin = s.spacing.menu_margin;
    f.corner_radius = s.visuals.menu_corner_radius;
    f.shadow = s.visuals.popup_shadow;
    f.fill = s.visuals.window_fill;
    f.stroke = s.visuals.window_stroke;
    return f;
}
// Menus share the popup look. show_menu_area subtracts menu_margin from a measured menu width to
// get the width of its rows, which holds because popup() uses that same margin as its inner
// margin.
Frame Frame::menu(const Style& s) { return popup(s); }

namespace {
// Shadow and box go into one Shape so that the whole frame fits in the single slot Frame::show
// reserves. The shadow is pushed first so the box is drawn over it, and the stroke lies inside
// `outer`, so a thick border does not enlarge the frame.
Shape frame_shape(const Painter& p, const Frame& f, Rect outer) {
    std::vector<Shape> v = p.shape_list();
    if (f.shadow.color.a > 0) v.push_back(shadow_shape(f.shadow, outer, f.corner_radius));
    v.push_back(RectShape{outer, f.corner_radius, f.fill, f.stroke, StrokeKind::Inside, 0.0f});
    return Shape(std::move(v));
}
}  // namespace

// For callers that know the rectangle before the contents run, such as the panels. With no fill,
// stroke or shadow nothing is added to the painter.
void Frame::paint(Painter& p, Rect outer) const {
    if (fill == kTransparent && stroke.is_empty() && shadow.color.a == 0) return;
    p.add(frame_shape(p, *this, outer));
}

// The frame must lie beneath its contents, yet its size is known only once they have run. So a
// paint slot is reserved, the contents are laid out in a child, and the slot is filled from the
// child's min_rect. Contents of 100 x 20 with an inner margin of 8 give a frame of 116 x 36.
InnerResponse<void> Frame::show(Ui& ui, FunctionRef<void(Ui&)> add_contents) const {
    const Rect avail = shrink_margin(ui.available_rect_before_wrap(), outer_margin);
    const Rect inner = shrink_margin(avail, inner_margin);
    // Must come before the child paints anything: the slot's place in the paint order is what puts
    // the frame under the contents.
    const std::size_t slot = ui.painter().add_placeholder();
    UiBuilder b;
    b.max_rect = inner;
    Ui child = ui.new_child(b);
    add_contents(child);
    const Rect content = child.min_rect();
    const Rect frame_rect = expand_margin(content, inner_margin);
    ui.painter().set_placeholder(slot, frame_shape(ui.painter(), *this, frame_rect));
    const Rect outer = expand_margin(frame_rect, outer_margin);
    // The parent moves on past the outer margin as well, while the response covers just the
    // visible frame.
    ui.advance_after(outer);
    return {ui.interact(frame_rect, child.id(), Sense::hover())};
}

// --- Area --------------------------------------------------------------------------------------
InnerResponse<void> Area::show(Context& ctx, FunctionRef<void(Ui&)> add_contents) const {
    // The size of an area is known only after its contents have run, so a pass places it with the
    // size stored by the pass before, runs the contents, then stores the new size and position.
    // The first pass has no size to go by, hence the special cases for `has_size` below.
    auto& impl = ctx.impl();
    const LayerId layer{order_, id_};
    impl.ensure_layer(layer);
    if (modal_) ctx.set_modal_layer(layer);
    auto it = impl.areas.find(id_);
    const bool existed = it != impl.areas.end();
    // A working copy, written back to impl.areas after the contents have run. The contents may
    // show areas of their own and add to that map meanwhile, so `it` is not used again after this
    // point.
    AreaState st = existed ? it->second : AreaState{};
    const Rect screen = ctx.screen_rect();
    const Rect bounds = constrain_.value_or(screen);

    // Newly shown (not visible in the previous pass): restart the fade-in.
    const bool newly_visible = !existed || st.last_visible_pass + 1 < impl.cumulative_pass_nr;
    if (newly_visible) st.visible_since = ctx.input().time;

    Pos2 pos;
    Align2 piv = pivot_;
    // An anchor wins over a fixed position, which wins over the remembered one. The anchor also
    // replaces the pivot, so an area anchored to a corner of the bounds touches it with its own
    // same corner, moved by the given offset.
    if (anchor_) {
        piv = anchor_->first;
        pos = anchor_pos(anchor_->first, bounds) + anchor_->second;
    } else if (pos_) {
        pos = *pos_;
    } else {
        // A new area without any position starts at the top left of the screen.
        pos = existed ? st.pivot_pos : screen.min;
    }
    // With a pivot other than the top left, the area cannot be placed until its size is known, so
    // the first pass merely measures. sizing_when_shown_ asks for such a pass each time the area
    // reappears, even if an older size is stored.
    const bool sizing = (!st.has_size && (piv != Align2::LeftTop)) || (sizing_when_shown_ && newly_visible);
    Vec2 sz = st.has_size ? st.size : Vec2{default_width_ > 0 ? default_width_ : 0.0f, 0.0f};
    // Keep inside the bounds.
    const auto placed = [&](Vec2 area_size) {
        Rect r = anchor_rect(piv, pos, area_size);
        // Right and bottom are corrected first, left and top last, so an area larger than the
        // bounds keeps its top left corner in view. With bounds 0..100 and an area 120 wide at x =
        // 10, the right edge at 130 moves it to -20, then the left test brings it back to 0.
        if (r.max.x > bounds.max.x) r = translate(r, {bounds.max.x - r.max.x, 0});
        if (r.max.y > bounds.max.y) r = translate(r, {0, bounds.max.y - r.max.y});
        if (r.min.x < bounds.min.x) r = translate(r, {bounds.min.x - r.min.x, 0});
        if (r.min.y < bounds.min.y) r = translate(r, {0, bounds.min.y - r.min.y});
        return r;
    };
    const Rect r = placed(sz);

    // With shift_to_fit_ the contents get the full height of the bounds even when they start low
    // down. With bounds 0..600 and the area at y = 500, the limit is 1100, so contents 300 high
    // can be measured as such, and the next pass places them at 300. A limit of 600 would leave
    // them just 100.
    Rect max_rect{r.min, {bounds.max.x, shift_to_fit_ ? r.min.y + height(bounds) : bounds.max.y}};
    // The default width limits the contents until a size has been measured; from then on they may
    // use the room up to the right edge of the bounds.
    if (default_width_ > 0 && !st.has_size) max_rect.max.x = r.min.x + default_width_;
    Ui ui(ctx, layer, id_, max_rect, bounds, ctx.style());
    // Nothing else may cause another pass, so one is requested to show the area at the size
    // measured here.
    if (sizing) {
        ui.set_sizing_pass();
        ctx.request_repaint();
    } else if (fade_in_) {
        const float t = ctx.style()->animation_time;
        // Opacity rises linearly from the moment the area appeared: with an animation time of 0.2
        // s, it is 0.25 after 0.05 s. The test for t > 0 also guards the division when animations
        // are off.
        const double since = ctx.input().time - st.visible_since;
        if (t > 0 && since < t) {
            ui.set_opacity(static_cast<float>(since / t));
            ctx.request_repaint();
        }
    }
    std::optional<std::size_t> slot;
    // The area's entry goes into the widget list ahead of those of its contents, with an empty
    // rectangle because the final one is not known yet. The index, which stays valid while the
    // contents append to the list, is handed to interact() below.
    if (interactable_) {
        slot = impl.widgets.size();
        impl.widgets.push_back({id_, layer, kNothingRect, sense_, true});
    }
    add_contents(ui);
    const Rect final_rect = ui.min_rect();
    // Placed for the previous pass's size: the contents grew or shrank past the bounds, and the
    // next frame places them again. Not a discarded pass: the widgets inside already acted on this
    // frame's input.
    if (shift_to_fit_ && !sizing && placed(size(final_rect)).min != r.min) ctx.request_repaint();
    // The wished position is stored, not the one corrected to the bounds. An area pushed inwards
    // by a small screen thus returns to its place when the screen grows.
    st.pivot_pos = pos;
    st.size = size(final_rect);
    st.has_size = true;
    st.interactable = interactable_;
    st.last_visible_pass = impl.cumulative_pass_nr;
    impl.areas[id_] = st;
    // Several areas can share a layer in one pass, so the covered rectangle grows by union instead
    // of being replaced.
    auto lr = impl.layer_rects.find(layer);
    const Rect covered = lr == impl.layer_rects.end() ? final_rect : union_rect(lr->second, final_rect);
    impl.layer_rect(layer) = covered;
    if (!interactable_) impl.non_interactable.insert(layer);

    Response resp = impl.interact(final_rect, id_, interactable_ ? sense_ : Sense::hover(), layer, bounds, true, slot);
    resp.ctx = ctx;
    // A press on a foreground area raises it above the others of that order. The test on
    // layer_under_pointer keeps a press on an overlapping area from raising this one too.
    if (order_ == Order::Foreground && ctx.input().pointer.any_pressed() && impl.layer_under_pointer == layer)
        ctx.move_to_top(layer);
    return {resp};
}

// --- Panels ---------------------------------------------------------------------------------------
namespace {
// The rectangle is settled before the contents run, so the frame can be painted at once, without
// the placeholder Frame::show needs. Contents larger than the panel are clipped to it, and the
// response covers the whole panel however little they fill.
InnerResponse<void> run_panel(Context& ctx, Rect rect, Id id, const Frame& frame, FunctionRef<void(Ui&)> add_contents) {
    Ui ui(ctx, LayerId::background(), id, rect, rect, ctx.style());
    frame.paint(ui.painter(), rect);
    UiBuilder b;
    b.max_rect = shrink_margin(rect, frame.inner_margin);
    Ui child = ui.new_child(b);
    child.set_clip_rect(rect);
    add_contents(child);
    Response r = ctx.interact(rect, id, Sense::hover(), LayerId::background(), rect, true);
    return {r};
}
}  // namespace

InnerResponse<void> TopBottomPanel::show(Context& ctx, FunctionRef<void(Ui&)> add_contents) const {
    auto& impl = ctx.impl();
    // What earlier panels of this pass left over. Each top or bottom panel cuts its strip from it,
    // so the order of the calls decides which panel lies further out.
    const Rect avail = impl.available_rect;
    const Frame f = frame_.value_or(Frame::side_top_panel(*ctx.style()));
    // Without an exact height, the panel uses the one its contents needed in the previous pass, or
    // 20 before anything has been measured. The clamp after it keeps the strip within the
    // remaining space.
    float h = exact_height_.value_or(ctx.data([&](IdTypeMap& d) { return d.get_temp<float>(id_).value_or(20.0f); }));
    h = std::min(h, height(avail));
    Rect r = top_ ? Rect{avail.min, {avail.max.x, avail.min.y + h}} : Rect{{avail.min.x, avail.max.y - h}, avail.max};
    auto out = run_panel(ctx, r, id_, f, [&](Ui& ui) {
        add_contents(ui);
        // Contents 30 high with margins of 2 above and below store 34. Shown at 20 in this pass,
        // the panel differs by 14 and asks for another pass; the half point of tolerance keeps
        // rounding from asking again and again.
        if (!exact_height_) {
            const float content_h = height(ui.min_rect()) + f.inner_margin.top + f.inner_margin.bottom;
            ctx.data_mut([&](IdTypeMap& d) { d.insert_temp<float>(id_, content_h); });
            if (std::abs(content_h - h) > 0.5f) ctx.request_repaint();
        }
    });
    // Takes the strip away from what the next panels get. With 0..600 left, a top panel of 34
    // leaves 34..600 and a bottom one leaves 0..566.
    if (top_) impl.available_rect.min.y = r.max.y;
    else impl.available_rect.max.y = r.min.y;
    // The background layer counts as covering the whole screen, not just the strips taken by
    // panels.
    impl.layer_rect(LayerId::background()) = ctx.screen_rect();
    return out;
}

InnerResponse<void> TopBottomPanel::show_inside(Ui& ui, FunctionRef<void(Ui&)> add_contents) const {
    // Unlike show(), this variant does not measure its contents: without an exact height it is 20
    // high, or less if the parent has less room.
    const Rect avail = ui.available_rect_before_wrap();
    const Frame f = frame_.value_or(Frame::side_top_panel(*ui.style()));
    const float h = std::min(exact_height_.value_or(20.0f), height(avail));
    Rect r = top_ ? Rect{avail.min, {avail.max.x, avail.min.y + h}} : Rect{{avail.min.x, avail.max.y - h}, avail.max};
    UiBuilder b;
    b.max_rect = r;
    b.id_salt = id_;
    Ui panel = ui.new_child(b);
    f.paint(panel.painter(), r);
    UiBuilder ib;
    ib.max_rect = shrink_margin(r, f.inner_margin);
    Ui inner = panel.new_child(ib);
    // Intersected with the parent's clip so that a panel inside a scroll area does not draw
    // outside the view.
    inner.set_clip_rect(intersect(ui.clip_rect(), r));
    add_contents(inner);
    // A top panel moves the parent's cursor below itself. A bottom panel must leave the cursor
    // where it is, so it lowers the parent's maximum height instead: in a parent spanning 0..600,
    // a panel at 580..600 leaves a height of 580.
    if (top_) ui.advance_after(r);
    else ui.set_max_height(std::max(0.0f, r.min.y - ui.max_rect().min.y));
    return {ui.interact(r, id_, Sense::hover())};
}

InnerResponse<void> CentralPanel::show(Context& ctx, FunctionRef<void(Ui&)> add_contents) const {
    // Takes everything the other panels left and does not reduce it, so panels shown after this
    // one would overlap it. Call it last.
    const Rect r = ctx.impl().available_rect;
    return run_panel(ctx, r, Id::make("central_panel"), frame_.value_or(Frame::central_panel(*ctx.style())),
                     add_contents);
}

InnerResponse<void> CentralPanel::show_inside(Ui& ui, FunctionRef<void(Ui&)> add_contents) const {
    const Rect r = ui.available_rect_before_wrap();
    const Frame f = frame_.value_or(Frame::central_panel(*ui.style()));
    f.paint(ui.painter(), r);
    UiBuilder b;
    b.max_rect = shrink_margin(r, f.inner_margin);
    Ui inner = ui.new_child(b);
    add_contents(inner);
    // The parent moves past the whole rectangle, even if the contents used little of it.
    ui.advance_after(r);
    return {ui.interact(r, inner.id(), Sense::hover())};
}

// --- Scroll area ------------------------------------------------------------------------------------
ScrollAreaOutput ScrollArea::show(Ui& ui, FunctionRef<void(Ui&)> add_contents) const {
    // A pass works with the content size measured by the one before: size the view, apply wheel
    // and animation to the offset, run the contents shifted by it, measure them, then handle
    // scroll requests and the bar. Offsets changed after the contents have run become visible in
    // the next pass, since the state is saved at the end.
    Context ctx = ui.ctx();
    // Two scroll areas in the same Ui need different salts; with the same one they would share
    // their offset and content size.
    const Id id = ui.id().with(id_salt_.value_or(Id::make("scroll_area")));
    const std::optional<ScrollState> saved = ctx.data([&](IdTypeMap& d) { return d.get_temp<ScrollState>(id); });
    const bool known = saved.has_value();
    ScrollState st = saved.value_or(ScrollState{});
    const Style& style = *ui.style();
    const ScrollStyle& ss = style.spacing.scroll;
    if (offset_) st.offset = *offset_;

    const Vec2 avail = ui.available_size();
    const float max_w = std::min(max_width_, avail.x);
    const float max_h = std::min(max_height_, avail.y);
    Vec2 inner_size{max_w, max_h};
    // On an axis that shrinks, the view is as large as the contents were, up to the maximum. With
    // a maximum height of 400 and a minimum of 64, contents of 900 give 400 and contents of 30
    // give 64. The inner std::min keeps an oversized minimum within the maximum, which
    // show_menu_area uses by passing infinity.
    if (known) {
        if (auto_shrink_[0]) inner_size.x = std::min(max_w, std::max(st.content_size.x, 0.0f));
        if (auto_shrink_[1])
            inner_size.y = std::min(max_h, std::max(st.content_size.y, std::min(min_scrolled_height_, max_h)));
    } else {
        if (auto_shrink_[1] && enabled_[1]) inner_size.y = std::min(max_h, min_scrolled_height_);
    }
    if (!enabled_[0] && !auto_shrink_[0]) inner_size.x = max_w;
    // Space for the bar depends on the last measured content height, so the contents become
    // narrower one pass after they first overflow.
    const bool overflow_y = enabled_[1] && known && st.content_size.y > inner_size.y + 0.5f;
    const float bar_space = overflow_y ? ss.allocated_width() : 0.0f;
    const Rect outer = ui.allocate_space(inner_size);
    const Rect inner_rect{outer.min, {outer.max.x - bar_space, outer.max.y}};

    // Wheel over the area scrolls it; the delta is used up so outer areas stay put.
    const auto ptr = ctx.input().pointer.latest_pos();
    const auto& impl = ctx.impl();
    // Being inside the rectangle is not enough: another layer may lie on top at that point, or
    // this layer may not be allowed input at the moment.
    const bool over = ptr && contains(inner_rect, *ptr) &&
                      impl.layer_under_pointer == std::optional<LayerId>(ui.layer_id()) && impl.allows(ui.layer_id()) &&
                      ui.is_enabled();
    Vec2 wheel = ctx.input().smooth_scroll_delta;
    if (over && (wheel.x != 0 || wheel.y != 0)) {
        if (enabled_[1]) st.offset.y -= wheel.y;
        // An area that scrolls sideways only also follows the vertical wheel: a delta of (0, -30)
        // moves its offset.x by +30. Where both axes scroll, each takes its own component.
        if (enabled_[0]) st.offset.x -= (enabled_[1] ? wheel.x : wheel.x + wheel.y);
        // Scrolling by hand ends a running animation, which would otherwise overwrite the offset
        // just set.
        st.anim_to.reset();
        st.last_active_time = ctx.input().time;
        ctx.input_mut([](InputState& in) {
            in.smooth_scroll_delta = {};
            in.raw_scroll_delta = {};
        });
    }
    if (st.anim_to && st.anim_from) {
        // A duration of zero counts as finished, which avoids dividing by it.
        const double t = st.anim_duration > 0 ? (ctx.input().time - st.anim_start) / st.anim_duration : 1.0;
        if (t >= 1.0) {
            st.offset = *st.anim_to;
            st.anim_to.reset();
        } else {
            const float k = static_cast<float>(t);
            // Cubic ease-out, fast at first and slow near the goal: halfway through the time, 1 -
            // 0.5^3 = 0.875 of the distance is done.
            const float e = 1.0f - (1.0f - k) * (1.0f - k) * (1.0f - k);
            st.offset = *st.anim_from + (*st.anim_to - *st.anim_from) * e;
            ctx.request_repaint();
        }
    }
    // Limits the offset to what can be scrolled: contents of 900 in a view of 400 allow 0..500. It
    // reads st.content_size at the time of the call, so it works with the old size before the
    // contents run and the new one after. An axis that is not enabled is held at 0.
    auto clamp_offset = [&] {
        const Vec2 max_off{std::max(0.0f, st.content_size.x - width(inner_rect)),
                           std::max(0.0f, st.content_size.y - height(inner_rect))};
        st.offset.x = enabled_[0] ? std::clamp(st.offset.x, 0.0f, max_off.x) : 0.0f;
        st.offset.y = enabled_[1] ? std::clamp(st.offset.y, 0.0f, max_off.y) : 0.0f;
    };
    // Skipped in the first pass: the content size is still zero then, and clamping would drop an
    // offset given by the caller.
    if (known) clamp_offset();

    // Scrolling down by 50 starts the contents 50 above the view; the clip rectangle hides that
    // part.
    const Pos2 origin = inner_rect.min - st.offset;
    UiBuilder b;
    b.id_salt = Id::make("scroll_content");
    b.max_rect = Rect{origin, {enabled_[0] ? kInfinity : inner_rect.max.x, enabled_[1] ? kInfinity : inner_rect.max.y}};
    Ui content = ui.new_child(b);
    // The builder left a scrolled axis unbounded. The width is brought back to a finite value, the
    // view or the last measured contents if wider.
    if (enabled_[0]) content.set_max_width(std::max(width(inner_rect), st.content_size.x));
    content.set_clip_rect(intersect(ui.clip_rect(), inner_rect));
    // Filled through scroll_requests_ while the contents run, and read below once their new size
    // is known.
    std::vector<std::pair<Rect, std::optional<Align>>> requests;
    content.scroll_requests_ = &requests;
    add_contents(content);
    const Rect cr = content.min_rect();
    // Measured from the shifted origin, not from the top left of what was drawn, so leading space
    // counts and the result does not depend on the offset.
    st.content_size = {std::max(0.0f, cr.max.x - origin.x), std::max(0.0f, cr.max.y - origin.y)};
    st.inner_size = size(inner_rect);
    // This frame was sized by a content size the area had not measured yet (its first frame, or
    // contents that grew or shrank): the next frame shows it at its measured size. Without that
    // frame an idle window stays as this one drew it.
    if (!known || std::abs(st.content_size.x - saved->content_size.x) > 0.5f ||
        std::abs(st.content_size.y - saved->content_size.y) > 0.5f)
        ctx.request_repaint();

    // Scroll-to requests from the contents: animated at the style's speed within its duration bounds.
    if (!requests.empty()) {
        // The first request of a pass decides; later ones are ignored.
        const auto& [target, align] = requests.front();
        Vec2 goal = st.offset;
        auto axis = [&](float tmin, float tmax, float view_min, float view_len, float cur) {
            // Turns screen coordinates into offsets within the contents. With the view at 100, 200
            // long, and an offset of 50, a target at 320..340 becomes 270..290. Align::Min then
            // gives 270, Align::Max 290 - 200 = 90, and centring 280 - 100 = 180.
            const float rel_min = tmin - view_min + cur, rel_max = tmax - view_min + cur;
            if (align) {
                if (*align == Align::Min) return rel_min;
                if (*align == Align::Max) return rel_max - view_len;
                return (rel_min + rel_max) * 0.5f - view_len * 0.5f;
            }
            // Without an alignment the view moves as little as possible. In the example above it
            // shows 50..250, so the target's end at 290 asks for 90; a target already in view
            // leaves the offset alone.
            if (rel_min < cur) return rel_min;
            if (rel_max > cur + view_len) return rel_max - view_len;
            return cur;
        };
        if (enabled_[1]) goal.y = axis(target.min.y, target.max.y, inner_rect.min.y, height(inner_rect), st.offset.y);
        if (enabled_[0]) goal.x = axis(target.min.x, target.max.x, inner_rect.min.x, width(inner_rect), st.offset.x);
        const float dist = (goal - st.offset).length();
        if (dist > 0.0f) {
            const ScrollAnimation& sa = style.scroll_animation;
            double dur =
                std::isfinite(sa.points_per_second) && sa.points_per_second > 0 ? dist / sa.points_per_second : 0.0;
            // A distance of 200 at 1000 points per second takes 0.2 s, then held within the
            // style's bounds. An infinite or non-positive speed yields 0 first, so the lower bound
            // decides whether the view jumps or still animates.
            dur = std::clamp(dur, static_cast<double>(sa.duration_min), static_cast<double>(sa.duration_max));
            if (dur <= 0.0) {
                st.offset = goal;
                st.anim_to.reset();
            } else {
                st.anim_from = st.offset;
                st.anim_to = goal;
                st.anim_start = ctx.input().time;
                st.anim_duration = dur;
            }
            ctx.request_repaint();
        }
    }
    // The contents may have shrunk in this pass, so the offset is limited again with the size just
    // measured.
    clamp_offset();

    // The vertical bar.
    Response area_resp = ui.interact(inner_rect, id, Sense::hover());
    if (enabled_[1] && st.content_size.y > height(inner_rect) + 0.5f) {
        const float full = ss.bar_width;
        const Rect track{{outer.max.x - ss.bar_outer_margin - full, inner_rect.min.y},
                         {outer.max.x - ss.bar_outer_margin, inner_rect.max.y}};
        const float view = height(inner_rect), content_h = st.content_size.y;
        // The handle takes the share of the track that the view takes of the contents: a view of
        // 200 on contents of 800 gives 50 on a track of 200. The minimum keeps it large enough to
        // grab in very long contents.
        const float handle_len = std::max(ss.handle_min_length, height(track) * view / content_h);
        const float max_off = content_h - view;
        const float t = max_off > 0 ? st.offset.y / max_off : 0.0f;
        const float hy = track.min.y + (height(track) - handle_len) * t;
        Rect handle{{track.min.x, hy}, {track.max.x, hy + handle_len}};
        Response bar = ui.interact(track, id.with("vscroll"), Sense{false, true, false});  // not a Tab stop
        // The handle travels less far than the contents, so drags are scaled up. With a track of
        // 200, a handle of 50 and 600 to scroll, one point of drag moves the offset by 600 / 150 =
        // 4. The test excludes a division by zero when the handle fills the track.
        if (bar.dragged() && height(track) > handle_len) {
            st.offset.y += bar.drag_delta().y * max_off / (height(track) - handle_len);
            clamp_offset();
        }
        const bool interacting = bar.dragged() || bar.hovered();
        const bool active = area_resp.hovered() || interacting;
        float w = full;
        // Just the drawing gets thinner, against the right edge. The pointer is still tested
        // against the full-width track, so a thin bar is as easy to catch as a wide one.
        if (ss.floating && !active) w = ss.floating_width;
        const Rect tr{{track.max.x - w, track.min.y}, track.max};
        const Rect hr{{track.max.x - w, handle.min.y}, {track.max.x, handle.max.y}};
        const float bg_op = interacting ? ss.interact_background_opacity
                            : active    ? ss.active_background_opacity
                                        : ss.dormant_background_opacity;
        const float h_op = interacting ? ss.interact_handle_opacity
                           : active    ? ss.active_handle_opacity
                                       : ss.dormant_handle_opacity;
        const auto& wv = style.visuals.widgets;
        const Color32 handle_color = ss.foreground_color ? wv.inactive.fg_stroke.color : wv.inactive.bg_fill;
        Painter p = ui.painter();
        const auto rr = CornerRadius::from_float(w * 0.5f);
        if (bg_op > 0) p.rect_filled(tr, rr, gamma_multiply(style.visuals.extreme_bg_color, bg_op));
        if (h_op > 0) p.rect_filled(hr, rr, gamma_multiply(handle_color, h_op));
    }

    // Saved last, so that the drag, the clamping and any animation started above reach the next
    // pass.
    ctx.data_mut([&](IdTypeMap& d) { d.insert_temp<ScrollState>(id, st); });
    return {id, st, st.content_size, inner_rect, area_resp};
}

// --- Popups -------------------------------------------------------------------------------------------
std::optional<InnerResponse<void>> popup_below_rect(Context& ctx, Id popup_id, Rect anchor, PopupCloseBehavior close,
                                                    float min_width, FunctionRef<void(Ui&)> add_contents) {
    // A closed popup costs nothing: neither the area nor the contents run.
    if (!ctx.is_popup_open(popup_id)) return std::nullopt;
    const Style& style = *ctx.style();
    Area area(popup_id);
    area.order(Order::Foreground)
        .fixed_pos({anchor.min.x, anchor.max.y + style.spacing.menu_spacing})
        .constrain_to(ctx.screen_rect())
        .shift_to_fit(true);
    auto out = area.show(ctx, [&](Ui& ui) {
        Frame::popup(style).show(ui, [&](Ui& inner) {
            // The margin is taken off so that the popup with its frame, not the contents alone, is
            // at least min_width wide: 100 with margins of 6 on both sides leaves 88 for the
            // contents.
            inner.set_min_width(std::max(0.0f, min_width - style.spacing.menu_margin.sum().x));
            add_contents(inner);
        });
    });
    const auto& in = ctx.input();
    // Closing is decided after the contents have run, so a click inside still reaches them in this
    // pass and the popup disappears in the next one.
    if (in.key_pressed(Key::Escape)) ctx.close_popup(popup_id);
    if (close != PopupCloseBehavior::IgnoreClicks && in.pointer.any_released()) {
        for (const auto& e : in.pointer.press_events()) {
            if (e.pressed) continue;
            const bool in_anchor = contains(anchor, e.pos);
            const bool in_popup = contains(out.response.rect, e.pos);
            // CloseOnClick closes on a release anywhere but on the anchor, the popup included;
            // CloseOnClickOutside spares the popup as well. A release on the anchor is left to
            // whoever opened the popup there, which may be toggling it with that very click.
            if ((close == PopupCloseBehavior::CloseOnClick && !in_anchor) ||
                (close == PopupCloseBehavior::CloseOnClickOutside && !in_anchor && !in_popup))
                ctx.close_popup(popup_id);
        }
    }
    return out;
}

std::optional<InnerResponse<void>> popup_below_widget(Ui& ui, Id popup_id, const Response& widget,
                                                      PopupCloseBehavior close, FunctionRef<void(Ui&)> add_contents) {
    return popup_below_rect(ui.ctx(), popup_id, widget.rect, close, width(widget.rect), add_contents);
}

// --- Menus ---------------------------------------------------------------------------------------------
Id menu_popup_id(Id title_id) { return title_id.with("popup"); }
// `menu_id` is also the id of the menu's area and so of its layer, which lets on_a_menu get from a
// layer back to its menu.
Id menu_state_id(Id menu_id) { return menu_id.with("menu_state"); }

namespace {

// The frame in which a title's click last toggled its popup: a pass of that frame run again
// after a discard sees the same click and must not toggle it back.
struct MenuToggleFrame {
    std::uint64_t frame = 0;
};

// Records the frame as well as testing it, so call it only when a click is about to toggle. Frame
// 0 is stored as 1, and a second call in that frame finds 1 and returns false.
bool first_toggle_of_frame(Context& ctx, Id title_id) {
    const std::uint64_t frame = ctx.frame_nr();
    return ctx.data_mut([&](IdTypeMap& m) {
        MenuToggleFrame& t = m.get_temp_mut_or_default<MenuToggleFrame>(title_id.with("toggle-frame"));
        if (t.frame == frame + 1) return false;
        t.frame = frame + 1;  // 0 stays "never"
        return true;
    });
}

void mark_menu_visible(Context& ctx, Id menu_id) {
    const std::uint64_t pass = ctx.cumulative_pass_nr();
    ctx.data_mut([&](IdTypeMap& m) {
        // Changed in place because the same MenuState holds the open submenu, which has to survive
        // from pass to pass.
        MenuState& s = m.get_temp_mut_or_default<MenuState>(menu_state_id(menu_id));
        s.last_visible_pass = pass;
    });
}

// A menu's area, its frame and its tagged contents, kept inside `room`: a menu of the bar keeps
// below its title and scrolls its rows when taller than the room there, rather than moving up
// over the title (where a second click on the title would land on one of its rows).
InnerResponse<void> show_menu_area(Context& ctx, Id menu_id, Id opener, Pos2 pos, Rect room, bool sizing_pass,
                                   const std::shared_ptr<const Style>& style_ptr, FunctionRef<void(Ui&)> add_contents) {
    const Style& style = *style_ptr;
    const std::uint64_t pass = ctx.cumulative_pass_nr();
    // Must be read before mark_menu_visible below overwrites the pass number. A menu last shown in
    // pass 10 is still open in pass 11 but counts as newly opened in pass 12.
    const bool newly_open = ctx.data([&](const IdTypeMap& m) {
        const auto s = m.get_temp<MenuState>(menu_state_id(menu_id));
        return !s || s->last_visible_pass + 1 < pass;
    });
    mark_menu_visible(ctx, menu_id);
    // A menu once measured taller than its room scrolls its rows from then on: deciding it
    // again from the scrolled size would switch back and forth.
    const Id scrolls_key = menu_id.with("scrolls");
    bool scrolls = ctx.data([&](const IdTypeMap& m) { return m.get_temp<bool>(scrolls_key).value_or(false); });
    const auto measured = ctx.area_state(menu_id);
    if (!scrolls && measured && measured->has_size && measured->size.y > height(room) + 0.5f) {
        scrolls = true;
        ctx.data_mut([&](IdTypeMap& m) { m.insert_temp<bool>(scrolls_key, true); });
    }
    return Area(menu_id)
        .order(Order::Foreground)
        .fixed_pos(pos)
        .constrain_to(room)
        .shift_to_fit(true)
        .sizing_pass_when_shown(sizing_pass)
        .show(ctx, [&](Ui& ui) {
            ui.set_style(style_ptr);
            Frame::menu(style).show(ui, [&](Ui& inner) {
                UiBuilder b;
                // submenu() looks for this tag to learn which menu a row belongs to; without it,
                // no submenu opens.
                b.with_tag(kMenuTag, MenuTag{menu_id, opener});
                if (!scrolls) {
                    inner.scope_builder(b, [&](Ui& tagged) { add_contents(tagged); });
                    return;
                }
                // As tall as the room allows; before its rows have run once, as wide as the
                // menu was measured. Each opening starts at the first row.
                const Id rows_salt = Id::make("menu_rows");
                // The key has to match the id ScrollArea::show builds from the Ui's id and the
                // salt, as its saved state shows whether the rows have run before.
                const bool known = ctx.data([&](const IdTypeMap& m) {
                    return m.get_temp<ScrollState>(inner.id().with(rows_salt)).has_value();
                });
                ScrollArea rows = ScrollArea::vertical();
                rows.id_salt(rows_salt).min_scrolled_height(kInfinity);
                if (newly_open) rows.scroll_offset({0, 0});
                // Menu rows have no fill of their own: the handle takes the foreground colour,
                // so that the rows left below show.
                inner.style_mut().spacing.scroll.foreground_color = true;
                if (!known && measured && measured->has_size)
                    rows.max_width(std::max(0.0f, measured->size.x - style.spacing.menu_margin.sum().x));
                rows.show(inner, [&](Ui& list) { list.scope_builder(b, [&](Ui& tagged) { add_contents(tagged); }); });
            });
        });
}

// Whether a point lies on a menu shown in this pass or the previous one.
bool on_a_menu(const Context& ctx, Pos2 p) {
    // Areas that are not menus have no MenuState under their layer's id and give false. The
    // previous pass counts too, because a menu shown later in this pass has not been marked yet.
    const auto layer = ctx.layer_id_at(p);
    if (!layer) return false;
    const std::uint64_t pass = ctx.cumulative_pass_nr();
    return ctx.data([&](const IdTypeMap& m) {
        const auto s = m.get_temp<MenuState>(menu_state_id(layer->id));
        return s && s->last_visible_pass + 1 >= pass;
    });
}

}  // namespace

MenuButtonOutput MenuButton::show(Ui& ui, const TitleHook& on_title, FunctionRef<void(Ui&)> add_contents) const {
    Context ctx = ui.ctx();
    const Style& style = *ui.style();
    const Id popup = menu_popup_id(id_);
    const FontId font = style.font_of(TextStyle::button());
    auto galley = ctx.fonts().layout(title_, font, style.visuals.widgets.inactive.text_color(), kInfinity);
    const Vec2 pad = style.spacing.button_padding;
    const Vec2 desired{galley->size().x + 2 * pad.x,
                       std::max(galley->size().y + 2 * pad.y, style.spacing.interact_size.y)};
    const Rect rect = ui.allocate_space(desired);
    Response r = ui.interact(rect, id_, Sense::click_sense());
    const bool enabled = ui.is_enabled();
    MenuButtonOutput out;
    // Taken before the click toggles the popup, so that the caller and the test for raising the
    // layer can tell a menu just opened from one that was open already.
    out.was_open = ctx.is_popup_open(popup);
    // A title that becomes disabled closes its menu. The click is tested before
    // first_toggle_of_frame, which would otherwise record a toggle without a click.
    if (!enabled) ctx.close_popup(popup);
    else if (r.clicked() && first_toggle_of_frame(ctx, id_)) ctx.toggle_popup(popup);
    const std::string title = title_;
    r.widget_info([&] { return WidgetInfo::labeled(WidgetType::Button, enabled, title); });

    if (ui.is_rect_visible(rect)) {
        // Read again after the toggle, so the title shows its new state in the same pass as the
        // click.
        const bool open = ctx.is_popup_open(popup);
        const WidgetVisuals& v = !enabled      ? style.visuals.widgets.noninteractive
                                 : open        ? style.visuals.widgets.open
                                 : r.hovered() ? style.visuals.widgets.hovered
                                               : style.visuals.widgets.inactive;
        if (open || r.hovered()) ui.painter().rect(rect, v.corner_radius, v.weak_bg_fill, v.bg_stroke);
        ui.painter().galley_with_override_text_color(Pos2{rect.min.x + pad.x, center(rect).y - galley->size().y / 2},
                                                     galley, v.text_color());
    }
    // The hook runs before the open state is read for the last time, so a popup it opens or closes
    // takes effect in this pass.
    if (on_title) on_title(r, out.was_open);

    const LayerId layer{Order::Foreground, popup};
    const bool open = enabled && ctx.is_popup_open(popup);
    // Raised when it opens or its title is pressed, so that the menu does not stay behind another
    // foreground area.
    if (open && (r.clicked() || r.is_pointer_button_down_on() || !out.was_open)) ctx.move_to_top(layer);
    if (!open) {
        out.response = r;
        return out;
    }
    out.open = true;
    std::shared_ptr<const Style> popup_style = ctx.style();
    // The caller's changes go to a copy, which leaves the context's shared style as it is.
    if (popup_style_) {
        auto styled = ctx.style_copy(*popup_style);
        popup_style_(*styled);
        popup_style = std::move(styled);
    }
    const Pos2 below{rect.min.x, rect.max.y + style.spacing.menu_spacing};
    const Rect screen = ctx.screen_rect();
    // The room starts under the title. For a title at the very bottom, with the screen ending at
    // 600 and the menu due at 604, std::min gives a room of zero height instead of a negative one.
    const Rect room{{screen.min.x, std::min(below.y, screen.max.y)}, screen.max};
    show_menu_area(ctx, popup, id_, below, room, sizing_pass_, popup_style, [&](Ui& menu) {
        if (min_width_ > 0) menu.set_min_width(min_width_);
        add_contents(menu);
    });
    const InputState& in = ctx.input();
    if (ctx.is_popup_open(popup) && in.key_pressed(Key::Escape)) {
        ctx.close_popup(popup);
        // The press is removed from the event list so that code reading the events later in the
        // frame does not act on the same Escape.
        ctx.input_mut([](InputState& s) {
            std::erase_if(s.events, [](const Event& e) {
                const auto* k = std::get_if<event::KeyEvent>(&e);
                return k && k->pressed && k->key == Key::Escape;
            });
        });
    }
    // Releases on the title are left out because the toggle above has dealt with them. Those on
    // any menu, submenus included, keep this one open, so rows that should close it must do so
    // themselves.
    for (const auto& e : in.pointer.press_events()) {
        if (e.pressed || contains(rect, e.pos)) continue;
        if (!on_a_menu(ctx, e.pos)) ctx.close_popup(popup);
    }
    out.response = r;
    return out;
}

std::optional<InnerResponse<void>> submenu(Ui& menu_ui, const Response& row, bool open_request, bool sizing_pass,
                                           FunctionRef<void(Ui&)> add_contents) {
    const std::any* tag = menu_ui.find_tag(kMenuTag);
    const MenuTag* parent = tag ? std::any_cast<MenuTag>(tag) : nullptr;
    // Outside a menu there is no enclosing state to hold the open submenu, so nothing is shown.
    if (!parent) return std::nullopt;
    Context ctx = menu_ui.ctx();
    const Id sub = menu_popup_id(row.id);
    const Id parent_key = menu_state_id(parent->menu);
    const auto& pointer = ctx.input().pointer;
    const bool enabled = row.enabled;
    ctx.data_mut([&](IdTypeMap& m) {
        MenuState& s = m.get_temp_mut_or_default<MenuState>(parent_key);
        // A menu remembers a single open submenu, so opening this one replaces that of a sibling
        // row.
        if (enabled && open_request) {
            s.open_submenu = sub;
        } else if (s.open_submenu == std::optional<Id>(sub)) {
            // The pointer went on to another row of the enclosing menu.
            const auto pos = pointer.latest_pos();
            const auto area = ctx.area_state(parent->menu);
            // Just a moving pointer over another part of the parent closes the submenu. One at
            // rest does not, so a submenu opened without the pointer stays, and neither does one
            // that has left the parent, as it does on its way into the submenu.
            const bool elsewhere_in_parent = pointer.is_moving() && pos && area && area->has_size &&
                                             contains(Rect{area->pivot_pos, area->pivot_pos + area->size}, *pos) &&
                                             !contains(row.rect, *pos);
            if (!enabled || elsewhere_in_parent) s.open_submenu.reset();
        }
    });
    const bool open = ctx.data([&](const IdTypeMap& m) {
        const auto s = m.get_temp<MenuState>(parent_key);
        return s && s->open_submenu == std::optional<Id>(sub);
    });
    if (!open) return std::nullopt;
    const Style& style = *menu_ui.style();
    // Moved up by the top margin so that the first row lines up with the row that opened it: for a
    // row at y = 100 and a margin of 6, the area starts at 94 and its contents at 100.
    const Pos2 pos{row.rect.max.x + style.spacing.menu_margin.right, row.rect.min.y - style.spacing.menu_margin.top};
    // The room is the whole screen, so a submenu near an edge is shifted to fit, where a title's
    // menu would scroll.
    return show_menu_area(ctx, sub, row.id, pos, ctx.screen_rect(), sizing_pass, ctx.style(), add_contents);
}

// --- Tooltips -------------------------------------------------------------------------------------------
void show_tooltip_at(Context& ctx, Id id, Rect widget_rect, float gap, FunctionRef<void(Ui&)> add_contents) {
    const Rect screen = ctx.screen_rect();
    const auto st = ctx.area_state(id);
    Pos2 pos{widget_rect.min.x, widget_rect.max.y + gap};
    // Flips above the widget if the tooltip would run off the bottom. For a widget at 560..580, a
    // gap of 4 and a tooltip 30 high on a screen of 600, 584 + 30 is too far, so it goes to 560 -
    // 4 - 30 = 526. The first pass has no size yet and tries below.
    if (st && st->has_size && pos.y + st->size.y > screen.max.y) pos.y = widget_rect.min.y - gap - st->size.y;
    const Style& style = *ctx.style();
    Area(id)
        .order(Order::Tooltip)
        .interactable(false)
        .fade_in(false)
        .fixed_pos(pos)
        .constrain_to(screen)
        .show(ctx, [&](Ui& ui) {
            Frame::popup(style).show(ui, [&](Ui& inner) {
                inner.set_max_width(style.spacing.tooltip_width);
                add_contents(inner);
            });
        });
    ctx.impl().tooltip_this = id;
}

void show_tooltip_text(Context& ctx, Id id, Rect widget_rect, float gap, std::string_view text) {
    show_tooltip_at(ctx, id, widget_rect, gap, [&](Ui& ui) { ui.label(std::string(text)); });
}

bool Response::should_show_hover_ui() const {
    if (!enabled || !hovered_) return false;
    const auto& in = ctx.input();
    if (in.pointer.any_down()) return false;
    const Id tip = id.with("__tooltip");
    // A tooltip that is already open stays while the pointer rests, without waiting for the delay
    // again.
    if (ctx.impl().tooltip_prev == std::optional<Id>(tip) && !in.pointer.is_moving()) return true;
    const auto& ia = ctx.style()->interaction;
    const double still = in.pointer.time_since_last_movement();
    if (ia.show_tooltips_only_when_still && still < ia.tooltip_delay) {
        // A resting pointer sends no events, so a repaint is scheduled for when the delay ends:
        // with a delay of 0.5 s and 0.2 s passed, in 0.3 s. The cast is needed because this query
        // is const.
        const_cast<Context&>(ctx).request_repaint_after(ia.tooltip_delay - still);
        return false;
    }
    return true;
}

Response& Response::on_hover_text(std::string_view text) {
    return on_hover_text_at(text, ctx.style()->interaction.tooltip_gap);
}

Response& Response::on_hover_text_at(std::string_view text, float gap) {
    // Empty text is tested first, so that it does not schedule a repaint for a tooltip that will
    // not appear.
    if (text.empty() || !should_show_hover_ui()) return *this;
    show_tooltip_text(ctx, id.with("__tooltip"), rect, gap, text);
    return *this;
}

Response& Response::on_hover_ui(FunctionRef<void(Ui&)> add_contents, float gap) {
    if (!should_show_hover_ui()) return *this;
    // A negative gap stands for the style's own.
    show_tooltip_at(ctx, id.with("__tooltip"), rect, gap >= 0 ? gap : ctx.style()->interaction.tooltip_gap,
                    add_contents);
    return *this;
}

Response& Response::on_disabled_hover_text(std::string_view text) {
    // should_show_hover_ui refuses disabled widgets, so this goes by contains_pointer_ and applies
    // the delay itself, whatever show_tooltips_only_when_still says.
    if (enabled || !contains_pointer_ || text.empty()) return *this;
    const auto& ia = ctx.style()->interaction;
    if (ctx.input().pointer.time_since_last_movement() < ia.tooltip_delay) {
        ctx.request_repaint_after(ia.tooltip_delay - ctx.input().pointer.time_since_last_movement());
        return *this;
    }
    show_tooltip_text(ctx, id.with("__tooltip"), rect, ia.tooltip_gap, text);
    return *this;
}

// Uses the same derived id as the on_hover functions; a tooltip shown under another id is not seen
// here.
bool Response::is_tooltip_open() const { return ctx.impl().tooltip_prev == std::optional<Id>(id.with("__tooltip")); }

}  // namespace gui_core
