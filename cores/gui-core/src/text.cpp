// FreeType-backed fonts, family fallback, the dynamic glyph atlas and text layout. Each run of
// characters that one font draws is shaped with HarfBuzz, so kerning and contextual forms apply.
// Wrapped texts break where ICU's line-break rules for the language allow: after spaces and
// hyphens, between ideographs, never before closing punctuation nor after opening punctuation.
#include "gui_core/text.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MULTIPLE_MASTERS_H

#include <hb.h>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/utext.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <map>
#include <unordered_map>

namespace gui_core {

// --- UTF-8 ---------------------------------------------------------------------------
namespace {
// Decodes one scalar value at s[i]; advances i. Malformed bytes become U+FFFD.
char32_t decode_utf8(std::string_view s, std::size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    auto cont = [&](std::size_t k) -> int {
        if (i + k >= s.size()) return -1;
        const auto b = static_cast<unsigned char>(s[i + k]);
        return (b & 0xC0) == 0x80 ? (b & 0x3F) : -1;
    };
    if (b0 < 0x80) {
        i += 1;
        return b0;
    }
    if ((b0 & 0xE0) == 0xC0) {
        int c1 = cont(1);
        if (c1 >= 0) {
            char32_t c = ((b0 & 0x1F) << 6) | c1;
            i += 2;
            if (c >= 0x80) return c;
            return 0xFFFD;
        }
    } else if ((b0 & 0xF0) == 0xE0) {
        int c1 = cont(1), c2 = cont(2);
        if (c1 >= 0 && c2 >= 0) {
            char32_t c = ((b0 & 0x0F) << 12) | (c1 << 6) | c2;
            i += 3;
            if (c >= 0x800 && (c < 0xD800 || c > 0xDFFF)) return c;
            return 0xFFFD;
        }
    } else if ((b0 & 0xF8) == 0xF0) {
        int c1 = cont(1), c2 = cont(2), c3 = cont(3);
        if (c1 >= 0 && c2 >= 0 && c3 >= 0) {
            char32_t c = ((b0 & 0x07) << 18) | (c1 << 12) | (c2 << 6) | c3;
            i += 4;
            if (c >= 0x10000 && c <= 0x10FFFF) return c;
            return 0xFFFD;
        }
    }
    i += 1;
    return 0xFFFD;
}
bool is_space(char32_t c) { return c == ' ' || c == '\t' || c == 0x3000 || c == 0xA0; }
}  // namespace

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) out += static_cast<char>(c);
    else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::u32string utf8_to_u32(std::string_view s) {
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) out += decode_utf8(s, i);
    return out;
}
std::string u32_to_utf8(std::u32string_view s) {
    std::string out;
    for (char32_t c : s) append_utf8(out, c);
    return out;
}
std::size_t utf8_char_count(std::string_view s) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size(); ++n) decode_utf8(s, i);
    return n;
}
std::size_t utf8_byte_of_char(std::string_view s, std::size_t ci) {
    std::size_t i = 0;
    for (std::size_t n = 0; n < ci && i < s.size(); ++n) decode_utf8(s, i);
    return i;
}

LayoutJob LayoutJob::simple(std::string text, FontId font, Color32 color, float wrap_width) {
    LayoutJob j;
    j.sections.push_back({0, text.size(), {std::move(font), color, 0.0f}});
    j.text = std::move(text);
    j.wrap.max_width = wrap_width;
    return j;
}

// --- Galley queries ------------------------------------------------------------------------
std::size_t Galley::cursor_from_pos(Vec2 p) const {
    if (rows.empty()) return 0;
    std::size_t ri = rows.size() - 1;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (p.y < rows[i].rect.max.y) {
            ri = i;
            break;
        }
    const Row& row = rows[ri];
    std::size_t best = row.char_begin;
    float best_d = kInfinity;
    const std::size_t n = row.glyphs.size();
    for (std::size_t k = 0; k <= n; ++k) {
        float x = k < n ? row.glyphs[k].pos.x : row.rect.max.x;
        float d = std::abs(p.x - x);
        if (d < best_d) {
            best_d = d;
            best = row.char_begin + k;
        }
    }
    return best;
}

Rect Galley::pos_from_cursor(std::size_t ci) const {
    if (rows.empty()) return {{0, 0}, {0, 0}};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        const bool last = i + 1 == rows.size();
        const std::size_t glyph_end = r.char_begin + r.glyphs.size();
        if (ci < glyph_end || (ci == glyph_end && (last || !r.ends_with_newline)) || (last && ci >= glyph_end)) {
            if (ci > glyph_end && !last) continue;
            std::size_t k = std::min(ci, glyph_end) - r.char_begin;
            float x = k < r.glyphs.size() ? r.glyphs[k].pos.x : r.rect.max.x;
            return {{x, r.rect.min.y}, {x, r.rect.max.y}};
        }
    }
    const Row& r = rows.back();
    return {{r.rect.max.x, r.rect.min.y}, {r.rect.max.x, r.rect.max.y}};
}

std::string Galley::font_of_char(std::size_t ci) const {
    for (const Row& r : rows)
        for (const Glyph& g : r.glyphs)
            if (g.char_index == ci) return g.font < fonts.size() ? fonts[g.font] : std::string();
    return {};
}

// --- Fonts -----------------------------------------------------------------------------------
struct Fonts::Impl {
    struct Loaded {
        std::string name;
        std::shared_ptr<FontData> data;
        FT_Face face = nullptr;
        hb_font_t* shaper = nullptr;  // same bytes, face and axes as the FreeType face
        long size26_6 = -1;
    };
    struct Metrics {
        float ascent = 0, descent = 0, height = 0;
    };
    struct GlyphInfo {
        int w = 0, h = 0, left = 0, top = 0;
        int x = 0, y = 0;  // in the atlas
    };

