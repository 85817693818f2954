// The colour helpers: catalogue colour texts, contrast, readable text colours and the bypass dim.
#include "ui/theme/palette.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "domain/catalogue.hpp"

namespace kestova::ui::theme::palette {
namespace {

constexpr Color32 kWhite{255, 255, 255, 255};
constexpr Color32 kBlack{0, 0, 0, 255};

TEST(Palette, ParseHexTable) {
    struct Case {
        std::string_view text;
        Color32 want;
    };
    const Case cases[] = {
        {"#ff8000", {0xff, 0x80, 0x00, 0xff}},
        {"ff8000", {0xff, 0x80, 0x00, 0xff}},
        {"##0a0B0c", {0x0a, 0x0b, 0x0c, 0xff}},
        {"#ff800", kFallbackColor},    // five digits
        {"#ff80000", kFallbackColor},  // seven
        {"#ff80 0", kFallbackColor},   // a space inside a pair
        {"#+f8000", kFallbackColor},   // a sign is no digit
        {"#gg0000", kFallbackColor},
        {"", kFallbackColor},
        {"#", kFallbackColor},
        {"#\xc3\xa9\xc3\xa9\xc3\xa9", kFallbackColor},  // six bytes, not hex
    };
    for (const Case& c : cases) EXPECT_EQ(parse_hex(c.text), c.want) << c.text;
}

TEST(Palette, EveryCatalogueColourParses) {
    for (const auto& module : domain::MODULE_CATALOGUE) {
        const Color32 c = parse_hex(module.colour);
        EXPECT_EQ(c.a, 0xff);
        // The fallback only for a text that really is the fallback's.
        if (c == kFallbackColor) {
            EXPECT_EQ(module.colour, "#6ad476") << module.display_name;
        }
    }
}

TEST(Palette, ContrastRatioBounds) {
    EXPECT_NEAR(contrast_ratio(kWhite, kBlack), 21.0, 1e-9);
    EXPECT_NEAR(contrast_ratio(kBlack, kWhite), 21.0, 1e-9);
    const Color32 grey{0x77, 0x77, 0x77, 0x10};
    EXPECT_NEAR(contrast_ratio(grey, grey), 1.0, 1e-12);
    EXPECT_NEAR(contrast_ratio(grey, {0x77, 0x77, 0x77, 0xff}), 1.0, 1e-12);  // alpha ignored
}

TEST(Palette, ReadableOnKeepsAReadableColour) {
    const Color32 dark_blue{0x10, 0x20, 0x80, 0x80};
    ASSERT_GE(contrast_ratio(dark_blue, kWhite), 4.5);
    EXPECT_EQ(readable_on(dark_blue, kWhite), dark_blue);  // even its alpha is kept
}

TEST(Palette, ReadableOnDarkensOnLightAndLightensOnDark) {
    // A pale yellow on white: each step multiplies by 0.85 until the contrast holds.
    const Color32 pale{0xf0, 0xe0, 0x60, 0xff};
    const Color32 on_white = readable_on(pale, kWhite);
    EXPECT_GE(contrast_ratio(on_white, kWhite), 4.5);
    EXPECT_LT(on_white.r, pale.r);
    // One step fewer would not have been enough: undo the last step by recomputing the chain.
    Color32 c = pale;
    int steps = 0;
    while (c != on_white) {
        auto s = [](std::uint8_t v) { return static_cast<std::uint8_t>(std::lround(v * 0.85)); };
        EXPECT_LT(contrast_ratio(c, kWhite), 4.5);
        c = {s(c.r), s(c.g), s(c.b), 0xff};
        ASSERT_LT(++steps, 40);
    }

    const Color32 deep{0x30, 0x10, 0x40, 0xff};
    const Color32 on_black = readable_on(deep, kBlack);
    EXPECT_GE(contrast_ratio(on_black, kBlack), 4.5);
    EXPECT_GT(on_black.r, deep.r);
    EXPECT_LE(on_black.r, 254);
}

TEST(Palette, ReadableOnStopsWhenAStepChangesNothing) {
    // Black on black is lightened only as far as needed.
    const Color32 from_black = readable_on(kBlack, kBlack);
    EXPECT_GE(contrast_ratio(from_black, kBlack), 4.5);
    EXPECT_LT(from_black.r, 200);
    // On a mid grey counted as dark not even white reaches the ratio: lightening settles at the
    // step's fixed point instead of looping for ever.
    const Color32 mid{0x90, 0x90, 0x90, 0xff};
    ASSERT_LE(relative_luminance(mid), 0.4);
    const Color32 out = readable_on(mid, mid);
    EXPECT_LT(contrast_ratio(out, mid), 4.5);
    EXPECT_EQ(std::lround(out.r * 0.85 + 38.25), out.r);  // one more step changes nothing
    EXPECT_EQ(out.r, out.g);
}

TEST(Palette, ContrastMixOfTheDefaultThemeIsTheLowestStep) {
    EXPECT_FLOAT_EQ(contrast_mix(ecomp::Theme::default_theme()), 0.4f);
}

TEST(Palette, ContrastMixRisesForAWeakMutedColourAndCapsAtOne) {
    ecomp::Theme theme = ecomp::Theme::default_theme();
    // Muted text barely off the surface: no mix reaches the reference contrast.
    theme.muted = theme.surface;
    EXPECT_FLOAT_EQ(contrast_mix(theme), 1.0f);

    // A muted colour closer to the surface needs a larger mix, on the 0.02 grid.
    ecomp::Theme weaker = ecomp::Theme::default_theme();
    auto halfway = [](std::uint8_t s, std::uint8_t m) { return static_cast<std::uint8_t>((s + m) / 2); };
    weaker.muted = {halfway(weaker.surface.r, weaker.muted.r), halfway(weaker.surface.g, weaker.muted.g),
                    halfway(weaker.surface.b, weaker.muted.b), 0xff};
    const float t = contrast_mix(weaker);
    EXPECT_GT(t, 0.4f);
    EXPECT_LE(t, 1.0f);
    const float steps = (t - 0.4f) / 0.02f;
    EXPECT_NEAR(steps, std::round(steps), 1e-3);
}

}  // namespace
}  // namespace kestova::ui::theme::palette
