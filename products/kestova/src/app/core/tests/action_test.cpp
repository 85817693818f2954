/*
 * Checks how actions compare and how the frame queue relies on that comparison. A table puts pairs
 * of actions through equality in both directions; further tests fix variant indices, show that an
 * action keeps its own text, and push short series through a queue to see which actions survive.
 * The queue's results follow from equality: an action equal to one still queued is dropped, while
 * NaN payloads, unequal even to themselves, both stay.
 */
#include "app/core/action.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace kestova::app::core {
namespace {

// NaN compares unequal to itself, so rows using it tell a comparison by value from one by bytes.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// One row of the table: two actions, whether they should be equal, and the text a failure prints
// to identify the row.
struct EqualityCase {
    const char* what;
    Action a;
    Action b;
    bool equal;
};

// Floats compare by value, so 0 equals -0 although their bits differ. A gesture target compares
// just the fields its kind uses: a master level target carrying Gate and 0 equals one carrying
// Reverb and 9, while a module control needs the same module and index. An absent device name
// stands for the default device and differs from an empty name.
TEST(ActionEquality, FollowsThePayloadRules) {
    using A = Action;
    const std::vector<EqualityCase> cases = {
        {"same parameter value", A::SetParameter{ModuleKind::Amp, 2, 0.5f}, A::SetParameter{ModuleKind::Amp, 2, 0.5f},
         true},
        {"different parameter value", A::SetParameter{ModuleKind::Amp, 2, 0.5f},
         A::SetParameter{ModuleKind::Amp, 2, 0.6f}, false},
        {"different control index", A::SetParameter{ModuleKind::Amp, 2, 0.5f},
         A::SetParameter{ModuleKind::Amp, 3, 0.5f}, false},
        {"NaN parameter never equals itself", A::SetParameter{ModuleKind::Amp, 2, kNaN},
         A::SetParameter{ModuleKind::Amp, 2, kNaN}, false},
        {"0 equals -0 (level)", A::SetMasterLevel{0.0f}, A::SetMasterLevel{-0.0f}, true},
        {"NaN tempo", A::SetTempo{kNaN}, A::SetTempo{kNaN}, false},
        {"0 equals -0 (looper)", A::SetLooperLevel{-0.0f}, A::SetLooperLevel{0.0f}, true},
        {"same variant without payload", A::TapTempo{}, A::TapTempo{}, true},
        {"different variants without payload", A::Undo{}, A::Redo{}, false},
        {"texts compare bytes", A::SetRigNameDraft{"Lead"}, A::SetRigNameDraft{"Lead"}, true},
        {"case matters", A::SetRigNameDraft{"Lead"}, A::SetRigNameDraft{"lead"}, false},
        {"empty texts", A::SaveRigAs{""}, A::SaveRigAs{std::string()}, true},
        {"load needs the same bank", A::LoadRig{"Edge of Breakup", RigBank::Factory},
         A::LoadRig{"Edge of Breakup", RigBank::User}, false},
        {"load same rig", A::LoadRig{"Edge of Breakup", RigBank::User}, A::LoadRig{"Edge of Breakup", RigBank::User},
         true},
        {"default device twice", A::SetInputDevice{std::nullopt}, A::SetInputDevice{std::nullopt}, true},
        {"default vs named device", A::SetInputDevice{std::nullopt}, A::SetInputDevice{"USB"}, false},
        {"empty name is not the default", A::SetOutputDevice{""}, A::SetOutputDevice{std::nullopt}, false},
        {"input and output are different actions", A::SetInputDevice{"USB"}, A::SetOutputDevice{"USB"}, false},
        {"gesture master vs tempo", A::BeginParameterGesture{ParamTarget::master_level()},
         A::BeginParameterGesture{ParamTarget::tempo()}, false},
        {"gesture master ignores unused fields",
         A::BeginParameterGesture{ParamTarget{ParamTarget::MasterLevel, ModuleKind::Gate, 0}},
         A::BeginParameterGesture{ParamTarget{ParamTarget::MasterLevel, ModuleKind::Reverb, 9}}, true},
        {"gesture switch compares kind", A::BeginParameterGesture{ParamTarget::module_switch(ModuleKind::Gate)},
         A::BeginParameterGesture{ParamTarget::module_switch(ModuleKind::Comp)}, false},
        {"gesture switch ignores index",
         A::EndParameterGesture{ParamTarget{ParamTarget::ModuleSwitch, ModuleKind::Delay, 1}},
         A::EndParameterGesture{ParamTarget{ParamTarget::ModuleSwitch, ModuleKind::Delay, 4}}, true},
        {"gesture control compares kind", A::BeginParameterGesture{ParamTarget::module_control(ModuleKind::Amp, 1)},
         A::BeginParameterGesture{ParamTarget::module_control(ModuleKind::Cab, 1)}, false},
        {"gesture control compares index", A::BeginParameterGesture{ParamTarget::module_control(ModuleKind::Amp, 1)},
         A::BeginParameterGesture{ParamTarget::module_control(ModuleKind::Amp, 2)}, false},
        {"begin vs end of the same target", A::BeginParameterGesture{ParamTarget::module_control(ModuleKind::Amp, 1)},
         A::EndParameterGesture{ParamTarget::module_control(ModuleKind::Amp, 1)}, false},
        {"theme choice all bytes", A::SetThemeChoice{ThemeChoice{0, 0, 2, 1}},
         A::SetThemeChoice{ThemeChoice{0, 1, 2, 1}}, false},
        {"move position", A::MoveModule{3, ModuleKind::Eq}, A::MoveModule{4, ModuleKind::Eq}, false},
        {"swap order matters", A::SwapModules{ModuleKind::Eq, ModuleKind::Cab},
         A::SwapModules{ModuleKind::Cab, ModuleKind::Eq}, false},
        {"enable flag", A::SetModuleEnabled{true, ModuleKind::Gate}, A::SetModuleEnabled{false, ModuleKind::Gate},
         false},
        {"rates", A::SetSampleRate{48000}, A::SetSampleRate{48000}, true},
        {"rate vs buffer", A::SetSampleRate{256}, A::SetBufferFrames{256}, false},
        {"looper command", A::SendLooperCommand{shared::LooperCommand::PlayOrStop},
         A::SendLooperCommand{shared::LooperCommand::Clear}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.what;
        // The reversed order catches an equality that is not symmetric, for instance one that
        // handles an absent name on its left side alone.
        EXPECT_EQ(c.b == c.a, c.equal) << c.what << " (reversed)";
    }
}

// Pins sampled positions in the variant, counted from 0. An alternative inserted ahead of Undo
// would move it from 46 to 47 and fail here; one appended after the last leaves these checks
// passing.
TEST(ActionEquality, VariantsKeepTheirDeclaredOrder) {
    EXPECT_EQ(Action(Action::SelectModule{ModuleKind::Gate}).index(), 0u);
    EXPECT_EQ(Action(Action::SetParameter{ModuleKind::Gate, 0, 0.0f}).index(), 8u);
    EXPECT_EQ(Action(Action::TapTempo{}).index(), 14u);
    EXPECT_EQ(Action(Action::SetRigNameDraft{"x"}).index(), 29u);
    EXPECT_EQ(Action(Action::Undo{}).index(), 46u);
    EXPECT_EQ(Action(Action::SetThemeChoice{}).index(), 48u);
}

// The source string is rewritten after the action is built, so a payload that merely pointed at
// the caller's characters would no longer read as the original name.
TEST(ActionText, CopiesOwnTheirBytes) {
    std::string source = "Ambient Shimmer Wash";
    Action a = Action::SaveRigAs{source};
    source.assign("changed");
    Action b = a;
    EXPECT_EQ(b.get_if<Action::SaveRigAs>()->name.view(), "Ambient Shimmer Wash");
    // Giving the copy a new name must leave the first action's text alone, which rules out storage
    // shared between copies.
    b = Action::SaveRigAs{"other"};
    EXPECT_EQ(a.get_if<Action::SaveRigAs>()->name.view(), "Ambient Shimmer Wash");
}

// Pushes the list into a fresh queue as a single frame and returns what was kept, so no case sees
// actions left by another.
std::vector<Action> pushed(std::initializer_list<Action> actions) {
    ActionQueue q;
    for (const auto& a : actions) q.push(a);
    return q.take();
}

// A new action is compared with the whole queue, not just its latest entry: in tap, tempo, tap the
// last tap is dropped although a tempo lies between the two.
TEST(ActionQueue, DropsActionsAlreadyQueuedInTheFrame) {
    auto taps = pushed({Action::TapTempo{}, Action::SetTempo{100.0f}, Action::TapTempo{}});
    // The size is asserted, not merely expected, so that a short result ends the test before an
    // element is read out of range.
    ASSERT_EQ(taps.size(), 2u);
    EXPECT_TRUE(taps[0].is<Action::TapTempo>());

    auto undos = pushed({Action::Undo{}, Action::Undo{}, Action::Redo{}});
    // The second Undo is dropped and Redo stays, as it is a different variant: two undo presses in
    // one frame count as one.
    EXPECT_EQ(undos.size(), 2u);

    // A, B, A keeps A and B: the draft ends as B.
    auto drafts = pushed({Action::SetRigNameDraft{"A"}, Action::SetRigNameDraft{"B"}, Action::SetRigNameDraft{"A"}});
    ASSERT_EQ(drafts.size(), 2u);
    EXPECT_EQ(drafts.back().get_if<Action::SetRigNameDraft>()->text.view(), "B");

    // Two values for one control are both kept in push order; the same value twice is one.
    auto values =
        pushed({Action::SetParameter{ModuleKind::Drive, 0, 0.2f}, Action::SetParameter{ModuleKind::Drive, 0, 0.4f},
                Action::SetParameter{ModuleKind::Drive, 0, 0.4f}});
    ASSERT_EQ(values.size(), 2u);
    // Exact comparison works here, as the value is stored as given with no arithmetic on it.
    EXPECT_EQ(values[1].get_if<Action::SetParameter>()->value, 0.4f);

    // NaN is never a duplicate, not even of itself.
    auto nans =
        pushed({Action::SetParameter{ModuleKind::Drive, 0, kNaN}, Action::SetParameter{ModuleKind::Drive, 0, kNaN}});
    EXPECT_EQ(nans.size(), 2u);

    auto devices = pushed(
        {Action::SetInputDevice{std::nullopt}, Action::SetInputDevice{"USB"}, Action::SetInputDevice{std::nullopt}});
    // Two absent names are equal, so the third push is dropped and the queue holds the default
    // device, then USB.
    EXPECT_EQ(devices.size(), 2u);
}

// Taking the actions ends the frame: it hands them over and empties the queue, so an action seen
// before can be queued again.
TEST(ActionQueue, TakeLeavesAnEmptyQueue) {
    ActionQueue q;
    q.push(Action::ToggleBypass{});
    auto first = q.take();
    EXPECT_EQ(first.size(), 1u);
    EXPECT_TRUE(q.empty());
    // The duplicate check covers only the frame that is still queued.
    q.push(Action::ToggleBypass{});
    // Were the taken toggle still remembered, this push would be dropped as a duplicate and the
    // size would be 0.
    EXPECT_EQ(q.size(), 1u);
}

}  // namespace
}  // namespace kestova::app::core