    FT_Library lib = nullptr;
    FontDefinitions defs;
    std::vector<Loaded> fonts;
    std::map<FontFamily, std::vector<int>> families;
    std::map<std::pair<FontFamily, char32_t>, int> char_font_cache;
    std::map<std::tuple<int, unsigned, long>, GlyphInfo> glyphs;
    std::map<std::pair<int, long>, Metrics> metrics;
    float ppp = 1.0f;
    AlphaFromCoverage mode = AlphaFromCoverage::Linear;
    bool configured = false;

    // Atlas. It grows downwards as glyphs arrive and keeps glyphs of sizes no longer drawn (a
    // window resized through many widths leaves each width's text sizes behind). Once it is taller
    // than restart_height at the start of a pass it starts afresh at its first height with what
    // the next passes draw, so it and the renderer's copy stay bounded however long the program
    // runs. A restart that one pass alone fills again doubles restart_height instead of
    // rasterising everything anew each frame.
    static constexpr std::size_t kFirstHeight = 256;
    static constexpr std::size_t kMaxHeight = 8192;
    std::size_t aw = 1024, ah = kFirstHeight;
    std::size_t restart_height = 2048;
    std::uint64_t passes_since_restart = 0;
    std::vector<Color32> pixels;
    int cx = 1, cy = 0, row_h = 1;
    bool needs_full = true;
    int dirty_x0 = 0, dirty_y0 = 0, dirty_x1 = 0, dirty_y1 = 0;
    bool dirty = false;
    std::uint64_t atlas_builds = 0;

    // Galley cache.
    struct CacheEntry {
        std::shared_ptr<const Galley> g;
        bool used = true;
        // The shape cache's entry this galley came from, kept while the galley is used (its
        // node stays put until erased, and it outlives every galley that uses it).
        bool* shape_used = nullptr;
    };
    std::unordered_map<std::string, CacheEntry> galley_cache;
    // The same galleys by their text, fonts, sizes and wrapping alone: a text that only changes
    // colour (a hover, a fade, a pulse) is recoloured from here instead of shaped again. Both
    // caches drop what a pass did not use, so they hold no more than one pass lays out.
    std::unordered_map<std::string, CacheEntry> shape_cache;
    using CacheNode = std::unordered_map<std::string, CacheEntry>::node_type;
    // Entries both caches dropped, kept with their keys' storage for the next texts.
    std::vector<CacheNode> spare_nodes;
    // Galleys the caches dropped. One no one else holds any more (the renderer's tessellation
    // cache lets go of it a frame later) is laid out again in its own storage, so a readout whose
    // text changes every frame reuses the rows and glyphs of the texts it showed before.
    std::vector<std::shared_ptr<Galley>> retired;
    static constexpr std::size_t kMaxRetired = 128;
    // Working lists of one layout, kept from layout to layout.
    struct Pending {
        Glyph g;
        float ascent;
        float height;
        bool space;
    };
    // A character with the section and font that draw it.
    struct Item {
        std::size_t byte;
        char32_t c;
        const LayoutSection* sec;
        int fi;           // font, -1 when no font of the family has the character
        unsigned gi = 0;  // glyph when unshaped (tabs, missing characters)
        bool shapeable = false;
    };
    std::vector<Pending> para_scratch;
    std::vector<Item> items_scratch;
    std::vector<std::pair<int, std::uint16_t>> font_slot_scratch;
    std::u32string run_scratch;
    std::vector<Color32> color_scratch;
    // The key being looked up, kept from lookup to lookup.
    std::string key_scratch;
    std::uint64_t shaped = 0;

    // Line breaking: the language's rules, made when a wrapped text first needs them, and the
    // text they read, opened over the job's bytes in place. Both keep their storage from layout to
    // layout, so finding the breaks allocates nothing once they are made.
    std::string language;
    std::unique_ptr<icu::BreakIterator> line_breaks;
    bool line_breaks_failed = false;
    UText break_text = UTEXT_INITIALIZER;
    // Per byte of the text: whether a row may start there.
    std::vector<std::uint8_t> may_break_scratch;

    Impl() {
        FT_Init_FreeType(&lib);
        reset_atlas();
    }
    ~Impl() {
        line_breaks.reset();
        utext_close(&break_text);
        release_fonts();
        FT_Done_FreeType(lib);
    }
    // Marks in may_break_scratch each byte of text where ICU allows a row to start. False
    // everywhere when the rules cannot be loaded (rows then break only where the width forces).
    void find_line_breaks(std::string_view text) {
        may_break_scratch.assign(text.size() + 1, 0);
        if (!line_breaks && !line_breaks_failed) {
            UErrorCode status = U_ZERO_ERROR;
            const icu::Locale locale =
                language.empty() ? icu::Locale::getRoot() : icu::Locale::forLanguageTag(language, status);
            if (U_SUCCESS(status)) line_breaks.reset(icu::BreakIterator::createLineInstance(locale, status));
            if (U_FAILURE(status)) line_breaks.reset();
            line_breaks_failed = !line_breaks;
        }
        if (!line_breaks) return;
        UErrorCode status = U_ZERO_ERROR;
        utext_openUTF8(&break_text, text.data(), static_cast<std::int64_t>(text.size()), &status);
        if (U_SUCCESS(status)) line_breaks->setText(&break_text, status);
        if (U_FAILURE(status)) return;
        // Offsets into UTF-8 text are byte offsets.
        for (std::int32_t b = line_breaks->first(); b != icu::BreakIterator::DONE; b = line_breaks->next())
            if (b >= 0 && static_cast<std::size_t>(b) <= text.size())
                may_break_scratch[static_cast<std::size_t>(b)] = 1;
    }
    void set_language(std::string_view tag) {
        if (tag == language) return;
        language.assign(tag);
        line_breaks.reset();
        line_breaks_failed = false;
        // Laid-out texts broke by the old rules.
        for (auto* c : {&galley_cache, &shape_cache}) c->clear();
    }
    void release_fonts() {
        for (auto& f : fonts) {
            if (f.shaper) hb_font_destroy(f.shaper);
            if (f.face) FT_Done_Face(f.face);
        }
        fonts.clear();
    }

