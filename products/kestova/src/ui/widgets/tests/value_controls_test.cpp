// Control classification over the real catalogue and the fader's position arithmetic.
#include "ui/widgets/value_controls.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace kestova::ui::widgets {
namespace {

using domain::ControlStyle;
using domain::MODULE_CATALOGUE;

TEST(ValueControls, EveryCatalogueControlHasOneWidget) {
    int faders = 0;
    for (const auto& module : MODULE_CATALOGUE) {
        for (const auto& c : module.controls) {
            const ControlWidget w = classify(c);
            SCOPED_TRACE(std::string(module.id) + "." + std::string(c.id));
            switch (w) {
                case ControlWidget::Toggle:
                    EXPECT_TRUE((c.is_choice() && c.choice_count() == 2) || c.style == ControlStyle::Switch);
                    break;
                case ControlWidget::Fader:
                    ++faders;
                    EXPECT_FALSE(c.is_choice());
                    break;
                case ControlWidget::Knob:
                    EXPECT_FALSE(c.is_choice());
                    EXPECT_TRUE(c.style == ControlStyle::AmpKnob || c.style == ControlStyle::PedalKnob ||
                                c.style == ControlStyle::EffectKnob);
                    break;
                case ControlWidget::Choice:
                    EXPECT_TRUE(c.is_choice());
                    EXPECT_GE(c.choice_count(), 3u);
                    break;
            }
            // Every two-label choice toggles.
            if (c.is_choice() && c.choice_count() == 2) {
                EXPECT_EQ(w, ControlWidget::Toggle);
            }
        }
    }
    // The Console Boost's gain is the only fader.
    EXPECT_EQ(faders, 1);
    const auto& boost = MODULE_CATALOGUE[domain::ModuleKind::Boost];
    EXPECT_EQ(classify(*boost.control("gain")), ControlWidget::Fader);
}

TEST(ValueControls, ClassificationOfMadeUpDescriptors) {
    static constexpr std::string_view two[] = {"Off", "On"};
    static constexpr std::string_view four[] = {"A", "B", "C", "D"};
    auto choice = [](std::span<const std::string_view> labels, ControlStyle style) {
        return domain::ControlDescriptor{
            domain::ControlKind::Choice, domain::UnitFormat::Plain, false, false, 0, 0, labels, "x", "X", 0, style};
    };
    auto continuous = [](ControlStyle style) {
        return domain::ControlDescriptor{
            domain::ControlKind::Continuous, domain::UnitFormat::Plain, false, false, 0, 1, {}, "x", "X", 0, style};
    };
    EXPECT_EQ(classify(choice(two, ControlStyle::Selector)), ControlWidget::Toggle);
    EXPECT_EQ(classify(choice(four, ControlStyle::Switch)), ControlWidget::Toggle);
    EXPECT_EQ(classify(choice(four, ControlStyle::Selector)), ControlWidget::Choice);
    EXPECT_EQ(classify(continuous(ControlStyle::Fader)), ControlWidget::Fader);
    EXPECT_EQ(classify(continuous(ControlStyle::Switch)), ControlWidget::Toggle);
    EXPECT_EQ(classify(continuous(ControlStyle::Selector)), ControlWidget::Choice);
    for (ControlStyle s : {ControlStyle::AmpKnob, ControlStyle::PedalKnob, ControlStyle::EffectKnob})
        EXPECT_EQ(classify(continuous(s)), ControlWidget::Knob);
}

TEST(ValueControls, FaderDragTable) {
    struct Case {
        const char* what;
        float from, dy;
        bool shift;
        std::optional<float> want;
    };
    const Case cases[] = {
        {"one track height up spans the range", 0.0f, -42.0f, false, 1.0f},
        {"with Shift the same drag is fine", 0.0f, -42.0f, true, 0.084f},
        {"down lowers", 0.5f, 21.0f, false, 0.0f},
        {"clamped at the top", 0.9f, -42.0f, false, 1.0f},
        {"no movement", 0.3f, 0.0f, false, std::nullopt},
        {"below the threshold", 0.3f, -0.0004f, true, std::nullopt},
        {"a non-finite drag is ignored", 0.3f, NAN, false, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto got = fader_dragged(c.from, c.dy, c.shift);
        ASSERT_EQ(got.has_value(), c.want.has_value()) << c.what;
        if (got) {
            EXPECT_NEAR(*got, *c.want, 1e-6) << c.what;
        }
    }
    EXPECT_FLOAT_EQ(fader_step(false, 10.0f), 1.0f / 24.0f);  // short tracks keep a usable step
}

TEST(ValueControls, FaderFollowsTheTaperBothWays) {
    for (const auto& module : MODULE_CATALOGUE) {
        for (const auto& c : module.controls) {
            if (c.is_choice()) continue;
            SCOPED_TRACE(std::string(module.id) + "." + std::string(c.id));
            for (float p : {0.0f, 0.25f, 0.5f, 0.9f, 1.0f}) {
                const float v = fader_value(c, p);
                EXPECT_GE(v, c.min);
                EXPECT_LE(v, c.max);
                EXPECT_NEAR(fader_position(c, v), p, 1e-4);
            }
            // The default sits where the descriptor maps it; a non-finite value reads as the default.
            EXPECT_FLOAT_EQ(fader_position(c, NAN), fader_position(c, c.default_value));
            if (c.log_taper && c.min > 0) {
                const float mid = fader_value(c, 0.5f);
                EXPECT_NEAR(mid, std::sqrt(c.min * c.max), 1e-3f * c.max);  // geometric middle
            }
        }
    }
}

}  // namespace
}  // namespace kestova::ui::widgets
