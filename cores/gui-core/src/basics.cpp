// Colours, shapes, typed-memory serialisation and the stock style.
#include <cmath>
#include <cstdio>

#include "gui_core/memory_map.hpp"
#include "gui_core/shapes.hpp"
#include "gui_core/style.hpp"
#include "gui_core/text.hpp"
#include "font_data/embedded.hpp"

namespace gui_core {

namespace {
// Rounds to the nearest integer, halves away from zero, and clamps before the cast, because
// converting an out-of-range float to a byte is undefined. So 127.5 gives 128, -3 gives 0 and 300
// gives 255.
std::uint8_t round_byte(float v) { return static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0f, 255.0f)); }
}  // namespace

// Turns straight alpha into the premultiplied form by scaling each channel by a/255: (200, 100, 0,
// 128) becomes (100, 50, 0, 128). Alpha 255 skips the arithmetic, and alpha 0 drops the colour
// altogether.
Color32 from_rgba_unmultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    if (a == 255) return {r, g, b, 255};
    if (a == 0) return {0, 0, 0, 0};
    const float f = a / 255.0f;
    return {round_byte(r * f), round_byte(g * f), round_byte(b * f), a};
}

// Alpha is scaled together with the channels, which keeps a premultiplied colour consistent: (200,
// 100, 0, 255) at 0.5 gives (100, 50, 0, 128). The clamp on f means the result is never brighter
// than the input.
Color32 gamma_multiply(Color32 c, float f) {
    f = std::clamp(f, 0.0f, 1.0f);
    return {round_byte(c.r * f), round_byte(c.g * f), round_byte(c.b * f), round_byte(c.a * f)};
}

// Each channel, alpha included, is interpolated on its own. t is not clamped here; round_byte only
// keeps the results within a byte.
Color32 lerp_color(Color32 a, Color32 b, float t) {
    return {round_byte(lerp(a.r, b.r, t)), round_byte(lerp(a.g, b.g, t)), round_byte(lerp(a.b, b.b, t)),
            round_byte(lerp(a.a, b.a, t))};
}

// --- Shapes ---------------------------------------------------------------------------
CornerRadius CornerRadius::from_float(float r) { return same(round_byte(r)); }
std::uint8_t CornerRadius::max_radius() const { return std::max(std::max(nw, ne), std::max(sw, se)); }
// Saturates per corner at 0 and 255, so a negative d can shrink a corner to square but not below:
// 2 plus -5 gives 0.
CornerRadius CornerRadius::plus(float d) const {
    return {round_byte(nw + d), round_byte(ne + d), round_byte(sw + d), round_byte(se + d)};
}

// One distance that covers the shadow on every side: spread, half the blur, and the larger offset
// regardless of its sign. Offsets 10 and 20 with blur 15 and spread 0 give 0 + 7.5 + 20 = 27.5,
// which is more than the sides facing away from the offset need.
float Shadow::margin() const {
    return static_cast<float>(spread) + blur * 0.5f +
           std::max(std::abs(static_cast<float>(offset_x)), std::abs(static_cast<float>(offset_y)));
}

// The rectangle is moved by the offset and then grown by the spread, and the corners grow by the
// same spread. The blur is not added to the rectangle; it travels in blur_width, and
// visual_bounding_rect() accounts for it.
RectShape shadow_shape(const Shadow& s, const Rect& rect, CornerRadius r) {
    RectShape out;
    out.rect = expand(translate(rect, {static_cast<float>(s.offset_x), static_cast<float>(s.offset_y)}), s.spread);
    out.corner_radius = r.plus(s.spread);
    out.fill = s.color;
    out.blur_width = s.blur;
    return out;
}