    void reset_atlas() {
        ++atlas_builds;
        // A new vector, so that a shrunk atlas gives its memory back.
        std::vector<Color32>(aw * ah, kTransparent).swap(pixels);
        pixels[0] = kWhite;  // opaque white texel for untextured shapes
        cx = 1;
        cy = 0;
        row_h = 1;
        glyphs.clear();
        galley_cache.clear();
        shape_cache.clear();
        retired.clear();
        needs_full = true;
        dirty = false;
    }

    void load_definitions() {
        release_fonts();
        families.clear();
        char_font_cache.clear();
        metrics.clear();
        std::map<std::string, int> by_name;
        for (auto& [name, data] : defs.font_data) {
            if (!data || !data->data || data->size == 0) continue;
            Loaded l;
            l.name = name;
            l.data = data;
            if (FT_New_Memory_Face(lib, data->data, static_cast<FT_Long>(data->size), static_cast<FT_Long>(data->index),
                                   &l.face) != 0) {
                l.face = nullptr;
                continue;
            }
            if (!data->axes.empty() && FT_HAS_MULTIPLE_MASTERS(l.face)) {
                FT_MM_Var* mm = nullptr;
                if (FT_Get_MM_Var(l.face, &mm) == 0) {
                    std::vector<FT_Fixed> coords(mm->num_axis);
                    for (FT_UInt a = 0; a < mm->num_axis; ++a) {
                        coords[a] = mm->axis[a].def;
                        for (auto& [tag, v] : data->axes) {
                            if (tag.size() != 4) continue;
                            FT_ULong t = FT_MAKE_TAG(tag[0], tag[1], tag[2], tag[3]);
                            if (mm->axis[a].tag == t) {
                                FT_Fixed fv = static_cast<FT_Fixed>(v * 65536.0f);
                                coords[a] = std::clamp(fv, mm->axis[a].minimum, mm->axis[a].maximum);
                            }
                        }
                    }
                    FT_Set_Var_Design_Coordinates(l.face, mm->num_axis, coords.data());
                    FT_Done_MM_Var(lib, mm);
                }
            }
            l.shaper = make_shaper(*data);
            by_name[name] = static_cast<int>(fonts.size());
            fonts.push_back(std::move(l));
        }
        for (auto& [fam, names] : defs.families) {
            auto& list = families[fam];
            for (auto& n : names)
                if (auto it = by_name.find(n); it != by_name.end()) list.push_back(it->second);
        }
        reset_atlas();
    }

