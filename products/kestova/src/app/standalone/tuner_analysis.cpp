/*
 * Keeps the newest samples in one buffer and turns them into a reading that doesn't flicker. Each
 * feed appends and trims first, then runs the detector if the interval has passed, and hands the
 * result to decide, which compares it with the shown note and a pending candidate. The buffer, the
 * candidate and its count carry over between calls, so a change of stream has to reset them
 * together.
 */
#include "app/standalone/tuner_analysis.hpp"

#include <algorithm>

namespace kestova::app::standalone {

using core::elapsed_between;

namespace {
bool same_note(const std::optional<TunerReading>& a, const std::optional<TunerReading>& b) {
    return a && b && a->midi == b->midi;
}
}  // namespace

TunerAnalysis::TunerAnalysis(std::uint32_t sample_rate, MonotonicClock clock)
    : sample_rate_(0), window_samples_(0), clock_(clock ? std::move(clock) : system_clock_source()) {
    set_sample_rate(sample_rate);
    // The interval counts from construction, so the first analysis waits for it too.
    last_analysis_ = clock_();
}

void TunerAnalysis::set_sample_rate(std::uint32_t sample_rate) {
    sample_rate_ = std::max(sample_rate, kMinSampleRate);
    window_samples_ = pitch_core::tuner::block_length(sample_rate_);
    // Older samples beyond the new length are never read again.
    if (window_.size() > window_samples_) {
        window_.erase(window_.begin(), window_.begin() + static_cast<std::ptrdiff_t>(window_.size() - window_samples_));
    }
    // Room for a full window plus an input just short of one: feed inserts before it trims, and
    // this keeps that insert from reallocating.
    window_.reserve(window_samples_ * 2);
}

void TunerAnalysis::restart_at(std::uint32_t sample_rate) {
    set_sample_rate(sample_rate);
    clear_reading();
    window_.clear();
}

// The samples stay, so a note still sounding comes back after two more analyses.
void TunerAnalysis::clear_reading() {
    shown_.reset();
    candidate_present_ = false;
    repeat_count_ = 0;
}

void TunerAnalysis::feed(std::span<const float> samples) {
    // Only the newest window of the input matters; skip older input before copying it.
    if (samples.size() >= window_samples_) {
        window_.assign(samples.end() - static_cast<std::ptrdiff_t>(window_samples_), samples.end());
    } else {
        window_.insert(window_.end(), samples.begin(), samples.end());
        if (window_.size() > window_samples_) {
            window_.erase(window_.begin(),
                          window_.begin() + static_cast<std::ptrdiff_t>(window_.size() - window_samples_));
        }
    }

    const MonoTime now = clock_();
    if (elapsed_between(last_analysis_, now) < kAnalysisInterval) return;
    last_analysis_ = now;

    decide(detector_.detect_note(window_, sample_rate_));
}

// With 69 shown, a first 70 becomes the candidate with count 1 and a second 70 raises it to 2 and
// is shown. The sequence 70, 69, 70 changes nothing, because the 69 between them sets the count
// back. An absent note is confirmed the same way, with candidate_present_ false standing for it.
void TunerAnalysis::decide(const std::optional<TunerReading>& fresh) {
    if (same_note(fresh, shown_)) {
        shown_ = fresh;
        candidate_present_ = true;
        candidate_note_ = fresh->midi;
        repeat_count_ = 0;
        return;
    }
    if (!fresh && !shown_) {
        candidate_present_ = false;
        repeat_count_ = 0;
        return;
    }
    const bool candidate_matches = fresh ? (candidate_present_ && candidate_note_ == fresh->midi) : !candidate_present_;
    if (candidate_matches) {
        if (repeat_count_ < 255) ++repeat_count_;
        if (repeat_count_ >= kConfirmations) {
            shown_ = fresh;
            repeat_count_ = 0;
        }
        return;
    }
    candidate_present_ = fresh.has_value();
    candidate_note_ = fresh ? fresh->midi : 0;
    repeat_count_ = 1;
}

}  // namespace kestova::app::standalone
