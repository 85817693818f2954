// The icons' shapes as the painter records them, and their JSON lines for inspection tools.
#include <charconv>
#include <cstring>
#include <system_error>
#include <string>
#include <variant>

#include "ecomp/icons.hpp"

namespace ecomp::icons {
namespace {

// Four decimals at most, trailing zeros dropped, no negative zero.
void append_number(std::string& out, float v) {
    // to_chars, not printf: the "C" form whatever the process's locale.
    char buf[64];
    // Any finite float fits the 64 bytes: the largest has 39 digits before the point, and sign,
    // point and four decimals bring it to 45. The widening to double is exact.
    const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<double>(v), std::chars_format::fixed, 4);
    if (r.ec != std::errc{}) return;
    int n = static_cast<int>(r.ptr - buf);
    // The point is looked for first because the loop relies on it to stop: 20 gives "20.0000", is
    // cut to "20." and then to "20". Without a point the loop would eat the zeros of a whole
    // number.
    if (std::memchr(buf, '.', static_cast<std::size_t>(n)) != nullptr) {
        while (buf[n - 1] == '0') --n;
        if (buf[n - 1] == '.') --n;
    }
    // A tiny negative such as -0.00001 becomes "-0.0000" and is trimmed to "-0", so this test has
    // to come after the trimming.
    if (n == 2 && buf[0] == '-' && buf[1] == '0') {
        out += '0';
        return;
    }
    out.append(buf, static_cast<std::size_t>(n));
}

void append_point(std::string& out, Pos2 p) {
    out += '[';
    append_number(out, p.x);
    out += ',';
    append_number(out, p.y);
    out += ']';
}

// Leaves the object open after stroke_width; append_shape adds the fields of its kind and the
// closing brace. An empty stroke reports width 0 whatever its width field holds. The kind goes out
// unescaped, so pass plain literals.
void append_common(std::string& out, const char* kind, bool closed, bool filled, const gui_core::Stroke& s) {
    out += "{\"kind\":\"";
    out += kind;
    out += "\",\"closed\":";
    out += closed ? "true" : "false";
    out += ",\"filled\":";
    out += filled ? "true" : "false";
    out += ",\"stroked\":";
    out += s.is_empty() ? "false" : "true";
    out += ",\"stroke_width\":";
    append_number(out, s.is_empty() ? 0.0f : s.width);
}

// Tries the variant's alternatives in turn. A shape of another type still yields an object, so
// positions in the JSON array match those in the recorded list.
void append_shape(std::string& out, const gui_core::Shape& shape) {
    if (const auto* p = std::get_if<gui_core::PathShape>(&shape.v)) {
        append_common(out, "path", p->closed, p->fill.a != 0, p->stroke);
        out += ",\"points\":[";
        for (std::size_t i = 0; i < p->points.size(); ++i) {
            if (i > 0) out += ',';
            append_point(out, p->points[i]);
        }
        out += "]}";
    } else if (const auto* c = std::get_if<gui_core::CircleShape>(&shape.v)) {
        append_common(out, "circle", true, c->fill.a != 0, c->stroke);
        out += ",\"points\":[";
        // A circle's points array holds one entry, the centre; a rect's holds its min corner, then
        // its max.
        append_point(out, c->center);
        out += "],\"radius\":";
        append_number(out, c->radius);
        out += '}';
    } else if (const auto* r = std::get_if<gui_core::RectShape>(&shape.v)) {
        append_common(out, "rect", true, r->fill.a != 0, r->stroke);
        out += ",\"points\":[";
        append_point(out, r->rect.min);
        out += ',';
        append_point(out, r->rect.max);
        out += "],\"corner_radius\":";
        // Only the nw radius is written, so a rect with unequal corners shows just that one.
        out += std::to_string(r->corner_radius.nw);
        out += ",\"stroke_kind\":\"";
        out += r->stroke_kind == gui_core::StrokeKind::Middle ? "centred" : "inside";
        out += "\"}";
    } else {
        out += "{\"kind\":\"other\"}";
    }
}

}  // namespace

namespace {

// One frame of ctx with the icon painted into (0, 0)-(side, side).
std::vector<gui_core::Shape> record_frame(gui_core::Context& ctx, IconId id, float side, Color32 colour) {
    gui_core::RawInput input;
    input.screen_rect = gui_core::Rect{{0, 0}, {side, side}};
    input.time = 0.0;
    gui_core::FullOutput out = ctx.run(input, [&](gui_core::Context& c) {
        gui_core::Painter painter = c.layer_painter(gui_core::LayerId::background());
        paint_icon(id, painter, gui_core::Rect{{0, 0}, {side, side}}, colour);
    });
    std::vector<gui_core::Shape> shapes;
    shapes.reserve(out.shapes.size());
    // The frame's output is local, so the shapes are moved out in their order; the rest of each
    // entry is dropped.
    for (auto& s : out.shapes) shapes.push_back(std::move(s.shape));
    return shapes;
}

}  // namespace

// Uses a new context for each call, while dump_icons_json runs all its icons through one.
std::vector<gui_core::Shape> record_icon(IconId id, float side, Color32 colour) {
    gui_core::Context ctx;
    return record_frame(ctx, id, side, colour);
}

// Each icon is one JSON object ended by a newline, with no array around them, so read the result
// line by line.
std::string dump_icons_json() {
    std::string out;
    gui_core::Context ctx;
    for (int id = 0; id < kIconCount; ++id) {
        const auto icon = static_cast<IconId>(id);
        out += "{\"id\":";
        out += std::to_string(id);
        out += ",\"name\":\"";
        out += icon_name(icon);
        out += "\",\"shapes\":[";
        const auto shapes = record_frame(ctx, icon, 20.0f, gui_core::kBlack);
        for (std::size_t i = 0; i < shapes.size(); ++i) {
            if (i > 0) out += ',';
            append_shape(out, shapes[i]);
        }
        out += "]}\n";
    }
    return out;
}

}  // namespace ecomp::icons
