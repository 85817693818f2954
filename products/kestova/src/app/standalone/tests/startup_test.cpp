/*
 * Checks what load_settings_or_defaults() returns and what it leaves on disk when settings.json is
 * missing or does not parse. The fixture gives each test an empty data folder through
 * KESTOVA_DATA_HOME. A test first puts its files there, then loads, then looks at the settings,
 * the notice and the files that remain.
 */
#include "app/standalone/startup.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "storage/settings_store.hpp"

namespace fs = std::filesystem;
using namespace kestova;
using namespace kestova::app::core;
using namespace kestova::app::standalone;

namespace {

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep runs side by side out of each other's folders.
        home = fs::temp_directory_path() / ("kestova-startup-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that ended early under the same process id may have left files, which would change
        // what the load finds.
        fs::remove_all(home);
        ::setenv("KESTOVA_DATA_HOME", home.c_str(), 1);
        // Asked for only after the variable is set, so that the tests write where the program will
        // look.
        dir = storage::settings_store::data_home();
        fs::create_directories(dir);
    }
    void TearDown() override {
        ::unsetenv("KESTOVA_DATA_HOME");
        fs::remove_all(home);
    }
    fs::path home, dir;
};

TEST_F(StartupTest, UnreadableSettingsAreSetAsideAndDefaultsApply) {
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before the load reads it.
    std::ofstream(dir / "settings.json") << "{ broken";
    const LoadedSettings loaded = load_settings_or_defaults();
    EXPECT_TRUE(loaded.rejected);
    EXPECT_EQ(loaded.settings.audio.sample_rate, 48000u);
    EXPECT_EQ(loaded.settings.audio.buffer_frames, 256u);
    EXPECT_FALSE(fs::exists(dir / "settings.json"));
    EXPECT_TRUE(fs::exists(dir / "settings.rejected.json"));
}

TEST_F(StartupTest, MissingSettingsAreTheDefaultsWithoutRejection) {
    const LoadedSettings loaded = load_settings_or_defaults();
    EXPECT_FALSE(loaded.rejected);
    EXPECT_EQ(loaded.settings, storage::StoredSettings::make_default());
}

}  // namespace

namespace {

TEST_F(StartupTest, UnreadableSettingsNoticeSaysWhereTheOldFileWent) {
    std::ofstream(dir / "settings.json") << "{ broken";
    const LoadedSettings loaded = load_settings_or_defaults();
    ASSERT_TRUE(loaded.notice);
    // rfind with position 0 can match only at the very start, so a result of 0 means the notice
    // begins with this text.
    EXPECT_EQ(loaded.notice->rfind("Settings unreadable: ", 0), 0u) << *loaded.notice;
    EXPECT_NE(loaded.notice->find("; the old file is kept as settings.rejected.json"), std::string::npos)
        << *loaded.notice;
}

TEST_F(StartupTest, SettingsThatCannotBeSetAsideStartThisLaunchFromDefaults) {
    // Each folder made below holds another one, "kept", so it is not empty and a plain remove
    // cannot clear the name either.
    std::ofstream(dir / "settings.json") << "{ broken";
    // Every name the set-aside file could take is held by a folder: the move fails.
    for (unsigned i = 1; i <= storage::settings_store::kMaxRejectedFiles; ++i)
        fs::create_directories(dir / storage::settings_store::rejected_file_name(i) / "kept");
    const LoadedSettings loaded = load_settings_or_defaults();
    ASSERT_TRUE(loaded.notice);
    EXPECT_EQ(loaded.notice->rfind("Settings unreadable: ", 0), 0u) << *loaded.notice;
    EXPECT_NE(loaded.notice->find("; this launch starts from defaults"), std::string::npos) << *loaded.notice;
    EXPECT_EQ(loaded.settings.audio.sample_rate, 48000u);
    // With no name free the unreadable file stays where it was, and its contents are not lost.
    EXPECT_TRUE(fs::exists(dir / "settings.json"));
}

// The first name is taken, so the number 2 goes in before the extension and both files survive
// with their own text.
TEST_F(StartupTest, ASecondRejectedFileKeepsTheFirst) {
    std::ofstream(dir / "settings.rejected.json") << "first";
    std::ofstream(dir / "settings.json") << "{ second";
    const LoadedSettings loaded = load_settings_or_defaults();
    ASSERT_TRUE(loaded.notice);
    EXPECT_NE(loaded.notice->find("; the old file is kept as settings.rejected-2.json"), std::string::npos)
        << *loaded.notice;
    std::ifstream first(dir / "settings.rejected.json"), second(dir / "settings.rejected-2.json");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(first), {}), "first");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(second), {}), "{ second");
}

TEST_F(StartupTest, ReadableSettingsGiveNoNotice) { EXPECT_FALSE(load_settings_or_defaults().notice); }

}  // namespace