    static hb_font_t* make_shaper(const FontData& data) {
        hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(data.data), static_cast<unsigned>(data.size),
                                         HB_MEMORY_MODE_READONLY, nullptr, nullptr);
        hb_face_t* face = hb_face_create(blob, data.index);
        hb_font_t* font = hb_font_create(face);
        hb_face_destroy(face);
        hb_blob_destroy(blob);
        std::vector<hb_variation_t> vars;
        for (auto& [tag, v] : data.axes)
            if (tag.size() == 4) vars.push_back({HB_TAG(tag[0], tag[1], tag[2], tag[3]), v});
        if (!vars.empty()) hb_font_set_variations(font, vars.data(), static_cast<unsigned>(vars.size()));
        return font;
    }
    // Shaper positions come in 1/1024 px: the 26.6 size times 16.
    static constexpr float kShaperUnitsPerPx = 1024.0f;
    void set_shaper_size(int fi, long s) {
        const int scale = static_cast<int>(std::min<long>(s * 16, 1L << 30));
        hb_font_set_scale(fonts[fi].shaper, scale, scale);
    }
    // Unshaped advance of one glyph, in pixels.
    float glyph_advance_px(int fi, unsigned gi, long s) {
        set_shaper_size(fi, s);
        return hb_font_get_glyph_h_advance(fonts[fi].shaper, gi) / kShaperUnitsPerPx;
    }
    struct Shaped {
        unsigned gi;
        float advance_px;
        float x_offset_px;
        float y_offset_px;
    };
    std::vector<Shaped> shaped_scratch;
    // Shapes one run drawn by one font, left to right. Empty when the font merges or splits
    // characters (a ligature, a decomposition): the caller then places glyphs one by one, since
    // a galley keeps exactly one glyph per character.
    void shape_run(int fi, long s, const std::u32string& run, std::vector<Shaped>& out) {
        set_shaper_size(fi, s);
        hb_buffer_t* buf = hb_buffer_create();
        hb_buffer_add_utf32(buf, reinterpret_cast<const std::uint32_t*>(run.data()), static_cast<int>(run.size()), 0,
                            static_cast<int>(run.size()));
        hb_buffer_guess_segment_properties(buf);
        hb_buffer_set_direction(buf, HB_DIRECTION_LTR);  // galleys are laid out left to right
        static const hb_feature_t kFeatures[] = {
            {HB_TAG('l', 'i', 'g', 'a'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
            {HB_TAG('c', 'l', 'i', 'g'), 0, HB_FEATURE_GLOBAL_START, HB_FEATURE_GLOBAL_END},
        };
        hb_shape(fonts[fi].shaper, buf, kFeatures, 2);
        unsigned n = 0;
        const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
        const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &n);
        out.clear();
        if (n == run.size()) {
            out.reserve(n);
            for (unsigned k = 0; k < n; ++k) {
                if (info[k].cluster != k) {
                    out.clear();
                    break;
                }
                out.push_back({info[k].codepoint, pos[k].x_advance / kShaperUnitsPerPx,
                               pos[k].x_offset / kShaperUnitsPerPx, pos[k].y_offset / kShaperUnitsPerPx});
            }
        }
        hb_buffer_destroy(buf);
    }

    long size_for(int fi, float points) const {
        const float scale = fonts[fi].data->tweak.scale;
        return std::max(1L, std::lround(points * ppp * scale * 64.0f));
    }
    void set_size(int fi, long s) {
        if (fonts[fi].size26_6 != s) {
            FT_Set_Char_Size(fonts[fi].face, 0, s, 72, 72);
            fonts[fi].size26_6 = s;
        }
    }
    Metrics font_metrics(int fi, long s) {
        auto key = std::make_pair(fi, s);
        if (auto it = metrics.find(key); it != metrics.end()) return it->second;
        set_size(fi, s);
        const auto& m = fonts[fi].face->size->metrics;
        Metrics r{m.ascender / 64.0f, -m.descender / 64.0f, 0};
        r.height = std::max(m.height / 64.0f, r.ascent + r.descent);
        metrics[key] = r;
        return r;
    }

    // The font of the family that has the character (first in fallback order), else -1.
    int font_for(const FontFamily& fam, char32_t c) {
        auto key = std::make_pair(fam, c);
        if (auto it = char_font_cache.find(key); it != char_font_cache.end()) return it->second;
        int found = -1;
        auto fit = families.find(fam);
        if (fit != families.end())
            for (int fi : fit->second)
                if (FT_Get_Char_Index(fonts[fi].face, c) != 0) {
                    found = fi;
                    break;
                }
        char_font_cache[key] = found;
        return found;
    }
    int primary_font(const FontFamily& fam) {
        auto fit = families.find(fam);
        if (fit == families.end() || fit->second.empty()) return -1;
        return fit->second.front();
    }

    std::uint8_t coverage_to_alpha(std::uint8_t cov) const {
        float c = cov / 255.0f;
        switch (mode) {
            case AlphaFromCoverage::Linear: break;
            case AlphaFromCoverage::Gamma: c = std::pow(c, 1.0f / 1.4f); break;
            case AlphaFromCoverage::TwoCoverageMinusCoverageSq: c = 2.0f * c - c * c; break;
        }
        return static_cast<std::uint8_t>(std::clamp(std::lround(c * 255.0f), 0L, 255L));
    }

    bool alloc(int w, int h, int& x, int& y) {
        const int pad = 1;
        if (cx + w + pad > static_cast<int>(aw)) {
            cx = 0;
            cy += row_h + pad;
            row_h = 0;
        }
        while (cy + h + pad > static_cast<int>(ah)) {
            if (ah >= kMaxHeight) return false;
            // Grow downwards; texel positions (and so uvs in texels) stay valid.
            std::vector<Color32> bigger(aw * ah * 2, kTransparent);
            std::copy(pixels.begin(), pixels.end(), bigger.begin());
            pixels.swap(bigger);
            ah *= 2;
            needs_full = true;
        }
        x = cx;
        y = cy;
        cx += w + pad;
        row_h = std::max(row_h, h);
        return true;
    }

    const GlyphInfo& glyph(int fi, unsigned gi, long s) {
        auto key = std::make_tuple(fi, gi, s);
        if (auto it = glyphs.find(key); it != glyphs.end()) return it->second;
        GlyphInfo info;
        set_size(fi, s);
        FT_Face face = fonts[fi].face;
        if (FT_Load_Glyph(face, gi, FT_LOAD_DEFAULT | FT_LOAD_TARGET_LIGHT) == 0) {
            if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) == 0) {
                const FT_Bitmap& bm = face->glyph->bitmap;
                info.w = static_cast<int>(bm.width);
                info.h = static_cast<int>(bm.rows);
                info.left = face->glyph->bitmap_left;
                info.top = face->glyph->bitmap_top;
                if (info.w > 0 && info.h > 0 && alloc(info.w, info.h, info.x, info.y)) {
                    for (int yy = 0; yy < info.h; ++yy)
                        for (int xx = 0; xx < info.w; ++xx) {
                            std::uint8_t a = coverage_to_alpha(bm.buffer[yy * bm.pitch + xx]);
                            pixels[(info.y + yy) * aw + info.x + xx] = {a, a, a, a};
                        }
                    mark_dirty(info.x, info.y, info.x + info.w, info.y + info.h);
                } else {
                    info.w = info.h = 0;
                }
            }
        }
        return glyphs[key] = info;
    }

    void mark_dirty(int x0, int y0, int x1, int y1) {
        if (!dirty) {
            dirty_x0 = x0;
            dirty_y0 = y0;
            dirty_x1 = x1;
            dirty_y1 = y1;
            dirty = true;
            return;
        }
        dirty_x0 = std::min(dirty_x0, x0);
        dirty_y0 = std::min(dirty_y0, y0);
        dirty_x1 = std::max(dirty_x1, x1);
        dirty_y1 = std::max(dirty_y1, y1);
    }

    // A galley to fill: a retired one no one holds any more, or a new one.
    std::shared_ptr<Galley> fresh_galley() {
        for (auto it = retired.begin(); it != retired.end(); ++it)
            if (it->use_count() == 1) {
                std::shared_ptr<Galley> g = std::move(*it);
                retired.erase(it);
                return g;
            }
        return std::make_shared<Galley>();
    }
    // The key in a kept entry's storage when there is one.
    CacheNode node_for(const std::string& key) {
        if (spare_nodes.empty()) {
            std::unordered_map<std::string, CacheEntry> one;
            one.emplace(key, CacheEntry{});
            return one.extract(one.begin());
        }
        CacheNode n = std::move(spare_nodes.back());
        spare_nodes.pop_back();
        n.key() = key;
        return n;
    }
    // Lays out g->job into g, reusing the storage g holds.
    void layout(Galley& g);
    // A text neither cache holds (its galley cache key in key_scratch), laid out or recoloured
    // into g or a fresh galley, and entered in both caches.
    std::shared_ptr<const Galley> miss(const LayoutJob& job, std::shared_ptr<Galley> g = nullptr);
};

