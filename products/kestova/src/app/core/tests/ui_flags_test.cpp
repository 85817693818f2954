/*
 * Checks the starting values of the UI state and the one-place slot for a waiting dialog, which is
 * replaced by assignment and emptied by take().
 */
#include "app/core/ui_flags.hpp"

#include <gtest/gtest.h>

namespace kestova::app::core {
namespace {

TEST(UiFlags, Defaults) {
    const UiFlags flags;
    EXPECT_TRUE(flags.rig_name_draft.empty());
    EXPECT_TRUE(flags.rig_search.empty());
    EXPECT_TRUE(flags.pending_dialog.is_none());
    // Runs over the whole array, so a card added later is checked too.
    for (CardState s : flags.card_states) EXPECT_EQ(s, CardState::FollowEnabled);
    EXPECT_EQ(flags.left_split, 236.0f);
    EXPECT_EQ(flags.right_split, 240.0f);
    EXPECT_EQ(flags.rail_tab, 0);
    EXPECT_EQ(flags.rig_category, kAllRigCategories);
    // One check for seven flags, so a failure does not tell which of them was set.
    EXPECT_FALSE(flags.add_module_open || flags.audio_settings_open || flags.save_dialog_open || flags.tuner_open ||
                 flags.focus_name_field || flags.text_field_focused || flags.about_open);
    EXPECT_EQ(flags.tuner_reference, 0);
    EXPECT_EQ(flags.selected_module, kNoModule);
    EXPECT_EQ(flags.added_module, kNoModule);
}

TEST(PendingDialog, SettingOneReplacesTheWaitingOne) {
    UiFlags flags;
    flags.pending_dialog.set(PendingDialog::DiscardAndLoad{"Edge of Breakup", RigBank::Factory, "Edge of Breakup"});
    ASSERT_TRUE(flags.pending_dialog.get_if<PendingDialog::DiscardAndLoad>());
    // Plain assignment replaces the waiting dialog just as set() fills it, so the discard request
    // is lost and not queued.
    flags.pending_dialog = PendingDialog::ConfirmDelete{"Mine"};
    EXPECT_FALSE(flags.pending_dialog.get_if<PendingDialog::DiscardAndLoad>());
    ASSERT_TRUE(flags.pending_dialog.get_if<PendingDialog::ConfirmDelete>());
    EXPECT_EQ(flags.pending_dialog.get_if<PendingDialog::ConfirmDelete>()->name, "Mine");

    // take() hands over the dialog and leaves the slot empty, so one request is not acted on
    // twice.
    const PendingDialog taken = flags.pending_dialog.take();
    EXPECT_TRUE(flags.pending_dialog.is_none());
    EXPECT_TRUE(taken.get_if<PendingDialog::ConfirmDelete>());
}

TEST(UiWorkArea, StartsEmptyAndClosed) {
    UiWorkArea area;
    EXPECT_FALSE(area.frame_open);
    EXPECT_TRUE(area.actions.empty());
    EXPECT_EQ(area.flags, UiFlags{});
}

}  // namespace
}  // namespace kestova::app::core
