// How one layout pass of a frame carries the UI flags and the queued actions, so that every action
// of a frame is applied once, after its last pass. Both hosts run their passes through it.
// UI thread only.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "app/core/action.hpp"
#include "app/core/ui_flags.hpp"

namespace kestova::app::core {

// Draws one pass with the pass's flags and returns the actions it pushed, in order.
using ShowPass = std::function<std::vector<Action>(UiFlags&)>;

// One layout pass: the first pass of a frame takes the committed flags into the work area and
// empties the queue; every pass draws with the working flags and queues what it pushed; the pass
// that will not be discarded commits the flags and returns the frame's whole queue. A pass of a
// frame that is not open draws nothing and returns none.
// `will_discard` is asked after drawing, since a widget may ask for the pass to run again.
std::optional<std::vector<Action>> run_layout_pass(UiWorkArea& work, UiFlags& committed, int pass_index,
                                                   const ShowPass& show, const std::function<bool()>& will_discard);

}  // namespace kestova::app::core
