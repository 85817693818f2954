/*
 * Lends the committed flags and the action queue to a frame's passes through the work area and
 * gives them back after the last pass.
 */
#include "app/core/layout_pass.hpp"

#include <utility>

namespace kestova::app::core {

std::optional<std::vector<Action>> run_layout_pass(UiWorkArea& work, UiFlags& committed, int pass_index,
                                                   const ShowPass& show, const std::function<bool()>& will_discard) {
    if (pass_index == 0) {
        work.flags = std::exchange(committed, UiFlags{});
        (void)work.actions.take();
        work.frame_open = true;
    }
    if (!work.frame_open) return std::nullopt;
    // `show` works on locals, which return to the work area before `will_discard` is asked, so a
    // repeated pass starts with these flags and adds to this queue.
    UiFlags flags = std::exchange(work.flags, UiFlags{});
    ActionQueue queue = std::exchange(work.actions, ActionQueue{});
    if (show)
        for (Action& a : show(flags)) queue.push(std::move(a));
    work.flags = std::move(flags);
    work.actions = std::move(queue);
    if (will_discard()) return std::nullopt;
    work.frame_open = false;
    committed = std::exchange(work.flags, UiFlags{});
    return work.actions.take();
}

}  // namespace kestova::app::core
