// Offline rendering of a mono signal through a freshly built chain.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "backend/rack_access.hpp"

namespace kestova::backend::render {

struct StereoRender {
    std::vector<float> left;
    std::vector<float> right;
};

// The input feeds both channels, processed in blocks of at most 1024 frames.
StereoRender render_offline(const RackState& rack, std::uint32_t sample_rate, std::span<const float> mono_input);

// left[0], right[0], left[1], ... over min(left, right) frames.
std::vector<float> interleave_stereo(const StereoRender& render);

}  // namespace kestova::backend::render
