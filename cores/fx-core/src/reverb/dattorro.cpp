/*
 * Makes a stereo reverb: the half-sum of both inputs goes through a predelay and a chain of input
 * diffusers into a tank of four delay lines that feed one another, and each side's output is
 * diffused again and mixed with its dry input. The layout sizes the histories from the sample
 * rate, and the constructor allocates them. process takes one sample and process_block takes runs,
 * but both advance the same state through the same stages, so calls to them can be mixed.
 * plan_taps works out the tank's moving read offsets ahead of time, and tank_step uses them up one
 * sample at a time.
 */
#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <tuple>

#include "fx_core/dattorro.hpp"

namespace fx_core {
namespace {

constexpr float kPiF = 3.14159265358979323846f;
constexpr float kTwoPiF = 2.0f * kPiF;
constexpr float kStartPhases[4] = {0.0f, kPiF / 3.0f, 2.0f * kPiF / 3.0f, kPiF};

// max(1, round(length * rate / 48000)), half away from zero, saturating.
std::size_t scaled(double length, double rate) {
    const double v = std::round(length * rate / 48000.0);
    // The negated test sends NaN to 1 as well. The large bound below rounds to 2^64 as a double;
    // converting a value that size_t cannot hold would be undefined. As an example, 677 at 44100
    // Hz is 621.99, which becomes 622.
    if (!(v >= 1.0)) return 1;
    if (v >= 18446744073709551615.0) return std::numeric_limits<std::size_t>::max();
    return static_cast<std::size_t>(v);
}

// Unlike scaled, this truncates and may return 0, which is also the answer for NaN and negative
// values.
std::size_t saturating_size(double v) {
    if (!(v > 0.0)) return 0;
    if (v >= 18446744073709551615.0) return std::numeric_limits<std::size_t>::max();
    return static_cast<std::size_t>(v);
}

// The operands are taken by value, so out may be one of them, as in the running totals. After an
// overflow out holds the wrapped sum and must not be used.
bool add_overflows(std::size_t a, std::size_t b, std::size_t& out) { return __builtin_add_overflow(a, b, &out); }

float clamp_rate(float rate) { return std::isfinite(rate) ? std::clamp(rate, 8000.0f, 384000.0f) : 48000.0f; }

// std::round for a tap position, without the library call. Those lie in [0, K]; for v above 0
// and below 2^23, v + 1/2 is exact in double precision (or, for v below 2^-29, stays below 1), so
// its truncation is the nearest whole number with halves away from zero, as std::round gives.
// Zero (of either sign) and anything else go to std::round itself.
float round_tap(float v) {
    if (!(v > 0.0f && v < 8388608.0f)) return std::round(v);
    return static_cast<float>(static_cast<std::int64_t>(static_cast<double>(v) + 0.5));
}

}  // namespace

std::string_view history_layout_error_name(HistoryLayoutError error) {
    switch (error) {
        case HistoryLayoutError::CapacityOverflow: return "CapacityOverflow";
    }
    return "CapacityOverflow";
}

// Lengths count floats but the total is in bytes, so the multiplication can overflow as well as
// the sum. An empty list gives 0.
result_core::Result<std::size_t, HistoryLayoutError> history_layout::total_storage(
    std::span<const std::size_t> lengths) {
    std::size_t total = 0;
    for (std::size_t n : lengths) {
        std::size_t bytes = 0;
        if (__builtin_mul_overflow(n, sizeof(float), &bytes)) return HistoryLayoutError::CapacityOverflow;
        if (add_overflows(total, bytes, total)) return HistoryLayoutError::CapacityOverflow;
    }
    return total;
}

DattorroLayoutResult DattorroLayout::for_rate(float sample_rate) {
    const double r = static_cast<double>(sample_rate);
    DattorroLayout l;
    // Room for 200 ms, the most set_predelay_ms accepts, on top of the scaled base length: at
    // 48000 Hz, 9600 + 3072 = 12672 samples.
    std::size_t extra = saturating_size(std::floor(std::trunc(r) * 200.0 / 1000.0));
    if (add_overflows(scaled(3072, r), extra, l.predelay)) return HistoryLayoutError::CapacityOverflow;
    constexpr double input[4] = {147, 112, 384, 282};
    constexpr double delays[4] = {672, 4453, 1800, 3720};
    constexpr double bases[4] = {142, 107, 379, 277};
    constexpr float rates[4] = {0.00053f, 0.00089f, 0.00101f, 0.00121f};
    for (std::size_t k = 0; k < 4; ++k) {
        l.input_diffusers[k] = scaled(input[k], r);
        l.tank_delays[k] = scaled(delays[k], r);
        l.allpass_bases[k] = scaled(bases[k], r);
        // Radians per sample, so the step shrinks as the rate grows and the sweep keeps its speed
        // in time: 0.00053 becomes 0.000265 at 96000 Hz.
        l.lfo_increments[k] = (48000.0f / sample_rate) * rates[k];
    }
    l.output_left = {scaled(677, r), scaled(913, r)};
    l.output_right = {scaled(677, r), scaled(913, r)};
    l.excursion = scaled(4, r);

    // Summed in groups so that no single addition can wrap unnoticed.
    std::array<std::size_t, 4> allpass{};
    for (std::size_t k = 0; k < 4; ++k) {
        std::size_t with_k = 0;
        if (add_overflows(l.allpass_bases[k], l.excursion, with_k) || add_overflows(with_k, 1, allpass[k])) {
            return HistoryLayoutError::CapacityOverflow;
        }
    }
    const std::size_t pre[1] = {l.predelay};
    const std::array<std::size_t, 4> outputs = {l.output_left[0], l.output_left[1], l.output_right[0],
                                                l.output_right[1]};
    const std::span<const std::size_t> groups[5] = {pre, l.input_diffusers, l.tank_delays, allpass, outputs};
    std::size_t total_bytes = 0;
    for (const auto& group : groups) {
        const auto bytes = history_layout::total_storage(group);
        if (!bytes) return bytes.error();
        if (add_overflows(total_bytes, *bytes, total_bytes)) {
            return HistoryLayoutError::CapacityOverflow;
        }
    }
    // The groups were added up in bytes; this turns the total back into a count of floats.
    l.total_samples = total_bytes / sizeof(float);
    return l;
}

DattorroLayout DattorroReverb::checked_layout(float rate) {
    auto result = DattorroLayout::for_rate(rate);
    if (!result) {
        throw std::length_error(std::string("reverb histories must have addressable storage layouts: ") +
                                std::string(history_layout_error_name(result.error())));
    }
    return std::move(result).value();
}

// layout_ is computed from rate_, so rate_ must stay declared before it in the class. The rate is
// clamped before any length is derived, and a layout that overflows leaves the constructor as
// std::length_error.
DattorroReverb::DattorroReverb(float sample_rate)
    : rate_(clamp_rate(sample_rate)), layout_(checked_layout(rate_)), sine_(&library_sin) {
    predelay_ = HistoryBuffer::zeroed(layout_.predelay);
    constexpr float input_g[4] = {0.75f, 0.75f, 0.625f, 0.625f};
    for (std::size_t k = 0; k < 4; ++k) {
        input_[k] = Diffuser{HistoryBuffer::zeroed(layout_.input_diffusers[k]), input_g[k]};
        Line& line = lines_[k];
        line.delay = HistoryBuffer::zeroed(layout_.tank_delays[k]);
        line.allpass = HistoryBuffer::zeroed(layout_.allpass_length(k));
        line.base = layout_.allpass_bases[k];
        line.phase = kStartPhases[k];
        line.increment = layout_.lfo_increments[k];
    }
    for (std::size_t k = 0; k < 2; ++k) {
        out_left_[k] = Diffuser{HistoryBuffer::zeroed(layout_.output_left[k]), 0.5f};
        out_right_[k] = Diffuser{HistoryBuffer::zeroed(layout_.output_right[k]), 0.5f};
    }
    update_damping_coefficient();
    // One-pole coefficient for a 25 Hz corner; tank_step subtracts this slow average to keep a
    // constant offset from circulating.
    dc_coefficient_ = 1.0f - std::exp(-kTwoPiF * 25.0f / rate_);
}

void DattorroReverb::update_damping_coefficient() {
    // The cutoff falls from 11000 Hz at damping 0 to about 1510 Hz at the 0.999 limit. The
    // coefficient depends on damping_ and must be recomputed whenever that changes.
    const float cutoff = 1500.0f + 9500.0f * (1.0f - damping_);
    damping_coefficient_ = 1.0f - std::exp(-kTwoPiF * cutoff / rate_);
}

// A non-finite value leaves the old setting in place. The ceiling below 1 makes the tank's
// feedback lose energy on every trip.
void DattorroReverb::set_decay(float x) {
    if (std::isfinite(x)) decay_ = std::clamp(x, 0.0f, 0.999f);
}

void DattorroReverb::set_damping(float x) {
    if (std::isfinite(x)) damping_ = std::clamp(x, 0.0f, 0.999f);
    update_damping_coefficient();
}

void DattorroReverb::set_predelay_ms(float x) {
    if (std::isfinite(x)) predelay_ms_ = std::clamp(x, 0.0f, 200.0f);
}

void DattorroReverb::set_mix(float x) {
    if (std::isfinite(x)) mix_ = std::clamp(x, 0.0f, 1.0f);
}

// Fills kTapRun samples of read offsets for the four lines: first the phases, then their sines in
// one call, then whole offsets. It starts from each line's stored phase and does not change it;
// tank_step stores the phase as each sample is used. A new plan may therefore start only when the
// old one is used up.
void DattorroReverb::plan_taps() {
    const std::size_t excursion = layout_.excursion;
    const float k_float = static_cast<float>(excursion);

    // The four lines step side by side, one lane each, with the same add, compare and wrap.
    std::array<float, 4 * kTapRun> sines;
    const __m128 two_pi = _mm_set1_ps(kTwoPiF);
    const __m128 increment =
        _mm_setr_ps(lines_[0].increment, lines_[1].increment, lines_[2].increment, lines_[3].increment);
    __m128 phase = _mm_setr_ps(lines_[0].phase, lines_[1].phase, lines_[2].phase, lines_[3].phase);
    for (std::size_t j = 0; j < kTapRun; ++j) {
        _mm_storeu_ps(sines.data() + 4 * j, phase);
        phase = _mm_add_ps(phase, increment);
        const __m128 over = _mm_cmpgt_ps(phase, two_pi);
        // SSE2 has no blend, so the mask picks the wrapped or the unwrapped phase per lane. One
        // subtraction is enough because an increment is tiny beside a full turn.
        phase = _mm_or_ps(_mm_and_ps(over, _mm_sub_ps(phase, two_pi)), _mm_andnot_ps(over, phase));
        _mm_storeu_ps(phases_after_[j].data(), phase);
    }
    sine_(sines.data(), sines.data(), sines.size());

    // Scaled to [0, K] and rounded, four at a time. From -0 up to 2^23 the rounding is the
    // truncation of v + 1/2 in double precision (round_tap's own path; at zero both give 0), so
    // the lanes give round_tap's whole numbers; any other value takes the scalar path.
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 scale = _mm_set1_ps(k_float);
    const __m128 zero = _mm_setzero_ps();
    const __m128 below = _mm_set1_ps(8388608.0f);
    const __m128d half_d = _mm_set1_pd(0.5);
    // The excursion is at most 32, at the 384000 Hz rate limit, so the narrowing loses nothing.
    const __m128i cap = _mm_set1_epi32(static_cast<std::int32_t>(excursion));
    for (std::size_t j = 0; j < kTapRun; ++j) {
        // Maps a sine of -1..1 onto 0..excursion: with an excursion of 4, a sine of 0.3 gives 2.6
        // and rounds to tap 3.
        const __m128 v = _mm_mul_ps(_mm_mul_ps(_mm_add_ps(_mm_loadu_ps(sines.data() + 4 * j), one), half), scale);
        const __m128 in_range = _mm_and_ps(_mm_cmpge_ps(v, zero), _mm_cmplt_ps(v, below));
        // One lane out of range sends all four to the scalar path. NaN fails both comparisons, so
        // it goes there too.
        if (_mm_movemask_ps(in_range) != 0xF) {
            for (std::size_t k = 0; k < 4; ++k) {
                const float offset_f = round_tap((sines[4 * j + k] + 1.0f) * 0.5f * k_float);
                taps_[j][k] =
                    static_cast<std::uint32_t>(std::min(excursion, saturating_size(static_cast<double>(offset_f))));
            }
            continue;
        }
        // A register holds only two doubles, so the lanes are converted in two halves, each
        // leaving its two integers in the low 64 bits for the unpack to join.
        const __m128i low = _mm_cvttpd_epi32(_mm_add_pd(_mm_cvtps_pd(v), half_d));
        const __m128i high = _mm_cvttpd_epi32(_mm_add_pd(_mm_cvtps_pd(_mm_movehl_ps(v, v)), half_d));
        const __m128i whole = _mm_unpacklo_epi64(low, high);
        const __m128i over = _mm_cmpgt_epi32(whole, cap);
        // A per-lane minimum with the excursion built from a mask, as SSE2 has no signed 32-bit
        // minimum.
        const __m128i tap = _mm_or_si128(_mm_and_si128(over, cap), _mm_andnot_si128(over, whole));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(taps_[j].data()), tap);
    }
    next_tap_ = 0;
}

