// When the event loop runs its next frame. A swap that waits for the display already paces the
// frames; one that returns at once (a virtual X server, no vertical sync) would let a repaint
// asked for "now" every frame spin a core, so frames then come no closer than 1/60 s apart.
#pragma once

#include <optional>

namespace gui_shell {

inline constexpr double kMinFrameInterval = 1.0 / 60.0;

// The earliest time, in the loop's seconds, at which the next frame may run; none while nothing
// asks for one (an idle window draws no frames). `frame_now` is a frame asked for at once (input,
// a repaint with no delay); `deadline` the earliest delayed repaint (infinity for none);
// `last_frame` when the previous frame started (minus infinity before the first).
std::optional<double> next_frame_time(bool frame_now, double deadline, double last_frame, bool swap_waits);

}  // namespace gui_shell
