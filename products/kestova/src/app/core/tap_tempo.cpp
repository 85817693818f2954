/*
 * Turns tap times into a tempo from the first and last tap kept, so an uneven tap between them
 * does not shift it.
 */
#include "app/core/tap_tempo.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "domain/rack_state.hpp"

namespace kestova::app::core {

namespace {
float seconds_between(MonoTime earlier, MonoTime later) {
    return std::chrono::duration<float>(elapsed_between(earlier, later)).count();
}
}  // namespace

TapTempoTracker::TapTempoTracker(MonotonicClock clock) : clock_(clock ? std::move(clock) : system_clock_source()) {
    // One spare place, since a tap is pushed before the oldest is dropped.
    taps_.reserve(kMaxTaps + 1);
}

std::optional<float> TapTempoTracker::tap() {
    const MonoTime now = clock_();
    if (!taps_.empty() && seconds_between(taps_.back(), now) > kSeriesGapSeconds) taps_.clear();
    taps_.push_back(now);
    if (taps_.size() > kMaxTaps) taps_.erase(taps_.begin());
    if (taps_.size() == 1) return std::nullopt;

    const float span = seconds_between(taps_.front(), taps_.back());
    if (span <= kMinSpanSeconds) return std::nullopt;
    // Beats lie between taps: four taps over 1.5 s are 3 beats, and 3 * 60 / 1.5 gives 120 BPM.
    const float beats = static_cast<float>(taps_.size() - 1);
    const float tempo = std::round(beats * 60.0f / span);
    return std::clamp(tempo, domain::TEMPO_MIN_BPM, domain::TEMPO_MAX_BPM);
}

}  // namespace kestova::app::core
