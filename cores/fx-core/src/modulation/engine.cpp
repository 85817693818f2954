#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "fx_core/modulation.hpp"

namespace fx_core {
namespace {

constexpr float kCycle = 6.28318530717958647692f;

float limit(float v, float lo, float hi, float fallback) { return std::isfinite(v) ? std::clamp(v, lo, hi) : fallback; }

float smoothing(float seconds, float rate) {
    const float samples = seconds * rate;
    if (samples <= 1.1920929e-7f) return 1.0f;
    return 1.0f - std::exp(-1.0f / samples);
}

// fmod(p, 2 pi), moved into [0, 2 pi). From 2 pi up to 4 pi the subtraction is exact, so it
// gives fmod's own result without its cost on the common path.
float wrap_phase(float p) {
    if (p >= 0.0f && p < kCycle) return p;
    if (p >= kCycle && p < 2.0f * kCycle) return p - kCycle;
    p = std::fmod(p, kCycle);
    return p < 0.0f ? p + kCycle : p;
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
    : config_(config.clamped()), sample_rate_(sample_rate >= 1000.0f ? sample_rate : 1000.0f), sine_(&library_sin) {
    const auto length = static_cast<std::size_t>(std::ceil(0.06 * static_cast<double>(sample_rate_))) + 8;
    history_length_ = length;
    history_.assign(2 * length, 0.0f);
    depth_ = target_depth_ = config_.depth;
    mix_ = target_mix_ = config_.mix;
    spread_ = spread_stage_ = config_.spread;
    depth_coefficient_ = smoothing(0.025f, sample_rate_);
    spread_coefficient_ = smoothing(0.02f, sample_rate_);
    mix_coefficient_ = smoothing(0.015f, sample_rate_);
}

void ModulationEngine::configure(const ModulationConfig& config) {
    config_ = config.clamped();
    target_depth_ = config_.depth;
    target_mix_ = config_.mix;
}

std::size_t ModulationEngine::longest_tap() const {
    const float voices = static_cast<float>(config_.voices);
    const float ms = config_.base_delay_ms * (1.0f + 0.27f * (voices - 1.0f)) +
                     config_.depth_range_ms * std::max(depth_, target_depth_);
    const float delay = std::clamp(ms * sample_rate_ / 1000.0f, 2.0f, static_cast<float>(history_length_ - 4));
    // The cubic reads two samples past the tap's whole part.
    return static_cast<std::size_t>(std::ceil(delay)) + 2;
}

void ModulationEngine::process(std::span<float> buffer) {
    const std::size_t n_hist = history_length_;
    const std::size_t voices = static_cast<std::size_t>(config_.voices);
    const float voice_offset = kCycle / static_cast<float>(voices);
    const float target_spread = config_.spread, spread_coefficient = spread_coefficient_;
    const float min_delay = 2.0f;
    const float max_delay = static_cast<float>(n_hist - 4);
    const float per_ms = sample_rate_ / 1000.0f;
    const float increment = kCycle * config_.rate / sample_rate_;
    // The glides, the phase and the write index live in locals through the loops: the stores to
    // float arrays could alias the members, which would send every step of their chains through memory.
    float phase = phase_;
    float depth = depth_;
    float mix = mix_;
    float spread = spread_, spread_stage = spread_stage_;
    std::size_t write = write_;
    float* const history = history_.data();

    for (std::size_t start = 0; start < buffer.size(); start += kPass) {
        const std::size_t count = std::min(kPass, buffer.size() - start);
        float* const samples = buffer.data() + start;
        // The taps' read positions follow only the LFO and the depth glide, never the signal, so
        // they are worked out for the whole pass first and the reading loop makes no calls: the
        // voices' phases, their sines in one call, then the positions.
        float* const sines = sines_.data();
        for (std::size_t j = 0; j < count; ++j) {
            spread_stage += (target_spread - spread_stage) * spread_coefficient;
            spread += (spread_stage - spread) * spread_coefficient;
            const float offset = spread * voice_offset;
            for (std::size_t i = 0; i < voices; ++i) {
                sines[j * voices + i] = phase + static_cast<float>(i) * offset;
            }
            phase = wrap_phase(phase + increment);
        }
        sine_(sines, sines, count * voices);
        // Each voice's resting delay, the same product for every sample. The mix glide, which does
        // not follow the signal either, runs beside the depth glide: two independent chains.
        const float range_ms = config_.depth_range_ms;
        float base_ms[4];
        for (std::size_t i = 0; i < voices; ++i) {
            base_ms[i] = config_.base_delay_ms * (1.0f + 0.27f * static_cast<float>(i));
        }
        const float target_depth = target_depth_, depth_coefficient = depth_coefficient_;
        const float target_mix = target_mix_, mix_coefficient = mix_coefficient_;
        float* const mixes = mixes_.data();
        for (std::size_t j = 0; j < count; ++j) {
            depth += (target_depth - depth) * depth_coefficient;
            mix += (target_mix - mix) * mix_coefficient;
            mixes[j] = mix;
            float* const delays = tap_delays_.data() + 4 * j;
            for (std::size_t i = 0; i < voices; ++i) {
                const float delay_ms = base_ms[i] + sines[j * voices + i] * range_ms * depth;
                delays[i] = std::clamp(delay_ms * per_ms, min_delay, max_delay);
            }
            for (std::size_t i = voices; i < 4; ++i) delays[i] = min_delay;  // unused lanes read valid slots
        }
        // The voices side by side in the four lanes of a register, each lane doing exactly the
        // steps of one voice; their sum is then taken voice by voice in the same order.
        const __m128 c_half = _mm_set1_ps(0.5f), c_neg_half = _mm_set1_ps(-0.5f);
        const __m128 c_one_half = _mm_set1_ps(1.5f), c_two = _mm_set1_ps(2.0f), c_two_half = _mm_set1_ps(2.5f);
        float* const sums = sums_.data();
        for (std::size_t j = 0; j < count; ++j) {
            history[write] = samples[j];
            history[write + n_hist] = samples[j];
            const float* const delays = tap_delays_.data() + 4 * j;
            const __m128 d = _mm_loadu_ps(delays);
            // d is at least 2, where truncation is the floor.
            const __m128 t = _mm_sub_ps(d, _mm_cvtepi32_ps(_mm_cvttps_epi32(d)));
            // The whole delay is 2..n_hist - 4 (the clamp above), so the four taps around it,
            // from write + n_hist - delay - 2 to write + n_hist - delay + 1, lie within the doubled
            // history and need no wrapping.
            const float* base[4];
            for (std::size_t lane = 0; lane < 4; ++lane) {
                base[lane] =
                    history + (write + n_hist - static_cast<std::size_t>(static_cast<std::int32_t>(delays[lane])));
            }
            const auto gather = [&](std::ptrdiff_t step) {
                return _mm_set_ps(base[3][step], base[2][step], base[1][step], base[0][step]);
            };
            const __m128 y0 = gather(1), y1 = gather(0), y2 = gather(-1), y3 = gather(-2);
            // a0 = -0.5 y0 + 1.5 y1 - 1.5 y2 + 0.5 y3; a1 = y0 - 2.5 y1 + 2 y2 - 0.5 y3;
            // a2 = -0.5 y0 + 0.5 y2, each summed left to right.
            const __m128 a0 = _mm_add_ps(_mm_sub_ps(_mm_add_ps(_mm_mul_ps(c_neg_half, y0), _mm_mul_ps(c_one_half, y1)),
                                                    _mm_mul_ps(c_one_half, y2)),
                                         _mm_mul_ps(c_half, y3));
            const __m128 a1 = _mm_sub_ps(_mm_add_ps(_mm_sub_ps(y0, _mm_mul_ps(c_two_half, y1)), _mm_mul_ps(c_two, y2)),
                                         _mm_mul_ps(c_half, y3));
            const __m128 a2 = _mm_add_ps(_mm_mul_ps(c_neg_half, y0), _mm_mul_ps(c_half, y2));
            const __m128 v =
                _mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(a0, t), a1), t), a2), t), y1);
            alignas(16) float voice[4];
            _mm_store_ps(voice, v);
            float sum = 0.0f;
            for (std::size_t i = 0; i < voices; ++i) sum += voice[i];
            write = write + 1 == n_hist ? 0 : write + 1;
            sums[j] = sum;
        }
        // The output reads nothing back, so the mean and the mix are one element-wise loop.
        const float fvoices = static_cast<float>(voices);
        for (std::size_t j = 0; j < count; ++j) {
            const float wet = sums[j] / fvoices;
            samples[j] = wet * mixes[j] + (1.0f - mixes[j]) * samples[j];
        }
    }
    phase_ = phase;
    depth_ = depth;
    mix_ = mix;
    spread_ = spread;
    spread_stage_ = spread_stage;
    write_ = write;
}

void ModulationEngine::reset() {
    std::fill(history_.begin(), history_.end(), 0.0f);
    write_ = 0;
    phase_ = 0.0f;
    depth_ = target_depth_;
    spread_ = spread_stage_ = config_.spread;
    mix_ = target_mix_;
}

}  // namespace fx_core