namespace {
// Replaces each colour held directly in the shape with f(colour), in place, descending into shape
// lists. Alternatives without a branch here, such as CallbackShape, stay as they are. For text,
// the galley is not touched.
template <class F>
void for_each_color(Shape& s, F&& f) {
    std::visit(
        [&](auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, RectShape> || std::is_same_v<T, CircleShape> ||
                          std::is_same_v<T, PathShape>) {
                v.fill = f(v.fill);
                v.stroke.color = f(v.stroke.color);
            } else if constexpr (std::is_same_v<T, LineSegmentShape>) {
                v.stroke.color = f(v.stroke.color);
            } else if constexpr (std::is_same_v<T, TextShape>) {
                v.fallback_color = f(v.fallback_color);
                // An absent override stays absent; giving it a value here would make it take
                // effect.
                if (v.override_text_color) v.override_text_color = f(*v.override_text_color);
            } else if constexpr (std::is_same_v<T, MeshShape>) {
                // The mesh is shared through a pointer to const, so it may be edited in place only
                // while this shape is its sole owner.
                if (v.mesh && v.mesh.use_count() == 1) {
                    // Held by this shape alone: recoloured where it lies.
                    for (auto& vx : std::const_pointer_cast<Mesh>(v.mesh)->vertices) vx.color = f(vx.color);
                } else if (v.mesh) {
                    // Another owner still refers to this mesh, so a copy is recoloured and swapped
                    // in; writing to the original would change the other owner's colours as well.
                    auto m = std::make_shared<Mesh>(*v.mesh);
                    for (auto& vx : m->vertices) vx.color = f(vx.color);
                    v.mesh = m;
                }
            } else if constexpr (std::is_same_v<T, std::vector<Shape>>) {
                // f is passed on as an lvalue rather than forwarded, because it is called again
                // for the next child.
                for (auto& c : v) for_each_color(c, f);
            }
        },
        s.v);
}
}  // namespace

// Can only lower opacity: values of 1 or more return at once. A text shape collects the change in
// opacity_factor, so two calls with 0.5 leave 0.25 of the starting factor; other shapes have their
// colours rewritten.
void multiply_shape_opacity(Shape& s, float opacity) {
    if (opacity >= 1.0f) return;
    if (auto* t = std::get_if<TextShape>(&s.v)) {
        t->opacity_factor *= opacity;
        return;
    }
    for_each_color(s, [&](Color32 c) { return gamma_multiply(c, opacity); });
}

void fade_shape_to(Shape& s, Color32 target, float amount) {
    for_each_color(s, [&](Color32 c) {
        // With zero alpha the scaled target would be all zeros, so such a colour is returned
        // unchanged.
        if (c.a == 0) return c;
        // Keep the alpha; move the (premultiplied) colour channels toward the target at that alpha.
        const float a = c.a / 255.0f;
        // The target is premultiplied with the shape's own alpha, and both ends of the lerp share
        // that alpha, so it survives. Black at alpha 128 faded halfway to white: the target
        // becomes (128, 128, 128, 128) and the result (64, 64, 64, 128).
        Color32 t{round_byte(target.r * a), round_byte(target.g * a), round_byte(target.b * a), c.a};
        return lerp_color(c, t, amount);
    });
}

Rect Shape::visual_bounding_rect() const {
    return std::visit(
        [](const auto& v) -> Rect {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, RectShape>) {
                // Blur reaches half its width past the edge. An inside stroke adds nothing, while
                // any other kind counts its full width: blur 8 with a stroke of 2 expands the
                // rectangle by 6.
                float m = v.blur_width * 0.5f + (v.stroke_kind == StrokeKind::Inside ? 0.0f : v.stroke.width);
                return expand(v.rect, m);
            } else if constexpr (std::is_same_v<T, CircleShape>) {
                // The size is a full diameter plus one stroke width, leaving half the stroke
                // outside the radius on each side: radius 10 and stroke 2 give a square of 22.
                return rect_from_center_size(v.center, splat(2 * v.radius + v.stroke.width));
            } else if constexpr (std::is_same_v<T, LineSegmentShape>) {
                return expand(rect_from_two_pos(v.a, v.b), v.stroke.width * 0.5f);
            } else if constexpr (std::is_same_v<T, PathShape>) {
                Rect r = kNothingRect;
                for (auto p : v.points) r = include_pos(r, p);
                return expand(r, v.stroke.width * 0.5f);
            } else if constexpr (std::is_same_v<T, TextShape>) {
                // The galley's rectangle is relative to the text position, hence the translation.
                // Text without a galley covers nothing.
                return v.galley ? translate(v.galley->rect, to_vec2(v.pos)) : kNothingRect;
            } else if constexpr (std::is_same_v<T, MeshShape>) {
                Rect r = kNothingRect;
                if (v.mesh)
                    for (auto& vx : v.mesh->vertices) r = include_pos(r, vx.pos);
                return r;
            } else if constexpr (std::is_same_v<T, CallbackShape>) {
                return v.rect;
            } else if constexpr (std::is_same_v<T, std::vector<Shape>>) {
                Rect r = kNothingRect;
                // Recurses, so nested lists contribute their full extent; an empty list yields
                // kNothingRect.
                for (auto& c : v) r = union_rect(r, c.visual_bounding_rect());
                return r;
            } else {
                return kNothingRect;
            }
        },
        v);
}