// Works in place and leaves x and the history as run() on each sample in turn would.
void DattorroReverb::Diffuser::run_block(float* x, std::size_t m) {
    const std::size_t n = history.len();
    if (n < 4) {
        for (std::size_t i = 0; i < m; ++i) x[i] = run(x[i]);
        return;
    }
    // Four samples at once read four slots last written at least n >= 4 samples ago, so none of
    // them is one this group writes; each lane does run()'s operations.
    const __m128 gain = _mm_set1_ps(g);
    std::size_t i = 0;
    while (i < m) {
        float* h = history.slots() + history.write_index();
        // A stretch stops at the end of the storage so that h + j stays inside it. With 147 slots,
        // write index 100 and 64 samples, the stretches are 47 and 17.
        const std::size_t stretch = std::min(m - i, n - history.write_index());
        std::size_t j = 0;
        for (; j + 4 <= stretch; j += 4) {
            const __m128 u = _mm_loadu_ps(x + i + j);
            const __m128 y = _mm_sub_ps(_mm_loadu_ps(h + j), _mm_mul_ps(gain, u));
            _mm_storeu_ps(h + j, _mm_add_ps(u, _mm_mul_ps(gain, y)));
            _mm_storeu_ps(x + i + j, y);
        }
        for (; j < stretch; ++j) {
            const float u = x[i + j];
            const float y = h[j] - g * u;
            h[j] = u + g * y;
            x[i + j] = y;
        }
        // The loops above store through the raw pointer, so the write index has to be moved before
        // the next stretch derives h from it.
        history.advance(stretch);
        i += stretch;
    }
}

