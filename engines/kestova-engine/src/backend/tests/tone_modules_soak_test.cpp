// A minute of white noise through every tone module at every supported rate with its controls at
// their extremes: the output stays finite, inside the module's clamp, and nothing allocates.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "soak_support.hpp"
#include "testkit/alloc_counter.hpp"

namespace kestova::backend {
namespace {

using domain::ModuleKind;

// Ties a module kind to the largest output magnitude allowed for it, so one test body serves
// modules whose limits differ, from 1.8 for the amp to 2.4 for the boost.
struct Kind {
    ModuleKind kind;
    float clamp;
};

// The four extreme corners, and choices beyond their list on top (out-of-range indices map onto
// the last entry).
std::vector<ModuleSettings> corners(ModuleKind kind) {
    const ModuleDescriptor& d = fxtest::desc(kind);
    std::vector<ModuleSettings> out = soak::corners(kind);
    // The fifth setting starts as a copy of the all-maximum corner, so the loop below changes
    // nothing but the choice controls and every other control stays at its maximum.
    out.push_back(out[1]);
    for (std::size_t i = 0; i < d.controls.size(); ++i)
        if (d.controls[i].is_choice()) out[4].values[i] = 9.0f;
    return out;
}

class ToneModuleSoak : public ::testing::TestWithParam<std::tuple<Kind, float>> {};

TEST_P(ToneModuleSoak, StaysFiniteWithinItsClampAndAllocatesNothing) {
    const auto [k, rate] = GetParam();
    auto module = soak::build(k.kind, rate);
    const ModuleDescriptor& d = fxtest::desc(k.kind);
    const auto settings = corners(k.kind);
    const std::size_t block = 256;
    const std::size_t total = static_cast<std::size_t>(rate) * 60;
    // A minute is shared by five settings: 2,880,000 samples at 48 kHz give 576,000 each, 12
    // seconds or 2250 blocks. Where the share is no multiple of 256 the last block runs over, as
    // at 22.05 kHz.
    const std::size_t per_corner = total / settings.size();
    std::vector<float> buffer(block);
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> white(-1.0f, 1.0f);
    // The first design and the jump to its targets happen before counting starts. Later settings
    // come by update alone, so each takes over from the running state of the last.
    module->update(settings[0], d);
    module->reset();

    testkit::ThreadAllocCounter counter;
    for (const ModuleSettings& s : settings) {
        module->update(s, d);
        for (std::size_t done = 0; done < per_corner; done += block) {
            for (float& v : buffer) v = white(rng);
            module->process_mono(buffer);
            float largest = 0.0f;
            // Once a NaN is taken it stays, because no later sample compares greater than it. A
            // plain maximum could drop it and let the finite check pass.
            for (float v : buffer) largest = std::fabs(v) > largest || std::isnan(v) ? std::fabs(v) : largest;
            ASSERT_TRUE(std::isfinite(largest)) << done;
            ASSERT_LE(largest, k.clamp) << done;
        }
    }
    EXPECT_TRUE(counter.stats().clean());
}

std::string case_name(const ::testing::TestParamInfo<std::tuple<Kind, float>>& info) {
    return soak::case_name(std::get<0>(info.param).kind, std::get<1>(info.param));
}

// Six kinds by six rates make 36 cases, each with a fresh module. A module whose output limit is
// raised needs its number raised here too.
INSTANTIATE_TEST_SUITE_P(
    AllRates, ToneModuleSoak,
    ::testing::Combine(::testing::Values(Kind{ModuleKind::Boost, 2.4f}, Kind{ModuleKind::Drive, 2.4f},
                                         Kind{ModuleKind::Amp, 1.8f}, Kind{ModuleKind::Capture, 2.0f},
                                         Kind{ModuleKind::Eq, 2.0f}, Kind{ModuleKind::Exciter, 1.8f}),
                       ::testing::Values(8000.0f, 22050.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f)),
    case_name);

}  // namespace
}  // namespace kestova::backend
