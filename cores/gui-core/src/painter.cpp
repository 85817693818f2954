// The painter: records shapes into a layer with clip, opacity and fade applied.
#include "gui_core/painter.hpp"

#include "context_impl.hpp"

namespace gui_core {

// Records shapes into the context's per-layer lists and works out anchored positions. The drawing
// methods build a shape and pass it to add, which applies fade and opacity and appends it with the
// current clip rectangle. A placeholder reserves a slot in that list, so that a shape painted
// beneath later content can be filled in once that content is known.
Rect anchor_rect(Align2 a, Pos2 pos, Vec2 sz) {
    // The enum runs row by row: the remainder is the column, the quotient the row. Value 5 is
    // right and middle, so a 10 by 4 box at (20, 20) starts at (10, 18).
    const int ax = static_cast<int>(a) % 3, ay = static_cast<int>(a) / 3;
    Pos2 min{pos.x - sz.x * 0.5f * ax, pos.y - sz.y * 0.5f * ay};
    return rect_from_min_size(min, sz);
}
Pos2 anchor_pos(Align2 a, const Rect& r) {
    const int ax = static_cast<int>(a) % 3, ay = static_cast<int>(a) / 3;
    return {r.min.x + width(r) * 0.5f * ax, r.min.y + height(r) * 0.5f * ay};
}

Painter::Painter(Context ctx, LayerId layer, Rect clip) : ctx_(std::move(ctx)), layer_(layer), clip_rect_(clip) {}

Painter Painter::with_clip_rect(Rect r) const {
    Painter p = *this;
    // Intersecting means that a derived painter can narrow the clip but not widen it.
    p.clip_rect_ = intersect(clip_rect_, r);
    return p;
}

namespace {
// The painter's fade and opacity applied to a shape it records.
void apply_fade_and_opacity(Shape& s, const std::optional<Color32>& fade_to, float opacity) {
    if (fade_to) fade_shape_to(s, *fade_to, 0.5f);
    multiply_shape_opacity(s, opacity);
}
}  // namespace

void Painter::add(Shape s) {
    // An invisible painter adds no entry at all, so the list does not grow.
    if (opacity_ <= 0.0f) return;
    apply_fade_and_opacity(s, fade_to_color_, opacity_);
    auto& impl = ctx_.impl();
    impl.ensure_layer(layer_);
    impl.graphics[layer_].push_back({clip_rect_, std::move(s)});
}
std::size_t Painter::add_placeholder() {
    auto& impl = ctx_.impl();
    impl.ensure_layer(layer_);
    auto& g = impl.graphics[layer_];
    // The slot is taken even at zero opacity, so the returned index is valid; set_placeholder then
    // leaves it empty.
    g.push_back({clip_rect_, Shape{}});
    return g.size() - 1;
}
void Painter::set_placeholder(std::size_t idx, Shape s) {
    if (opacity_ <= 0.0f) return;
    apply_fade_and_opacity(s, fade_to_color_, opacity_);
    auto& g = ctx_.impl().graphics[layer_];
    // The slot keeps the clip it was reserved with, and an index past the end is ignored.
    if (idx < g.size()) g[idx].shape = std::move(s);
}
void Painter::extend(std::vector<Shape> shapes) {
    for (auto& s : shapes) add(std::move(s));
}

void Painter::rect(Rect r, CornerRadius cr, Color32 fill, Stroke s, StrokeKind kind) {
    add(RectShape{r, cr, fill, s, kind, 0.0f});
}
void Painter::rect_filled(Rect r, CornerRadius cr, Color32 fill) { rect(r, cr, fill, {}, StrokeKind::Inside); }
void Painter::rect_stroke(Rect r, CornerRadius cr, Stroke s, StrokeKind kind) { rect(r, cr, kTransparent, s, kind); }
void Painter::shadow(Rect r, CornerRadius cr, const Shadow& s) {
    if (s.color.a == 0) return;
    add(shadow_shape(s, r, cr));
}
void Painter::circle(Pos2 c, float radius, Color32 fill, Stroke s) { add(CircleShape{c, radius, fill, s}); }
void Painter::circle_filled(Pos2 c, float radius, Color32 fill) { circle(c, radius, fill, {}); }
void Painter::circle_stroke(Pos2 c, float radius, Stroke s) { circle(c, radius, kTransparent, s); }
void Painter::line_segment(Pos2 a, Pos2 b, Stroke s) { add(LineSegmentShape{a, b, s}); }
void Painter::line(std::vector<Pos2> pts, Stroke s) { add(PathShape{std::move(pts), false, kTransparent, s}); }
void Painter::hline(float x0, float x1, float y, Stroke s) { line_segment({x0, y}, {x1, y}, s); }
void Painter::vline(float x, float y0, float y1, Stroke s) { line_segment({x, y0}, {x, y1}, s); }
void Painter::closed_path(std::vector<Pos2> pts, Color32 fill, Stroke s) {
    add(PathShape{std::move(pts), true, fill, s});
}
void Painter::mesh(Mesh m) { add(MeshShape{ctx_.share_mesh(std::move(m))}); }

std::shared_ptr<const Galley> Painter::layout(std::string_view text, const FontId& font, Color32 color,
                                              float wrap_width) const {
    return fonts().layout(text, font, color, wrap_width);
}
std::shared_ptr<const Galley> Painter::layout_no_wrap(std::string_view text, const FontId& font, Color32 color) const {
    return fonts().layout_no_wrap(text, font, color);
}
void Painter::galley(Pos2 pos, std::shared_ptr<const Galley> g, Color32 fallback) {
    if (!g) return;
    // The fallback colours just those glyphs laid out in the placeholder colour; the variant below
    // overrides the colour of all of them.
    add(TextShape{pos, std::move(g), fallback, std::nullopt, 1.0f});
}
void Painter::galley_with_override_text_color(Pos2 pos, std::shared_ptr<const Galley> g, Color32 color) {
    if (!g) return;
    add(TextShape{pos, std::move(g), color, color, 1.0f});
}
Rect Painter::text(Pos2 pos, Align2 anchor, std::string t, FontId font, Color32 color) {
    // Layout comes first because the anchor needs the text's size; the returned rectangle is where
    // the text was placed.
    auto g = layout_no_wrap(std::move(t), std::move(font), color);
    Rect r = anchor_rect(anchor, pos, g->size());
    galley(r.min, g, color);
    return r;
}

}  // namespace gui_core
