// Fonts (FreeType, from bytes), families with ordered fallbacks, the glyph atlas and galleys.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gui_core/math.hpp"

namespace gui_core {

struct FontFamily {
    enum class Kind : std::uint8_t { Proportional, Monospace, Name };
    Kind kind = Kind::Proportional;
    std::string name;
    static FontFamily proportional() { return {Kind::Proportional, {}}; }
    static FontFamily monospace() { return {Kind::Monospace, {}}; }
    static FontFamily named(std::string n) { return {Kind::Name, std::move(n)}; }
    friend bool operator==(const FontFamily&, const FontFamily&) = default;
    friend auto operator<=>(const FontFamily&, const FontFamily&) = default;
};

struct FontId {
    float size = 14.0f;  // points
    FontFamily family;
    friend bool operator==(const FontId&, const FontId&) = default;
    static FontId proportional(float s) { return {s, FontFamily::proportional()}; }
    static FontId monospace(float s) { return {s, FontFamily::monospace()}; }
};

struct TextStyle {
    enum class Kind : std::uint8_t { Small, Body, Monospace, Button, Heading, Name };
    Kind kind = Kind::Body;
    std::string name;
    static TextStyle small() { return {Kind::Small, {}}; }
    static TextStyle body() { return {Kind::Body, {}}; }
    static TextStyle monospace() { return {Kind::Monospace, {}}; }
    static TextStyle button() { return {Kind::Button, {}}; }
    static TextStyle heading() { return {Kind::Heading, {}}; }
    static TextStyle named(std::string n) { return {Kind::Name, std::move(n)}; }
    friend bool operator==(const TextStyle&, const TextStyle&) = default;
    friend auto operator<=>(const TextStyle&, const TextStyle&) = default;
};

// How glyph coverage becomes texel alpha.
enum class AlphaFromCoverage : std::uint8_t { Linear, Gamma, TwoCoverageMinusCoverageSq };

struct FontTweak {
    float scale = 1.0f;            // glyph size relative to the requested size
    float y_offset_factor = 0.0f;  // vertical shift as a fraction of the font size
    float y_offset = 0.0f;         // vertical shift in points
    friend bool operator==(const FontTweak&, const FontTweak&) = default;
};

// One font given as bytes: the face within the file and optional variation axis values.
// Static data (embedded in the program) is used in place, never copied.
struct FontData {
    std::shared_ptr<const void> owner;  // keeps owned bytes alive; empty for static data
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::uint32_t index = 0;
    FontTweak tweak;
    std::vector<std::pair<std::string, float>> axes;  // e.g. {"wght", 600}, {"opsz", 14}

    static FontData from_owned(std::vector<std::uint8_t> b) {
        auto v = std::make_shared<const std::vector<std::uint8_t>>(std::move(b));
        FontData d;
        d.data = v->data();
        d.size = v->size();
        d.owner = std::move(v);
        return d;
    }
    static FontData from_static(const std::uint8_t* data, std::size_t n) {
        FontData d;
        d.data = data;
        d.size = n;
        return d;
    }
    FontData with_index(std::uint32_t i) const {
        FontData d = *this;
        d.index = i;
        return d;
    }
    FontData with_axis(std::string tag, float v) const {
        FontData d = *this;
        d.axes.emplace_back(std::move(tag), v);
        return d;
    }
    FontData with_weight(float w) const { return with_axis("wght", w); }
};

inline constexpr const char* kStockProportionalFont = "dejavu-sans";
inline constexpr const char* kStockMonospaceFont = "dejavu-sans-mono";

// Fonts by name and, per family, the font names in fallback order.
struct FontDefinitions {
    std::map<std::string, std::shared_ptr<FontData>> font_data;
    std::vector<std::pair<FontFamily, std::vector<std::string>>> families;
    // The stock definitions: DejaVu Sans for the proportional family, DejaVu Sans Mono for the
    // monospace one, both built into the program.
    static FontDefinitions stock();
    std::vector<std::string>* family(const FontFamily& f);
    std::vector<std::string>& family_or_insert(const FontFamily& f);
};

enum class FontPriority : std::uint8_t { Highest, Lowest };
struct InsertFontFamily {
    FontFamily family;
    FontPriority priority = FontPriority::Lowest;
};
struct FontInsert {
    std::string name;
    FontData data;
    std::vector<InsertFontFamily> families;
};
// Adds a font to definitions: highest priority in front of a family's list, lowest at its end.
void insert_font(FontDefinitions& defs, FontInsert insert);

// Placeholder colour: a galley laid out with it takes the painter's colour when drawn.
inline constexpr Color32 kPlaceholderColor{64, 254, 0, 128};

enum class Align : std::uint8_t { Min, Center, Max };

struct TextFormat {
    FontId font_id;
    Color32 color = kPlaceholderColor;
    float extra_letter_spacing = 0.0f;
};
struct LayoutSection {
    std::size_t byte_start = 0, byte_end = 0;
    TextFormat format;
};
struct TextWrapping {
    float max_width = kInfinity;
    bool break_anywhere = false;
};
struct LayoutJob {
    std::string text;
    std::vector<LayoutSection> sections;
    TextWrapping wrap;
    Align halign = Align::Min;
    static LayoutJob simple(std::string text, FontId font, Color32 color, float wrap_width);
    static LayoutJob single_line(std::string text, FontId font, Color32 color) {
        return simple(std::move(text), std::move(font), color, kInfinity);
    }
};

struct Glyph {
    char32_t chr = 0;
    std::size_t byte_index = 0;
    std::size_t char_index = 0;
    Pos2 pos;  // left end of the baseline, relative to the galley
    float advance = 0.0f;
    float line_height = 0.0f;
    // Bitmap quad relative to pos (points) and its texels in the atlas; empty for blanks.
    Rect quad{};
    std::array<std::uint16_t, 4> uv{};  // x0, y0, x1, y1 in texels
    Color32 color;
    std::uint16_t font = 0;  // index into Galley::fonts
};

struct Row {
    Rect rect;  // relative to the galley
    std::vector<Glyph> glyphs;
    bool ends_with_newline = false;
    std::size_t char_begin = 0;  // first character index of the row
    std::size_t char_end = 0;    // one past the last, including the newline
};

// A laid-out text: rows of positioned glyphs and the measured size.
class Galley {
public:
    LayoutJob job;
    std::vector<Row> rows;
    Rect rect;                       // bounds relative to the galley's origin
    std::vector<std::string> fonts;  // names of the fonts the glyphs came from
    float pixels_per_point = 1.0f;
    std::size_t num_chars = 0;

