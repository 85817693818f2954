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

#include "app/core/action.hpp"
#include "app/standalone/app.hpp"
#include "app/core/frame_view.hpp"
#include "app/core/layout_pass.hpp"
#include "app/core/ui_flags.hpp"

namespace kestova::app::standalone {

using core::FrameView;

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

}  // namespace kestova::app::standalone
