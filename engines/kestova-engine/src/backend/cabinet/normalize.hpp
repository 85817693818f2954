// Level normalisation shared by the built-in and the loaded cabinet responses: the median
// magnitude between 150 Hz and 4 kHz is brought to 1, unless that would lift the highest magnitude
// above 3.5. The measurement and the gain run in double precision and judge a response against
// its own largest sample, so a response far below or above full scale (1e-30, 3e38) is levelled
// exactly as the same response at full scale.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace kestova::backend::cabinet::normalize {

inline constexpr std::size_t kResponsePoints = 257;

// |sum h[n] e^(-i w n)| at w = k pi / 256 for k = 0..256, accumulated in double precision.
std::array<double, kResponsePoints> magnitude_response(std::span<const float> samples);

// Scales the samples in place (samples that are not finite become 0) and returns true; false,
// leaving the samples unchanged, when there is no finite non-zero sample: silence has no level.
// A response whose magnitudes are too small to measure at the 257 points for its scale (its
// samples cancel there) is brought to a largest sample of 1 instead.
bool normalize_level(std::span<float> samples, std::uint32_t sample_rate);

}  // namespace kestova::backend::cabinet::normalize
