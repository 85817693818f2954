#include "backend/render/offline.hpp"

#include <algorithm>

#include "backend/chain/prepared.hpp"

namespace kestova::backend::render {

StereoRender render_offline(const RackState& rack, std::uint32_t sample_rate, std::span<const float> mono_input) {
    StereoRender out;
    const std::size_t n = mono_input.size();
    out.left.assign(n, 0.0f);
    out.right.assign(n, 0.0f);
    if (n == 0) return out;
    PreparedChain chain(sample_rate, rack);
    for (std::size_t start = 0; start < n; start += modules::kMaxBlock) {
        const std::size_t len = std::min(modules::kMaxBlock, n - start);
        std::copy_n(mono_input.data() + start, len, out.left.data() + start);
        std::copy_n(mono_input.data() + start, len, out.right.data() + start);
        chain.process(std::span<float>(out.left.data() + start, len), std::span<float>(out.right.data() + start, len));
    }
    return out;
}

std::vector<float> interleave_stereo(const StereoRender& render) {
    const std::size_t frames = std::min(render.left.size(), render.right.size());
    std::vector<float> out(2 * frames);
    for (std::size_t i = 0; i < frames; ++i) {
        out[2 * i] = render.left[i];
        out[2 * i + 1] = render.right[i];
    }
    return out;
}

}  // namespace kestova::backend::render