void Fonts::Impl::layout(Galley& out) {
    Galley* g = &out;
    LayoutJob& job = g->job;
    g->pixels_per_point = ppp;
    // Rows and font names are written over the ones the galley holds, then the rest cut off.
    std::size_t num_rows = 0, num_fonts = 0;
    auto& font_slot = font_slot_scratch;
    font_slot.clear();
    auto slot_of = [&](int fi) -> std::uint16_t {
        if (fi < 0) return static_cast<std::uint16_t>(0xFFFF);
        for (const auto& [f, slot] : font_slot)
            if (f == fi) return slot;
        auto s = static_cast<std::uint16_t>(num_fonts);
        if (num_fonts < g->fonts.size()) g->fonts[num_fonts] = fonts[fi].name;
        else g->fonts.push_back(fonts[fi].name);
        ++num_fonts;
        font_slot.emplace_back(fi, s);
        return s;
    };
    if (job.sections.empty()) job.sections.push_back({0, job.text.size(), {}});

    auto& para = para_scratch;
    para.clear();
    float y = 0.0f;
    float max_w = 0.0f;
    std::size_t char_index = 0;
    const float wrap = job.wrap.max_width;
    auto section_at = [&](std::size_t byte) -> const LayoutSection& {
        for (auto& s : job.sections)
            if (byte >= s.byte_start && byte < s.byte_end) return s;
        return job.sections.back();
    };
    float last_line_height = 0.0f, last_ascent = 0.0f;
    auto line_metrics_of = [&](const TextFormat& fmt, float& asc, float& h) {
        int pf = primary_font(fmt.font_id.family);
        if (pf < 0) {
            asc = fmt.font_id.size * 0.8f;
            h = fmt.font_id.size;
            return;
        }
        Metrics m = font_metrics(pf, size_for(pf, fmt.font_id.size));
        asc = m.ascent / ppp;
        h = m.height / ppp;
    };

    auto emit_row = [&](std::size_t from, std::size_t to, bool newline, std::size_t char_begin, std::size_t char_end,
                        float fallback_asc, float fallback_h) {
        if (num_rows == g->rows.size()) g->rows.emplace_back();
        Row& row = g->rows[num_rows];
        row.glyphs.clear();
        row.ends_with_newline = newline;
        row.char_begin = char_begin;
        row.char_end = char_end;
        float asc = 0, h = 0;
        for (std::size_t k = from; k < to; ++k) {
            asc = std::max(asc, para[k].ascent);
            h = std::max(h, para[k].height);
        }
        if (from == to) {
            asc = fallback_asc;
            h = fallback_h;
        }
        const float x0 = from < to ? para[from].g.pos.x : 0.0f;
        float x = 0.0f;
        for (std::size_t k = from; k < to; ++k) {
            Glyph gl = para[k].g;
            gl.pos = {gl.pos.x - x0, y + asc};
            gl.line_height = h;
            x = gl.pos.x + gl.advance;
            row.glyphs.push_back(gl);
        }
        row.rect = {{0, y}, {x, y + h}};
        max_w = std::max(max_w, x);
        y += h;
        ++num_rows;
    };

    // Break opportunities are looked up only where rows can wrap at all.
    const bool by_rules = std::isfinite(wrap) && !job.wrap.break_anywhere;
    if (by_rules) find_line_breaks(job.text);
    const auto& may_break = may_break_scratch;
    auto flush_para = [&](bool newline, std::size_t para_char_begin, std::size_t para_char_end) {
        std::size_t start = 0;
        std::ptrdiff_t last_break = -1;  // a row may end after this glyph
        std::size_t i = 0;
        while (i < para.size()) {
            const float x0 = para[start].g.pos.x;
            const float right = para[i].g.pos.x + para[i].g.advance - x0;
            if (std::isfinite(wrap) && right > wrap + 1e-3f && i > start && !para[i].space) {
                std::size_t brk = (!job.wrap.break_anywhere && last_break >= static_cast<std::ptrdiff_t>(start) &&
                                   last_break < static_cast<std::ptrdiff_t>(i))
                                      ? static_cast<std::size_t>(last_break + 1)
                                      : i;
                emit_row(start, brk, false, para[start].g.char_index, para[brk].g.char_index, last_ascent,
                         last_line_height);
                start = brk;
                last_break = -1;
                i = brk;
                continue;
            }
            if (by_rules && i + 1 < para.size() && may_break[para[i + 1].g.byte_index])
                last_break = static_cast<std::ptrdiff_t>(i);
            ++i;
        }
        emit_row(start, para.size(), newline, para.empty() ? para_char_begin : para[start].g.char_index, para_char_end,
                 last_ascent, last_line_height);
        para.clear();
    };

    // Characters with the section and font that draw them; runs of one section and one font are
    // shaped together.
    auto& items = items_scratch;
    items.clear();
    for (std::size_t bi = 0; bi < job.text.size();) {
        const std::size_t byte = bi;
        const char32_t c = decode_utf8(job.text, bi);
        const LayoutSection& sec = section_at(byte);
        Item it{byte, c, &sec, -1};
        if (c != '\n') {
            const FontFamily& fam = sec.format.font_id.family;
            const char32_t shown = c == '\t' ? U' ' : c;
            it.fi = font_for(fam, shown);
            if (it.fi < 0) {
                it.fi = font_for(fam, 0xFFFD);
                if (it.fi < 0) it.fi = primary_font(fam);
                if (it.fi >= 0) it.gi = FT_Get_Char_Index(fonts[it.fi].face, 0xFFFD);
            } else if (c == '\t') {
                it.gi = FT_Get_Char_Index(fonts[it.fi].face, shown);
            } else {
                it.shapeable = true;
            }
        }
        items.push_back(it);
    }

    float x = 0.0f;
    std::size_t para_begin = 0;
    auto& shaped = shaped_scratch;
    shaped.clear();
    std::size_t run_begin = 0, run_end = 0;  // items [run_begin, run_end) are in `shaped`
    auto& run_text = run_scratch;
    for (std::size_t ii = 0; ii < items.size(); ++ii) {
        const Item& it = items[ii];
        const char32_t c = it.c;
        const LayoutSection& sec = *it.sec;
        line_metrics_of(sec.format, last_ascent, last_line_height);
        if (c == '\n') {
            flush_para(true, para_begin, char_index + 1);
            ++char_index;
            para_begin = char_index;
            x = 0.0f;
            continue;
        }
        if (it.shapeable && ii >= run_end) {
            std::size_t end = ii;
            run_text.clear();
            while (end < items.size() && items[end].shapeable && items[end].sec == it.sec && items[end].fi == it.fi) {
                run_text += items[end].c;
                ++end;
            }
            shape_run(it.fi, size_for(it.fi, sec.format.font_id.size), run_text, shaped);
            if (shaped.empty()) {  // placed one by one
                for (char32_t rc : run_text)
                    shaped.push_back({FT_Get_Char_Index(fonts[it.fi].face, rc), -1.0f, 0.0f, 0.0f});
            }
            run_begin = ii;
            run_end = end;
        }
        Pending p{};
        p.g.chr = c;
        p.g.byte_index = it.byte;
        p.g.char_index = char_index++;
        p.g.color = sec.format.color;
        p.space = is_space(c);
        const int fi = it.fi;
        p.ascent = last_ascent;
        p.height = last_line_height;
        if (fi >= 0) {
            const long s = size_for(fi, sec.format.font_id.size);
            float advance_px = 0.0f, x_off = 0.0f, y_off_px = 0.0f;
            unsigned gi = it.gi;
            if (it.shapeable) {
                const Shaped& sh = shaped[ii - run_begin];
                gi = sh.gi;
                advance_px = sh.advance_px >= 0.0f ? sh.advance_px : glyph_advance_px(fi, gi, s);
                x_off = sh.x_offset_px / ppp;
                y_off_px = sh.y_offset_px;
            } else {
                advance_px = glyph_advance_px(fi, gi, s);
            }
            const GlyphInfo& info = glyph(fi, gi, s);
            const FontTweak& tw = fonts[fi].data->tweak;
            const float y_off = tw.y_offset + tw.y_offset_factor * sec.format.font_id.size - y_off_px / ppp;
            p.g.advance = advance_px / ppp * (c == '\t' ? 4.0f : 1.0f) + sec.format.extra_letter_spacing;
            p.g.font = slot_of(fi);
            if (info.w > 0) {
                p.g.quad = {{info.left / ppp + x_off, -info.top / ppp + y_off},
                            {(info.left + info.w) / ppp + x_off, (-info.top + info.h) / ppp + y_off}};
                p.g.uv = {static_cast<std::uint16_t>(info.x), static_cast<std::uint16_t>(info.y),
                          static_cast<std::uint16_t>(info.x + info.w), static_cast<std::uint16_t>(info.y + info.h)};
            }
            Metrics m = font_metrics(fi, s);
            p.ascent = std::max(p.ascent, m.ascent / ppp);
            p.height = std::max(p.height, m.height / ppp);
        } else {
            p.g.font = 0xFFFF;
        }
        p.g.pos = {x, 0};
        x += p.g.advance;
        para.push_back(p);
    }
    line_metrics_of(section_at(job.text.empty() ? 0 : job.text.size() - 1).format, last_ascent, last_line_height);
    flush_para(false, para_begin, char_index);
    g->num_chars = char_index;
    g->rows.resize(num_rows);
    g->fonts.resize(num_fonts);

    // Horizontal alignment of rows within the widest row.
    if (job.halign != Align::Min) {
        for (Row& r : g->rows) {
            float shift = (max_w - width(r.rect)) * (job.halign == Align::Center ? 0.5f : 1.0f);
            r.rect = translate(r.rect, {shift, 0});
            for (Glyph& gl : r.glyphs) gl.pos.x += shift;
        }
    }
    g->rect = {{0, 0}, {max_w, y}};
}

