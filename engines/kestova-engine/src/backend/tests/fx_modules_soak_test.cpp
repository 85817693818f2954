// A minute of noise at the extremes of every control, at the lowest and a high rate: the pitch,
// modulation and space modules must stay finite and never allocate on the audio path.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "backend/modules/processor.hpp"
#include "fx_test_support.hpp"
#include "testkit/alloc_counter.hpp"

namespace kestova::backend {
namespace fx_modules_soak_test {

using domain::ModuleKind;

std::unique_ptr<ModuleProcessor> build(ModuleKind kind, float rate) {
    return modules::create_module(static_cast<std::uint8_t>(kind), rate, modules::kMaxBlock);
}

// Four extreme corners: every control at its minimum, at its maximum, and alternating.
std::vector<ModuleSettings> corners(ModuleKind kind) {
    const ModuleDescriptor& d = fxtest::desc(kind);
    std::vector<ModuleSettings> out(4);
    for (std::size_t i = 0; i < d.controls.size(); ++i) {
        const float lo = d.controls[i].min, hi = d.controls[i].max;
        out[0].values[i] = lo;
        out[1].values[i] = hi;
        out[2].values[i] = i % 2 ? hi : lo;
        out[3].values[i] = i % 2 ? lo : hi;
    }
    return out;
}

class FxModuleSoak : public ::testing::TestWithParam<std::tuple<ModuleKind, float>> {};

TEST_P(FxModuleSoak, StaysFiniteAndAllocatesNothing) {
    const auto [kind, rate] = GetParam();
    auto module = build(kind, rate);
    const ModuleDescriptor& d = fxtest::desc(kind);
    const auto settings = corners(kind);
    const std::size_t block = 256;
    const std::size_t total = static_cast<std::size_t>(rate) * 60;
    const std::size_t per_corner = total / settings.size();
    std::vector<float> left(block), right(block);
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> noise(-1.5f, 1.5f);
    const float tempos[] = {40.0f, 260.0f, 120.0f, 40.0f};

    module->update(settings[0], d);
    module->reset();
    testkit::ThreadAllocCounter counter;
    float peak = 0.0f;
    for (std::size_t done = 0, corner = 0; done < total; done += block) {
        if (done >= (corner + 1) * per_corner && corner + 1 < settings.size()) {
            ++corner;
            module->set_tempo(tempos[corner]);
            module->update(settings[corner], d);
        }
        for (std::size_t i = 0; i < block; ++i) {
            left[i] = noise(rng);
            right[i] = noise(rng);
        }
        if (module->is_stereo()) {
            module->process_stereo(left, right);
        } else {
            module->process_mono(left);
        }
        for (std::size_t i = 0; i < block; ++i) {
            if (!std::isfinite(left[i]) || !std::isfinite(right[i])) {
                FAIL() << d.id << " at " << rate << " Hz: non-finite output after " << done + i << " frames";
            }
            peak = std::max({peak, std::abs(left[i]), std::abs(right[i])});
        }
    }
    module->reset();
    EXPECT_TRUE(counter.stats().clean()) << d.id;
    EXPECT_LE(peak, 1.8f) << d.id;
}

INSTANTIATE_TEST_SUITE_P(PitchModulationSpace, FxModuleSoak,
                         ::testing::Combine(::testing::Values(ModuleKind::Pitch, ModuleKind::Chorus, ModuleKind::Phaser,
                                                              ModuleKind::Tremolo, ModuleKind::Delay,
                                                              ModuleKind::Reverb),
                                            ::testing::Values(8000.0f, 192000.0f)),
                         [](const auto& info) {
                             return std::string(fxtest::desc(std::get<0>(info.param)).id) + "_" +
                                    std::to_string(static_cast<int>(std::get<1>(info.param)));
                         });

}  // namespace fx_modules_soak_test
}  // namespace kestova::backend
