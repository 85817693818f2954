// Value animation keyed by an id, through headless frames with a fixed clock.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "gui_core/headless.hpp"

using namespace gui_core;

namespace {

struct Clock {
    HeadlessContext h;
    // One frame at time t; the animated value and whether the frame asks for another at once.
    std::pair<float, bool> at(double t, float target, float seconds = 0.125f, Id id = Id::make("needle")) {
        h.set_time(t);
        float v = 0.0f;
        const auto f = h.run_ctx([&](Context& c) { v = c.animate_value_with_time(id, target, seconds); });
        return {v, f.output.repaint_delay == 0.0};
    }
};

TEST(ValueAnimation, FirstFrameShowsTheTargetAndAsksForNothing) {
    Clock c;
    EXPECT_EQ(c.at(0.0, 12.0f), std::make_pair(12.0f, false));
    EXPECT_EQ(c.at(0.5, 12.0f), std::make_pair(12.0f, false));
}

TEST(ValueAnimation, ANewTargetMovesInAStraightLineAndLandsExactly) {
    Clock c;
    c.at(0.0, 0.0f);
    EXPECT_EQ(c.at(1.0, 40.0f), std::make_pair(0.0f, true));  // the leg starts where the value is
    EXPECT_EQ(c.at(1.0625, 40.0f), std::make_pair(20.0f, true));
    EXPECT_EQ(c.at(1.125, 40.0f), std::make_pair(40.0f, false));  // done: no more repaints
    EXPECT_EQ(c.at(2.0, 40.0f), std::make_pair(40.0f, false));
}

TEST(ValueAnimation, RetargetingMidwayStartsFromTheValueReached) {
    Clock c;
    c.at(0.0, 0.0f);
    c.at(1.0, 40.0f);
    EXPECT_EQ(c.at(1.03125, 40.0f).first, 10.0f);
    // Back to 0 when 20 is reached: a full-length leg from 20.
    EXPECT_EQ(c.at(1.0625, 0.0f).first, 20.0f);
    EXPECT_EQ(c.at(1.125, 0.0f).first, 10.0f);
    EXPECT_EQ(c.at(1.1875, 0.0f), std::make_pair(0.0f, false));
}

TEST(ValueAnimation, IdsKeepTheirOwnLegs) {
    Clock c;
    const Id a = Id::make("a"), b = Id::make("b");
    c.at(0.0, 0.0f, 0.125f, a);
    c.at(0.0, 5.0f, 0.125f, b);
    c.at(1.0, 10.0f, 0.125f, a);
    EXPECT_EQ(c.at(1.0625, 10.0f, 0.125f, a).first, 5.0f);
    EXPECT_EQ(c.at(1.0625, 5.0f, 0.125f, b), std::make_pair(5.0f, false));
}

TEST(ValueAnimation, DegenerateInputsJumpToTheTarget) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        double t;
        float target, seconds;
    };
    for (const Case& k : {Case{"zero duration", 1.0625, 30.0f, 0.0f}, Case{"negative duration", 1.0625, 30.0f, -1.0f},
                          Case{"NaN duration", 1.0625, 30.0f, nan}, Case{"clock went back", 0.5, 30.0f, 0.125f}}) {
        Clock c;
        c.at(0.0, 0.0f);
        c.at(1.0, 20.0f);
        EXPECT_EQ(c.at(k.t, k.target, k.seconds), std::make_pair(k.target, false)) << k.what;
    }
    Clock c;
    c.at(0.0, 0.0f);
    EXPECT_EQ(c.at(1.0, inf).first, inf);
    EXPECT_EQ(c.at(1.01, 3.0f).first, 3.0f);  // from an infinite value straight to the next target
    EXPECT_TRUE(std::isnan(c.at(1.02, nan).first));
    EXPECT_EQ(c.at(1.03, 7.0f), std::make_pair(7.0f, false));
}

}  // namespace
