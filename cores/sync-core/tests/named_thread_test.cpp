/*
 * Checks the full and the shortened thread name, and that destruction waits for the body.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <string>

#include "sync_core/named_thread.hpp"

namespace {

TEST(NamedThread, KeepsFullNameAndGivesTheSystemFifteenBytes) {
    std::string inside;
    char os_name[64] = {};
    {
        sync_core::NamedThread t("audio-core output worker", [&] {
            inside = sync_core::current_thread_name();
            pthread_getname_np(pthread_self(), os_name, sizeof os_name);
        });
        EXPECT_EQ(t.name(), "audio-core output worker");
        // The join must come before the checks below, because the thread writes inside and
        // os_name.
        t.join();
        EXPECT_FALSE(t.joinable());
    }
    EXPECT_EQ(inside, "audio-core output worker");
    // "audio-core outp" is exactly 15 bytes.
    EXPECT_STREQ(os_name, "audio-core outp");
    EXPECT_EQ(sync_core::current_thread_name(), "");
}

TEST(NamedThread, OsNameNeverSplitsACharacter) {
    EXPECT_EQ(sync_core::os_thread_name("kestova-settings"), "kestova-setting");
    EXPECT_EQ(sync_core::os_thread_name("short"), "short");
    // 14 ASCII bytes then a two-byte character: the character does not fit.
    EXPECT_EQ(sync_core::os_thread_name("abcdefghijklmn\xc3\xa9z"), "abcdefghijklmn");
}

TEST(NamedThread, DestructorJoins) {
    int runs = 0;
    {
        sync_core::NamedThread t("kestova-test", [&] { ++runs; });
    }
    EXPECT_EQ(runs, 1);
}

}  // namespace
