/*
 * These tests drive a Rig through edits, undo, redo, slot switches and installs, and check which
 * racks its history keeps. An edit changes current() in place, then push_if_changed compares it
 * with a copy taken beforehand and adds a new undo entry or merges into the newest one, depending
 * on the edit key and the time since the last edit. The undo stack includes the present rack, so a
 * fresh rig counts one entry and n entries allow n - 1 undos. Time comes from a fake clock that
 * the tests advance by hand. Two tests go through RigSession instead, to see what reaches the
 * engine port.
 */
#include "app/core/rig.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "domain/factory_rigs.hpp"
#include "fake_clock.hpp"
#include "rig_session_fixture.hpp"
#include "storage/preset_bank.hpp"

namespace kestova::app::core {
namespace {

namespace fs = std::filesystem;
using testing::FakeClock;

// Far below the 0.9 s merge window, so frames this far apart with the same key belong to one drag.
constexpr auto kFrame = std::chrono::milliseconds(16);
// Control index 0, so drag_frame with this key writes values[0] of the Drive module, which the
// tests read back.
const EditKey kDriveGain = EditKey::module_control(ModuleKind::Drive, 0);

// Every rig of the test reads its user bank from a private, empty data directory.
class RigTest : public ::testing::Test {
protected:
    // Runs before the test body, so the variable is in place before a Rig is built or a user rig
    // is saved.
    void SetUp() override {
        // Process id and test name keep tests that run in parallel out of each other's
        // directories.
        home_ = fs::temp_directory_path() / ("kestova-app-history-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an aborted run with the same process id may have left, since a leftover user
        // rig would change the list sizes.
        fs::remove_all(home_);
        fs::create_directories(home_);
        ::setenv("KESTOVA_DATA_HOME", home_.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("KESTOVA_DATA_HOME");
        // A Rig is a local of the test body, so it is already destroyed when its directory goes.
        fs::remove_all(home_);
    }

    // One frame of a drag: the control moves by one step and the frame is recorded.
    bool drag_frame(Rig& rig, const EditKey& key, float value) {
        // Must be a copy taken before the write, because push_if_changed finds the change by
        // comparing it with current().
        const RackState before = rig.current();
        rig.current().module(key.module).values[key.control_index] = value;
        // True means the frame changed the rack, also when it merged into the newest entry and the
        // stack did not grow.
        return rig.push_if_changed(before, key);
    }

    // An unkeyed edit of the master level: never merges.
    void step(Rig& rig, float level) {
        const RackState before = rig.current();
        rig.current().master_level_db = level;
        rig.push_if_changed(before, std::nullopt);
    }

    fs::path home_;
    FakeClock clock_;
};

TEST_F(RigTest, NewRigIsTheCleanDefault) {
    Rig rig("/some/folder", clock_.source());
    EXPECT_FALSE(rig.can_undo());
    EXPECT_FALSE(rig.can_redo());
    EXPECT_FALSE(rig.is_dirty());
    EXPECT_EQ(rig.name(), "Zaravad Uvivoz Avedo");
    EXPECT_EQ(rig.source(), RigSource::Factory);
    EXPECT_EQ(rig.active_slot(), Slot::A);
    EXPECT_EQ(rig.folder_text(), "/some/folder");
    EXPECT_EQ(rig.current(), RackState::make_default());
    EXPECT_EQ(rig.other_slot(), RackState::make_default());
    // An exact count holds only because the user bank is empty here.
    ASSERT_EQ(rig.rig_list().size(), domain::FACTORY_RIG_COUNT);
    EXPECT_EQ(rig.rig_list().front(), (RigEntry{"Zaravad Uvivoz Avedo", RigBank::Factory}));
}

TEST_F(RigTest, RigListPutsUserRigsAfterTheFactoryRigs) {
    RackState rack;
    rack.tempo_bpm = 90.0f;
    // Saved before the Rig is built, so the list it starts with already includes the file.
    ASSERT_TRUE(storage::preset_bank::save_user_rig("My Crunch", rack).ok());
    Rig rig("", clock_.source());
    ASSERT_EQ(rig.rig_list().size(), domain::FACTORY_RIG_COUNT + 1);
    EXPECT_EQ(rig.rig_list().back(), (RigEntry{"My Crunch", RigBank::User}));
    EXPECT_EQ(rig.rig_list()[35].name, domain::FACTORY_RIG_NAMES[35]);
}

TEST_F(RigTest, ContinuousDragIsOneStep) {
    Rig rig("", clock_.source());
    const RackState start = rig.current();
    // Two seconds of frames, never a pause of 0.9 s.
    for (int i = 1; i <= 125; ++i) {
        EXPECT_TRUE(drag_frame(rig, kDriveGain, 0.004f * static_cast<float>(i)));
        clock_.advance(kFrame);
    }
    // The starting rack plus one merged entry. 125 frames of 16 ms make 2 s, longer than the
    // window, so the window runs from the latest edit and not from the start of the drag.
    EXPECT_EQ(rig.history().undo_stack().size(), 2u);
    ASSERT_TRUE(rig.undo());
    EXPECT_EQ(rig.current(), start);
    EXPECT_FALSE(rig.can_undo());
}

TEST_F(RigTest, PauseOfASecondStartsANewStep) {
    Rig rig("", clock_.source());
    drag_frame(rig, kDriveGain, 0.1f);
    clock_.advance(kFrame);
    drag_frame(rig, kDriveGain, 0.2f);
    clock_.advance(std::chrono::seconds(1));
    drag_frame(rig, kDriveGain, 0.3f);
    // The default, 0.1 merged into 0.2, and 0.3 after the pause. One undo therefore lands on 0.2,
    // and 0.1 can no longer be reached.
    EXPECT_EQ(rig.history().undo_stack().size(), 3u);
    rig.undo();
    EXPECT_EQ(rig.current().module(ModuleKind::Drive).values[0], 0.2f);
}

TEST_F(RigTest, MergeWindowEndsAtNineTenthsOfASecond) {
    Rig rig("", clock_.source());
    drag_frame(rig, kDriveGain, 0.1f);
    drag_frame(rig, kDriveGain, 0.2f);  // first entry is never overwritten: this one merges
    // One nanosecond short of 0.9 s still merges, while exactly 900 ms below starts a new step, so
    // the limit itself is outside the window.
    clock_.advance(std::chrono::nanoseconds(899'999'999));
    drag_frame(rig, kDriveGain, 0.3f);
    EXPECT_EQ(rig.history().undo_stack().size(), 2u);
    clock_.advance(std::chrono::milliseconds(900));
    drag_frame(rig, kDriveGain, 0.4f);
    EXPECT_EQ(rig.history().undo_stack().size(), 3u);
}

TEST_F(RigTest, OtherTargetsOrNoKeyStartNewSteps) {
    Rig rig("", clock_.source());
    drag_frame(rig, kDriveGain, 0.1f);
    // The clock stands still in this test, so only the key decides between merging and a new step.
    drag_frame(rig, EditKey::module_control(ModuleKind::Drive, 1), 0.5f);
    EXPECT_EQ(rig.history().undo_stack().size(), 3u);
    step(rig, -3.0f);
    EXPECT_EQ(rig.history().undo_stack().size(), 4u);
    // An edit without a key leaves nothing to merge with, so the next keyed edit starts its own
    // step.
    EXPECT_FALSE(rig.history().last_edit().has_value());

    // Level and tempo share the master key and merge.
    RackState before = rig.current();
    rig.current().master_level_db = -6.0f;
    rig.push_if_changed(before, EditKey::master());
    before = rig.current();
    rig.current().tempo_bpm = 140.0f;
    rig.push_if_changed(before, EditKey::master());
    // The level edit adds the fifth entry and the tempo edit merges into it.
    EXPECT_EQ(rig.history().undo_stack().size(), 5u);
}

TEST_F(RigTest, UndoThenEditClearsRedoAndStartsANewStep) {
    Rig rig("", clock_.source());
    drag_frame(rig, kDriveGain, 0.1f);
    clock_.advance(std::chrono::seconds(1));
    drag_frame(rig, kDriveGain, 0.2f);
    ASSERT_TRUE(rig.undo());
    EXPECT_TRUE(rig.can_redo());
    clock_.advance(kFrame);
    // Same key and only 16 ms later, which would merge if undo had not forgotten the last edit.
    // Merging here would overwrite the 0.1 entry.
    drag_frame(rig, kDriveGain, 0.7f);
    EXPECT_FALSE(rig.can_redo());
    // 0.1 stays recorded below the new step.
    EXPECT_EQ(rig.history().undo_stack().size(), 3u);
    rig.undo();
    EXPECT_EQ(rig.current().module(ModuleKind::Drive).values[0], 0.1f);
}

TEST_F(RigTest, RedoRestoresTheUndoneRack) {
    Rig rig("", clock_.source());
    drag_frame(rig, kDriveGain, 0.1f);
    // Written without a push, so no history entry holds it. Undo replaces the whole rack with the
    // recorded one, and the flag goes with it.
    rig.current().bypass = true;  // undo restores every field, the bypass flag included
    rig.undo();
    EXPECT_FALSE(rig.current().bypass);
    ASSERT_TRUE(rig.redo());
    EXPECT_EQ(rig.current().module(ModuleKind::Drive).values[0], 0.1f);
    // The redo stack held one rack, and with nothing left redo reports false.
    EXPECT_FALSE(rig.redo());
    // Undo forgot the last edit, so the next drag keeps the redone entry as its own step.
    clock_.advance(kFrame);
    drag_frame(rig, kDriveGain, 0.2f);
    EXPECT_EQ(rig.history().undo_stack().size(), 3u);
}

// The history only records; whether the engine hears a frame is the rig session's, which hands
// the engine a rack that moved from what it heard last.
TEST_F(RigTest, ChangeAndBackInOneFrameRecordsAndPublishesNothing) {
    testing::SessionUnderTest s;
    RigSession& session = s.session;
    const RackState before = session.current();
    // The session compares the rack at end_edits with earlier state, so both writes between the
    // two calls count as one frame with no net change.
    session.begin_edits();
    session.current().module(ModuleKind::Drive).values[0] = 0.9f;
    session.current().module(ModuleKind::Drive).values[0] = before.module(ModuleKind::Drive).values[0];
    session.end_edits(true, kDriveGain);
    EXPECT_TRUE(s.port.handed.empty());
    EXPECT_EQ(session.history().undo_stack().size(), 1u);
}

TEST_F(RigTest, ReturnToTheRecordedRackPublishesWithoutRecording) {
    testing::SessionUnderTest s;
    RigSession& session = s.session;
    session.begin_edits();
    session.current().module(ModuleKind::Drive).values[0] = 0.6f;
    session.end_edits(true, kDriveGain);
    const RackState recorded = session.current();
    // Switching slots records nothing, so the newest history entry is still the 0.6 rack from slot
    // A.
    session.toggle_compare();  // current is now the untouched B slot
    EXPECT_EQ(session.active_slot(), Slot::B);
    // Drops the frames handed over so far, so that the count below covers only the edit in slot B.
    s.port.handed.clear();
    session.begin_edits();
    session.current().module(ModuleKind::Drive).values[0] = 0.6f;
    // Slot B started equal to slot A, so the same single edit makes the racks equal in every
    // field.
    ASSERT_EQ(session.current(), recorded);
    session.end_edits(true, kDriveGain);
    ASSERT_EQ(s.port.handed.size(), 1u);
    EXPECT_EQ(s.port.handed[0].rack, recorded);
    // The rack equals the newest entry, so the stack stays at the default and 0.6, though the
    // engine still had to be told.
    EXPECT_EQ(session.history().undo_stack().size(), 2u);
}

TEST_F(RigTest, HistoryKeepsTheNewestSixtyFourRacks) {
    Rig rig("", clock_.source());
    // Without a key no step merges, and multiples of 0.25 are exact in a float, so the comparisons
    // below need no tolerance.
    for (int i = 1; i <= 64; ++i) step(rig, -0.25f * static_cast<float>(i));
    // 65 racks recorded: the default rig is gone.
    EXPECT_EQ(rig.history().undo_stack().size(), 64u);
    EXPECT_EQ(rig.history().undo_stack().front().master_level_db, -0.25f);
    int undos = 0;
    while (rig.undo()) ++undos;
    // 64 entries give 63 undos, as the last one left is the present rack.
    EXPECT_EQ(undos, 63);
    EXPECT_EQ(rig.current().master_level_db, -0.25f);
}

TEST_F(RigTest, DirtyFollowsBaselineAndSource) {
    Rig rig("", clock_.source());
    step(rig, -2.0f);
    EXPECT_TRUE(rig.is_dirty());
    // Dirty compares the rack with the baseline, so moving the baseline clears it without touching
    // the history.
    rig.set_baseline(rig.current());
    EXPECT_FALSE(rig.is_dirty());
    rig.mark_unsaved();
    EXPECT_EQ(rig.name(), "Unsaved rig");
    EXPECT_TRUE(rig.is_dirty());  // even though current equals baseline
}

TEST_F(RigTest, InstallStartsAFreshHistory) {
    Rig rig("", clock_.source());
    step(rig, -2.0f);
    // Leaves slot B active and two history entries, so the checks below prove that install resets
    // both.
    rig.toggle_compare();
    auto lead = domain::builder::factory_rig("Liquid Solo Lead");
    ASSERT_TRUE(lead);
    rig.install(*lead, "Liquid Solo Lead", RigSource::Factory);
    EXPECT_EQ(rig.current(), *lead);
    EXPECT_EQ(rig.other_slot(), *lead);
    EXPECT_EQ(rig.baseline(), *lead);
    EXPECT_EQ(rig.active_slot(), Slot::A);
    EXPECT_FALSE(rig.can_undo());
    EXPECT_FALSE(rig.can_redo());
    EXPECT_FALSE(rig.is_dirty());
    EXPECT_EQ(rig.name(), "Liquid Solo Lead");
}

TEST_F(RigTest, CompareAndCopyLeaveHistoryAndBaselineAlone) {
    Rig rig("", clock_.source());
    step(rig, -5.0f);
    rig.copy_to_other_slot();
    EXPECT_EQ(rig.other_slot().master_level_db, -5.0f);
    rig.toggle_compare();
    // The second switch returns to slot A, and neither switch nor the copy adds to the default and
    // -5 entries.
    rig.toggle_compare();
    EXPECT_EQ(rig.active_slot(), Slot::A);
    EXPECT_EQ(rig.history().undo_stack().size(), 2u);
    EXPECT_EQ(rig.baseline(), RackState::make_default());
}

TEST(EditKeyTest, MasterKeysIgnoreModuleFields) {
    // Equality skips the module and control index for master keys, which is what lets level and
    // tempo edits merge.
    EXPECT_EQ(EditKey::master(), (EditKey{EditKey::Kind::Master, ModuleKind::Reverb, 3}));
    EXPECT_NE(EditKey::master(), EditKey::module_control(ModuleKind::Gate, 0));
    EXPECT_NE(EditKey::module_control(ModuleKind::Gate, 0), EditKey::module_control(ModuleKind::Gate, 1));
    EXPECT_TRUE(util::to_owned_strings({}).empty());
}

}  // namespace
}  // namespace kestova::app::core
