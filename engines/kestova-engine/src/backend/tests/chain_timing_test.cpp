// The chain's timing against impulses through it: every module kind alone, over its controls'
// extremes and choices, rings out within the tail it reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "backend/chain/prepared.hpp"

namespace kestova::backend {
namespace {

using domain::ModuleKind;
using domain::RackState;

// Frames after an impulse of 0.5 until the output stays below -80 dB of its peak.
std::size_t ring_out(const RackState& rack, std::uint32_t rate) {
    PreparedChain chain(rate, rack);
    std::vector<float> settle_l(rate / 5, 0.0f), settle_r(rate / 5, 0.0f);
    chain.process(settle_l, settle_r);
    std::vector<float> left(rate, 0.0f), right(rate, 0.0f);
    left[0] = right[0] = 0.5f;
    chain.process(left, right);
    float peak = 0.0f;
    for (std::size_t i = 0; i < left.size(); ++i) peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
    std::size_t last = 0;
    for (std::size_t i = 0; i < left.size(); ++i) {
        if (std::fabs(left[i]) > peak * 1e-4f || std::fabs(right[i]) > peak * 1e-4f) last = i;
    }
    return last;
}

RackState alone(ModuleKind kind) {
    RackState rack = RackState::make_default();
    rack.chain = domain::ChainOrder::from_kinds({kind});
    rack.module(kind).enabled = true;
    rack.master_limiter = false;
    return rack;
}

// The module's defaults, then each control at its lowest and highest value (every label of a
// choice), one at a time.
std::vector<std::pair<std::string, RackState>> settings_of(ModuleKind kind) {
    std::vector<std::pair<std::string, RackState>> out{{"defaults", alone(kind)}};
    const auto& d = domain::descriptor(kind);
    for (std::size_t c = 0; c < d.controls.size(); ++c) {
        const auto& control = d.controls[c];
        std::vector<float> values{control.min, control.max};
        if (control.is_choice()) {
            values.clear();
            for (std::size_t i = 0; i < control.choice_count(); ++i) values.push_back(static_cast<float>(i));
        }
        for (const float v : values) {
            RackState rack = alone(kind);
            rack.module(kind).values[c] = v;
            out.emplace_back(std::string(control.id) + "=" + std::to_string(v), rack);
        }
    }
    return out;
}

TEST(ChainTiming, EveryModuleRingsOutWithinItsTail) {
    for (const auto kind : domain::ALL_MODULE_KINDS) {
        for (const std::uint32_t rate : {48000u, 96000u}) {
            for (const auto& [name, rack] : settings_of(kind)) {
                SCOPED_TRACE(std::string(domain::module_kind_id(kind)) + " " + name + " at " + std::to_string(rate));
                const ModuleTiming t = chain_timing(rack, static_cast<float>(rate), 0);
                if (t.endless) continue;
                EXPECT_LE(ring_out(rack, rate), t.tail);
            }
        }
    }
}

TEST(ChainTiming, ModulesInUseAddUp) {
    RackState rack = RackState::make_default();
    rack.chain = domain::ChainOrder::from_kinds({ModuleKind::Pitch, ModuleKind::Amp, ModuleKind::Cab});
    for (auto& m : rack.modules) m.enabled = true;
    const auto sum = [](std::initializer_list<ModuleKind> kinds, const RackState& r) {
        std::uint32_t tail = 0;
        for (const ModuleKind k : kinds) tail += chain_timing(alone(k), 48000.0f, 0).tail;
        (void)r;
        return tail;
    };
    const ModuleTiming all = chain_timing(rack, 48000.0f, 0);
    EXPECT_EQ(all.latency, 1440u);  // Drop Pitch: half its 60 ms window
    EXPECT_EQ(all.tail, sum({ModuleKind::Pitch, ModuleKind::Amp, ModuleKind::Cab}, rack));
    EXPECT_FALSE(all.endless);

    // Out of use: switched off, or left out of the order.
    rack.module(ModuleKind::Pitch).enabled = false;
    EXPECT_EQ(chain_timing(rack, 48000.0f, 0).latency, 0u);
    rack.module(ModuleKind::Pitch).enabled = true;
    rack.chain = domain::ChainOrder::from_kinds({ModuleKind::Amp, ModuleKind::Cab, ModuleKind::Reverb});
    EXPECT_EQ(chain_timing(rack, 48000.0f, 0).latency, 0u);
    EXPECT_TRUE(chain_timing(rack, 48000.0f, 0).endless);

    // Unshifted or fully dry, Drop Pitch passes its input at once; mostly dry, the dry part sets
    // the timing but the shifted part still rings.
    RackState pitch = alone(ModuleKind::Pitch);
    auto& values = pitch.module(ModuleKind::Pitch).values;
    values[0] = 0.0f;  // no shift
    EXPECT_EQ(chain_timing(pitch, 48000.0f, 0).latency, 0u);
    EXPECT_EQ(chain_timing(pitch, 48000.0f, 0).tail, 0u);
    values[0] = -2.0f;
    values[2] = 0.3f;  // mix
    EXPECT_EQ(chain_timing(pitch, 48000.0f, 0).latency, 0u);
    EXPECT_GT(chain_timing(pitch, 48000.0f, 0).tail, 2880u);

    // A custom cabinet response rings for its own length.
    RackState cab = alone(ModuleKind::Cab);
    cab.module(ModuleKind::Cab).values[6] = 7.0f;  // Custom WAV
    EXPECT_EQ(chain_timing(cab, 48000.0f, 96000).tail, chain_timing(cab, 48000.0f, 0).tail - 2016u + 96000u);
}

}  // namespace
}  // namespace kestova::backend