Fonts::Fonts(FontDefinitions defs) : impl_(std::make_unique<Impl>()) {
    impl_->defs = std::move(defs);
    impl_->load_definitions();
}
Fonts::~Fonts() = default;

const FontDefinitions& Fonts::definitions() const { return impl_->defs; }
void Fonts::set_definitions(FontDefinitions defs) {
    impl_->defs = std::move(defs);
    impl_->load_definitions();
}
void Fonts::add_font(FontInsert insert) {
    insert_font(impl_->defs, std::move(insert));
    impl_->load_definitions();
}

void Fonts::begin_pass(float pixels_per_point, AlphaFromCoverage mode) {
    if (!impl_->configured || pixels_per_point != impl_->ppp || mode != impl_->mode) {
        impl_->ppp = pixels_per_point;
        impl_->mode = mode;
        impl_->configured = true;
        for (auto& f : impl_->fonts) f.size26_6 = -1;
        impl_->metrics.clear();
        impl_->reset_atlas();
        return;
    }
    Impl& m = *impl_;
    ++m.passes_since_restart;
    if (m.ah > m.restart_height) {
        if (m.passes_since_restart <= 1 && m.restart_height < Impl::kMaxHeight) {
            m.restart_height *= 2;
        } else {
            m.ah = Impl::kFirstHeight;
            m.reset_atlas();
            m.passes_since_restart = 0;
        }
    }
}
float Fonts::pixels_per_point() const { return impl_->ppp; }
void Fonts::set_language(std::string_view tag) { impl_->set_language(tag); }
const std::string& Fonts::language() const { return impl_->language; }

