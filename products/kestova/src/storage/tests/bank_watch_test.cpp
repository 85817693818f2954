#include "storage/bank_watch.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>

using namespace kestova::storage;
namespace fs = std::filesystem;
using std::chrono::milliseconds;

namespace {

struct BankWatchTest : ::testing::Test {
    fs::path root, folder;
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now() + std::chrono::hours(1);
    void SetUp() override {
        root = fs::temp_directory_path() / ("kestova-watch-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
        folder = root / "presets";
    }
    void TearDown() override { fs::remove_all(root); }
    BankWatch watch() {
        return BankWatch(folder, [this] { return now; });
    }
    // Sets the folder's modification time, as a change within one coarse tick of another leaves it.
    void set_mtime(std::chrono::system_clock::time_point t) {
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
        const timespec times[2] = {{ns / 1'000'000'000, ns % 1'000'000'000}, {ns / 1'000'000'000, ns % 1'000'000'000}};
        ASSERT_EQ(::utimensat(AT_FDCWD, folder.c_str(), times, 0), 0);
    }
};

TEST_F(BankWatchTest, SeesEntriesComeAndGoAndTheFolderAppearAndVanish) {
    BankWatch w = watch();
    EXPECT_TRUE(w.changed());  // the first look
    EXPECT_FALSE(w.changed());
    fs::create_directories(folder);
    EXPECT_TRUE(w.changed());
    EXPECT_FALSE(w.changed());
    const auto pinned = std::chrono::system_clock::now() - std::chrono::hours(1);
    std::ofstream(folder / "a.kspreset.json") << "{}";
    set_mtime(pinned);
    EXPECT_TRUE(w.changed());
    EXPECT_FALSE(w.changed());
    fs::remove_all(folder);
    EXPECT_TRUE(w.changed());
    EXPECT_FALSE(w.changed());
}

// A second change within the file system's time tick leaves the folder's time as it was: while
// the time seen is that recent, each look reports a possible change, and once it is older, one
// more look does before they stop.
TEST_F(BankWatchTest, ARecentFolderTimeIsNotTrustedUntilItsTickHasPassed) {
    fs::create_directories(folder);
    const auto changed_at = now - milliseconds(10);
    set_mtime(changed_at);
    BankWatch w = watch();
    EXPECT_TRUE(w.changed());
    std::ofstream(folder / "b.kspreset.json") << "{}";
    set_mtime(changed_at);  // the same tick
    EXPECT_TRUE(w.changed());
    EXPECT_TRUE(w.changed());
    now = changed_at + BankWatch::kCoarseTick + milliseconds(1);
    EXPECT_TRUE(w.changed());
    EXPECT_FALSE(w.changed());
}

}  // namespace
