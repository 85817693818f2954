// Fonts from bytes, fallbacks, galley measurement and wrapping, atlas patches.
#include <gtest/gtest.h>

#include <algorithm>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "test_support.hpp"

using namespace gui_core;

namespace {

TEST(Fonts, TheCjkFaceIndexNamesSimplifiedChinese) {
    FT_Library lib;
    ASSERT_EQ(FT_Init_FreeType(&lib), 0);
    const auto bytes = font_data::noto_sans_cjk();
    ASSERT_GT(bytes.size(), 19'000'000u);
    FT_Face face;
    ASSERT_EQ(
        FT_New_Memory_Face(lib, bytes.data(), static_cast<FT_Long>(bytes.size()), gui_test::kNotoCjkScFace, &face), 0);
    EXPECT_STREQ(face->family_name, "Noto Sans CJK SC");
    EXPECT_STREQ(face->style_name, "Regular");
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
}

class TextTest : public ::testing::Test {
protected:
    Fonts fonts{gui_test::test_fonts()};
    void SetUp() override { fonts.begin_pass(1.0f, AlphaFromCoverage::Linear); }
};

TEST_F(TextTest, GalleyWidthIsTheSumOfAdvances) {
    const FontId f = FontId::proportional(14);
    auto g = fonts.layout_no_wrap("Kestova rig 12", f, kWhite);
    ASSERT_EQ(g->rows.size(), 1u);
    float sum = 0, sum_individual = 0;
    for (const auto& gl : g->rows[0].glyphs) sum += gl.advance;
    for (char32_t c : std::u32string(U"Kestova rig 12")) sum_individual += fonts.glyph_width(f, c);
    EXPECT_FLOAT_EQ(g->width(), sum);
    // Kerning pairs only ever tighten this text a little.
    EXPECT_LE(g->width(), sum_individual);
    EXPECT_GT(g->width(), 0.97f * sum_individual);
    EXPECT_GT(g->width(), 50);
    EXPECT_NEAR(g->size().y, fonts.row_height(f), 1e-4);
    // Any size: twice the size, twice the width.
    auto g2 = fonts.layout_no_wrap("Kestova rig 12", FontId::proportional(28), kWhite);
    EXPECT_NEAR(g2->width(), 2 * g->width(), 0.05 * g->width());
}

TEST_F(TextTest, WrapsAtWordsWithinTheWidth) {
    const std::string text = "Drag to reorder effect in guitar signal chain";
    auto g = fonts.layout(text, FontId::proportional(14), kWhite, 120);
    ASSERT_GT(g->rows.size(), 2u);
    std::string back;
    for (const auto& row : g->rows) {
        float w = 0;
        for (const auto& gl : row.glyphs) {
            back += u32_to_utf8(std::u32string(1, gl.chr));
            if (gl.chr != ' ') w = gl.pos.x + gl.advance;
        }
        EXPECT_LE(w, 120.0f + 1e-3f);
        EXPECT_NE(row.glyphs.front().chr, U' ');  // rows break after spaces
    }
    EXPECT_EQ(back, text);
    EXPECT_NEAR(g->size().y, g->rows.size() * fonts.row_height(FontId::proportional(14)), 1e-3);
    // Chinese text breaks between characters.
    auto cjk = fonts.layout("高精度低至高频闪指针与参考定弦", FontId::proportional(14), kWhite, 60);
    EXPECT_GT(cjk->rows.size(), 2u);
    // Explicit line breaks.
    auto two = fonts.layout_no_wrap("a\nb", FontId::proportional(14), kWhite);
    EXPECT_EQ(two->rows.size(), 2u);
}

// The rows of a wrapped galley as texts.
std::vector<std::string> row_texts(const Galley& g) {
    std::vector<std::string> rows;
    for (const auto& row : g.rows) {
        std::u32string r;
        for (const auto& gl : row.glyphs) r += gl.chr;
        rows.push_back(u32_to_utf8(r));
    }
    return rows;
}

// Rows break where the line-break rules allow: no row starts with closing punctuation or ends
// with opening punctuation, so a closing mark takes the character before it along to the next
// row instead of starting one or standing alone on the last. Each case's width is that of its
// `fits` text, so the rows do not depend on the font's advances.
TEST_F(TextTest, RowsBreakWhereTheLineBreakRulesAllow) {
    struct Case {
        const char* text;
        const char* fits;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        // Chinese: between ideographs, but never before a closing mark nor after an opening one.
        {"一二三四、五六", "一二三四", {"一二三", "四、五六"}},
        {"一二三四五。", "一二三四五", {"一二三四", "五。"}},
        {"一二三四」。", "一二三四", {"一二三", "四」。"}},
        {"一二三「四五」", "一二三「", {"一二三", "「四五」"}},
        {"一二三（四）", "一二三（", {"一二三", "（四）"}},
        {"高精度低至高频闪指针", "高精度低", {"高精度低", "至高频闪", "指针"}},
        // Latin: after spaces (which stay at the end of their row) and after hyphens.
        {"Drag to reorder effect", "Drag to reorder", {"Drag to reorder ", "effect"}},
        {"Drag to reorder", "Drag to reo", {"Drag to ", "reorder"}},
        {"high-gain", "high-ga", {"high-", "gain"}},
        {"(tube) amp", "(tube) a", {"(tube) ", "amp"}},
        // Mixed: a Latin word goes whole, ideographs and closing marks as in Chinese.
        {"吉他Kestova", "Kestova", {"吉他", "Kestova"}},
        {"Kestova 是吉他效果器。", "Kestova 是吉他效果器", {"Kestova 是吉他效果", "器。"}},
        {"一二三 Kestova，四", "一二三 Kestova", {"一二三 ", "Kestova，四"}},
        // Where no break is allowed, the row breaks where the width forces.
        {"Overdrive", "Overd", {"Overd", "rive"}},
    };
    const FontId f = FontId::proportional(14);
    for (const Case& c : cases) {
        const float width = fonts.layout_no_wrap(c.fits, f, kWhite)->width() + 0.5f;
        EXPECT_EQ(row_texts(*fonts.layout(c.text, f, kWhite, width)), c.rows) << c.text;
    }
    // Breaking anywhere keeps to the width alone.
    LayoutJob anywhere =
        LayoutJob::simple("一二三四、五六", f, kWhite, fonts.layout_no_wrap("一二三四", f, kWhite)->width() + 0.5f);
    anywhere.wrap.break_anywhere = true;
    EXPECT_EQ(row_texts(*fonts.layout_job(anywhere)), (std::vector<std::string>{"一二三四", "、五六"}));
}

TEST_F(TextTest, ChineseFallsBackToTheCjkFamilyMember) {
    auto g = fonts.layout_no_wrap("Amp 吉他", FontId::proportional(14), kWhite);
    EXPECT_EQ(g->font_of_char(0), "inter");
    EXPECT_EQ(g->font_of_char(4), "cjk");
    EXPECT_EQ(g->font_of_char(5), "cjk");
    auto e = fonts.layout_no_wrap("Amp 吉", FontId{14, FontFamily::named("emphasis")}, kWhite);
    EXPECT_EQ(e->font_of_char(0), "inter-semibold");
    EXPECT_EQ(e->font_of_char(4), "cjk");
    EXPECT_TRUE(fonts.has_glyph(FontId::proportional(14), U'吉'));
    EXPECT_FALSE(fonts.has_glyph(FontId{14, FontFamily::named("nothing")}, U'A'));
}

// Each run is shaped: kerning pairs pull letters together, and a line mixing scripts keeps its
// characters in order, each run at its own font's widths.
TEST_F(TextTest, RunsAreShapedWithKerning) {
    const FontId f = FontId::proportional(20);
    for (const char* pair : {"AV", "To"}) {
        auto g = fonts.layout_no_wrap(pair, f, kWhite);
        const std::u32string chars = utf8_to_u32(pair);
        const float unkerned = fonts.glyph_width(f, chars[0]) + fonts.glyph_width(f, chars[1]);
        EXPECT_LT(g->width(), unkerned - 0.5f) << pair;
        EXPECT_EQ(g->rows[0].glyphs.size(), 2u);
    }
    const std::string latin = "Tone ", chinese = "吉他音箱";
    auto mixed = fonts.layout_no_wrap(latin + chinese, f, kWhite);
    auto l = fonts.layout_no_wrap(latin, f, kWhite);
    auto c = fonts.layout_no_wrap(chinese, f, kWhite);
    const auto& glyphs = mixed->rows.at(0).glyphs;
    const std::u32string expected = utf8_to_u32(latin + chinese);
    ASSERT_EQ(glyphs.size(), expected.size());
    for (std::size_t i = 0; i < glyphs.size(); ++i) {
        EXPECT_EQ(glyphs[i].chr, expected[i]);
        EXPECT_EQ(glyphs[i].char_index, i);
        if (i > 0) {
            EXPECT_GT(glyphs[i].pos.x, glyphs[i - 1].pos.x);
        }
    }
    EXPECT_NEAR(mixed->width(), l->width() + c->width(), 1e-3);
    EXPECT_EQ(mixed->font_of_char(0), "inter");
    EXPECT_EQ(mixed->font_of_char(5), "cjk");
    // A character no font has still takes one glyph and keeps the line in order.
    auto missing = fonts.layout_no_wrap("a\U0010FFFDb", f, kWhite);
    EXPECT_EQ(missing->rows[0].glyphs.size(), 3u);
    EXPECT_GT(missing->rows[0].glyphs[2].pos.x, missing->rows[0].glyphs[0].pos.x);
}

TEST_F(TextTest, FontInsertPriorities) {
    FontDefinitions d = FontDefinitions::stock();
    insert_font(d, {"b", FontData::from_owned({1}), {{FontFamily::proportional(), FontPriority::Lowest}}});
    insert_font(d, {"a", FontData::from_owned({1}), {{FontFamily::proportional(), FontPriority::Highest}}});
    insert_font(d, {"c", FontData::from_owned({1}), {{FontFamily::proportional(), FontPriority::Lowest}}});
    EXPECT_EQ(*d.family(FontFamily::proportional()), (std::vector<std::string>{"a", kStockProportionalFont, "b", "c"}));
    EXPECT_EQ(d.families.front().first, FontFamily::proportional());
}

TEST_F(TextTest, NewGlyphsArriveAsTexturePatches) {
    auto first = fonts.take_delta();
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->pos.has_value());  // the whole atlas first
    EXPECT_EQ(first->image.pixels[0], kWhite);
    fonts.layout_no_wrap("abc", FontId::proportional(14), kWhite);
    auto patch = fonts.take_delta();
    ASSERT_TRUE(patch);
    ASSERT_TRUE(patch->pos.has_value());
    EXPECT_GT(patch->image.width, 0u);
    EXPECT_EQ(patch->image.pixels.size(), patch->image.width * patch->image.height);
    fonts.layout_no_wrap("cab", FontId::proportional(14), kWhite);  // nothing new
    EXPECT_FALSE(fonts.take_delta().has_value());
    fonts.layout_no_wrap("吉", FontId::proportional(14), kWhite);
    EXPECT_TRUE(fonts.take_delta().has_value());
}