namespace {
// Every field of the job as its bytes, the strings after their lengths, so that two jobs
// share a key only when they are equal field for field (sizes and widths bit for bit).
// Without colours, the key of the shapes alone. Written over k, whose storage is kept.
struct KeyWriter {
    std::string& k;
    template <class T>
    void put(const T& v) {
        k.append(reinterpret_cast<const char*>(&v), sizeof v);
    }
    void put_string(std::string_view str) {
        put(str.size());
        k.append(str);
    }
    void put_section(std::size_t start, std::size_t end, const TextFormat& format, bool with_colors) {
        put(start);
        put(end);
        put(std::bit_cast<std::uint32_t>(format.font_id.size));
        put(format.font_id.family.kind);
        put_string(format.font_id.family.name);
        put(with_colors ? std::bit_cast<std::uint32_t>(format.color) : std::uint32_t{0});
        put(std::bit_cast<std::uint32_t>(format.extra_letter_spacing));
    }
    void put_wrap(const TextWrapping& wrap, Align halign) {
        put(std::bit_cast<std::uint32_t>(wrap.max_width));
        put(wrap.break_anywhere);
        put(halign);
    }
};

void job_key(std::string& k, const LayoutJob& j, bool with_colors) {
    k.clear();
    KeyWriter w{k};
    w.put_string(j.text);
    w.put(j.sections.size());
    for (const auto& sec : j.sections) w.put_section(sec.byte_start, sec.byte_end, sec.format, with_colors);
    w.put_wrap(j.wrap, j.halign);
}

// The key of LayoutJob::simple(text, font, color, wrap_width), without making the job.
void simple_job_key(std::string& k, std::string_view text, const FontId& font, Color32 color, float wrap_width) {
    k.clear();
    KeyWriter w{k};
    w.put_string(text);
    w.put(std::size_t{1});
    // The one section's fields as put_section writes them, read from the font without copying it.
    w.put(std::size_t{0});
    w.put(text.size());
    w.put(std::bit_cast<std::uint32_t>(font.size));
    w.put(font.family.kind);
    w.put_string(font.family.name);
    w.put(std::bit_cast<std::uint32_t>(color));
    w.put(std::bit_cast<std::uint32_t>(0.0f));
    TextWrapping wrap;
    wrap.max_width = wrap_width;
    w.put_wrap(wrap, Align::Min);
}

// The shaped galley in the job's colours: equal keys without colours have equal sections, so
// each glyph takes its section's colour as the layout gave it.
// The job may be g's own, so its colours are read out first (into colors, whose storage is kept).
void recolor(Galley* g, const Galley& shaped, const LayoutJob& job, std::vector<Color32>& colors) {
    colors.clear();
    for (const auto& sec : job.sections) colors.push_back(sec.format.color);
    *g = shaped;
    for (std::size_t i = 0; i < g->job.sections.size() && i < colors.size(); ++i)
        g->job.sections[i].format.color = colors[i];
    const auto color_at = [&](std::size_t byte) {
        for (const auto& s : g->job.sections)
            if (byte >= s.byte_start && byte < s.byte_end) return s.format.color;
        return g->job.sections.back().format.color;
    };
    for (auto& row : g->rows)
        for (auto& glyph : row.glyphs) glyph.color = color_at(glyph.byte_index);
}

// A job's fields written over another's, reusing its storage.
void assign_job(LayoutJob& to, const LayoutJob& from) {
    to.text.assign(from.text);
    to.sections.assign(from.sections.begin(), from.sections.end());
    to.wrap = from.wrap;
    to.halign = from.halign;
}
}  // namespace

