/*
 * Hands out clock functions that read one shared time point, so advancing the FakeClock moves the
 * time in each source taken from it.
 */
#pragma once

#include <chrono>
#include <memory>

#include "app/core/clock.hpp"

namespace kestova::app::core::testing {

// A clock that moves only when told to.
class FakeClock {
public:
    MonotonicClock source() const {
        // The lambda holds its own reference to the time point, so a source stays usable after its
        // FakeClock is gone.
        auto now = now_;
        return [now] { return *now; };
    }
    template <class Rep, class Period>
    void advance(std::chrono::duration<Rep, Period> d) {
        *now_ += std::chrono::duration_cast<MonoDuration>(d);
    }
    void advance_ms(double ms) { advance(std::chrono::duration<double, std::milli>(ms)); }
    MonoTime now() const { return *now_; }

private:
    std::shared_ptr<MonoTime> now_ = std::make_shared<MonoTime>(std::chrono::hours(1000));
};

}  // namespace kestova::app::core::testing