// Text drawn at ever new sizes (a window resized through many widths) leaves each size's glyphs
// in the atlas. The atlas starts afresh once it has grown past its bound, so it stays small, and
// every text keeps its glyphs: none is dropped for want of room.
TEST_F(TextTest, TheAtlasStaysBoundedThroughManyTextSizes) {
    std::size_t tallest = 0;
    for (int i = 0; i < 400; ++i) {
        fonts.begin_pass(1.0f, AlphaFromCoverage::Linear);
        const float size = 8.0f + 0.5f * static_cast<float>(i);
        auto g = fonts.layout_no_wrap("Metal Chug 0123456789", FontId::proportional(size), kWhite);
        ASSERT_EQ(g->rows.size(), 1u);
        for (const auto& gl : g->rows[0].glyphs) {
            if (gl.chr != U' ') {
                ASSERT_GT(gl.uv[2], gl.uv[0]) << "size " << size << " lost a glyph";
            }
        }
        tallest = std::max(tallest, fonts.atlas_size().height);
        fonts.end_pass();
    }
    EXPECT_LE(tallest, 4096u);
    EXPECT_GT(fonts.atlas_builds(), 2u);  // it did start afresh
}

// Every field of two galleys, glyph by glyph.
void expect_same_galley(const Galley& got, const Galley& want) {
    EXPECT_EQ(got.job.text, want.job.text);
    ASSERT_EQ(got.job.sections.size(), want.job.sections.size());
    for (std::size_t i = 0; i < got.job.sections.size(); ++i) {
        const auto &a = got.job.sections[i], &b = want.job.sections[i];
        EXPECT_EQ(a.byte_start, b.byte_start);
        EXPECT_EQ(a.byte_end, b.byte_end);
        EXPECT_EQ(a.format.font_id, b.format.font_id);
        EXPECT_EQ(a.format.color, b.format.color);
        EXPECT_EQ(a.format.extra_letter_spacing, b.format.extra_letter_spacing);
    }
    EXPECT_EQ(got.job.wrap.max_width, want.job.wrap.max_width);
    EXPECT_EQ(got.job.wrap.break_anywhere, want.job.wrap.break_anywhere);
    EXPECT_EQ(got.job.halign, want.job.halign);
    EXPECT_EQ(got.rect, want.rect);
    EXPECT_EQ(got.fonts, want.fonts);
    EXPECT_EQ(got.pixels_per_point, want.pixels_per_point);
    EXPECT_EQ(got.num_chars, want.num_chars);
    ASSERT_EQ(got.rows.size(), want.rows.size());
    for (std::size_t r = 0; r < got.rows.size(); ++r) {
        const Row &a = got.rows[r], &b = want.rows[r];
        EXPECT_EQ(a.rect, b.rect);
        EXPECT_EQ(a.ends_with_newline, b.ends_with_newline);
        EXPECT_EQ(a.char_begin, b.char_begin);
        EXPECT_EQ(a.char_end, b.char_end);
        ASSERT_EQ(a.glyphs.size(), b.glyphs.size()) << "row " << r;
        for (std::size_t i = 0; i < a.glyphs.size(); ++i) {
            const Glyph &x = a.glyphs[i], &y = b.glyphs[i];
            EXPECT_EQ(x.chr, y.chr);
            EXPECT_EQ(x.byte_index, y.byte_index);
            EXPECT_EQ(x.char_index, y.char_index);
            EXPECT_EQ(x.pos, y.pos);
            EXPECT_EQ(x.advance, y.advance);
            EXPECT_EQ(x.line_height, y.line_height);
            EXPECT_EQ(x.quad, y.quad);
            EXPECT_EQ(x.uv, y.uv);
            EXPECT_EQ(x.color, y.color);
            EXPECT_EQ(x.font, y.font);
        }
    }
}

