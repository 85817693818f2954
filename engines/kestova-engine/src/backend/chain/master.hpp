// The chain's output stage: an optional compressor and a peak limiter with instant attack.
#pragma once

#include <optional>
#include <utility>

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

    std::pair<float, float> process(float left, float right);

    // Limiter gain back to 1 and compressor envelope to 0.
    void reset();

    float ceiling() const { return ceiling_; }
    float release_coefficient() const { return release_coefficient_; }
    float limiter_gain() const { return limiter_gain_; }
    float sample_rate() const { return sample_rate_; }
    bool has_compressor() const { return compressor_.has_value(); }
    const fx_core::Dynamics* compressor() const { return compressor_ ? &*compressor_ : nullptr; }

private:
    void configure_limiter(const MasterStageConfig& config);

    std::optional<fx_core::Dynamics> compressor_;
    float ceiling_ = 0.95f;
    float release_coefficient_ = 0.0f;
    float limiter_gain_ = 1.0f;
    float sample_rate_;
};

}  // namespace kestova::backend
