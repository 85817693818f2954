// A windowless context driven by scripted events and a fixed clock.
#include "gui_core/headless.hpp"

namespace gui_core {

// Drives a real context from scripted calls, with no window. Input methods queue events; a run
// call moves the queue into one frame's raw input, so nothing reacts until then. Each run stores
// its result, and node searches the accessibility tree of that latest result.
HeadlessContext::HeadlessContext(Vec2 screen, float ppp) : screen_(screen), ppp_(ppp) {}

void HeadlessContext::move_pointer(Pos2 p) {
    pointer_ = p;
    push(event::PointerMoved{p});
}
void HeadlessContext::press(PointerButton b) {
    // With no pointer position stored, the event carries a default Pos2.
    push(event::PointerButtonEvent{pointer_.value_or(Pos2{}), b, true, modifiers_});
}
void HeadlessContext::release(PointerButton b) {
    push(event::PointerButtonEvent{pointer_.value_or(Pos2{}), b, false, modifiers_});
}
void HeadlessContext::key(Key k, Modifiers m) {
    key_down(k, m);
    key_up(k, m);
}
void HeadlessContext::key_down(Key k, Modifiers m) { push(event::KeyEvent{k, true, false, m}); }
void HeadlessContext::key_up(Key k, Modifiers m) { push(event::KeyEvent{k, false, false, m}); }
void HeadlessContext::text(std::string t) { push(event::Text{std::move(t)}); }
void HeadlessContext::wheel(Vec2 d) { push(event::MouseWheel{MouseWheelUnit::Point, d, modifiers_}); }
void HeadlessContext::ime(ImeEventKind kind, std::string t) { push(event::Ime{kind, std::move(t)}); }

HeadlessFrame HeadlessContext::run_ctx(const std::function<void(Context&)>& fn) {
    RawInput raw;
    raw.screen_rect = Rect{{0, 0}, {screen_.x, screen_.y}};
    raw.time = time_;
    raw.pixels_per_point = ppp_;
    raw.modifiers = modifiers_;
    raw.events = std::move(events_);
    // A moved-from vector has unspecified contents, so clear makes sure the next frame starts with
    // no events.
    events_.clear();
    raw.viewport = viewport_;
    raw.system_theme = system_theme_;
    // Taken and zeroed first, so the discards belong to this run alone; each call of the callback
    // spends one.
    int discards = discards_;
    discards_ = 0;
    HeadlessFrame f;
    f.output = ctx_.run(raw, [&](Context& c) {
        if (discards > 0) {
            --discards;
            c.request_discard("simulated discard");
        }
        fn(c);
    });
    // The conversion consumes its argument, so a copy is passed and the full output stays in f.
    FullOutput copy = f.output;
    f.frame = ctx_.to_frame_output(std::move(copy));
    last_ = f;
    return f;
}

HeadlessFrame HeadlessContext::run(const std::function<void(Ui&)>& ui_fn) {
    return run_ctx([&](Context& c) { CentralPanel().frame(Frame::none()).show(c, ui_fn); });
}

// Three frames, because a press is tested against the widgets an earlier pass laid out.
void HeadlessContext::click_at(Pos2 p, const std::function<void(Ui&)>& ui_fn) {
    move_pointer(p);
    run(ui_fn);
    press();
    run(ui_fn);
    release();
    run(ui_fn);
}

std::optional<AccessNode> HeadlessContext::node(Id id) const {
    for (const auto& n : last_.output.accessibility)
        if (n.id == id) return n;
    return std::nullopt;
}

}  // namespace gui_core
