// Caption buttons, resize zones, the caption drag and the chrome's colours and measures.
#include "ecomp/window_chrome.hpp"

#include <array>
#include <cmath>
#include <string>

#include "ecomp/a11y.hpp"
#include "ecomp/paint.hpp"

namespace ecomp::window_chrome {

using gui_core::Color32;
using gui_core::CursorIcon;
using gui_core::Pos2;
using gui_core::Rect;
using gui_core::ResizeDirection;
using gui_core::Stroke;

namespace {

// What one resize edge means to the three consumers: the hit test, the pointer's cursor and the
// resize command.
struct EdgeRow {
    std::uint8_t hit_test;
    CursorIcon cursor;
    ResizeDirection direction;
};
// row() indexes this table by the enumerator's value, so the rows must stay in the order of
// ResizeEdge.
constexpr std::array<EdgeRow, 8> kEdges{{
    {12, CursorIcon::ResizeVertical, ResizeDirection::North},
    {15, CursorIcon::ResizeVertical, ResizeDirection::South},
    {11, CursorIcon::ResizeHorizontal, ResizeDirection::East},
    {10, CursorIcon::ResizeHorizontal, ResizeDirection::West},
    {14, CursorIcon::ResizeNeSw, ResizeDirection::NorthEast},
    {17, CursorIcon::ResizeNwSe, ResizeDirection::SouthEast},
    {13, CursorIcon::ResizeNwSe, ResizeDirection::NorthWest},
    {16, CursorIcon::ResizeNeSw, ResizeDirection::SouthWest},
}};
// The mask keeps the index within the eight rows whatever the value; it works only while the row
// count is a power of two and matches the mask.
const EdgeRow& row(ResizeEdge e) { return kEdges[static_cast<std::size_t>(e) & 7]; }

// Corners reach further in than edges, which gives the diagonal resize a larger target than a
// 7-point square.
constexpr float kCornerDepth = 12.0f;
constexpr float kEdgeDepth = 7.0f;

constexpr Color32 kGlyph{0, 0, 0, 145};
constexpr Color32 kUnfocused{0x55, 0x55, 0x5C, 255};

// Close leaves the switch for the final return, so a value outside the enumeration also gets a
// colour.
Color32 focused_fill(CaptionKind kind) {
    switch (kind) {
        case CaptionKind::Minimize: return {0xFE, 0xBC, 0x2E, 255};
        case CaptionKind::Maximize: return {0x28, 0xC8, 0x40, 255};
        case CaptionKind::Close: break;
    }
    return {0xFF, 0x5F, 0x57, 255};
}

// Alpha is scaled with the colour channels, so an opaque fill of 255 goes down to about 204 and
// lets a little of the background through.
Color32 pressed(Color32 c) {
    return {paint::channel(c.r * 0.8f), paint::channel(c.g * 0.8f), paint::channel(c.b * 0.8f),
            paint::channel(c.a * 0.8f)};
}

// The points a, b and d are offsets from the centre c, and the empty stroke leaves the triangle
// without an outline.
void triangle(gui_core::Painter& p, Pos2 c, Pos2 a, Pos2 b, Pos2 d) {
    p.closed_path({{c.x + a.x, c.y + a.y}, {c.x + b.x, c.y + b.y}, {c.x + d.x, c.y + d.y}}, kGlyph, Stroke{});
}

void glyph(gui_core::Painter& p, CaptionKind kind, bool maximised, Pos2 c) {
    switch (kind) {
        case CaptionKind::Minimize:
            p.line_segment({c.x - 2.65f, c.y}, {c.x + 2.65f, c.y}, Stroke{1.2f, kGlyph});
            return;
        case CaptionKind::Close:
            p.line_segment({c.x - 2.25f, c.y - 2.25f}, {c.x + 2.25f, c.y + 2.25f}, Stroke{1.1f, kGlyph});
            p.line_segment({c.x - 2.25f, c.y + 2.25f}, {c.x + 2.25f, c.y - 2.25f}, Stroke{1.1f, kGlyph});
            return;
        case CaptionKind::Maximize:
            if (maximised) {  // restore: the corners point inward
                triangle(p, c, {-0.55f, -2.45f}, {-0.55f, -0.55f}, {-2.45f, -0.55f});
                triangle(p, c, {0.55f, 2.45f}, {0.55f, 0.55f}, {2.45f, 0.55f});
            } else {
                // The right angles sit at 2.45 from the centre on both axes, so these corners
                // point outward, to the top left and the bottom right.
                triangle(p, c, {-2.45f, -0.55f}, {-2.45f, -2.45f}, {-0.55f, -2.45f});
                triangle(p, c, {2.45f, 0.55f}, {2.45f, 2.45f}, {0.55f, 2.45f});
            }
            return;
    }
}

}  // namespace

std::uint8_t hit_test_code(ResizeEdge edge) { return row(edge).hit_test; }
CursorIcon cursor(ResizeEdge edge) { return row(edge).cursor; }
ResizeDirection direction(ResizeEdge edge) { return row(edge).direction; }

// Corners are tried before edges. In an 800 by 600 window at the origin, (5, 10) is NorthWest and
// (5, 100) is West, while (10, 100) is no zone: it is within the corner depth of one side only and
// beyond the edge depth. A point past an edge still counts as on it.
std::optional<ResizeEdge> zone_at(Rect r, Pos2 p) {
    // Left is tested before right, so a window narrower than two corner depths resolves to the
    // left side where both hold.
    const bool left = p.x <= r.min.x + kCornerDepth;
    const bool right = p.x >= r.max.x - kCornerDepth;
    const bool top = p.y <= r.min.y + kCornerDepth;
    const bool bottom = p.y >= r.max.y - kCornerDepth;
    // The order matters in a window shorter than two corners: top wins over bottom.
    if (left) {
        if (top) return ResizeEdge::NorthWest;
        if (bottom) return ResizeEdge::SouthWest;
    } else if (right) {
        if (top) return ResizeEdge::NorthEast;
        if (bottom) return ResizeEdge::SouthEast;
    }
    if (p.x <= r.min.x + kEdgeDepth) return ResizeEdge::West;
    if (p.x >= r.max.x - kEdgeDepth) return ResizeEdge::East;
    if (p.y <= r.min.y + kEdgeDepth) return ResizeEdge::North;
    if (p.y >= r.max.y - kEdgeDepth) return ResizeEdge::South;
    return std::nullopt;
}

// The id depends on the kind alone and not on the Ui the button sits in, so it can be computed
// elsewhere to address the same button.
gui_core::Id caption_button_id(CaptionKind kind) {
    return gui_core::Id::make(
        std::pair<std::string_view, std::uint8_t>("vorlek-window-control", static_cast<std::uint8_t>(kind)));
}

namespace {
// The order from left to right. The painter and the hit test both turn an index in this array into
// a position, so a change here moves the two together.
constexpr std::array<CaptionKind, 3> kOrder{CaptionKind::Minimize, CaptionKind::Maximize, CaptionKind::Close};
// The radius is added once, so the first circle touches the left side of the block instead of
// being centred on it.
Pos2 circle_centre(Pos2 block_min, std::size_t i) {
    return {block_min.x + kButtonPitch * static_cast<float>(i) + kButtonRadius, block_min.y + kCaptionHeight * 0.5f};
}
}  // namespace

// Draws from the given state alone and handles no input, so any combination of hover, press and
// focus can be painted directly.
void paint_caption_buttons(gui_core::Painter& p, Pos2 block_min, const ChromeColors& colors, bool maximised,
                           bool focused, const CaptionState& state) {
    for (std::size_t i = 0; i < kOrder.size(); ++i) {
        const CaptionKind kind = kOrder[i];
        const Pos2 c = circle_centre(block_min, i);
        Color32 fill = focused ? focused_fill(kind) : kUnfocused;
        // Applied after the focus choice, so a press also darkens the grey of an unfocused window.
        if (state.pressed == kind) fill = pressed(fill);
        p.circle_filled(c, kButtonRadius, fill);
        p.circle_stroke(c, kButtonRadius,
                        Stroke{0.75f, Color32{0, 0, 0, static_cast<std::uint8_t>(focused ? 36 : 24)}});
        const bool has_focus = state.keyboard_focus == kind;
        if (has_focus) p.circle_stroke(c, 5.5f, Stroke{1.5f, colors.accent});
        // Hovering anywhere in the group shows all three glyphs; keyboard focus shows only the
        // glyph of its own button.
        if (state.group_hovered || state.hovered == kind || has_focus) glyph(p, kind, maximised, c);
    }
}

// Gathers the responses of the three buttons, then paints them. Minimise and maximise commands are
// sent from here, but a click on close is only reported through the return value, so the caller
// decides what closing means.
bool caption_buttons(gui_core::Ui& area, const ChromeColors& colors, bool maximised, bool focused,
                     const CaptionLabels& labels) {
    const auto [block, group] = area.allocate_exact_size({kCaptionWidth, kCaptionHeight}, gui_core::Sense::hover());
    CaptionState state;
    state.group_hovered = group.hovered();
    bool close = false;
    for (std::size_t i = 0; i < kOrder.size(); ++i) {
        const CaptionKind kind = kOrder[i];
        const Pos2 c = circle_centre(block.min, i);
        // The target is 20 by 26 points around the centre, whatever the radius of the drawn
        // circle.
        const Rect hit{{c.x - 10.0f, c.y - 13.0f}, {c.x + 10.0f, c.y + 13.0f}};
        gui_core::Response r = area.interact(hit, caption_button_id(kind), gui_core::Sense::click_sense());
        // The middle button is named for what it will do, so a maximised window announces restore.
        const std::string_view label = kind == CaptionKind::Close      ? labels.close
                                       : kind == CaptionKind::Minimize ? labels.minimize
                                       : maximised                     ? labels.restore
                                                                       : labels.maximize;
        window_chrome::accessibility_node(r, label);
        if (r.hovered()) state.hovered = kind;
        if (r.is_pointer_button_down_on()) state.pressed = kind;
        if (r.has_focus()) state.keyboard_focus = kind;
        if (r.clicked()) {
            // A Space or Enter that activated the button is taken out of the input, so the
            // window's shortcuts do not act on it as well.
            paint::consume_activation_keys(area, r);
            switch (kind) {
                case CaptionKind::Minimize:
                    area.ctx().send_viewport_cmd(gui_core::viewport_command::Minimized{true});
                    break;
                case CaptionKind::Maximize:
                    // Toggles from the state the caller passed in, so a stale flag would ask for
                    // the state the window already has.
                    area.ctx().send_viewport_cmd(gui_core::viewport_command::Maximized{!maximised});
                    break;
                case CaptionKind::Close: close = true; break;
            }
        }
        if (r.enabled) r.on_hover_text_at(std::string(label), 12.0f);
    }
    // Painted after the loop, when the state holds this pass's hover, press and focus for every
    // button.
    paint_caption_buttons(area.painter(), block.min, colors, maximised, focused, state);
    return close;
}

// Resizing is off while the window is maximised or fullscreen, or when no pointer position is
// known. Otherwise the zone sets the cursor on hover, and a press there starts the resize.
void resize_handles(gui_core::Context& ctx) {
    const ResizeInput in = read_resize_input(ctx);
    if (in.maximized || in.fullscreen || !in.latest_pos) return;
    const std::optional<ResizeEdge> zone = zone_at(ctx.screen_rect(), *in.latest_pos);
    if (!zone) return;
    ctx.set_cursor_icon(cursor(*zone));
    // The shell's hit test hands a press in this zone to the window system's resize.
    ctx.set_resize_zone(direction(*zone));
    if (in.primary_pressed) {
        // Ends any drag the same press began in a widget before the window resize takes over the
        // pointer.
        ctx.stop_dragging();
        ctx.send_viewport_cmd(gui_core::viewport_command::BeginResize{direction(*zone)});
    }
}

void drag_window(gui_core::Context& ctx) { ctx.send_viewport_cmd(gui_core::viewport_command::StartDrag{}); }

void title_bar_fill(gui_core::Painter& painter, Rect rect, bool dark) {
    painter.rect_filled(rect, gui_core::CornerRadius{},
                        dark ? Color32{0x0D, 0x0E, 0x12, 255} : Color32{0xF1, 0xF3, 0xF7, 255});
}

ChromeColors colors(const gui_core::Context& ctx) {
    const gui_core::Visuals& v = ctx.style()->visuals;
    // The values are matched by position, so they must follow the order of the members of
    // ChromeColors.
    return {v.panel_fill, v.text_color(), v.weak_text_color_or_default(), v.selection.bg_fill,
            v.widgets.noninteractive.bg_stroke.color};
}

gui_core::ViewportBuilder borderless_viewport(std::string_view title) {
    gui_core::ViewportBuilder b;
    b.title = std::string(title);
    b.transparent = false;
    // Without system decorations the window has no caption or frame of its own, which leaves both
    // to the functions above.
    b.decorations = false;
    return b;
}

// Each title adds 14 points to its text width, with 1 point between neighbours: texts of 40 and 60
// give 100 + 28 + 1 = 129.
float title_width(const gui_core::Ui& area, std::span<const std::string_view> titles) {
    // With no titles the formula below would give a width of -1.
    if (titles.empty()) return 0.0f;
    const gui_core::Style& style = *area.style();
    const auto it = style.text_styles.find(gui_core::TextStyle::button());
    // A style without a button entry falls back to the 14-point proportional font instead of
    // failing.
    const gui_core::FontId font = it != style.text_styles.end() ? it->second : gui_core::FontId::proportional(14.0f);
    float sum = 0.0f;
    for (std::string_view t : titles)
        sum += area.painter().layout_no_wrap(std::string(t), font, gui_core::kWhite)->width();
    const auto n = static_cast<float>(titles.size());
    return sum + 14.0f * n + (n - 1.0f);
}

// Square in every window state, so the state is not read.
std::uint8_t window_corner_radius(const gui_core::Context&) { return 0; }

ViewportFlags window_state(const gui_core::Context& ctx) { return read_viewport_flags(ctx); }

}  // namespace ecomp::window_chrome