// A readout whose text changes every pass is laid out in the storage of galleys the caches
// dropped. Such a galley must read exactly as a new one, whatever it held before (more rows,
// another font, another colour), both when the text is shaped and when it is recoloured from
// a galley of the same pass; and a dropped galley someone still holds is never written over.
TEST(Fonts, AGalleyLaidOutInDroppedStorageReadsAsANewOne) {
    struct Case {
        const char* what;
        std::string before, after;
        float wrap;
    };
    const std::vector<Case> cases{
        {"wrapped text with a fallback font, then a short one", "Drag to reorder 吉他 effect in guitar signal chain",
         "-12.0 dB", 80.0f},
        {"a short text, then a wrapped one with a fallback font", "-3.5 dB", "Amp 吉他 tone stack and the cabinet",
         90.0f},
        {"explicit breaks, then one line", "a\nb\nc", "Tone", kInfinity},
    };
    const Color32 hot{255, 140, 0, 255};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FontId small = FontId::proportional(12), big = FontId::proportional(17);
        // The same passes on two font systems; in the second the first pass's galleys are held,
        // so the later texts are laid out in new galleys.
        Fonts recycled{gui_test::test_fonts()}, fresh{gui_test::test_fonts()};
        std::vector<std::shared_ptr<const Galley>> held;
        std::vector<const Galley*> dropped;
        for (Fonts* f : {&recycled, &fresh}) {
            f->begin_pass(1.0f, AlphaFromCoverage::Linear);
            for (const FontId& font : {small, big}) {
                auto g = f->layout(c.before, font, kWhite, c.wrap);
                if (f == &fresh) held.push_back(g);
                else dropped.push_back(g.get());
            }
            f->end_pass();
            f->begin_pass(1.0f, AlphaFromCoverage::Linear);
            f->end_pass();  // drops the first pass's galleys
            f->begin_pass(1.0f, AlphaFromCoverage::Linear);
        }
        const std::vector<Galley> kept{*held[0], *held[1]};
        // Shaped, then recoloured from the galley just shaped.
        for (Color32 color : {kWhite, hot}) {
            auto got = recycled.layout(c.after, big, color, c.wrap);
            auto want = fresh.layout(c.after, big, color, c.wrap);
            EXPECT_TRUE(std::find(dropped.begin(), dropped.end(), got.get()) != dropped.end())
                << "laid out in a new galley";
            expect_same_galley(*got, *want);
        }
        for (std::size_t i = 0; i < held.size(); ++i) expect_same_galley(*held[i], kept[i]);
    }
}

