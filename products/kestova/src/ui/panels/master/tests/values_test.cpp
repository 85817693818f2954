// The master strip's read-outs, form choice and gesture actions.
#include "ui/panels/master/values.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace kestova::ui::panels::master {
namespace {

using app::core::Action;
using app::core::ParamTarget;

TEST(MasterStripValues, ReadOuts) {
    EXPECT_EQ(peak_text(-12.34f), "-12.3 dB");
    // A small positive value rounds to zero but keeps its plus sign.
    EXPECT_EQ(peak_text(0.04f), "+0.0 dB");
    // The limit itself already reads as a dash; the next line is just above it and is written out.
    EXPECT_EQ(peak_text(-59.0f), "\u2014");
    EXPECT_EQ(peak_text(-58.9f), "-58.9 dB");
    EXPECT_EQ(gain_reduction_text(-3.0f), "0.0 dB");
    // Negative zero is not above zero, so it is replaced by plain zero and no minus sign appears.
    EXPECT_EQ(gain_reduction_text(-0.0f), "0.0 dB");
    EXPECT_EQ(gain_reduction_text(4.26f), "4.3 dB");
}

TEST(MasterStripValues, TempoRoundsToWholeBeats) {
    EXPECT_EQ(rounded_tempo(119.6f), 120.0f);
    EXPECT_EQ(rounded_tempo(40.4f), 40.0f);
    // A half goes up here; rounding halves to even would give 120.
    EXPECT_EQ(rounded_tempo(120.5f), 121.0f);
}

TEST(MasterStripValues, FormByWidth) {
    EXPECT_TRUE(wide_form(260.0f));
    EXPECT_FALSE(wide_form(259.9f));
    EXPECT_FALSE(wide_form(std::nanf("")));
}

TEST(MasterStripValues, GestureActionsInOrder) {
    const ParamTarget t = ParamTarget::master_level();
    const Action v = Action::SetMasterLevel{-3.0f};
    struct Case {
        ControlEvents e;
        std::vector<Action> want;
    };
    // In the first case the drag starts, changes and stops within one frame, and the value must
    // still be pushed only once, between begin and end.
    const Case cases[] = {
        {{true, true, true}, {Action::BeginParameterGesture{t}, v, Action::EndParameterGesture{t}}},
        {{true, false, false}, {Action::BeginParameterGesture{t}, v}},  // no motion: the unchanged value
        {{false, true, false}, {v}},
        {{false, false, true}, {Action::EndParameterGesture{t}}},
        {{false, false, false}, {}},
    };
    for (const Case& c : cases) {
        // A new queue for each case, so actions don't carry over.
        app::core::ActionQueue q;
        push_control(c.e, t, v, q);
        EXPECT_EQ(q.actions(), c.want);
    }
}

}  // namespace
}  // namespace kestova::ui::panels::master
