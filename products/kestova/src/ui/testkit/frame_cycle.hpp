// The application's frame cycle without a window: the UI flags carried across the passes of a
// frame, one de-duplicating action queue per frame that keeps what discarded passes pushed, the
// flags committed and the queue handed over after the frame's last pass only. Optionally the
// window's Space shortcut (bypass) runs as the frame's last step, as in the window.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/core/action.hpp"
#include "app/core/ui_flags.hpp"
#include "ecomp_testkit/harness.hpp"

namespace kestova::ui::testkit {

class FrameCycle {
public:
    // Draws one pass and returns the actions it produced, in order.
    using ShowFn = std::function<std::vector<app::core::Action>(gui_core::Ui&, app::core::UiFlags&)>;

    explicit FrameCycle(ecomp::testkit::Harness& harness);

    void set_show(ShowFn show) { show_ = std::move(show); }
    // Space without Ctrl left in the input pushes ToggleBypass after everything else.
    void set_window_shortcuts(bool on) { shortcuts_ = on; }

    // The flags between frames (what the application would change when applying actions).
    app::core::UiFlags& committed() { return committed_; }
    // The actions the last finished frame handed over, once each.
    const std::vector<app::core::Action>& applied() const { return applied_; }
    // Every finished frame's actions, one list per frame.
    const std::vector<std::vector<app::core::Action>>& history() const { return history_; }
    int passes_drawn() const { return passes_; }

private:
    void pass(gui_core::Ui& root);

    ecomp::testkit::Harness& harness_;
    ShowFn show_;
    bool shortcuts_ = false;
    app::core::UiWorkArea work_;
    app::core::UiFlags committed_;
    std::vector<app::core::Action> applied_;
    std::vector<std::vector<app::core::Action>> history_;
    int passes_ = 0;
};

// One line per action: its name, then its fields ("SetParameter drive 2 0.5").
std::string action_text(const app::core::Action& action);
std::string actions_text(const std::vector<app::core::Action>& actions);

}  // namespace kestova::ui::testkit
