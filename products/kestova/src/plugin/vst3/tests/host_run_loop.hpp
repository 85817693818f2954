// The host's side of the plug-in editor's run loop for our own test hosts: the interface a Linux
// VST3 host gives its plug-ins, over poll, serving registered fds and timers on the thread that runs
// it, as a host's UI thread does.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct v3_run_loop;

namespace kestova::plugin::vst3::test {

class HostRunLoop {
public:
    HostRunLoop();
    ~HostRunLoop();
    HostRunLoop(const HostRunLoop&) = delete;
    HostRunLoop& operator=(const HostRunLoop&) = delete;

    // The loop as the plug-in sees it; counted references are taken and given back, the object
    // itself lives as long as this HostRunLoop.
    v3_run_loop** interface();

    // An fd of the host's own (its X connection, say) served beside the registered ones.
    void watch(int fd, std::function<void()> on_ready);

    // Waits at most `max_wait` for a registered fd to become readable or a timer to fall due,
    // then serves what is ready: fds first, then due timers.
    void run_once(std::chrono::milliseconds max_wait);
    // Serves until `deadline`.
    void run_until(std::chrono::steady_clock::time_point deadline);

    std::size_t timer_count() const;
    std::size_t handler_count() const;
    // The periods of the registered timers, in ms.
    std::vector<std::uint64_t> timer_periods() const;
    // References the plug-in holds on the loop object.
    std::uint32_t outside_references() const;

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace kestova::plugin::vst3::test
