// Waiting in a test for what another thread or process does: the condition is polled until it
// holds, within a limit generous enough for a sanitizer build on two busy cores. The limit only
// bounds a failing test; a passing one waits no longer than its condition takes.
#pragma once

#include <chrono>
#include <thread>

namespace testkit {

inline constexpr std::chrono::milliseconds kGenerousWait{std::chrono::seconds(120)};

// True once cond() holds; false when it still does not after the limit.
template <class Cond>
bool wait_until(Cond&& cond, std::chrono::milliseconds limit = kGenerousWait,
                std::chrono::milliseconds step = std::chrono::milliseconds(5)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (cond()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(step);
    }
}

}  // namespace testkit
