/*
 * Covers the helpers that modules share (control lookup, choice rounding, phase wrapping) and the
 * common behaviour of what create_module returns. The factory tests go through kinds 0 to 15,
 * configure them from the default rack and check the rules that callers rely on without knowing
 * the concrete type. Kinds below 10 process mono and the rest stereo.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "backend/modules/dynamics_modules.hpp"
#include "backend/modules/fx_common.hpp"
#include "backend/modules/processor.hpp"
#include "domain/rack_state.hpp"

namespace kestova::backend {
namespace {

using domain::MODULE_CATALOGUE;
using domain::ModuleKind;

TEST(ReadControl, FindsByIdAndReadsZeroForUndeclared) {
    ModuleSettings s;
    // A slot holds its own index plus one, so a result names the slot that was read and 0 can only
    // mean that the id was not found.
    for (std::size_t i = 0; i < s.values.size(); ++i) s.values[i] = static_cast<float>(i + 1);
    const ModuleDescriptor& gate = MODULE_CATALOGUE[ModuleKind::Gate];
    EXPECT_EQ(modules::read_control(s, gate, "threshold"), 1.0f);
    EXPECT_EQ(modules::read_control(s, gate, "mode"), 6.0f);
    // The slot array is fully filled, yet an id the gate does not declare reads 0. The descriptor
    // decides, not the values, and the match is case-sensitive.
    EXPECT_EQ(modules::read_control(s, gate, "ratio"), 0.0f);
    EXPECT_EQ(modules::read_control(s, gate, "Threshold"), 0.0f);
    const ModuleDescriptor& amp = MODULE_CATALOGUE[ModuleKind::Amp];
    EXPECT_EQ(modules::read_control(s, amp, "model"), 10.0f);  // tenth slot

    ModuleDescriptor empty = gate;
    empty.controls = {};
    EXPECT_EQ(modules::read_control(s, empty, "threshold"), 0.0f);
}

// A negative half rounds down to -1, away from zero. Values beyond the int32 range stop at its
// ends, because casting such a float directly would be undefined behaviour, as it would for NaN.
TEST(ChoiceIndex, RoundsHalfAwaySaturatesAndMapsNaNToZero) {
    struct Case {
        float in;
        std::int32_t out;
    };
    const Case cases[] = {{0.49f, 0},         {0.5f, 1},          {1.5f, 2},
                          {-0.5f, -1},        {2.4f, 2},          {std::numeric_limits<float>::quiet_NaN(), 0},
                          {1e20f, INT32_MAX}, {-1e20f, INT32_MIN}};
    for (const auto& c : cases) EXPECT_EQ(modules::choice_index(c.in), c.out) << c.in;
}

// The oscillators' phase wrap is fmod's result moved into [0, 2pi), bit for bit, whatever the
// phase: the common cases below 4pi skip the library call.
TEST(WrapPhase, EqualsFmodFormForEveryKindOfPhase) {
    // fmod keeps the sign of its input, so a negative remainder needs one more turn: -1 becomes
    // 2pi - 1. Negative zero is not below zero and comes back as -0.0, which the bit comparison
    // also demands.
    const auto reference = [](float p) {
        p = std::fmod(p, modules::fx::kTwoPi);
        return p < 0.0f ? p + modules::fx::kTwoPi : p;
    };
    std::vector<float> phases = {0.0f,
                                 -0.0f,
                                 modules::fx::kTwoPi,
                                 2.0f * modules::fx::kTwoPi,
                                 -modules::fx::kTwoPi,
                                 1e30f,
                                 -1e30f,
                                 std::numeric_limits<float>::infinity(),
                                 std::numeric_limits<float>::quiet_NaN()};
    // The extra one-float step varies the low bits of the phases, so the sweep does not just test
    // round values.
    for (float p = -30.0f; p < 30.0f; p = std::nextafter(p + 0.0007f, 100.0f)) phases.push_back(p);
    // Starts 64 floats below the edge and takes 128 in a row: 64 below, the edge itself and 63
    // above. A wrong comparison at 2pi or 4pi would show only here.
    for (float edge : {modules::fx::kTwoPi, 2.0f * modules::fx::kTwoPi}) {
        float p = edge;
        for (int i = 0; i < 64; ++i) p = std::nextafter(p, 0.0f);
        for (int i = 0; i < 128; ++i, p = std::nextafter(p, 100.0f)) phases.push_back(p);
    }
    for (float p : phases) {
        const float expected = reference(p), got = modules::fx::wrap_phase(p);
        // fmod of an infinity is NaN. NaN equals nothing and its bits may vary, so only its being
        // NaN is checked.
        if (std::isnan(expected)) {
            EXPECT_TRUE(std::isnan(got)) << p;
        } else {
            EXPECT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(expected)) << p;
        }
    }
}

TEST(CreateModule, StereoFlagPerKindAndMetersZeroByDefault) {
    for (std::uint8_t kind = 0; kind < 16; ++kind) {
        auto p = modules::create_module(kind, 48000.0f, 1024);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->is_stereo(), kind >= 10) << int(kind);
        p->update(domain::RackState::make_default().modules[kind], MODULE_CATALOGUE[kind]);
        p->reset();
        // Kind 0 may report gate reduction, kinds 1 and 15 gain reduction and kind 5 an amp level.
        // The other kinds must read 0, so a caller can query any meter without checking the kind.
        if (kind != 0) {
            EXPECT_EQ(p->gate_reduction(), 0.0f) << int(kind);
        }
        if (kind != 1 && kind != 15) {
            EXPECT_EQ(p->gain_reduction_db(), 0.0f) << int(kind);
        }
        if (kind != 5) {
            EXPECT_EQ(p->amp_meter(), 0.0f) << int(kind);
        }
    }
}

// Calling the form that does not match is_stereo must do nothing, neither failing nor writing to
// the buffers.
TEST(CreateModule, WrongShapeProcessCallsLeaveBuffersUntouched) {
    const auto rack = domain::RackState::make_default();
    for (std::uint8_t kind = 0; kind < 16; ++kind) {
        auto p = modules::create_module(kind, 48000.0f, 1024);
        p->update(rack.modules[kind], MODULE_CATALOGUE[kind]);
        p->reset();
        std::vector<float> a(256, 0.5f), b(256, -0.25f);
        if (p->is_stereo()) {
            p->process_mono(a);
        } else {
            p->process_stereo(a, b);
        }
        EXPECT_EQ(a, std::vector<float>(256, 0.5f)) << int(kind);
        EXPECT_EQ(b, std::vector<float>(256, -0.25f)) << int(kind);
    }
}

TEST(CreateModule, LowOrInvalidRatesBuildAt8000) {
    // NaN fails ordinary comparisons, so it has to be caught as well as the low and negative
    // rates. The hold shows the rate in use: 0.014 * 8000 = 112 samples, against 0.014 * 48000 =
    // 672.
    for (float rate : {7999.0f, 0.0f, -48000.0f, std::numeric_limits<float>::quiet_NaN()}) {
        modules::NoiseGate gate(rate);
        EXPECT_EQ(gate.hold_samples(), 112u) << rate;  // 14 ms at 8000 Hz
    }
    EXPECT_EQ(modules::NoiseGate(48000.0f).hold_samples(), 672u);
}

TEST(CreateModule, DefaultSetCustomIrHandsTheIrBack) {
    auto p = modules::create_module(3, 48000.0f, 1024);
    auto ir = std::make_shared<const CabinetIr>(CabinetIr{{1.0f, 0.5f}, "test"});
    // Shared pointers compare by address, so the caller must get back the very object it passed
    // in.
    EXPECT_EQ(p->set_custom_ir(ir), ir);
}

}  // namespace
}  // namespace kestova::backend
