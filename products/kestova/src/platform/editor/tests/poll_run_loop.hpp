// A host's UI-thread loop for the tests, over poll: each window gets a RunLoop of its own from
// handle(), and run_once serves their readable fds first, then their due timers, on the thread that
// runs it. The counts say what the windows left registered and how many handles are still alive.
#pragma once

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/editor/run_loop.hpp"

namespace kestova::platform::editor::test_loop {

class PollRunLoop {
    using Clock = std::chrono::steady_clock;
    using Callback = std::shared_ptr<const std::function<void()>>;

    struct Fd {
        const void* owner;
        int fd;
        Callback ready;
    };
    struct Timer {
        const void* owner;
        std::uint64_t ms;
        Clock::time_point due;
        Callback tick;
    };
    struct State {
        std::vector<Fd> fds;
        std::vector<Timer> timers;
        std::uint32_t handles = 0;

        template <class V>
        static void drop(V& v, const void* owner) {
            v.erase(std::remove_if(v.begin(), v.end(), [&](const auto& e) { return e.owner == owner; }), v.end());
        }
    };

    class Handle final : public RunLoop {
    public:
        explicit Handle(std::shared_ptr<State> s) : s_(std::move(s)) { ++s_->handles; }
        ~Handle() override {
            unwatch();
            stop_timer();
            --s_->handles;
        }
        Result watch(int fd, std::function<void()> ready) override {
            unwatch();
            if (fd < 0) return std::string("registerEventHandler: bad fd");
            s_->fds.push_back({this, fd, std::make_shared<const std::function<void()>>(std::move(ready))});
            return {};
        }
        void unwatch() override { State::drop(s_->fds, this); }
        Result start_timer(std::uint64_t ms, std::function<void()> tick) override {
            stop_timer();
            if (ms == 0) return std::string("registerTimer: zero period");
            s_->timers.push_back({this, ms, Clock::now() + std::chrono::milliseconds(ms),
                                  std::make_shared<const std::function<void()>>(std::move(tick))});
            return {};
        }
        void stop_timer() override { State::drop(s_->timers, this); }

    private:
        std::shared_ptr<State> s_;
    };

public:
    std::unique_ptr<RunLoop> handle() { return std::make_unique<Handle>(s_); }

    // Waits at most `max_wait` for a registered fd to become readable or a timer to fall due,
    // then serves what is ready: fds first, then due timers. A callback may register, unregister
    // or drop its handle: only entries still registered are served, each from a copy.
    void run_once(std::chrono::milliseconds max_wait) {
        auto now = Clock::now();
        auto wait = max_wait;
        // Rounded up: a timer due in under a millisecond would otherwise spin the loop.
        for (const auto& t : s_->timers)
            wait = std::min(wait, std::max(std::chrono::milliseconds(0),
                                           std::chrono::ceil<std::chrono::milliseconds>(t.due - now)));
        std::vector<pollfd> pfds;
        for (const auto& f : s_->fds) pfds.push_back({f.fd, POLLIN, 0});
        ::poll(pfds.data(), pfds.size(), static_cast<int>(wait.count()));

        const auto fds = s_->fds;
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (!(pfds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const Callback c = fds[i].ready;
            if (registered(s_->fds, c, &Fd::ready)) (*c)();
        }
        now = Clock::now();
        std::vector<Callback> due;
        for (auto& t : s_->timers) {
            if (t.due > now) continue;
            due.push_back(t.tick);
            t.due = now + std::chrono::milliseconds(t.ms);
        }
        for (const Callback& c : due)
            if (registered(s_->timers, c, &Timer::tick)) (*c)();
    }

    // Serves until `deadline`.
    void run_until(Clock::time_point deadline) {
        while (true) {
            const auto now = Clock::now();
            if (now >= deadline) return;
            run_once(std::min(
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) + std::chrono::milliseconds(1),
                std::chrono::milliseconds(50)));
        }
    }

    std::size_t timer_count() const { return s_->timers.size(); }
    std::size_t handler_count() const { return s_->fds.size(); }
    // The periods of the registered timers, in ms.
    std::vector<std::uint64_t> timer_periods() const {
        std::vector<std::uint64_t> out;
        for (const auto& t : s_->timers) out.push_back(t.ms);
        return out;
    }
    // Handles the windows still hold.
    std::uint32_t outside_references() const { return s_->handles; }

private:
    template <class V, class M>
    static bool registered(const V& v, const Callback& c, M member) {
        return std::any_of(v.begin(), v.end(), [&](const auto& e) { return e.*member == c; });
    }

    std::shared_ptr<State> s_ = std::make_shared<State>();
};

}  // namespace kestova::platform::editor::test_loop