std::size_t DattorroReverb::predelay_samples() const {
    const float d_float = predelay_ms_ * rate_ / 1000.0f;
    // Whole samples, rounded down: 20 ms at 48000 Hz is 960. The cap is one below the length
    // because a delay of the full length would land on the slot just written.
    return std::min(predelay_.len() - 1, saturating_size(static_cast<double>(d_float)));
}

inline float DattorroReverb::predelay_step(float a, float b, std::size_t delay) {
    // write first, so a delay of 0 reads the current sample
    const std::size_t w = predelay_.write_index();
    predelay_.write((a + b) * 0.5f);
    // Adding the length first keeps the unsigned index from wrapping below zero when the delay
    // exceeds w.
    return predelay_.at(w + predelay_.len() - delay);
}

void DattorroReverb::predelay_run(const float* a, const float* b, float* u, std::size_t m, std::size_t delay) {
    const std::size_t n = predelay_.len();
    // Four writes before four reads give each sample's read the slot it had when read in turn
    // unless a later sample of the four writes it, which takes a delay within 3 of the length.
    if (delay + 4 > n) {
        for (std::size_t i = 0; i < m; ++i) u[i] = predelay_step(a[i], b[i], delay);
        return;
    }
    const __m128 half = _mm_set1_ps(0.5f);
    float* const h = predelay_.slots();
    std::size_t i = 0;
    while (i < m) {
        const std::size_t w = predelay_.write_index();
        // The read slot, wrapped with one comparison because the delay is below n. For n = 12672,
        // w = 5 and a delay of 960 it is 11717. A stretch ends where the input, the write side or
        // the read side runs out first.
        const std::size_t from = w + n - delay >= n ? w - delay : w + n - delay;
        const std::size_t stretch = std::min({m - i, n - w, n - from});
        std::size_t j = 0;
        for (; j + 4 <= stretch; j += 4) {
            const __m128 mono = _mm_mul_ps(_mm_add_ps(_mm_loadu_ps(a + i + j), _mm_loadu_ps(b + i + j)), half);
            // The store must precede the load: with a delay below 4, the load picks up samples of
            // this same group.
            _mm_storeu_ps(h + w + j, mono);
            _mm_storeu_ps(u + i + j, _mm_loadu_ps(h + from + j));
        }
        for (; j < stretch; ++j) {
            h[w + j] = (a[i + j] + b[i + j]) * 0.5f;
            u[i + j] = h[from + j];
        }
        predelay_.advance(stretch);
        i += stretch;
    }
}

