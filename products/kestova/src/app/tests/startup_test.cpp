/*
 * Loads the application's settings from a private data directory and checks what a launch gets
 * when the file is broken, absent or impossible to move away. The fixture points KESTOVA_DATA_HOME
 * at a fresh temporary folder before asking the settings store for its path, and each test then
 * prepares that folder and calls load_settings_or_defaults once. The checks cover the returned
 * settings, the rejected flag, the notice text and the files left on disk.
 */
#include "app/startup.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "storage/settings_store.hpp"

namespace fs = std::filesystem;
using namespace kestova;
using namespace kestova::app;

namespace {

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name together keep tests that run in parallel processes out of each
        // other's folder.
        home = fs::temp_directory_path() / ("kestova-startup-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an aborted run with the same process id may have left.
        fs::remove_all(home);
        ::setenv("KESTOVA_DATA_HOME", home.c_str(), 1);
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
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // load.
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
    EXPECT_EQ(loaded.notice->rfind("Settings unreadable: ", 0), 0u) << *loaded.notice;
    EXPECT_NE(loaded.notice->find("; the old file is kept as settings.rejected.json"), std::string::npos)
        << *loaded.notice;
}

TEST_F(StartupTest, SettingsThatCannotBeSetAsideStartThisLaunchFromDefaults) {
    std::ofstream(dir / "settings.json") << "{ broken";
    // A folder with something in it where the set-aside file would go: the move fails.
    fs::create_directories(dir / "settings.rejected.json" / "kept");
    const LoadedSettings loaded = load_settings_or_defaults();
    ASSERT_TRUE(loaded.notice);
    EXPECT_EQ(loaded.notice->rfind("Settings unreadable: ", 0), 0u) << *loaded.notice;
    EXPECT_NE(loaded.notice->find("; this launch starts from defaults"), std::string::npos) << *loaded.notice;
    EXPECT_EQ(loaded.settings.audio.sample_rate, 48000u);
    // With the move blocked, the unreadable file must stay where it was.
    EXPECT_TRUE(fs::exists(dir / "settings.json"));
}

// The folder is empty here, so the load that gives no notice is one without a settings file.
TEST_F(StartupTest, ReadableSettingsGiveNoNotice) { EXPECT_FALSE(load_settings_or_defaults().notice); }

}  // namespace