    Vec2 size() const { return gui_core::size(rect); }
    float width() const { return gui_core::width(rect); }
    bool is_empty() const { return num_chars == 0; }
    std::string text() const { return job.text; }
    // Character index nearest to a point relative to the galley.
    std::size_t cursor_from_pos(Vec2 pos) const;
    // Rectangle (zero width) of the cursor before character index ci.
    Rect pos_from_cursor(std::size_t ci) const;
    // Name of the font that drew character index ci ("" for none).
    std::string font_of_char(std::size_t ci) const;
};

struct TextureAtlasInfo {
    std::size_t width = 0, height = 0;
};

// The font system of one context.
class Fonts {
public:
    explicit Fonts(FontDefinitions defs = FontDefinitions::stock());
    ~Fonts();
    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;

    const FontDefinitions& definitions() const;
    void set_definitions(FontDefinitions defs);
    void add_font(FontInsert insert);

    // The language whose line-break rules wrap texts: a tag such as "zh-CN" or "ja", empty for the
    // rules all languages share. A change lays every text out again.
    void set_language(std::string_view tag);
    const std::string& language() const;

    // Per pass: resolution and coverage mode; a change rebuilds the atlas.
    void begin_pass(float pixels_per_point, AlphaFromCoverage mode);
    float pixels_per_point() const;

    std::shared_ptr<const Galley> layout_job(LayoutJob job);
    // A text laid out in an earlier pass is found without copying the text or the font.
    std::shared_ptr<const Galley> layout(std::string_view text, const FontId& font, Color32 color, float wrap_width);
    std::shared_ptr<const Galley> layout_no_wrap(std::string_view text, const FontId& font, Color32 color);
    std::shared_ptr<const Galley> layout_delayed_color(std::string_view text, const FontId& font, float wrap_width);

    float row_height(const FontId& font);
    float glyph_width(const FontId& font, char32_t c);
    bool has_glyph(const FontId& font, char32_t c);

    // Atlas changes since the last call (whole image first, then patches).
    std::optional<ImageDelta> take_delta();
    TextureAtlasInfo atlas_size() const;
    // How many times the atlas was started afresh (new fonts, a new resolution): each one sends
    // the whole atlas to the renderer again.
    std::uint64_t atlas_builds() const;
    // How many texts were shaped so far: the layouts the galley cache could not serve.
    std::uint64_t shaped() const;
    // Drops galleys not used since the previous call.
    void end_pass();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// UTF-8 helpers.
// Appends the UTF-8 form of one code point (callers pass valid code points).
void append_utf8(std::string& out, char32_t c);
std::u32string utf8_to_u32(std::string_view s);
std::string u32_to_utf8(std::u32string_view s);
std::size_t utf8_char_count(std::string_view s);
// Byte offset of character index ci (s.size() past the end).
std::size_t utf8_byte_of_char(std::string_view s, std::size_t ci);

}  // namespace gui_core
