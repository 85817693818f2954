/*
 * Checks when a notice expires and how its text is cleaned. The expiry test passes its own time
 * points, so it runs without waiting; the cleaning test uses the default clock and compares the
 * stored text with the expected one.
 */
#include "shared/status_notice.hpp"

#include <gtest/gtest.h>

using kestova::shared::StatusNotice;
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
    // An hour is far past the information lifetime, so only the kind can be keeping this notice.
    n.expire(t0 + 1h);
    EXPECT_TRUE(n.present());
    n.set_info("back", t0 + 2h);  // info replaces an error too
    EXPECT_EQ(n.kind(), StatusNotice::Info);
    n.set(StatusNotice::AudioError, "device", t0 + 3h);
    EXPECT_TRUE(n.is_error());
    n.expire(t0 + 10h);
    EXPECT_TRUE(n.present());
}

TEST(StatusNotice, ControlsBidiMarksAndBadBytesShowAsReplacementCharacters) {
    using namespace std::string_literals;
    const std::string r = "\uFFFD";
    // The suffix on the first input keeps its embedded NUL; a plain literal would end there.
    // Malformed input yields one replacement per byte, so the three-byte surrogate expects three.
    const struct {
        std::string in, shown;
    } cases[] = {
        {"Loaded sys\0tem"s, "Loaded sys" + r + "tem"},
        {"tab\there\nnew line\r\x1b[31m", "tab" + r + "here" + r + "new line" + r + r + "[31m"},
        {"del\x7f c1\u0085", "del" + r + " c1" + r},
        {"\u202Ewav.exe \u2067x\u2069 \u200E\u200F\u061C", r + "wav.exe " + r + "x" + r + " " + r + r + r},
        {"bad \xff\xfe, cut \xe2\x82, overlong \xc0\xaf, surrogate \xed\xa0\x80",
         "bad " + r + r + ", cut " + r + r + ", overlong " + r + r + ", surrogate " + r + r + r},
        {"Grüner Kasten · 48000 Hz — 中文 ✓", "Grüner Kasten · 48000 Hz — 中文 ✓"},
    };
    // One notice serves all cases, so each set must fully replace the text before it.
    StatusNotice n;
    for (const auto& c : cases) {
        n.set_error(c.in);
        EXPECT_EQ(*n.text(), c.shown) << c.in;
    }
}