std::shared_ptr<const Galley> Fonts::Impl::miss(const LayoutJob& job, std::shared_ptr<Galley> g) {
    // The galley cache's key is in key_scratch.
    CacheNode node = node_for(key_scratch);
    job_key(key_scratch, job, false);
    auto s = shape_cache.find(key_scratch);
    if (!g) g = fresh_galley();
    if (s != shape_cache.end()) {
        s->second.used = true;
        recolor(g.get(), *s->second.g, job, color_scratch);
    } else {
        if (&g->job != &job) assign_job(g->job, job);
        layout(*g);
        ++shaped;
        CacheNode shape_node = node_for(key_scratch);
        shape_node.mapped() = CacheEntry{g, true, nullptr};
        s = shape_cache.insert(std::move(shape_node)).position;
    }
    node.mapped() = CacheEntry{g, true, &s->second.used};
    galley_cache.insert(std::move(node));
    return g;
}

std::shared_ptr<const Galley> Fonts::layout_job(LayoutJob job) {
    std::string& scratch = impl_->key_scratch;
    job_key(scratch, job, true);
    auto it = impl_->galley_cache.find(scratch);
    if (it != impl_->galley_cache.end()) {
        it->second.used = true;
        *it->second.shape_used = true;
        return it->second.g;
    }
    return impl_->miss(job);
}
std::shared_ptr<const Galley> Fonts::layout(std::string_view text, const FontId& font, Color32 color,
                                            float wrap_width) {
    // A text laid out before is found by its key alone.
    simple_job_key(impl_->key_scratch, text, font, color, wrap_width);
    auto it = impl_->galley_cache.find(impl_->key_scratch);
    if (it != impl_->galley_cache.end()) {
        it->second.used = true;
        *it->second.shape_used = true;
        return it->second.g;
    }
    // Made in a kept galley's job, so that its storage is reused.
    std::shared_ptr<Galley> g = impl_->fresh_galley();
    LayoutJob& job = g->job;
    job.text.assign(text);
    job.sections.resize(1);
    job.sections[0].byte_start = 0;
    job.sections[0].byte_end = text.size();
    job.sections[0].format.font_id = font;
    job.sections[0].format.color = color;
    job.sections[0].format.extra_letter_spacing = 0.0f;
    job.wrap = {};
    job.wrap.max_width = wrap_width;
    job.halign = Align::Min;
    return impl_->miss(job, std::move(g));
}
std::shared_ptr<const Galley> Fonts::layout_no_wrap(std::string_view text, const FontId& font, Color32 color) {
    return layout(text, font, color, kInfinity);
}
std::shared_ptr<const Galley> Fonts::layout_delayed_color(std::string_view text, const FontId& font, float wrap_width) {
    return layout(text, font, kPlaceholderColor, wrap_width);
}

float Fonts::row_height(const FontId& font) {
    int pf = impl_->primary_font(font.family);
    if (pf < 0) return font.size;
    return impl_->font_metrics(pf, impl_->size_for(pf, font.size)).height / impl_->ppp;
}
float Fonts::glyph_width(const FontId& font, char32_t c) {
    int fi = impl_->font_for(font.family, c);
    if (fi < 0) return 0.0f;
    unsigned gi = FT_Get_Char_Index(impl_->fonts[fi].face, c);
    return impl_->glyph_advance_px(fi, gi, impl_->size_for(fi, font.size)) / impl_->ppp;
}
bool Fonts::has_glyph(const FontId& font, char32_t c) { return impl_->font_for(font.family, c) >= 0; }

std::optional<ImageDelta> Fonts::take_delta() {
    Impl& m = *impl_;
    if (m.needs_full) {
        m.needs_full = false;
        m.dirty = false;
        ImageDelta d;
        d.image = {m.aw, m.ah, m.pixels};
        return d;
    }
    if (!m.dirty) return std::nullopt;
    m.dirty = false;
    ImageDelta d;
    const std::size_t w = static_cast<std::size_t>(m.dirty_x1 - m.dirty_x0);
    const std::size_t h = static_cast<std::size_t>(m.dirty_y1 - m.dirty_y0);
    d.pos = std::array<std::size_t, 2>{static_cast<std::size_t>(m.dirty_x0), static_cast<std::size_t>(m.dirty_y0)};
    d.image.width = w;
    d.image.height = h;
    d.image.pixels.resize(w * h);
    for (std::size_t yy = 0; yy < h; ++yy)
        for (std::size_t xx = 0; xx < w; ++xx)
            d.image.pixels[yy * w + xx] = m.pixels[(m.dirty_y0 + yy) * m.aw + m.dirty_x0 + xx];
    return d;
}

TextureAtlasInfo Fonts::atlas_size() const { return {impl_->aw, impl_->ah}; }
std::uint64_t Fonts::atlas_builds() const { return impl_->atlas_builds; }
std::uint64_t Fonts::shaped() const { return impl_->shaped; }

void Fonts::end_pass() {
    Impl& m = *impl_;
    for (auto* c : {&m.galley_cache, &m.shape_cache})
        for (auto it = c->begin(); it != c->end();) {
            if (!it->second.used) {
                Impl::CacheNode node = c->extract(it++);
                auto g = std::const_pointer_cast<Galley>(std::move(node.mapped().g));
                node.mapped() = {};
                // A galley in both caches is retired once.
                if (g && std::find(m.retired.begin(), m.retired.end(), g) == m.retired.end()) {
                    if (m.retired.size() == Impl::kMaxRetired) m.retired.erase(m.retired.begin());
                    m.retired.push_back(std::move(g));
                }
                if (m.spare_nodes.size() < Impl::kMaxRetired) m.spare_nodes.push_back(std::move(node));
            } else {
                it->second.used = false;
                ++it;
            }
        }
}

}  // namespace gui_core