// --- Typed memory ------------------------------------------------------------------------
// Saved form: a header line, then per entry "<id> <type> <length>\n<bytes>\n".
std::string IdTypeMap::save() const {
    std::string out = "gui-memory 1\n";
    // The longest header is 16 + 1 + 16 + 1 + 20 + 1 characters plus the terminator, 56 bytes for
    // a 64-bit size, so it fits.
    char head[64];
    for (const auto& [key, e] : map_) {
        std::string bytes;
        // An entry that still has its bytes from load() is written back verbatim, which needs no
        // encoder for its type.
        if (e.stored) {
            bytes = *e.stored;
        } else if (e.persisted && e.encode && e.value.has_value()) {
            bytes = e.encode(e.value);
        } else {
            // Values that are not persisted, have no encoder or are empty are left out of the
            // output.
            continue;
        }
        // The length lets the payload contain newlines itself. Id 0x2a, type 7 and the three bytes
        // a, newline, b produce the header "000000000000002a 0000000000000007 3".
        std::snprintf(head, sizeof head, "%016llx %016llx %zu\n", static_cast<unsigned long long>(key.first.value()),
                      static_cast<unsigned long long>(key.second), bytes.size());
        out += head;
        out += bytes;
        out += '\n';
    }
    return out;
}

// Parses everything into a list before touching the map, so a false return leaves the map as it
// was. On success the entries are merged in: keys missing from the input keep their current
// entries.
bool IdTypeMap::load(std::string_view bytes) {
    constexpr std::string_view header = "gui-memory 1\n";
    // The header has to match exactly. Input holding the header alone is valid and adds nothing.
    if (bytes.substr(0, header.size()) != header) return false;
    std::vector<std::pair<std::pair<Id, std::uint64_t>, std::string>> parsed;
    std::size_t pos = header.size();
    while (pos < bytes.size()) {
        const std::size_t nl = bytes.find('\n', pos);
        if (nl == std::string_view::npos) return false;
        // sscanf needs a terminated string, which a slice of a string_view is not.
        std::string line(bytes.substr(pos, nl - pos));
        unsigned long long id = 0, type = 0;
        std::size_t len = 0;
        int consumed = 0;
        // %n is not counted in the return value, so three conversions are expected. Comparing the
        // consumed length with the line length rejects trailing text after the number.
        if (std::sscanf(line.c_str(), "%16llx %16llx %zu%n", &id, &type, &len, &consumed) != 3 ||
            consumed != static_cast<int>(line.size()))
            return false;
        pos = nl + 1;
        // The first test must come first: it bounds len so that pos + len cannot wrap around. The
        // second demands one more byte after the payload, which has to be the closing newline.
        // With 4 bytes left, a length of 3 can pass while 4 fails.
        if (len > bytes.size() - pos || pos + len >= bytes.size() || bytes[pos + len] != '\n') return false;
        parsed.push_back({{Id::from_value(id), type}, std::string(bytes.substr(pos, len))});
        pos += len + 1;
    }
    for (auto& [key, b] : parsed) {
        Entry e;
        // The entry holds only raw bytes and no live value; save() can write it out again in this
        // state.
        e.persisted = true;
        e.stored = std::move(b);
        // Replaces the whole entry, including a live value already under that key. If the input
        // repeats a key, the last one wins.
        map_[key] = std::move(e);
    }
    return true;
}

// --- Style ------------------------------------------------------------------------------
ScrollStyle ScrollStyle::solid() {
    ScrollStyle s;
    s.floating = false;
    s.bar_width = 6.0f;
    s.floating_allocated_width = 0.0f;
    s.dormant_background_opacity = 0.0f;
    s.dormant_handle_opacity = 0.0f;
    return s;
}
ScrollStyle ScrollStyle::thin() {
    // The same floating 10-wide bar as floating_style(), but with a non-zero allocated width and
    // both dormant opacities at 1. Members not assigned here keep their defaults.
    ScrollStyle s;
    s.floating = true;
    s.bar_width = 10.0f;
    s.floating_allocated_width = 6.0f;
    s.foreground_color = false;
    s.dormant_background_opacity = 1.0f;
    s.dormant_handle_opacity = 1.0f;
    s.active_background_opacity = 1.0f;
    s.active_handle_opacity = 1.0f;
    s.interact_background_opacity = 0.6f;
    s.interact_handle_opacity = 0.6f;
    return s;
}
ScrollStyle ScrollStyle::floating_style() {
    ScrollStyle s;
    s.floating = true;
    s.bar_width = 10.0f;
    s.floating_allocated_width = 0.0f;
    return s;
}

