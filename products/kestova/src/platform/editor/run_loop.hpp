// The host's run loop as the child window uses it: the host's UI thread, serving one readable fd
// and one periodic timer for the window and calling back on that thread. Each plug-in format
// implements it over its host's loop (plugin/vst3 over the host's IRunLoop); the tests implement
// it over poll. This folder knows no plug-in format.
//
// The window owns its RunLoop and drops it when it closes, on the loop's thread. An
// implementation calls a callback on the loop's thread only, and never again once unwatch() or
// stop_timer() returned or the RunLoop is gone. A callback may drop the RunLoop that calls it:
// the implementation keeps the callback alive until it returns.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "result_core/result.hpp"

namespace kestova::platform::editor {

class RunLoop {
public:
    // A failure is the host's refusal, as a text for the log ("registerTimer: 2").
    using Result = result_core::Result<void, std::string>;

    virtual ~RunLoop() = default;

    // Calls `ready` whenever `fd` is readable, until unwatch().
    virtual Result watch(int fd, std::function<void()> ready) = 0;
    virtual void unwatch() = 0;
    // Calls `tick` every `ms` milliseconds (1 to 60000), until stop_timer(); replaces a running timer.
    virtual Result start_timer(std::uint64_t ms, std::function<void()> tick) = 0;
    virtual void stop_timer() = 0;
};

}  // namespace kestova::platform::editor
