// The chain's output stage: an optional compressor and a peak limiter with instant attack.
#pragma once

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "backend/modules/fx_common.hpp"
#include "fx_core/dynamics.hpp"

namespace kestova::backend {

struct MasterStageConfig {
    std::optional<fx_core::DynamicsParams> compressor;
    float ceiling = 0.95f;
    float release_ms = 60.0f;
};

class MasterStage {
public:
    MasterStage(float sample_rate, const MasterStageConfig& config);

    // The compressor keeps its envelope when it stays present; the limiter keeps its gain.
    void configure(const MasterStageConfig& config);

    // Inline: the chain calls it once per frame.
    std::pair<float, float> process(float l, float r) {
        l = finite_or_zero(l);
        r = finite_or_zero(r);
        if (compressor_) compress(l, r);
        const float peak = modules::fx::fmax_inline(std::fabs(l), std::fabs(r));
        const float target = std::isnan(peak) ? 1.0f : ceiling_ / std::max(ceiling_, peak);
        float g = limiter_gain_ + (1.0f - limiter_gain_) * release_coefficient_;
        g = std::min(target, g);
        if (target == 1.0f && g > 0.999999f) g = 1.0f;
        limiter_gain_ = g;
        return {std::clamp(l * g, -ceiling_, ceiling_), std::clamp(r * g, -ceiling_, ceiling_)};
    }

    // True when process() would hand back every frame whose samples all lie within the ceiling
    // unchanged and keep the limiter at rest: no compressor and the limiter's gain at exactly 1
    // (the ceiling over itself is 1, and the release from 1 stays at 1).
    bool at_rest() const { return !compressor_ && limiter_gain_ == 1.0f; }
    // Limiter gain back to 1 and compressor envelope to 0.
    void reset();

    float ceiling() const { return ceiling_; }
    float release_coefficient() const { return release_coefficient_; }
    float limiter_gain() const { return limiter_gain_; }
    float sample_rate() const { return sample_rate_; }
    bool has_compressor() const { return compressor_.has_value(); }
    const fx_core::Dynamics* compressor() const { return compressor_ ? &*compressor_ : nullptr; }

private:
    static float finite_or_zero(float v) { return std::isfinite(v) ? v : 0.0f; }
    void configure_limiter(const MasterStageConfig& config);
    // The compressor's gain applied to a frame.
    void compress(float& l, float& r);

    std::optional<fx_core::Dynamics> compressor_;
    float ceiling_ = 0.95f;
    float release_coefficient_ = 0.0f;
    float limiter_gain_ = 1.0f;
    float sample_rate_;
};

}  // namespace kestova::backend
