/*
 * Copies a mono signal into two channels, runs them in place through a chain built for this one
 * call, and can merge the pair into a single interleaved vector. Nothing carries over between
 * renders.
 */
#include "backend/render/offline.hpp"

#include <algorithm>

#include "backend/chain/float_mode.hpp"
#include "backend/chain/prepared.hpp"

namespace kestova::backend::render {

StereoRender render_offline(const RackState& rack, std::uint32_t sample_rate, std::span<const float> mono_input) {
    StereoRender out;
    out.left.assign(mono_input.begin(), mono_input.end());
    out.right = out.left;
    // Empty input returns before a chain is built.
    if (out.left.empty()) return out;
    // The same float mode as the live threads, so a render sounds (and costs) like playing.
    const ScopedRealtimeFloatMode float_mode;
    PreparedChain chain(sample_rate, rack);
    chain.process(out.left, out.right);
    return out;
}

std::vector<float> interleave_stereo(const StereoRender& render) {
    // Frames beyond the shorter channel are dropped.
    const std::size_t frames = std::min(render.left.size(), render.right.size());
    std::vector<float> out(2 * frames);
    for (std::size_t i = 0; i < frames; ++i) {
        out[2 * i] = render.left[i];
        out[2 * i + 1] = render.right[i];
    }
    return out;
}

}  // namespace kestova::backend::render
