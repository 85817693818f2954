// When the loop's next frame is due, as a pure function of what asks for one.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "gui_shell/frame_pacing.hpp"

namespace {

// As a deadline, plus infinity means that no delayed repaint is pending.
constexpr double kNone = std::numeric_limits<double>::infinity();
// As the last frame's time, minus infinity means none was drawn yet, and adding the gap leaves it
// minus infinity. As a result, it means already due.
constexpr double kFirst = -std::numeric_limits<double>::infinity();

TEST(FramePacing, NextFrameTimeByRequestLastFrameAndSwap) {
    const double gap = gui_shell::kMinFrameInterval;
    struct Case {
        const char* what;
        bool now;
        double deadline, last;
        bool swap_waits;
        std::optional<double> due;
    };
    const Case cases[] = {
        {"idle: nothing asks", false, kNone, 1.0, false, std::nullopt},
        {"idle with a waiting swap", false, kNone, 1.0, true, std::nullopt},
        {"a NaN deadline asks for nothing", false, std::nan(""), 1.0, false, std::nullopt},
        {"now, swap waits: at once", true, kNone, 1.0, true, kFirst},
        {"now, swap does not wait: 1/60 s after the last frame", true, kNone, 1.0, false, 1.0 + gap},
        {"now before the first frame: at once", true, kNone, kFirst, false, kFirst},
        {"a delay shorter than the gap waits for the gap", false, 1.005, 1.0, false, 1.0 + gap},
        {"a delay longer than the gap keeps its deadline", false, 1.5, 1.0, false, 1.5},
        {"a delay with a waiting swap keeps its deadline", false, 1.005, 1.0, true, 1.005},
        {"now and a later deadline: now wins", true, 3.0, 1.0, true, kFirst},
    };
    for (const Case& c : cases) {
        const auto due = gui_shell::next_frame_time(c.now, c.deadline, c.last, c.swap_waits);
        // Has to stop the test on a mismatch, since the comparison below dereferences both
        // optionals.
        ASSERT_EQ(due.has_value(), c.due.has_value()) << c.what;
        if (due) {
            EXPECT_DOUBLE_EQ(*due, *c.due) << c.what;
        }
    }
}

TEST(FramePacing, ARepaintAskedForEveryFrameRunsAtSixtyFramesASecondOnAFixedClock) {
    // The loop as it runs: a frame starts when it is due; each frame asks for the next at once.
    double t = 0.0, last = kFirst;
    int frames = 0;
    while (t < 10.0) {
        const auto due = gui_shell::next_frame_time(true, kNone, last, false);
        ASSERT_TRUE(due);
        // The first due time is minus infinity, so the clock stays at 0. Later it jumps forward
        // from 2 ms after a frame's start to the next due time.
        t = std::max(t, *due);
        if (t >= 10.0) break;
        // The gap counts from a frame's start, so the 2 ms of work fit inside it. Counted from the
        // end, frames would come about 18.7 ms apart, roughly 536 in ten seconds.
        last = t;
        ++frames;
        t += 0.002;  // the frame's own work
    }
    // Ten seconds at 1/60 s apart hold 600 frames; one either way allows for rounding in the
    // repeated additions.
    EXPECT_LE(frames, 601);
    EXPECT_GE(frames, 599);
}

}  // namespace
