// The engine's float mode: denormals flush inside the guard, the caller's control word (flags,
// rounding and masks included) comes back after it, and an offline render leaves it untouched.
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <limits>
#include <vector>

#include "backend/chain/float_mode.hpp"
#include "backend/render/offline.hpp"
#include "domain/rack_state.hpp"

namespace kestova::backend {
namespace {

float halve(float v) {
    volatile float x = v;
    return x * 0.5f;
}

TEST(RealtimeFloatMode, FlushesInsideAndRestoresTheCallersWord) {
    const unsigned original = _mm_getcsr();
    // A caller's word with a sticky flag and a non-default rounding mode: both must survive.
    const unsigned caller = (original & ~(ScopedRealtimeFloatMode::kFlags | 0x6000u | 0x3Fu)) | 0x20u | 0x2000u;
    _mm_setcsr(caller);
    const float smallest_normal = std::numeric_limits<float>::min();
    {
        const ScopedRealtimeFloatMode mode;
        EXPECT_EQ(_mm_getcsr() & ScopedRealtimeFloatMode::kFlags, ScopedRealtimeFloatMode::kFlags);
        EXPECT_EQ(halve(smallest_normal), 0.0f);
        EXPECT_EQ(halve(std::numeric_limits<float>::denorm_min() * 4.0f), 0.0f);
    }
    const unsigned after = _mm_getcsr();
    _mm_setcsr(original);
    EXPECT_EQ(after, caller);
    EXPECT_GT(halve(smallest_normal), 0.0f);
}

TEST(RealtimeFloatMode, OfflineRenderRunsFlushedAndGivesTheWordBack) {
    const unsigned original = _mm_getcsr();
    const unsigned caller = original & ~(ScopedRealtimeFloatMode::kFlags | 0x3Fu);
    // A denormal input reads as zero in the chain: with every module off and no limiter the
    // samples only pass the input mix and the master level, and come out as zeros (as themselves
    // without the flags).
    domain::RackState rack = domain::RackState::make_default();
    for (auto& m : rack.modules) m.enabled = false;
    rack.master_limiter = false;
    const std::vector<float> input(512, std::numeric_limits<float>::denorm_min() * 64.0f);
    _mm_setcsr(caller);
    const render::StereoRender out = render::render_offline(rack, 48000, input);
    const unsigned after = _mm_getcsr();
    _mm_setcsr(original);
    EXPECT_EQ(after, caller);
    ASSERT_EQ(out.left.size(), input.size());
    for (std::size_t i = 0; i < input.size(); ++i) {
        ASSERT_EQ(out.left[i], 0.0f) << i;
        ASSERT_EQ(out.right[i], 0.0f) << i;
    }
}

}  // namespace
}  // namespace kestova::backend
