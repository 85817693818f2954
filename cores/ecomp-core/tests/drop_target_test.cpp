// Where a dragged list item lands and when the insertion line shows.
#include <gtest/gtest.h>

#include <array>

#include "ecomp/drop_target.hpp"

namespace ecomp {
namespace {

TEST(DropTarget, TargetAndLineRule) {
    const std::array<float, 4> mids{10, 40, 70, 100};
    struct Case {
        std::size_t cur;
        float y;
        std::size_t target;
        std::optional<std::size_t> before;
        bool line;
    };
    const Case kCases[] = {
        {1, 120, 3, std::nullopt, true},  // below the last middle: the end
        {1, 0, 0, 0, true},               // above the first middle
        {1, 35, 1, 1, false},             // just above its own middle
        {1, 65, 1, 2, false},             // just above the next one's
        {1, 95, 2, 3, true},
        {3, 120, 3, std::nullopt, false},  // already last
        {3, 50, 2, 2, true},
    };
    for (const Case& c : kCases) {
        const DropTarget d = drop_target(mids, c.cur, c.y);
        EXPECT_EQ(d.target, c.target) << c.cur << " " << c.y;
        EXPECT_EQ(d.line_before, c.before) << c.cur << " " << c.y;
        EXPECT_EQ(d.line_shown, c.line) << c.cur << " " << c.y;
    }
    const std::array<float, 1> one{10};
    EXPECT_EQ(drop_target(one, 0, 500).target, 0u);
    EXPECT_EQ(drop_target(one, 0, -500).target, 0u);
    EXPECT_FALSE(drop_target(one, 0, -500).line_shown);
}

}  // namespace
}  // namespace ecomp
