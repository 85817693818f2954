/*
 * Configures the output stage and applies its optional compressor, which runs on each frame ahead
 * of the limiter. The sample rate is fixed at construction, before the limiter and compressor
 * setup that depend on it. Later configuration reuses that rate.
 */
#include "backend/chain/master.hpp"

#include <algorithm>
#include <cmath>

#include "backend/modules/fx_common.hpp"

namespace kestova::backend {
MasterStage::MasterStage(float sample_rate, const MasterStageConfig& config)
    : sample_rate_(std::clamp(std::isfinite(sample_rate) ? sample_rate : 48000.0f, 1000.0f, 768000.0f)) {
    configure_limiter(config);
    if (config.compressor) {
        compressor_.emplace(sample_rate_);
        fx_core::DynamicsParams p = *config.compressor;
        compressor_->configure(p);
    }
}

void MasterStage::configure_limiter(const MasterStageConfig& config) {
    const float ceiling = std::isfinite(config.ceiling) ? config.ceiling : 0.95f;
    const float release = std::isfinite(config.release_ms) ? config.release_ms : 60.0f;
    ceiling_ = std::clamp(ceiling, 0.01f, 1.0f);
    const float release_ms = std::clamp(release, 1.0f, 5000.0f);
    // Fraction of the gap to unity gain recovered per frame: 60 ms at 48000 Hz is 2880 frames,
    // giving about 0.000347.
    release_coefficient_ = 1.0f - std::exp(-1.0f / (release_ms * sample_rate_ / 1000.0f));
}

void MasterStage::configure(const MasterStageConfig& config) {
    if (config.compressor) {
        if (!compressor_) compressor_.emplace(sample_rate_);
        fx_core::DynamicsParams p = *config.compressor;
        compressor_->configure(p);
    } else {
        compressor_.reset();
    }
    configure_limiter(config);
}

void MasterStage::compress(float& l, float& r) {
    const float level = modules::fx::fmax_inline(std::fabs(l), std::fabs(r));
    // The louder channel sets one gain for both, which keeps the stereo balance; the 1e-6 floor
    // turns silence into -120 dB instead of minus infinity.
    const float g = compressor_->process_level(20.0f * std::log10(std::max(level, 1e-6f)));
    l = finite_or_zero(l * g);
    r = finite_or_zero(r * g);
}

void MasterStage::reset() {
    limiter_gain_ = 1.0f;
    if (compressor_) compressor_->set_envelope(0.0f);
}

}  // namespace kestova::backend
