/*
 * Taps a tempo tracker at scripted gaps on a fake clock and compares the result of each tap with a
 * table. The expected tempo is 60 s times the number of gaps in the series, divided by its span,
 * then rounded and clamped to 40 to 260.
 */
#include "app/core/tap_tempo.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "fake_clock.hpp"

namespace kestova::app::core {
namespace {

using testing::FakeClock;

struct TapCase {
    const char* what;
    // Must hold one value fewer than expected, which the loop checks before it indexes.
    std::vector<double> gaps_ms;                 // before each tap after the first
    std::vector<std::optional<float>> expected;  // one per tap, the first included
};

TEST(TapTempo, SeriesTable) {
    const std::optional<float> none;
    // In the row with the 1000 ms gap, the third tap spans 1.5 s over two gaps and gives 80. The
    // seventh drops the first tap, so five gaps in 2.5 s give 120.
    const std::vector<TapCase> cases = {
        {"second tap 0.5 s later", {500}, {none, 120.0f}},
        {"six taps, then a seventh uses the newest six",
         {500, 500, 500, 500, 500, 500},
         {none, 120.0f, 120.0f, 120.0f, 120.0f, 120.0f, 120.0f}},
        {"only the newest six taps count",
         {1000, 500, 500, 500, 500, 500},
         {none, 60.0f, 80.0f, 90.0f, 96.0f, 100.0f, 120.0f}},
        {"gap over 2.2 s starts a new series", {500, 2300, 500}, {none, 120.0f, none, 120.0f}},
        {"2.2 s exactly stays in the series", {2200}, {none, 40.0f}},
        {"span at most 0.05 s", {40}, {none, none}},
        {"3 s is a new series", {3000}, {none, none}},
        {"fast taps clamp to 260", {100}, {none, 260.0f}},
        {"slow taps clamp to 40", {2000}, {none, 40.0f}},
        {"rounding", {700}, {none, 86.0f}},  // 85.714 -> 86
    };
    for (const auto& c : cases) {
        // A fresh clock and tracker for each row, so no taps carry over from the row before.
        FakeClock clock;
        TapTempoTracker tracker(clock.source());
        ASSERT_EQ(c.expected.size(), c.gaps_ms.size() + 1) << c.what;
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            if (i > 0) clock.advance_ms(c.gaps_ms[i - 1]);
            EXPECT_EQ(tracker.tap(), c.expected[i]) << c.what << ", tap " << i + 1;
            EXPECT_LE(tracker.taps().size(), TapTempoTracker::kMaxTaps);
        }
    }
}

}  // namespace
}  // namespace kestova::app::core
