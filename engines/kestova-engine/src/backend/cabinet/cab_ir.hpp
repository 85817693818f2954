// The seven built-in speaker cabinet responses, synthesised for the engine's rate from a decaying
// noise burst shaped by a per-model filter cascade. Synthesis is deterministic.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kestova::backend::cab_ir {

inline constexpr std::size_t kModelCount = 7;

// The response of a built-in model (0..6; larger indices give model 6), level-normalised.
// Length round(0.042 * fs) limited to 512..4096 samples, fs = max(sample_rate, 8000).
std::vector<float> synthesize_ir(std::size_t model, std::uint32_t sample_rate);

// The response length at a rate.
std::size_t ir_length(std::uint32_t sample_rate);

}  // namespace kestova::backend::cab_ir
