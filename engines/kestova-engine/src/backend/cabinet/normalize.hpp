// Level normalisation shared by the built-in and the loaded cabinet responses: the median
// magnitude between 150 Hz and 4 kHz is brought to 1, unless that would lift the highest magnitude
// above 3.5.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace kestova::backend::cabinet::normalize {

inline constexpr std::size_t kResponsePoints = 257;

// |sum h[n] e^(-i w n)| at w = k pi / 256 for k = 0..256, accumulated in double precision.
std::array<double, kResponsePoints> magnitude_response(std::span<const float> samples);

// Scales the samples in place; an empty or (near) silent response is left unchanged.
void normalize_level(std::span<float> samples, std::uint32_t sample_rate);

}  // namespace kestova::backend::cabinet::normalize
