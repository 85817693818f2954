// Tap tempo: presses of the tap button become a tempo from the spacing of the latest taps.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "app/core/clock.hpp"

namespace kestova::app::core {

class TapTempoTracker {
public:
    static constexpr std::size_t kMaxTaps = 6;
    // A longer gap than this starts a new series.
    static constexpr float kSeriesGapSeconds = 2.2f;
    // Taps closer together than this over the whole series give no tempo.
    static constexpr float kMinSpanSeconds = 0.05f;

    explicit TapTempoTracker(MonotonicClock clock = system_clock_source());

    // One tap. None for the first tap of a series; otherwise the series' tempo in BPM, rounded to
    // a whole number and limited to the rack's tempo range.
    std::optional<float> tap();

    const std::vector<MonoTime>& taps() const { return taps_; }

private:
    MonotonicClock clock_;
    std::vector<MonoTime> taps_;
};

}  // namespace kestova::app::core