// Advances the tank by one sample. The outputs of all four lines are needed before any delay is
// written, since each line's feedback contains their sum.
inline std::pair<float, float> DattorroReverb::tank_step(float diffused) {
    if (next_tap_ == kTapRun) plan_taps();
    float out[4];
    for (std::size_t k = 0; k < 4; ++k) {
        Line& line = lines_[k];
        const float y = line.delay.oldest();
        // lp is the damping low-pass and dc a much slower average of it; their difference goes
        // into the allpass.
        line.lp += (y - line.lp) * damping_coefficient_;
        line.dc += (line.lp - line.dc) * dc_coefficient_;
        const float v_in = line.lp - line.dc;
        const std::size_t offset = taps_[next_tap_][k];
        // Keeps the line's phase level with the samples used, so the next plan continues from
        // here.
        line.phase = phases_after_[next_tap_][k];
        const std::size_t n_k = line.allpass.len();
        const std::size_t w_k = line.allpass.write_index();
        // Reads base + offset samples back, before the write below replaces the slot at w_k.
        // Starting from n_k + w_k keeps the unsigned subtraction from going below zero.
        const float v = line.allpass.at(n_k + w_k - offset - line.base);
        out[k] = v - 0.618f * v_in;
        line.allpass.write(v_in + 0.618f * out[k]);
    }

    // Half the sum minus each output redistributes the signal between the lines without changing
    // its energy, so decay_ alone sets the loss here. Outputs 1, 0, 0, 0 give s = 0.5 and feeds of
    // -0.5, 0.5, 0.5, 0.5, whose squares again add up to 1.
    const float s = 0.5f * (out[0] + out[1] + out[2] + out[3]);
    for (std::size_t k = 0; k < 4; ++k) {
        float fed = (s - out[k]) * decay_;
        if (k == 0 || k == 2) fed += diffused;
        lines_[k].delay.write(fed);
    }

    ++next_tap_;
    return {(out[0] + out[1]) * 0.7f, (out[2] + out[3]) * 0.7f};
}

