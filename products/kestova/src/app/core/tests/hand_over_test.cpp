// One road for an edit in both hosts: a frame's actions edit the rig session's rack, and the
// session hands the port the rack and the changes as a host's parameters carry them, once per
// frame, in the order the actions made them; the history only records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/dispatcher.hpp"
#include "app/core/tests/rig_session_fixture.hpp"
#include "domain/parameter/address.hpp"
#include "storage/tests/bank_fixture.hpp"

namespace kestova::app::core {
namespace {

using domain::ModuleKind;
using domain::ParameterAddress;
using domain::ParameterKind;
using domain::RackState;
using testing::SessionUnderTest;
using C = RigChange;

// The dispatcher's target over the session, with nothing of its own.
class BareTarget final : public DispatchTarget {
public:
    explicit BareTarget(RigSession& session) : session_(session) {}
    RigSession& rig_session() override { return session_; }
    storage::AudioSettings& requested_audio() override { return audio_; }
    void toggle_bypass() override {}
    void set_theme_choice(ThemeChoice) override {}

private:
    RigSession& session_;
    storage::AudioSettings audio_;
};

// One frame as either host runs it.
void frame(RigSession& session, const std::vector<Action>& actions) {
    BareTarget target(session);
    session.begin_edits();
    const DispatchOutcome done = dispatch(target, actions);
    session.end_edits(done.edited, edit_key_of(actions));
}

std::uint16_t id_of(ParameterAddress address) { return static_cast<std::uint16_t>(*ParameterAddress::to_id(address)); }

const ParameterAddress kAmpGain{ParameterKind::ModuleControl, static_cast<std::uint8_t>(ModuleKind::Amp), 0};
const std::uint16_t kAmpGainId = id_of(kAmpGain);

class HandOver : public storage::testing::PresetFolder {};

TEST_F(HandOver, EachHostsPortGetsTheFrameOnceWithTheSameChanges) {
    const ParamTarget knob = ParamTarget::module_control(ModuleKind::Amp, 0);
    const RackState start = RackState::make_default();
    RackState off = start;
    off.module(ModuleKind::Gate).enabled = false;
    struct Case {
        const char* what;
        RackState rack;
        std::vector<Action> actions;
        std::vector<RigChange> changes;  // handed over, in order; empty: nothing is handed over
    };
    const std::vector<Case> cases = {
        {"a turn of the amp's Gain: its gesture and its value",
         start,
         {Action::BeginParameterGesture{knob}, Action::SetParameter{ModuleKind::Amp, 0, 7.25f},
          Action::EndParameterGesture{knob}},
         {C::begin_gesture(kAmpGainId), C::value_of(kAmpGainId, ParameterAddress::plain_to_normalized(kAmpGain, 7.25f)),
          C::end_gesture(kAmpGainId)}},
        {"a module added in place switches it on through its switch",
         off,
         {Action::AddModule{ModuleKind::Gate}},
         {C::value_of(id_of({ParameterKind::ModuleEnabled, static_cast<std::uint8_t>(ModuleKind::Gate), 0}), 1.0f)}},
        {"a removed module is a change of structure",
         start,
         {Action::RemoveModule{ModuleKind::Gate}},
         {C::structure()}},
        {"a control the module lacks changes nothing", start, {Action::SetParameter{ModuleKind::Gate, 99, 1.0f}}, {}},
    };
    for (const RigHostPolicy* policy : {&kStandaloneRigPolicy, &kEditorRigPolicy}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (policy->keeps_history ? " (standalone)" : " (editor)"));
            SessionUnderTest s(*policy);
            s.session.follow(c.rack);
            frame(s.session, c.actions);
            if (c.changes.empty()) {
                EXPECT_TRUE(s.port.handed.empty());
                continue;
            }
            ASSERT_EQ(s.port.handed.size(), 1u);
            EXPECT_EQ(s.port.handed[0].changes, c.changes);
            EXPECT_TRUE(s.port.handed[0].moved);
            EXPECT_EQ(s.port.handed[0].rack, s.session.current());
            EXPECT_TRUE(s.port.played.empty());
        }
    }
}

// The history records the frame and decides nothing about the engine: an undo is handed over as
// the rack it restored, and only a host with a history records or undoes.
TEST_F(HandOver, TheHistoryOnlyRecords) {
    for (const RigHostPolicy* policy : {&kStandaloneRigPolicy, &kEditorRigPolicy}) {
        SCOPED_TRACE(policy->keeps_history ? "standalone" : "editor");
        SessionUnderTest s(*policy);
        const RackState start = s.session.current();
        frame(s.session, {Action::SetTempo{100.0f}});
        EXPECT_EQ(s.session.history().undo_stack().size(), policy->keeps_history ? 2u : 1u);
        s.port.handed.clear();
        frame(s.session, {Action::Undo{}});
        if (!policy->keeps_history) {
            EXPECT_TRUE(s.port.handed.empty());
            continue;
        }
        ASSERT_EQ(s.port.handed.size(), 1u);
        EXPECT_TRUE(s.port.handed[0].changes.empty());
        EXPECT_TRUE(s.port.handed[0].moved);
        EXPECT_EQ(s.port.handed[0].rack, start);
    }
}

// A whole rig played in the middle of a frame comes after what the frame did before it, so a
// host hears the edit and then the rig, never the edit over the rig.
TEST_F(HandOver, AWholeRigPlaysAfterTheChangesBeforeIt) {
    for (const RigHostPolicy* policy : {&kStandaloneRigPolicy, &kEditorRigPolicy}) {
        SCOPED_TRACE(policy->keeps_history ? "standalone" : "editor");
        SessionUnderTest s(*policy);
        frame(s.session, {Action::SetTempo{100.0f}, Action::ToggleCompareAB{}});
        ASSERT_EQ(s.port.handed.size(), 1u);
        EXPECT_EQ(s.port.handed[0].rack.tempo_bpm, 100.0f);
        EXPECT_EQ(s.port.handed[0].played_before, 0u);
        ASSERT_EQ(s.port.played.size(), 1u);
        EXPECT_NE(s.port.played[0].tempo_bpm, 100.0f);
        EXPECT_EQ(s.session.current(), s.port.played[0]);
    }
}

}  // namespace
}  // namespace kestova::app::core