Widgets Widgets::dark() {
    Widgets w;
    // The values are matched by position, so their order must follow the member order of
    // WidgetVisuals; reordering members there would silently change the looks or break the build.
    // Style::interact() picks among these five states.
    w.noninteractive = {{27, 27, 27, 255},
                        {27, 27, 27, 255},
                        {1.0f, {60, 60, 60, 255}},
                        CornerRadius::same(2),
                        {1.0f, {140, 140, 140, 255}},
                        0.0f};
    w.inactive = {{60, 60, 60, 255},
                  {60, 60, 60, 255},
                  {0.0f, kTransparent},
                  CornerRadius::same(2),
                  {1.0f, {180, 180, 180, 255}},
                  0.0f};
    w.hovered = {{70, 70, 70, 255},
                 {70, 70, 70, 255},
                 {1.0f, {150, 150, 150, 255}},
                 CornerRadius::same(3),
                 {1.5f, {240, 240, 240, 255}},
                 1.0f};
    w.active = {{55, 55, 55, 255}, {55, 55, 55, 255}, {1.0f, kWhite}, CornerRadius::same(2), {2.0f, kWhite}, 1.0f};
    w.open = {{45, 45, 45, 255},
              {27, 27, 27, 255},
              {1.0f, {60, 60, 60, 255}},
              CornerRadius::same(2),
              {1.0f, {210, 210, 210, 255}},
              0.0f};
    return w;
}
Widgets Widgets::light() {
    // Uses the same positional layout as dark(), so a change to the members of WidgetVisuals has
    // to be carried through both.
    Widgets w;
    w.noninteractive = {{248, 248, 248, 255},  {248, 248, 248, 255},      {1.0f, {190, 190, 190, 255}},
                        CornerRadius::same(2), {1.0f, {80, 80, 80, 255}}, 0.0f};
    w.inactive = {{230, 230, 230, 255},  {230, 230, 230, 255},      {0.0f, kTransparent},
                  CornerRadius::same(2), {1.0f, {60, 60, 60, 255}}, 0.0f};
    w.hovered = {{220, 220, 220, 255},  {220, 220, 220, 255}, {1.0f, {105, 105, 105, 255}},
                 CornerRadius::same(3), {1.5f, kBlack},       1.0f};
    w.active = {{165, 165, 165, 255},  {165, 165, 165, 255}, {1.0f, kBlack},
                CornerRadius::same(2), {2.0f, kBlack},       1.0f};
    w.open = {{220, 220, 220, 255},  {220, 220, 220, 255}, {1.0f, {160, 160, 160, 255}},
              CornerRadius::same(2), {1.0f, kBlack},       0.0f};
    return w;
}

Visuals Visuals::dark() {
    Visuals v;
    v.dark_mode = true;
    v.text_rendering.alpha_from_coverage = AlphaFromCoverage::TwoCoverageMinusCoverageSq;
    v.widgets = Widgets::dark();
    v.selection = {{0, 92, 128, 255}, {1.0f, {192, 222, 255, 255}}};
    // Both text selection strokes derive from the selection colour, so selection has to be
    // assigned first. The weak one is halved, alpha included: (192, 222, 255, 255) becomes (96,
    // 111, 128, 128).
    v.text_selection_stroke = {2.0f, v.selection.stroke.color};
    v.text_selection_weak_stroke = {2.0f, gamma_multiply(v.selection.stroke.color, 0.5f)};
    return v;
}
Visuals Visuals::light() {
    // Starts from the same defaults as dark() but overrides many more of them. A new colour member
    // whose default suits only dark mode needs a value here too.
    Visuals v;
    v.dark_mode = false;
    v.text_rendering.alpha_from_coverage = AlphaFromCoverage::Linear;
    v.widgets = Widgets::light();
    v.selection = {{144, 209, 255, 255}, {1.0f, {0, 83, 125, 255}}};
    v.text_selection_stroke = {2.0f, v.selection.stroke.color};
    v.text_selection_weak_stroke = {2.0f, gamma_multiply(v.selection.stroke.color, 0.5f)};
    v.hyperlink_color = {0, 155, 255, 255};
    // Written directly in premultiplied form: from_rgba_unmultiplied() would turn alpha 0 into all
    // zeros and lose the channels.
    v.faint_bg_color = {5, 5, 5, 0};
    v.extreme_bg_color = {255, 255, 255, 255};
    v.code_bg_color = {230, 230, 230, 255};
    v.warn_fg_color = {255, 100, 0, 255};
    v.error_fg_color = {255, 0, 0, 255};
    v.window_shadow = {10, 20, 15, 0, {0, 0, 0, 25}};
    v.window_fill = {248, 248, 248, 255};
    v.window_stroke = {1.0f, {190, 190, 190, 255}};
    v.panel_fill = {248, 248, 248, 255};
    v.popup_shadow = {6, 10, 8, 0, {0, 0, 0, 25}};
    v.text_cursor.stroke = {2.0f, {0, 83, 125, 255}};
    return v;
}

