// The window-independent half of the frame cycle: the window title, the close guard, the view
// handed to the shell for one layout pass, and how one pass of a frame carries the UI flags and
// the queued actions so that every action of a frame is applied once, after its last pass.
// UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/action.hpp"
#include "app/app_core.hpp"
#include "app/frame_view.hpp"
#include "app/ui_flags.hpp"

namespace kestova::app {

// "Kestova" for an empty name, else the name (with "• " before it while unsaved), " — " and
// "Kestova".
std::string window_title(std::string_view rig_name, bool unsaved);

// What the window does with a close request.
enum class CloseAnswer : std::uint8_t { Close, Cancel };

// A close request while closing is not allowed and the rig has unsaved edits is cancelled and
// the unsaved-on-quit confirmation waits in the committed flags (left as it is when it already
// waits); any other close request closes.
CloseAnswer guard_close(App& app);

// Whether the current rig is a rig of the user bank: a listed user entry has exactly its name.
bool current_rig_is_user(const App& app);

// Everything the view borrows beyond the application itself, refreshed once per pass.
struct FrameScratch {
    std::optional<StreamInfo> stream;
};

// The read-only view of the application for one pass; valid while app and scratch are unchanged.
FrameView frame_view(const App& app, FrameScratch& scratch);

// Draws one pass with the pass's flags and returns the actions it pushed, in order.
using ShowPass = std::function<std::vector<Action>(UiFlags&)>;

// One layout pass: the first pass of a frame takes the committed flags into the work area and
// empties the queue; every pass draws with the working flags and queues what it pushed; the pass
// that will not be discarded commits the flags and returns the frame's whole queue. A pass of a
// frame that is not open draws nothing and returns none.
// `will_discard` is asked after drawing, since a widget may ask for the pass to run again.
std::optional<std::vector<Action>> run_layout_pass(UiWorkArea& work, UiFlags& committed, int pass_index,
                                                   const ShowPass& show, const std::function<bool()>& will_discard);

}  // namespace kestova::app
