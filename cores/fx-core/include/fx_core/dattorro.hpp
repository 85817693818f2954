// Plate-style reverb tank: pre-delay, four input diffusers, a four-line feedback network with
// damping, DC blocking and modulated all-passes mixed by a Householder reflection, and two output
// diffuser chains. Every history is sized once for the sample rate; process() allocates nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

#include "fx_core/array_function.hpp"
#include "fx_core/history_buffer.hpp"
#include "result_core/result.hpp"

namespace fx_core {

enum class HistoryLayoutError { CapacityOverflow };
std::string_view history_layout_error_name(HistoryLayoutError error);

namespace history_layout {
// Bytes of float storage for all lengths, or the overflow error.
result_core::Result<std::size_t, HistoryLayoutError> total_storage(std::span<const std::size_t> lengths);
}  // namespace history_layout

struct DattorroLayout;
using DattorroLayoutResult = result_core::Result<DattorroLayout, HistoryLayoutError>;

// Every history length of the tank for one rate, scaled from the 48 kHz lengths.
struct DattorroLayout {
    std::size_t predelay = 0;
    std::array<std::size_t, 4> input_diffusers{};
    std::array<std::size_t, 4> tank_delays{};
    std::array<std::size_t, 4> allpass_bases{};
    std::array<std::size_t, 2> output_left{};
    std::array<std::size_t, 2> output_right{};
    std::size_t excursion = 1;  // K
    std::array<float, 4> lfo_increments{};
    std::size_t total_samples = 0;

    // History length of tank line k's modulated all-pass (base + K + 1).
    std::size_t allpass_length(std::size_t k) const { return allpass_bases[k] + excursion + 1; }

    static DattorroLayoutResult for_rate(float sample_rate);
};

class DattorroReverb {
public:
    // The tank takes its LFO sines once per planned run of taps for all four lines; every phase
    // it passes lies in [0, 2 pi + 0.01].
    using SineArray = ArrayFunction;

    // The rate is clamped to 8000..384000 Hz (non-finite counts as 48000).
    explicit DattorroReverb(float sample_rate);

    std::pair<float, float> process(float a, float b);
    // process() over the shortest of the four spans, sample by sample the same arithmetic; run a
    // stage at a time over short runs. An output may be the same array as an input.
    void process_block(std::span<const float> a, std::span<const float> b, std::span<float> left,
                       std::span<float> right);
    // Silence and start phases; parameters and coefficients stay.
    void reset();

    void set_decay(float x);        // 0..0.999; non-finite ignored
    void set_damping(float x);      // 0..0.999; non-finite ignored (cut-off still recomputed)
    void set_predelay_ms(float x);  // 0..200; non-finite ignored
    void set_mix(float x);          // 0..1; non-finite ignored
    // Where the LFO sines come from; std::sin of each phase unless set. Kept by reset().
    void set_sine(SineArray sine) { sine_ = sine; }

    float sample_rate() const { return rate_; }
    const DattorroLayout& layout() const { return layout_; }
    float decay() const { return decay_; }
    float damping() const { return damping_; }
    float predelay_ms() const { return predelay_ms_; }
    float mix() const { return mix_; }
    float damping_coefficient() const { return damping_coefficient_; }
    float dc_coefficient() const { return dc_coefficient_; }
    float lfo_phase(std::size_t line) const { return lines_[line].phase; }

private:
    struct Diffuser {
        HistoryBuffer history;
        float g;
        float run(float u) {
            const float v = history.oldest();
            const float y = v - g * u;
            history.write(u + g * y);
            return y;
        }
        // run() over x[0..m) in place.
        void run_block(float* x, std::size_t m);
    };
    struct Line {
        HistoryBuffer delay;
        HistoryBuffer allpass;
        std::size_t base;
        float lp = 0.0f;
        float dc = 0.0f;
        float phase = 0.0f;
        float increment = 0.0f;
    };

    // Samples whose modulated taps are planned at once.
    static constexpr std::size_t kTapRun = 64;

    static DattorroLayout checked_layout(float rate);
    void update_damping_coefficient();
    // The LFOs move on their own, whatever the signal: the taps of the next kTapRun samples (and
    // each line's phase after each of them) are worked out in one go, so the per-sample path makes
    // no library calls.
    void plan_taps();
    // Pre-delay: stores the mono input and returns the delayed sample.
    float predelay_step(float a, float b, std::size_t delay);
    std::size_t predelay_samples() const;
    // predelay_step() over m samples into u.
    void predelay_run(const float* a, const float* b, float* u, std::size_t m, std::size_t delay);
    // One sample of the tank from the diffused input: the left and right sums before the output
    // diffusers.
    std::pair<float, float> tank_step(float diffused);

    float rate_;
    DattorroLayout layout_;
    HistoryBuffer predelay_;
    std::array<Diffuser, 4> input_;
    std::array<Line, 4> lines_;
    std::array<Diffuser, 2> out_left_;
    std::array<Diffuser, 2> out_right_;
    float decay_ = 0.8f;
    float damping_ = 0.4f;
    float mix_ = 0.3f;
    float predelay_ms_ = 20.0f;
    float damping_coefficient_ = 0.0f;
    float dc_coefficient_ = 0.0f;
    SineArray sine_;
    // Per planned sample, the four lines' taps (at most K, which the clamped rate keeps at 32) and
    // phases after it, side by side so that the lines step in one vector.
    std::array<std::array<std::uint32_t, 4>, kTapRun> taps_{};
    std::array<std::array<float, 4>, kTapRun> phases_after_{};
    std::size_t next_tap_ = kTapRun;  // kTapRun: none planned
};

}  // namespace fx_core
