#include <algorithm>
#include <cmath>

#include "fx_core/modulation.hpp"

namespace fx_core {
namespace {

constexpr float kTwoPi = 6.28318530717958647692f;

float limit(float v, float lo, float hi, float fallback) { return std::isfinite(v) ? std::clamp(v, lo, hi) : fallback; }

float smoothing(float seconds, float rate) {
    const float samples = seconds * rate;
    if (samples <= 1.1920929e-7f) return 1.0f;
    return 1.0f - std::exp(-1.0f / samples);
}

// fmod(p, 2 pi), moved into [0, 2 pi). From 2 pi up to 4 pi the subtraction is exact, so it
// gives fmod's own result without its cost on the common path.
float wrap_phase(float p) {
    if (p >= 0.0f && p < kTwoPi) return p;
    if (p >= kTwoPi && p < 2.0f * kTwoPi) return p - kTwoPi;
    p = std::fmod(p, kTwoPi);
    return p < 0.0f ? p + kTwoPi : p;
}

}  // namespace

ModulationConfig ModulationConfig::clamped() const {
    ModulationConfig c;
    c.voices = std::clamp<std::uint64_t>(voices, 1, 4);
    c.rate = limit(rate, 0.01f, 16.0f, 0.8f);
    c.depth = limit(depth, 0.01f, 1.0f, 0.5f);
    c.spread = limit(spread, 0.01f, 1.0f, 0.7f);
    c.mix = limit(mix, 0.01f, 1.0f, 0.35f);
    c.base_delay_ms = limit(base_delay_ms, 1.0f, 30.0f, 14.0f);
    c.depth_range_ms = limit(depth_range_ms, 1.0f, 12.0f, 6.0f);
    return c;
}

ModulationEngine::ModulationEngine(float sample_rate) : ModulationEngine(sample_rate, ModulationConfig{}) {}

ModulationEngine::ModulationEngine(float sample_rate, const ModulationConfig& config)
    : config_(config.clamped()), sample_rate_(sample_rate >= 1000.0f ? sample_rate : 1000.0f) {
    const auto length = static_cast<std::size_t>(std::ceil(0.06 * static_cast<double>(sample_rate_))) + 8;
    history_.assign(length, 0.0f);
    depth_ = target_depth_ = config_.depth;
    mix_ = target_mix_ = config_.mix;
    depth_coefficient_ = smoothing(0.025f, sample_rate_);
    mix_coefficient_ = smoothing(0.015f, sample_rate_);
}

void ModulationEngine::configure(const ModulationConfig& config) {
    config_ = config.clamped();
    target_depth_ = config_.depth;
    target_mix_ = config_.mix;
}

void ModulationEngine::process(std::span<float> buffer) {
    const std::size_t n_hist = history_.size();
    const std::size_t voices = static_cast<std::size_t>(config_.voices);
    const float voice_offset = config_.spread * kTwoPi / static_cast<float>(voices);
    const float min_delay = 2.0f;
    const float max_delay = static_cast<float>(n_hist - 4);
    const float per_ms = sample_rate_ / 1000.0f;
    const float increment = kTwoPi * config_.rate / sample_rate_;
    // delay is 1..n_hist - 2 (the clamp below), so one conditional subtraction wraps the index.
    auto at_delay = [&](std::size_t delay) {
        const std::size_t at = write_ + n_hist - delay;
        return history_[at >= n_hist ? at - n_hist : at];
    };

    for (float& sample : buffer) {
        const float x = sample;
        history_[write_] = x;
        depth_ += (target_depth_ - depth_) * depth_coefficient_;
        float sum = 0.0f;
        for (std::size_t i = 0; i < voices; ++i) {
            const float fi = static_cast<float>(i);
            const float delay_ms = config_.base_delay_ms * (1.0f + 0.27f * fi) +
                                   std::sin(phase_ + fi * voice_offset) * config_.depth_range_ms * depth_;
            const float d = std::clamp(delay_ms * per_ms, min_delay, max_delay);
            const float whole = std::floor(d);
            const float t = d - whole;
            const auto k = static_cast<std::size_t>(whole);
            const float y0 = at_delay(k - 1);
            const float y1 = at_delay(k);
            const float y2 = at_delay(k + 1);
            const float y3 = at_delay(k + 2);
            const float a0 = -0.5f * y0 + 1.5f * y1 - 1.5f * y2 + 0.5f * y3;
            const float a1 = y0 - 2.5f * y1 + 2.0f * y2 - 0.5f * y3;
            const float a2 = -0.5f * y0 + 0.5f * y2;
            sum += ((a0 * t + a1) * t + a2) * t + y1;
        }
        write_ = write_ + 1 == n_hist ? 0 : write_ + 1;
        const float wet = sum / static_cast<float>(voices);
        phase_ = wrap_phase(phase_ + increment);
        mix_ += (target_mix_ - mix_) * mix_coefficient_;
        sample = wet * mix_ + (1.0f - mix_) * x;
    }
}

void ModulationEngine::reset() {
    std::fill(history_.begin(), history_.end(), 0.0f);
    write_ = 0;
    phase_ = 0.0f;
    depth_ = target_depth_;
    mix_ = target_mix_;
}

}  // namespace fx_core
