// Time-domain pitch shifter: every sample goes into a short ring and is read back by two taps half
// a window apart whose delay sweeps over one window, each faded by a raised-cosine window. The read
// position moves faster (up) or slower (down) than the write position. No transform, no latency
// beyond the taps' delay; the ring is allocated once, process() allocates nothing.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "fx_core/array_function.hpp"

namespace fx_core {

class PitchShifter {
public:
    // The shifter takes its window cosines once per planned run of samples for both taps; every
    // argument it passes lies in [0, 2 pi].
    using CosineArray = ArrayFunction;

    // rate is clamped to 8000..384000 Hz (non-finite counts as 48000).
    explicit PitchShifter(float sample_rate);

    // Semitones; non-finite counts as 0, clamped to -24..+24. Changes under 0.001 are ignored.
    void set_shift(float semitones);
    float process(float x);
    // Silences the ring and restarts the taps; the shift stays.
    void reset();
    // Where the window cosines come from; std::cos of each argument unless set. Kept by reset().
    void set_cosine(CosineArray cosine) {
        cosine_ = cosine;
        next_gain_ = kRun;
    }

    // The window at a rate (clamped as the constructor does): the taps' delays sweep 0..window, so
    // a shifted signal comes out window / 2 late on average and is gone a window after its end.
    static std::size_t window_for(float sample_rate);

    float sample_rate() const { return sample_rate_; }
    std::size_t window() const { return window_; }
    std::size_t ring_length() const { return ring_.size(); }
    float shift() const { return shift_; }
    float ratio() const { return ratio_; }
    float tap_rate() const { return tap_rate_; }
    float phase() const { return phase_; }

private:
    // Samples whose tap gains are planned at once.
    static constexpr std::size_t kRun = 64;

    // The taps' window gains for the next kRun samples: the phases move on their own, whatever
    // the signal, so they are stepped ahead with the same operations as process() and the
    // cosines taken in one call.
    void plan_gains();

    std::vector<float> ring_;
    std::size_t write_ = 0;
    std::size_t window_;
    float sample_rate_;
    float phase_ = 0.0f;
    float shift_ = 0.0f;
    float ratio_ = 1.0f;
    float tap_rate_ = 0.0f;
    CosineArray cosine_;
    // Per planned sample, the two taps' gains; next_gain_ == kRun: none planned.
    std::array<float, 2 * kRun> gains_{};
    std::size_t next_gain_ = kRun;
};

}  // namespace fx_core
