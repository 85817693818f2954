/*
 * Checks how GUI memory is written to a state file and read back. Each test works in a folder of
 * its own, which the fixture clears before and after it. Together they cover a save and a second
 * save over it, loads of damaged or absent files into a map, and a save that cannot succeed.
 * Directory entries are counted to show that no temporary file stays behind.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "gui_core/memory_map.hpp"
#include "gui_shell/persistence.hpp"

namespace {

namespace fs = std::filesystem;
using gui_core::Id;
using gui_core::IdTypeMap;

class PersistenceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name keep test processes running at the same time out of each
        // other's folders.
        dir_ = fs::temp_directory_path() / ("gui_shell_persist_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an interrupted run with the same process id may have left; the folder itself
        // is not created here.
        fs::remove_all(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(PersistenceTest, RoundTripsThroughAFreshFolderAndLeavesNoTemporaryFile) {
    // Neither the test's folder nor "sub" exists yet, so the first save has to create both.
    const fs::path file = dir_ / "sub" / "gui_state.bin";
    IdTypeMap m;
    m.insert_persisted<std::int32_t>(Id::make("split"), 312);
    m.insert_persisted<bool>(Id::make("panel-open"), true);
    m.insert_temp<std::int32_t>(Id::make("hover"), 7);
    std::string err;
    ASSERT_TRUE(gui_shell::save_memory(file, m, &err)) << err;
    // Saving again replaces the file in place.
    m.insert_persisted<std::int32_t>(Id::make("split"), 400);
    ASSERT_TRUE(gui_shell::save_memory(file, m, &err)) << err;
    std::size_t entries = 0;
    for (const auto& e : fs::directory_iterator(file.parent_path())) {
        ++entries;
        EXPECT_EQ(e.path().filename(), "gui_state.bin");
    }
    EXPECT_EQ(entries, 1u);

    IdTypeMap back;
    ASSERT_TRUE(gui_shell::load_memory(file, back));
    EXPECT_EQ(back.get_persisted<std::int32_t>(Id::make("split")), 400);
    EXPECT_EQ(back.get_persisted<bool>(Id::make("panel-open")), true);
    EXPECT_FALSE(back.get_temp<std::int32_t>(Id::make("hover")).has_value());  // temporary part stays out
}

TEST_F(PersistenceTest, CorruptOrMissingFileIsIgnored) {
    fs::create_directories(dir_);
    IdTypeMap good;
    good.insert_persisted<std::int32_t>(Id::make("split"), 312);
    // Valid saved bytes, so that the truncated case starts like a real state file and breaks off
    // halfway.
    const std::string bytes = good.save();
    struct Case {
        const char* name;
        std::string content;
    };
    const Case cases[] = {
        {"garbage", "\x01\xff not a state file \x00\x7f"},
        {"truncated", bytes.substr(0, bytes.size() / 2)},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir_ / c.name;
        std::ofstream(file, std::ios::binary) << c.content;
        IdTypeMap m;
        // Put in before the load, this entry shows whether a bad file wipes or replaces what the
        // map already holds.
        m.insert_persisted<std::int32_t>(Id::make("keep"), 5);
        gui_shell::load_memory(file, m);  // may accept an empty memory, must not crash or lose entries
        EXPECT_EQ(m.get_persisted<std::int32_t>(Id::make("keep")), 5);
        // Nothing from the half-length file may reach the map either.
        EXPECT_FALSE(m.get_persisted<std::int32_t>(Id::make("split")).has_value());
    }
    IdTypeMap m;
    EXPECT_FALSE(gui_shell::load_memory(dir_ / "absent", m));
}

TEST_F(PersistenceTest, UnwritableTargetReportsFailure) {
    // A folder already standing at the target path makes the save fail, because a regular file
    // cannot replace it.
    fs::create_directories(dir_ / "target-is-a-folder");
    IdTypeMap m;
    std::string err;
    EXPECT_FALSE(gui_shell::save_memory(dir_ / "target-is-a-folder", m, &err));
    EXPECT_FALSE(err.empty());
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_)) ++entries;
    EXPECT_EQ(entries, 1u);  // the temporary file is gone again
}

}  // namespace