std::pair<float, float> DattorroReverb::process(float a, float b) {
    float u = predelay_step(a, b, predelay_samples());
    for (Diffuser& diffuser : input_) u = diffuser.run(u);
    auto [left, right] = tank_step(u);
    for (Diffuser& diffuser : out_left_) left = diffuser.run(left);
    for (Diffuser& diffuser : out_right_) right = diffuser.run(right);
    return {left * mix_ + a * (1.0f - mix_), right * mix_ + b * (1.0f - mix_)};
}

void DattorroReverb::process_block(std::span<const float> a, std::span<const float> b, std::span<float> left,
                                   std::span<float> right) {
    // The shortest span sets the length; anything beyond it in the outputs is left untouched.
    const std::size_t n = std::min({a.size(), b.size(), left.size(), right.size()});
    const std::size_t delay = predelay_samples();
    constexpr std::size_t kRun = 64;
    std::array<float, kRun> u;
    std::array<float, kRun> l;
    std::array<float, kRun> r;
    for (std::size_t start = 0; start < n; start += kRun) {
        const std::size_t m = std::min(kRun, n - start);
        const float* in_a = a.data() + start;
        const float* in_b = b.data() + start;
        // Each stage is fed forward, so running it over the whole run before the next one gives
        // every sample the same operations in the same order.
        predelay_run(in_a, in_b, u.data(), m, delay);
        for (Diffuser& diffuser : input_) diffuser.run_block(u.data(), m);
        // The tank feeds back into itself, so it goes sample by sample, unlike the stages around
        // it.
        for (std::size_t i = 0; i < m; ++i) std::tie(l[i], r[i]) = tank_step(u[i]);
        for (Diffuser& diffuser : out_left_) diffuser.run_block(l.data(), m);
        for (Diffuser& diffuser : out_right_) diffuser.run_block(r.data(), m);
        float* out_l = left.data() + start;
        float* out_r = right.data() + start;
        for (std::size_t i = 0; i < m; ++i) {
            // Both dry samples are read before either output is written, so the outputs may be the
            // input buffers themselves.
            const float dry_a = in_a[i];
            const float dry_b = in_b[i];
            out_l[i] = l[i] * mix_ + dry_a * (1.0f - mix_);
            out_r[i] = r[i] * mix_ + dry_b * (1.0f - mix_);
        }
    }
}

// Clears the signal state but keeps decay, damping, predelay and mix as they were set.
void DattorroReverb::reset() {
    predelay_.clear();
    for (Diffuser& diffuser : input_) diffuser.history.clear();
    for (std::size_t k = 0; k < 4; ++k) {
        Line& line = lines_[k];
        line.delay.clear();
        line.allpass.clear();
        line.lp = 0.0f;
        line.dc = 0.0f;
        line.phase = kStartPhases[k];
    }
    // Marks the plan as used up, so the next tank_step plans from the start phases. Otherwise
    // leftover taps would still be read, and their stored phases would overwrite the ones just
    // reset.
    next_tap_ = kTapRun;
    for (Diffuser& diffuser : out_left_) diffuser.history.clear();
    for (Diffuser& diffuser : out_right_) diffuser.history.clear();
}

}  // namespace fx_core
