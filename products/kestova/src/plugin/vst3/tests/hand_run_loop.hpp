// A run loop the plug-in's editor tests turn by hand, so that the window's X connection and the
// editor's tick run only inside the test's own turns.
#pragma once

#include <poll.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "platform/editor/run_loop.hpp"

namespace kestova::plugin::vst3::test {

// A run loop that the test turns by hand: the window's X connection and the editor's tick run
// only when the test calls them, so nothing but the editor runs between.
class HandRunLoop final : public platform::editor::RunLoop {
public:
    struct Calls {
        int fd = -1;
        std::function<void()> ready, tick;
        void turn() {
            if (ready) ready();
            if (tick) tick();
        }
        // Waits (at most a generous while, against a server that never answers) until the
        // window's connection has something to read.
        void wait_readable() const {
            pollfd p{fd, POLLIN, 0};
            (void)::poll(&p, 1, 5000);
        }
    };
    explicit HandRunLoop(std::shared_ptr<Calls> calls) : calls_(std::move(calls)) {}
    Result watch(int fd, std::function<void()> ready) override {
        calls_->fd = fd;
        calls_->ready = std::move(ready);
        return {};
    }
    void unwatch() override { calls_->ready = nullptr; }
    Result start_timer(std::uint64_t, std::function<void()> tick) override {
        calls_->tick = std::move(tick);
        return {};
    }
    void stop_timer() override { calls_->tick = nullptr; }

private:
    std::shared_ptr<Calls> calls_;
};

}  // namespace kestova::plugin::vst3::test
