/*
 * Drives a status notice with made-up time points instead of the real clock, checking that
 * information expires, errors persist, and a newer notice replaces an older one of either kind.
 */
#include "storage/status_notice.hpp"

#include <gtest/gtest.h>

using kestova::storage::StatusNotice;
using namespace std::chrono_literals;

TEST(StatusNotice, InformationExpiresAfterSixSecondsErrorsStay) {
    const auto t0 = StatusNotice::Clock::time_point{} + 100s;
    StatusNotice n;
    EXPECT_FALSE(n.present());
    n.set_info("Saved Lead", t0);
    n.expire(t0 + 6s);
    ASSERT_TRUE(n.present());  // exactly 6 s still shows
    n.expire(t0 + 6s + 1ms);
    EXPECT_FALSE(n.present());

    n.set_info("info", t0);
    n.set_error("Could not save", t0 + 1s);  // replaces at once
    EXPECT_EQ(*n.text(), "Could not save");
    EXPECT_EQ(n.kind(), StatusNotice::Error);
    // The replaced info would have expired long before this, so the error has not inherited its
    // deadline.
    n.expire(t0 + 1h);
    EXPECT_TRUE(n.present());
    n.set_info("back", t0 + 2h);  // info replaces an error too
    EXPECT_EQ(n.kind(), StatusNotice::Info);
    n.set(StatusNotice::AudioError, "device", t0 + 3h);
    EXPECT_TRUE(n.is_error());
    n.expire(t0 + 10h);
    EXPECT_TRUE(n.present());
}