// An explicit weak colour wins; otherwise the normal text colour is scaled by weak_text_alpha, so
// it follows changes to the text colour.
Color32 Visuals::weak_text_color_or_default() const {
    if (weak_text_color) return *weak_text_color;
    return gamma_multiply(text_color(), weak_text_alpha);
}

std::map<TextStyle, FontId> Style::default_text_styles() {
    return {
        {TextStyle::small(), FontId::proportional(9.0f)},   {TextStyle::body(), FontId::proportional(12.5f)},
        {TextStyle::button(), FontId::proportional(12.5f)}, {TextStyle::heading(), FontId::proportional(18.0f)},
        {TextStyle::monospace(), FontId::monospace(12.0f)},
    };
}

// Falls back from the requested style to the body style, and then to a fixed font, so callers get
// a usable FontId even when the map is empty.
FontId Style::font_of(const TextStyle& ts) const {
    auto it = text_styles.find(ts);
    if (it != text_styles.end()) return it->second;
    it = text_styles.find(TextStyle::body());
    return it != text_styles.end() ? it->second : FontId::proportional(12.5f);
}

// The order of the tests sets the priority: disabled beats everything, and pressed beats hovered.
// Keyboard focus looks like hovering, and an open widget under the pointer shows the hovered look.
// The reference points into this Style, so it must not outlive it.
const WidgetVisuals& Style::interact(bool enabled, bool active, bool hovered, bool has_focus, bool open) const {
    const auto& w = visuals.widgets;
    if (!enabled) return w.noninteractive;
    if (active) return w.active;
    if (hovered || has_focus) return w.hovered;
    if (open) return w.open;
    return w.inactive;
}

// --- Fonts definitions -----------------------------------------------------------------------
FontDefinitions FontDefinitions::stock() {
    FontDefinitions d;
    const auto sans = font_data::dejavu_sans();
    const auto mono = font_data::dejavu_sans_mono();
    d.font_data[kStockProportionalFont] = std::make_shared<FontData>(FontData::from_static(sans.data(), sans.size()));
    d.font_data[kStockMonospaceFont] = std::make_shared<FontData>(FontData::from_static(mono.data(), mono.size()));
    // Families refer to fonts by name, so these strings have to be the same keys used in font_data
    // above.
    d.families.push_back({FontFamily::proportional(), {kStockProportionalFont}});
    d.families.push_back({FontFamily::monospace(), {kStockMonospaceFont}});
    return d;
}

std::vector<std::string>* FontDefinitions::family(const FontFamily& f) {
    for (auto& [fam, list] : families)
        if (fam == f) return &list;
    return nullptr;
}

// A family not yet known is appended with an empty font list, which the caller is expected to fill
// through the returned reference.
std::vector<std::string>& FontDefinitions::family_or_insert(const FontFamily& f) {
    if (auto* l = family(f)) return *l;
    families.push_back({f, {}});
    return families.back().second;
}

void insert_font(FontDefinitions& defs, FontInsert insert) {
    // A font already registered under this name is replaced by a new object; anyone still sharing
    // the old FontData keeps it unchanged.
    defs.font_data[insert.name] = std::make_shared<FontData>(std::move(insert.data));
    for (const auto& fam : insert.families) {
        auto& list = defs.family_or_insert(fam.family);
        // Removing the name first keeps it unique in the list and lets a repeated insert change
        // its rank: inserting B as Highest into [A, B] gives [B, A]. Of several Highest inserts,
        // the latest ends up in front.
        std::erase(list, insert.name);
        if (fam.priority == FontPriority::Highest) list.insert(list.begin(), insert.name);
        else list.push_back(insert.name);
    }
}

}  // namespace gui_core