TEST(TextContext, PatchesReachTheFrameOutput) {
    HeadlessContext h;
    gui_test::install_test_fonts(h.ctx());
    auto f = h.run([](Ui& ui) { ui.label("Tone"); });
    ASSERT_FALSE(f.output.textures_delta.set.empty());
    EXPECT_EQ(f.output.textures_delta.set[0].first, kFontTexture);
    EXPECT_FALSE(f.output.textures_delta.set[0].second.pos.has_value());
    f = h.run([](Ui& ui) { ui.label("Tone"); });
    EXPECT_TRUE(f.output.textures_delta.empty());
    f = h.run([](Ui& ui) { ui.label("Tone Sculptor"); });
    ASSERT_EQ(f.output.textures_delta.set.size(), 1u);
    EXPECT_TRUE(f.output.textures_delta.set[0].second.pos.has_value());
}

// A pass over labels the previous pass laid out shapes nothing again when only their colours
// changed; a new string or size (however close to the old one) is shaped, once.
TEST(TextContext, ASecondPassShapesOnlyTextThatChanged) {
    struct Label {
        std::string text;
        float size;
        Color32 color;
    };
    const std::vector<Label> first{{"Tone", 14, kWhite}, {"Gate", 14, kWhite}, {"-12.0 dB", 12, kWhite}};
    struct Case {
        const char* what;
        std::vector<Label> second;
        std::uint64_t shaped;
    };
    const Color32 hot{255, 140, 0, 255};
    const std::vector<Case> cases{
        {"the same labels", first, 0},
        {"one label in another colour", {{"Tone", 14, hot}, {"Gate", 14, kWhite}, {"-12.0 dB", 12, kWhite}}, 0},
        {"a new string", {{"Tone", 14, kWhite}, {"Gate", 14, kWhite}, {"-11.5 dB", 12, kWhite}}, 1},
        {"a new size", {{"Tone", 16, kWhite}, {"Gate", 14, kWhite}, {"-12.0 dB", 12, kWhite}}, 1},
        {"a size apart in the seventh digit",
         {{"Tone", 14.00001f, kWhite}, {"Gate", 14, kWhite}, {"-12.0 dB", 12, kWhite}},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeadlessContext h;
        gui_test::install_test_fonts(h.ctx());
        const auto pass = [&](const std::vector<Label>& labels) {
            return h.run([&](Ui& ui) {
                for (const Label& l : labels) ui.label_with(l.text, FontId::proportional(l.size), l.color, false);
            });
        };
        // Twice: what the first pass shaped must outlast passes that find it laid out already.
        (void)pass(first);
        (void)pass(first);
        const std::uint64_t before = h.ctx().fonts().shaped();
        const HeadlessFrame f = pass(c.second);
        EXPECT_EQ(h.ctx().fonts().shaped() - before, c.shaped);
        // A recoloured text is drawn in its new colour.
        for (const Label& l : c.second) {
            const bool found = std::any_of(f.output.shapes.begin(), f.output.shapes.end(), [&](const ClippedShape& cs) {
                const auto* t = std::get_if<TextShape>(&cs.shape.v);
                return t && t->galley->text() == l.text && !t->galley->rows.empty() &&
                       !t->galley->rows[0].glyphs.empty() && t->galley->rows[0].glyphs[0].color == l.color;
            });
            EXPECT_TRUE(found) << l.text;
        }
    }
}

}  // namespace
