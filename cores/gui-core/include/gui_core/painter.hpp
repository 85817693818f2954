// Paints shapes into one layer, clipped, with an opacity and an optional fade colour.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui_core/context.hpp"

namespace gui_core {

enum class Align2 : std::uint8_t {
    LeftTop,
    CenterTop,
    RightTop,
    LeftCenter,
    CenterCenter,
    RightCenter,
    LeftBottom,
    CenterBottom,
    RightBottom,
};
// The rectangle of the given size placed at pos by its anchor point.
Rect anchor_rect(Align2 a, Pos2 pos, Vec2 size);
// The point of rect named by the anchor.
Pos2 anchor_pos(Align2 a, const Rect& r);

class Painter {
public:
    Painter(Context ctx, LayerId layer, Rect clip_rect);

    const Context& ctx() const { return ctx_; }
    LayerId layer_id() const { return layer_; }
    Rect clip_rect() const { return clip_rect_; }
    void set_clip_rect(Rect r) { clip_rect_ = r; }
    Painter with_clip_rect(Rect r) const;  // intersected with the current clip
    Painter with_layer_id(LayerId l) const {
        Painter p = *this;
        p.layer_ = l;
        return p;
    }
    float opacity() const { return opacity_; }
    void set_opacity(float o) { opacity_ = std::clamp(o, 0.0f, 1.0f); }
    void multiply_opacity(float o) { opacity_ *= std::clamp(o, 0.0f, 1.0f); }
    std::optional<Color32> fade_to_color() const { return fade_to_color_; }
    void set_fade_to_color(std::optional<Color32> c) { fade_to_color_ = c; }
    bool is_visible() const { return opacity_ > 0.0f; }
    void set_invisible() { opacity_ = 0.0f; }
    bool is_rect_visible(Rect r) const { return intersects(clip_rect_, r) && is_positive(intersect(clip_rect_, r)); }
    float pixels_per_point() const { return ctx_.pixels_per_point(); }
    Fonts& fonts() const { return ctx_.fonts(); }

    void add(Shape s);
    // Reserves a place in paint order for a shape known only later (a frame behind its contents).
    std::size_t add_placeholder();
    void set_placeholder(std::size_t idx, Shape s);
    void extend(std::vector<Shape> shapes);

    void rect(Rect r, CornerRadius cr, Color32 fill, Stroke s, StrokeKind kind = StrokeKind::Inside);
    void rect_filled(Rect r, CornerRadius cr, Color32 fill);
    void rect_stroke(Rect r, CornerRadius cr, Stroke s, StrokeKind kind = StrokeKind::Inside);
    void shadow(Rect r, CornerRadius cr, const Shadow& s);
    void circle(Pos2 c, float radius, Color32 fill, Stroke s);
    void circle_filled(Pos2 c, float radius, Color32 fill);
    void circle_stroke(Pos2 c, float radius, Stroke s);
    void line_segment(Pos2 a, Pos2 b, Stroke s);
    void line(std::vector<Pos2> points, Stroke s);  // open path
    void hline(float x0, float x1, float y, Stroke s);
    void vline(float x, float y0, float y1, Stroke s);
    void closed_path(std::vector<Pos2> points, Color32 fill, Stroke s);
    void convex_polygon(std::vector<Pos2> points, Color32 fill, Stroke s) { closed_path(std::move(points), fill, s); }
    void mesh(Mesh m);
    // Storage to build a point list or a mesh in, handed back with the last frame's output
    // (Context::reuse_output) when there is some.
    std::vector<Pos2> points() const { return ctx_.take_points(); }
    std::vector<Shape> shape_list() const { return ctx_.take_shape_list(); }
    Mesh new_mesh(std::size_t vertices = 0, std::size_t indices = 0) const { return ctx_.take_mesh(vertices, indices); }
    void give_back_mesh(Mesh m) const { ctx_.give_back_mesh(std::move(m)); }

    // Text.
    std::shared_ptr<const Galley> layout(std::string_view text, const FontId& font, Color32 color,
                                         float wrap_width) const;
    std::shared_ptr<const Galley> layout_no_wrap(std::string_view text, const FontId& font, Color32 color) const;
    void galley(Pos2 pos, std::shared_ptr<const Galley> g, Color32 fallback_color);
    void galley_with_override_text_color(Pos2 pos, std::shared_ptr<const Galley> g, Color32 color);
    // Lays out and paints one line anchored at pos; returns its rectangle.
    Rect text(Pos2 pos, Align2 anchor, std::string text, FontId font, Color32 color);

private:
    Context ctx_;
    LayerId layer_;
    Rect clip_rect_;
    float opacity_ = 1.0f;
    std::optional<Color32> fade_to_color_;
};

}  // namespace gui_core
