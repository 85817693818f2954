// The fixture's view shows what the fixture holds, borrowed rather than copied.
#include "ui/testkit/view_fixture.hpp"

#include <gtest/gtest.h>

namespace kestova::ui::testkit {
namespace {

// The comparisons by address are the point here: a view that copied the rack would hold an equal
// rack at another address.
TEST(ViewFixture, TheViewBorrowsTheFixturesRigAndMapsTheSourceToABank) {
    ViewFixture f;
    f.rack.module(domain::ModuleKind::Drive).enabled = true;
    f.custom_ir = "room.wav";
    // The fields are set before this call because view() makes its optional texts when called.
    const app::core::FrameView v = f.view();
    EXPECT_EQ(&v.rack, &f.rack);
    EXPECT_EQ(v.rig_name, "Zaravad Uvivoz Avedo");
    ASSERT_EQ(v.rig_list.size(), 36u);
    EXPECT_EQ(v.rig_list.data(), f.rig_list.data());
    EXPECT_EQ(v.custom_ir, std::optional<std::string_view>("room.wav"));
    EXPECT_FALSE(v.audio_problem);
    EXPECT_TRUE(v.host == app::core::kStandaloneUiPolicy);
    EXPECT_FALSE(v.engine_running || v.input_available || v.bypass);
    EXPECT_EQ(v.rig_bank(), domain::RigBank::Factory);
    f.rig_source = app::core::RigSource::User;
    // Each change of source is read through a new view; an unsaved rig yields an empty optional,
    // as it belongs to no bank.
    EXPECT_EQ(f.view().rig_bank(), domain::RigBank::User);
    f.rig_source = app::core::RigSource::Unsaved;
    EXPECT_FALSE(f.view().rig_bank());
}

}  // namespace
}  // namespace kestova::ui::testkit
