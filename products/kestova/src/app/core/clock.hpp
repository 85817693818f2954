// The monotonic clock seen by the time-based pieces of the application (undo merging, tap tempo,
// tuner pacing). It is a plain callable so that tests can drive time by hand.
#pragma once

#include <chrono>
#include <functional>

namespace kestova::app::core {

using MonoTime = std::chrono::steady_clock::time_point;
using MonoDuration = std::chrono::steady_clock::duration;
using MonotonicClock = std::function<MonoTime()>;

inline MonotonicClock system_clock_source() {
    return [] { return std::chrono::steady_clock::now(); };
}

// later - earlier, never negative (a clock that steps back counts as no time passed).
inline MonoDuration elapsed_between(MonoTime earlier, MonoTime later) {
    return later > earlier ? later - earlier : MonoDuration::zero();
}

}  // namespace kestova::app::core
