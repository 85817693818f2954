// The Tone Sculptor's dial positions and the edits each dial asks for.
#include "ui/rack/sculptor/macros.hpp"

#include <gtest/gtest.h>

#include "ui/testkit/frame_cycle.hpp"

namespace kestova::ui::rack::sculptor {
namespace {

using domain::ModuleKind;
using domain::RackState;

// macro_actions only describes the edits and leaves the rack as it is. As text, one comparison
// covers their kind, order and values.
std::string edits(const RackState& rack, SculptorMacro m, float v) {
    return testkit::actions_text(macro_actions(rack, m, v));
}

// Changes just the enabled flags of the default rack; the listed modules keep their controls and
// places in the chain.
RackState rack_with(std::initializer_list<std::pair<ModuleKind, bool>> enabled) {
    RackState rack = RackState::make_default();
    for (auto [k, on] : enabled) rack.module(k).enabled = on;
    return rack;
}

// A void helper so that ASSERT can be used. A failure is recorded but leaves this function, not
// the test that called it.
void remove(RackState& rack, ModuleKind k) { ASSERT_TRUE(rack.remove_module(k)); }

TEST(SculptorMacros, PositionsFromTheRack) {
    RackState rack = RackState::make_default();
    struct Case {
        ModuleKind kind;
        const char* control;
        float value;
        SculptorMacro macro;
        float want;
    };
    // Gain runs from 1.2 to 9.6, so 5.4 gives 4.2 / 8.4 = 0.5 and 1.0 is clamped to 0. Tight reads
    // the gate from -70 to -34: -52 gives 18 / 36 = 0.5 and -80 is clamped. Space is the reverb's
    // mix over 0.55. The cases share one rack, each setting the control it reads.
    const Case cases[] = {
        {ModuleKind::Amp, "gain", 1.0f, SculptorMacro::Gain, 0.0f},
        {ModuleKind::Amp, "gain", 9.6f, SculptorMacro::Gain, 1.0f},
        {ModuleKind::Amp, "gain", 5.4f, SculptorMacro::Gain, 0.5f},
        {ModuleKind::Gate, "threshold", -52.0f, SculptorMacro::Tight, 0.5f},
        {ModuleKind::Gate, "threshold", -80.0f, SculptorMacro::Tight, 0.0f},
        {ModuleKind::Reverb, "mix", 0.275f, SculptorMacro::Space, 0.5f},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(rack.set_control(c.kind, c.control, c.value)) << c.control;
        EXPECT_NEAR(macro_position(rack, c.macro), c.want, 1e-5) << c.control << " " << c.value;
    }
    // Mid Bite averages the two amp controls, each clamped first.
    rack.set_control(ModuleKind::Amp, "mid", 0.5f);       // 0.5
    rack.set_control(ModuleKind::Amp, "presence", 6.0f);  // 1.0
    // (0.5 + 1.0) / 2 = 0.75.
    EXPECT_NEAR(macro_position(rack, SculptorMacro::MidBite), 0.75f, 1e-5);
}

TEST(SculptorMacros, SpaceReadsAnOffOrAbsentReverbAsZero) {
    RackState rack = RackState::make_default();
    rack.set_control(ModuleKind::Reverb, "mix", 0.55f);
    EXPECT_FLOAT_EQ(macro_position(rack, SculptorMacro::Space), 1.0f);
    rack.module(ModuleKind::Reverb).enabled = false;
    EXPECT_FLOAT_EQ(macro_position(rack, SculptorMacro::Space), 0.0f);
    rack.module(ModuleKind::Reverb).enabled = true;
    remove(rack, ModuleKind::Reverb);
    rack.module(ModuleKind::Reverb).enabled = true;  // a stale flag on an absent module
    // The flag alone isn't enough: the reverb has to be in the chain as well as on.
    EXPECT_FLOAT_EQ(macro_position(rack, SculptorMacro::Space), 0.0f);
}

TEST(SculptorMacros, GainSwitchesTheOverdriveAtTheThreshold) {
    const RackState drive_off = rack_with({{ModuleKind::Drive, false}});
    EXPECT_EQ(edits(drive_off, SculptorMacro::Gain, 0.6f),
              "SetParameter amp 0 6.24\nSetModuleEnabled drive true\nSetParameter drive 0 4.66667\n");
    // At 0.5 the overdrive stays off, and since it is off already, no edit is sent to say so.
    EXPECT_EQ(edits(drive_off, SculptorMacro::Gain, 0.5f), "SetParameter amp 0 5.4\n");
    // Back below the threshold: off, the drive value untouched.
    const RackState drive_on = rack_with({{ModuleKind::Drive, true}});
    EXPECT_EQ(edits(drive_on, SculptorMacro::Gain, 0.32f), "SetParameter amp 0 3.888\nSetModuleEnabled drive false\n");
    // A switched-off amp comes on first.
    const RackState amp_off = rack_with({{ModuleKind::Amp, false}});
    EXPECT_EQ(edits(amp_off, SculptorMacro::Gain, 0.0f), "SetModuleEnabled amp true\nSetParameter amp 0 1.2\n");
    // A tolerance of 0 asks for exactly this value. It is where a double click on the dial lands,
    // and it lies low enough to switch the overdrive off.
    EXPECT_NEAR(reference_mark(SculptorMacro::Gain), 0.32f, 0);
}

TEST(SculptorMacros, TightAndMidBite) {
    const RackState rack = rack_with({{ModuleKind::Gate, false}, {ModuleKind::Cab, false}});
    // The cabinet's low cut moves even with the cabinet switched off.
    EXPECT_EQ(edits(rack, SculptorMacro::Tight, 1.0f),
              "SetModuleEnabled gate true\nSetParameter gate 0 -34\nSetParameter cab 0 140\n");
    // The gate is on by default, so no switch-on edit comes first. The ends of both ranges show
    // here and above: -70 to -34 for the gate, 55 to 140 for the cabinet.
    EXPECT_EQ(edits(RackState::make_default(), SculptorMacro::Tight, 0.0f),
              "SetParameter gate 0 -70\nSetParameter cab 0 55\n");
    EXPECT_EQ(edits(rack, SculptorMacro::MidBite, 1.0f), "SetParameter amp 2 5.5\nSetParameter amp 4 6\n");
}

TEST(SculptorMacros, SpaceTouchesTheDelayOnlyWhenItIsOn) {
    const RackState rack = RackState::make_default();  // reverb on, delay off
    // At zero the reverb is switched off and its mix set to 0, while its control 0 is left alone,
    // so that setting isn't lost.
    EXPECT_EQ(edits(rack, SculptorMacro::Space, 0.0f), "SetModuleEnabled reverb false\nSetParameter reverb 4 0\n");
    EXPECT_EQ(edits(rack, SculptorMacro::Space, 1.0f), "SetParameter reverb 4 0.55\nSetParameter reverb 0 0.78\n");
    // With the delay on and the reverb off, the reverb is switched on before its values are set,
    // and the delay's edit comes last. At 0.5 the mix is 0.5 * 0.55 = 0.275.
    const RackState with_delay = rack_with({{ModuleKind::Delay, true}, {ModuleKind::Reverb, false}});
    EXPECT_EQ(edits(with_delay, SculptorMacro::Space, 0.5f),
              "SetModuleEnabled reverb true\nSetParameter reverb 4 0.275\nSetParameter reverb 0 0.54\n"
              "SetParameter delay 3 0.2\n");
}

TEST(SculptorMacros, NoEditsForModulesOutsideTheChain) {
    RackState rack = RackState::make_default();
    remove(rack, ModuleKind::Amp);
    remove(rack, ModuleKind::Cab);
    remove(rack, ModuleKind::Reverb);
    EXPECT_EQ(edits(rack, SculptorMacro::Gain, 0.2f), "");
    EXPECT_EQ(edits(rack, SculptorMacro::MidBite, 0.7f), "");
    // Tight drives two modules, and losing one doesn't stop the other: the gate still gets -70 +
    // 0.5 * 36 = -52.
    EXPECT_EQ(edits(rack, SculptorMacro::Tight, 0.5f), "SetParameter gate 0 -52\n");
    EXPECT_EQ(edits(rack, SculptorMacro::Space, 0.8f), "");
    // The overdrive outside the chain is never switched on by the Gain dial.
    RackState no_drive = RackState::make_default();
    remove(no_drive, ModuleKind::Drive);
    EXPECT_EQ(edits(no_drive, SculptorMacro::Gain, 1.0f), "SetParameter amp 0 9.6\n");
}

}  // namespace
}  // namespace kestova::ui::rack::sculptor
