// The host's IRunLoop as the editor's child window uses it (platform::editor::RunLoop): the fd
// and the timer the window asks for become an event handler and a timer handler of ours,
// registered with the host's loop. Owner thread: the host's UI thread, as for the loop itself.
#pragma once

#include <memory>

#include "platform/editor/run_loop.hpp"

struct v3_run_loop;

namespace kestova::plugin::vst3 {

// The window's loop over the host's; it takes a reference to `loop` and gives it back when
// dropped, after unregistering what is still registered. Null for a null loop; throws
// std::bad_alloc when out of memory.
std::unique_ptr<platform::editor::RunLoop> window_run_loop(v3_run_loop** loop);

}  // namespace kestova::plugin::vst3
