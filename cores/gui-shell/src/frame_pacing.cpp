#include "gui_shell/frame_pacing.hpp"

#include <algorithm>
#include <cmath>

namespace gui_shell {

std::optional<double> next_frame_time(bool frame_now, double deadline, double last_frame, bool swap_waits) {
    // A deadline that is not a number asks for nothing rather than for a frame at once.
    if (!frame_now && !(deadline < INFINITY)) return std::nullopt;
    double due = frame_now ? -INFINITY : deadline;
    if (!swap_waits && !std::isnan(last_frame)) due = std::max(due, last_frame + kMinFrameInterval);
    return due;
}

}  // namespace gui_shell
