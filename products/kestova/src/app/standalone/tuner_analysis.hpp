// Turns the dry input the audio thread copies out into a steady tuner reading: a window of the
// newest samples (as many as the tuner reads at the stream's rate, the same span of time at every
// rate), analysed at most every 90 ms, and a change of note shown only once it has been detected
// twice in a row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "app/core/clock.hpp"
#include "pitch_core/tuner.hpp"

namespace kestova::app::standalone {

// Built on the application model's vocabulary.
using core::MonoDuration;
using core::MonoTime;
using core::MonotonicClock;
using core::system_clock_source;

using pitch_core::TunerReading;

class TunerAnalysis {
public:
    static constexpr MonoDuration kAnalysisInterval = std::chrono::milliseconds(90);
    static constexpr std::uint32_t kMinSampleRate = 8000;
    // Analyses in a row a new note (or the end of a note) needs before it is shown.
    static constexpr std::uint8_t kConfirmations = 2;

    explicit TunerAnalysis(std::uint32_t sample_rate = 48000, MonotonicClock clock = system_clock_source());

    // Appends the samples (an empty list is fine), analyses the window when due and updates the
    // shown reading.
    void feed(std::span<const float> samples);

    void set_sample_rate(std::uint32_t sample_rate);
    void clear_reading();
    // A stream with another rate started: neither the old reading nor the samples taken at the old
    // rate apply any more.
    void restart_at(std::uint32_t sample_rate);

    std::uint32_t sample_rate() const { return sample_rate_; }
    // How many of the newest samples an analysis reads at the current rate.
    std::size_t window_samples() const { return window_samples_; }
    // The reading the view displays: the confirmed note of the latest analysis.
    const std::optional<TunerReading>& displayed() const { return shown_; }
    const std::optional<TunerReading>& shown() const { return shown_; }
    std::size_t window_size() const { return window_.size(); }

private:
    void decide(const std::optional<TunerReading>& fresh);

    std::vector<float> window_;
    // Prepared once, so an analysis allocates nothing.
    pitch_core::tuner::Detector detector_;
    MonoTime last_analysis_;
    std::optional<TunerReading> shown_;
    std::uint8_t repeat_count_ = 0;
    bool candidate_present_ = false;
    std::uint8_t candidate_note_ = 0;
    std::uint32_t sample_rate_;
    std::size_t window_samples_;
    MonotonicClock clock_;
};

}  // namespace kestova::app::standalone
