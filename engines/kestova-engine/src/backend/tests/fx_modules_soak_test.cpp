// A minute of noise at the extremes of every control, at the lowest and a high rate: the pitch,
// modulation and space modules must stay finite and never allocate on the audio path.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "soak_support.hpp"
#include "testkit/alloc_counter.hpp"

namespace kestova::backend {
namespace fx_modules_soak_test {

using domain::ModuleKind;

class FxModuleSoak : public ::testing::TestWithParam<std::tuple<ModuleKind, float>> {};

// A run is 60 seconds of audio in blocks of 256, split evenly between the control corners. State
// is kept when the corner changes, so jumps between extremes are tested too.
TEST_P(FxModuleSoak, StaysFiniteAndAllocatesNothing) {
    const auto [kind, rate] = GetParam();
    auto module = soak::build(kind, rate);
    const ModuleDescriptor& d = fxtest::desc(kind);
    const auto settings = soak::corners(kind);
    const std::size_t block = 256;
    const std::size_t total = static_cast<std::size_t>(rate) * 60;
    const std::size_t per_corner = total / settings.size();
    std::vector<float> left(block), right(block);
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> noise(-1.5f, 1.5f);
    // Indexed by corner, so there must be at least as many tempos as corners.
    const float tempos[] = {40.0f, 260.0f, 120.0f, 40.0f};

    module->update(settings[0], d);
    module->reset();
    // Counting starts once the module is built and reset, so setup may allocate, but control
    // changes, processing and the final reset may not.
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
        // A mono module leaves the right buffer as raw noise. That stays within 1.5, so it cannot
        // break the 1.8 limit on its own.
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

// Six kinds at two rates give twelve separately named tests. At 8000 Hz a minute is 480000 frames,
// at 192000 Hz 11520000; both are whole numbers of blocks.
INSTANTIATE_TEST_SUITE_P(
    PitchModulationSpace, FxModuleSoak,
    ::testing::Combine(::testing::Values(ModuleKind::Pitch, ModuleKind::Chorus, ModuleKind::Phaser, ModuleKind::Tremolo,
                                         ModuleKind::Delay, ModuleKind::Reverb),
                       ::testing::Values(8000.0f, 192000.0f)),
    [](const auto& info) { return soak::case_name(std::get<0>(info.param), std::get<1>(info.param)); });

}  // namespace fx_modules_soak_test
}  // namespace kestova::backend
