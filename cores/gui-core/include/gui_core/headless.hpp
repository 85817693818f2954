// A context without a window, for tests: scripted input, a fixed clock, simulated discards,
// and the frame's shapes, primitives and accessibility records to inspect.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "gui_core/containers.hpp"
#include "gui_core/context.hpp"
#include "gui_core/ui.hpp"

namespace gui_core {

struct HeadlessFrame {
    FullOutput output;
    FrameOutput frame;  // tessellated
};

class HeadlessContext {
public:
    explicit HeadlessContext(Vec2 screen_size = {800, 600}, float pixels_per_point = 1.0f);

    Context& ctx() { return ctx_; }
    double time() const { return time_; }
    void set_time(double t) { time_ = t; }
    void advance(double seconds) { time_ += seconds; }
    void set_screen_size(Vec2 s) { screen_ = s; }
    Vec2 screen_size() const { return screen_; }
    ViewportInfo& viewport() { return viewport_; }
    Modifiers& modifiers() { return modifiers_; }
    std::optional<Theme>& system_theme() { return system_theme_; }

    // Queued for the next frame.
    void push(Event e) { events_.push_back(std::move(e)); }
    void move_pointer(Pos2 p);
    void press(PointerButton b = PointerButton::Primary);
    void release(PointerButton b = PointerButton::Primary);
    void key(Key k, Modifiers m = {});  // press and release
    void key_down(Key k, Modifiers m = {});
    void key_up(Key k, Modifiers m = {});
    void text(std::string t);
    void wheel(Vec2 delta);
    void ime(ImeEventKind kind, std::string t = {});
    // The next frame's first n passes ask to be discarded (before the UI code runs).
    void simulate_discards(int n) { discards_ = n; }

    // Runs one frame with the UI code on a central area covering the screen.
    HeadlessFrame run(const std::function<void(Ui&)>& ui_fn);
    // Runs one frame with the UI code given the context only.
    HeadlessFrame run_ctx(const std::function<void(Context&)>& fn);
    // Pointer at p, one frame; press, one frame; release, one frame.
    void click_at(Pos2 p, const std::function<void(Ui&)>& ui_fn);

    const HeadlessFrame& last() const { return last_; }
    // Accessibility records of the last frame.
    std::optional<AccessNode> node(Id id) const;

private:
    Context ctx_;
    Vec2 screen_;
    float ppp_;
    double time_ = 0.0;
    std::vector<Event> events_;
    Modifiers modifiers_;
    ViewportInfo viewport_;
    std::optional<Theme> system_theme_;
    std::optional<Pos2> pointer_;
    int discards_ = 0;
    HeadlessFrame last_;
};

}  // namespace gui_core
