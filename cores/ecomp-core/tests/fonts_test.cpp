// The kit's fonts in a context: fallback order of every family, which font draws which text, and
// the weights of the text styles.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ecomp/fonts.hpp"
#include "font_data/embedded.hpp"
#include "gui_core/headless.hpp"

namespace fonts = ecomp::fonts;
using gui_core::FontFamily;
using gui_core::FontId;
using gui_core::TextStyle;

namespace {

using Names = std::vector<std::string>;

// Installs the kit's fonts in a headless context for each test, then lets one empty frame pass, so
// tests look at the context in the state that later frames use.
class KitFonts : public ::testing::Test {
protected:
    gui_core::HeadlessContext h;
    void SetUp() override {
        fonts::install(h.ctx());
        h.run_ctx([](gui_core::Context&) {});
    }
    Names family(const FontFamily& f) {
        // The lookup is not a const method, hence the cast; nothing is changed through it. An
        // unknown family gives an empty list, so a comparison fails cleanly instead of following a
        // null pointer.
        const auto* list = const_cast<gui_core::FontDefinitions&>(h.ctx().fonts().definitions()).family(f);
        return list ? *list : Names{};
    }
    // The font that drew each character of the text in a style of the installed dark style.
    std::shared_ptr<const gui_core::Galley> laid_out(const TextStyle& ts, const std::string& text) {
        // The font comes from the active style, so a test using this checks the style's family and
        // the family's font order together.
        const FontId f = h.ctx().style()->font_of(ts);
        return h.ctx().fonts().layout_no_wrap(text, f, gui_core::kWhite);
    }
};

TEST_F(KitFonts, EachFamilyFallsBackInOrder) {
    // In each list the first font that has a character draws it, so the CJK font must stay last:
    // further up, it would also draw the Latin letters it contains.
    const std::string stock = gui_core::kStockProportionalFont;
    EXPECT_EQ(family(FontFamily::proportional()), (Names{"ecomp-inter-regular", stock, "ecomp-cjk"}));
    EXPECT_EQ(family(FontFamily::monospace()), (Names{gui_core::kStockMonospaceFont, "ecomp-cjk"}));
    EXPECT_EQ(family(FontFamily::named("ecomp-button")),
              (Names{"ecomp-inter-button", "ecomp-ui-fallback-" + stock, "ecomp-cjk"}));
    EXPECT_EQ(family(FontFamily::named("ecomp-emphasis")),
              (Names{"ecomp-inter-emphasis", "ecomp-ui-fallback-" + stock, "ecomp-cjk"}));
    // The fallback copies the stock font's bytes in place; the CJK font is face 2 of the collection.
    const auto& data = h.ctx().fonts().definitions().font_data;
    // Compares addresses and not contents: both entries must point to the same bytes, so the
    // fallback costs no second copy.
    EXPECT_EQ(data.at("ecomp-ui-fallback-" + stock)->data, data.at(stock)->data);
    EXPECT_EQ(data.at("ecomp-cjk")->index, font_data::kNotoSansCjkScFace);
    EXPECT_EQ(data.at("ecomp-cjk")->data, font_data::noto_sans_cjk().data());
}

TEST_F(KitFonts, TextStylesUseTheirWeights) {
    const gui_core::Style before;  // the library's stock sizes
    struct Case {
        TextStyle style;
        const char* font;
    };
    for (const Case& c :
         {Case{TextStyle::body(), "ecomp-inter-regular"}, Case{TextStyle::button(), "ecomp-inter-button"},
          Case{TextStyle::heading(), "ecomp-inter-emphasis"}}) {
        // Each theme has its own style, so both need checking. Only the families may differ from
        // the stock style; sizes stay.
        for (gui_core::Theme t : {gui_core::Theme::Dark, gui_core::Theme::Light}) {
            EXPECT_EQ(h.ctx().style_of(t)->font_of(c.style).size, before.font_of(c.style).size) << c.font;
        }
        EXPECT_EQ(laid_out(c.style, "Gain")->font_of_char(0), c.font);
    }
    const auto& data = h.ctx().fonts().definitions().font_data;
    // Address comparison ties each name to one embedded face, so two swapped weights would be
    // noticed.
    EXPECT_EQ(data.at("ecomp-inter-regular")->data, font_data::inter_regular().data());
    EXPECT_EQ(data.at("ecomp-inter-button")->data, font_data::inter_medium().data());
    EXPECT_EQ(data.at("ecomp-inter-emphasis")->data, font_data::inter_semibold().data());
    // The three weights really differ: the heavier face draws the same word wider.
    const FontId regular{14, FontFamily::proportional()};
    const FontId semibold{14, FontFamily::named("ecomp-emphasis")};
    // Guards against the same face being embedded under two names, which the address checks would
    // let through.
    EXPECT_GT(h.ctx().fonts().layout_no_wrap("Overdrive", semibold, gui_core::kWhite)->width(),
              h.ctx().fonts().layout_no_wrap("Overdrive", regular, gui_core::kWhite)->width());
}

TEST_F(KitFonts, ChineseButtonLabelsAndSymbolsInHeadingsFallBack) {
    // font_of_char counts characters and not bytes. "Save " takes places 0 to 4, so the Chinese
    // characters are 5 and 6 although each takes three bytes in UTF-8.
    auto button = laid_out(TextStyle::button(), "Save 保存");
    EXPECT_EQ(button->font_of_char(0), "ecomp-inter-button");
    EXPECT_EQ(button->font_of_char(5), "ecomp-cjk");
    EXPECT_EQ(button->font_of_char(6), "ecomp-cjk");
    // Inter has no eighth note: the stock font behind the heading family draws it.
    auto heading = laid_out(TextStyle::heading(), "Riff \u266A");
    EXPECT_EQ(heading->font_of_char(0), "ecomp-inter-emphasis");
    EXPECT_EQ(heading->font_of_char(5), std::string("ecomp-ui-fallback-") + gui_core::kStockProportionalFont);
    // Monospace text has a real font, and Chinese there too.
    auto mono = h.ctx().fonts().layout_no_wrap("0x1F 吉", FontId::monospace(12), gui_core::kWhite);
    EXPECT_EQ(mono->font_of_char(0), gui_core::kStockMonospaceFont);
    EXPECT_EQ(mono->font_of_char(5), "ecomp-cjk");
}

TEST(KitFontsAlone, InterFontIsTheNearestBuiltInWeight) {
    struct Case {
        float weight;
        const std::uint8_t* data;
    };
    // The borders lie halfway between the built-in weights 400, 500 and 600, and a tie goes to the
    // heavier one: 449 is still regular, 450 is medium, 550 is semibold. Weights beyond either end
    // take the nearest face, and NaN takes regular.
    const Case cases[] = {
        {100, font_data::inter_regular().data()},
        {400, font_data::inter_regular().data()},
        {449, font_data::inter_regular().data()},
        {450, font_data::inter_medium().data()},
        {500, font_data::inter_medium().data()},
        {550, font_data::inter_semibold().data()},
        {600, font_data::inter_semibold().data()},
        {900, font_data::inter_semibold().data()},
        {std::numeric_limits<float>::quiet_NaN(), font_data::inter_regular().data()},
    };
    for (const Case& c : cases) {
        const gui_core::FontData d = fonts::inter_font(c.weight);
        EXPECT_EQ(d.data, c.data) << c.weight;
        // Each weight is a face of its own, so no variable-font axis is set and the face index is
        // 0.
        EXPECT_TRUE(d.axes.empty());
        EXPECT_EQ(d.index, 0u);
    }
}

TEST(KitFontsAlone, AssigningFamiliesKeepsSizesAndMissingStyles) {
    gui_core::Style s;
    // Sets up a style without a heading entry and with an unusual button size, neither of which
    // the call may undo.
    s.text_styles.erase(TextStyle::heading());
    s.text_styles[TextStyle::button()].size = 13.0f;
    fonts::assign_text_style_families(s);
    EXPECT_EQ(s.text_styles.at(TextStyle::button()), (FontId{13.0f, FontFamily::named("ecomp-button")}));
    // Writing through the map's [] operator would add the missing heading, so the call has to look
    // a style up before changing it.
    EXPECT_EQ(s.text_styles.count(TextStyle::heading()), 0u);
    EXPECT_EQ(s.text_styles.at(TextStyle::body()).family, FontFamily::proportional());
}

TEST(KitFontsAlone, CjkFallbackAlone) {
    gui_core::Context ctx;
    fonts::add_cjk_fallback(ctx);
    // install() was not called on this context, yet the button family must exist with the CJK font
    // at its end; the lookups below are dereferenced without a check.
    auto& defs = const_cast<gui_core::FontDefinitions&>(ctx.fonts().definitions());
    EXPECT_EQ(defs.family(FontFamily::proportional())->back(), "ecomp-cjk");
    EXPECT_EQ(defs.family(FontFamily::named("ecomp-button"))->back(), "ecomp-cjk");
}

}  // namespace
