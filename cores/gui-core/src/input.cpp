// Per-pass input state built from the previous frame's state and this frame's raw events.
#include "gui_core/input.hpp"

#include <string>

namespace gui_core {

namespace {
// Rebuilds a pass's input from the previous state and the raw events. begin_pass carries over what
// outlives a pass, such as held keys, buttons and click times, replays the events in order, and
// then derives scroll, movement and the interaction position. The query methods read the event and
// press lists it filled, so they answer for the current pass. Key names and symbols come from a
// table indexed by the enum value.
constexpr float kMaxClickDist = 6.0f;      // points the pointer may move during a click
constexpr double kMaxClickDuration = 0.8;  // seconds a press may last and still be a click
// Measured in seconds from release to release; a triple click allows twice this since the release
// before last.
constexpr double kMaxDoubleClickDelay = 0.3;

struct KeyText {
    const char* name;
    const char* symbol;
};
// Rows follow the order of the Key enumerators, since lookup is by index: a key added to the enum
// needs its row at the same place.
constexpr KeyText kKeyTexts[] = {
    {"Down", "⏷"},
    {"Left", "⏴"},
    {"Right", "⏵"},
    {"Up", "⏶"},
    {"Escape", "Escape"},
    {"Tab", "Tab"},
    {"Backspace", "Backspace"},
    {"Enter", "Enter"},
    {"Space", "Space"},
    {"Insert", "Insert"},
    {"Delete", "Delete"},
    {"Home", "Home"},
    {"End", "End"},
    {"PageUp", "PageUp"},
    {"PageDown", "PageDown"},
    {"Copy", "Copy"},
    {"Cut", "Cut"},
    {"Paste", "Paste"},
    {"Colon", ":"},
    {"Comma", ","},
    {"Backslash", "\\"},
    {"Slash", "/"},
    {"Pipe", "|"},
    {"Questionmark", "?"},
    {"OpenBracket", "["},
    {"CloseBracket", "]"},
    {"Backtick", "`"},
    {"Minus", "-"},
    {"Period", "."},
    {"Plus", "+"},
    {"Equals", "="},
    {"Semicolon", ";"},
    {"Quote", "'"},
    {"0", "0"},
    {"1", "1"},
    {"2", "2"},
    {"3", "3"},
    {"4", "4"},
    {"5", "5"},
    {"6", "6"},
    {"7", "7"},
    {"8", "8"},
    {"9", "9"},
    {"A", "A"},
    {"B", "B"},
    {"C", "C"},
    {"D", "D"},
    {"E", "E"},
    {"F", "F"},
    {"G", "G"},
    {"H", "H"},
    {"I", "I"},
    {"J", "J"},
    {"K", "K"},
    {"L", "L"},
    {"M", "M"},
    {"N", "N"},
    {"O", "O"},
    {"P", "P"},
    {"Q", "Q"},
    {"R", "R"},
    {"S", "S"},
    {"T", "T"},
    {"U", "U"},
    {"V", "V"},
    {"W", "W"},
    {"X", "X"},
    {"Y", "Y"},
    {"Z", "Z"},
    {"F1", "F1"},
    {"F2", "F2"},
    {"F3", "F3"},
    {"F4", "F4"},
    {"F5", "F5"},
    {"F6", "F6"},
    {"F7", "F7"},
    {"F8", "F8"},
    {"F9", "F9"},
    {"F10", "F10"},
    {"F11", "F11"},
    {"F12", "F12"},
};
// Compares the number of rows with the position of F12, which has to stay the last key; the order
// of the rows is not checked.
static_assert(sizeof(kKeyTexts) / sizeof(kKeyTexts[0]) == static_cast<std::size_t>(Key::F12) + 1);
}  // namespace

const char* key_name(Key k) { return kKeyTexts[static_cast<std::size_t>(k)].name; }
const char* key_symbol(Key k) { return kKeyTexts[static_cast<std::size_t>(k)].symbol; }

std::string format_shortcut(const KeyboardShortcut& s) {
    std::string out;
    // Ctrl and command share one label, so command, shift and S give "Ctrl+Shift+S", and holding
    // both still prints one "Ctrl+".
    if (s.modifiers.ctrl || s.modifiers.command) out += "Ctrl+";
    if (s.modifiers.alt) out += "Alt+";
    if (s.modifiers.shift) out += "Shift+";
    out += key_name(s.logical_key);
    return out;
}

bool PointerState::any_down() const {
    for (bool d : down_)
        if (d) return true;
    return false;
}
bool PointerState::button_pressed(PointerButton b) const {
    for (auto& e : presses_)
        if (e.button == b && e.pressed) return true;
    return false;
}
bool PointerState::button_released(PointerButton b) const {
    for (auto& e : presses_)
        if (e.button == b && !e.pressed) return true;
    return false;
}
bool PointerState::any_pressed() const {
    for (auto& e : presses_)
        if (e.pressed) return true;
    return false;
}
bool PointerState::any_released() const {
    for (auto& e : presses_)
        if (!e.pressed) return true;
    return false;
}
// The flag falls once the pointer strays more than 6 points from the press or the press has lasted
// 0.8 s, so a long hold without movement counts as a drag too.
bool PointerState::is_decidedly_dragging() const { return any_down() && !could_be_click_; }

// Counts presses of the key whatever their modifiers and leaves them in the list, unlike
// count_and_consume_key.
int InputState::num_presses(Key k) const {
    int n = 0;
    for (auto& e : events)
        if (auto* ke = std::get_if<event::KeyEvent>(&e); ke && ke->key == k && ke->pressed) ++n;
    return n;
}

bool InputState::key_released(Key k) const {
    for (auto& e : events)
        if (auto* ke = std::get_if<event::KeyEvent>(&e); ke && ke->key == k && !ke->pressed) return true;
    return false;
}

// Matching presses leave the event list, so code that asks later in the same pass no longer sees
// them. Releases and keys_down are not touched.
int InputState::count_and_consume_key(Modifiers mods, Key k) {
    int n = 0;
    std::erase_if(events, [&](const Event& e) {
        auto* ke = std::get_if<event::KeyEvent>(&e);
        if (ke && ke->key == k && ke->pressed && ke->modifiers.matches_logically(mods)) {
            ++n;
            return true;
        }
        return false;
    });
    return n;
}

// prev must be a different object from this one, because the reset wipes this state before prev is
// read.
void InputState::begin_pass(const InputState& prev, const RawInput& raw) {
    *this = InputState{};
    time = raw.time.value_or(prev.time);
    // A clock that runs backwards gives 0, and a long stall counts as one second at most.
    unstable_dt = static_cast<float>(std::clamp(time - prev.time, 0.0, 1.0));
    predicted_dt = static_cast<float>(raw.predicted_dt.value_or(1.0 / 60.0));
    // Without a new time the step is 0, and the predicted step, 1/60 s by default, stands in for
    // it.
    stable_dt = unstable_dt > 0.0f ? unstable_dt : predicted_dt;
    pixels_per_point = raw.pixels_per_point > 0.0f ? raw.pixels_per_point : 1.0f;
    screen_rect = raw.screen_rect.value_or(prev.screen_rect);
    modifiers = raw.modifiers;
    events = raw.events;
    keys_down = prev.keys_down;
    focused = raw.focused;
    viewport = raw.viewport;

    pointer = prev.pointer;
    // Presses and double or triple clicks are reported for one pass; the other pointer fields
    // carry on from prev.
    pointer.presses_.clear();
    pointer.double_click_ = {};
    pointer.triple_click_ = {};
    const auto old_pos = prev.pointer.latest_pos_;
    bool moved = false;

    for (const Event& e : events) {
        if (auto* ke = std::get_if<event::KeyEvent>(&e)) {
            if (ke->pressed) keys_down.insert(ke->key);
            else keys_down.erase(ke->key);
        } else if (auto* pm = std::get_if<event::PointerMoved>(&e)) {
            // Comparing optionals makes the first position after the pointer was gone count as
            // movement, while the same spot reported twice does not.
            if (pointer.latest_pos_ != std::optional<Pos2>(pm->pos)) moved = true;
            pointer.latest_pos_ = pm->pos;
            // Moving back does not restore the flag; it takes a new press.
            if (pointer.press_origin_ && distance(*pointer.press_origin_, pm->pos) > kMaxClickDist)
                pointer.could_be_click_ = false;
        } else if (auto* pb = std::get_if<event::PointerButtonEvent>(&e)) {
            const auto bi = static_cast<std::size_t>(pb->button);
            if (pointer.latest_pos_ != std::optional<Pos2>(pb->pos)) moved = true;
            pointer.latest_pos_ = pb->pos;
            pointer.presses_.push_back({pb->button, pb->pos, pb->pressed, pb->modifiers});
            if (pb->pressed) {
                pointer.down_[bi] = true;
                // One origin, start time and click flag serve all buttons, so pressing a second
                // button restarts the click test.
                pointer.press_origin_ = pb->pos;
                pointer.press_start_time_ = time;
                pointer.could_be_click_ = true;
            } else {
                pointer.down_[bi] = false;
                const bool click = pointer.could_be_click_ && time - pointer.press_start_time_ < kMaxClickDuration;
                if (click) {
                    // Clicks released at 1.0, 1.2 and 1.4 s: the second comes 0.2 s after the
                    // first and is a double click; the third is 0.2 s after the second and 0.4 s
                    // after the first, under 0.6, so it is double and triple.
                    const double since = time - pointer.last_click_time_[bi];
                    const double since2 = time - pointer.last_last_click_time_[bi];
                    pointer.double_click_[bi] = since < kMaxDoubleClickDelay;
                    pointer.triple_click_[bi] = since2 < 2 * kMaxDoubleClickDelay && pointer.double_click_[bi];
                    // The older time must be saved before the newer one is overwritten.
                    pointer.last_last_click_time_[bi] = pointer.last_click_time_[bi];
                    pointer.last_click_time_[bi] = time;
                }
            }
        } else if (std::holds_alternative<event::PointerGone>(e)) {
            pointer.latest_pos_.reset();
            moved = true;
        } else if (auto* mw = std::get_if<event::MouseWheel>(&e)) {
            Vec2 d = mw->delta;
            if (mw->unit == MouseWheelUnit::Line) d = d * 50.0f;
            if (mw->unit == MouseWheelUnit::Page) d = d * height(screen_rect);
            raw_scroll_delta += d;
        } else if (auto* wf = std::get_if<event::WindowFocused>(&e)) {
            focused = wf->focused;
        }
    }
    // Checked outside the event loop, so that a press held still with no events arriving also
    // stops being a click.
    if (pointer.press_origin_ && pointer.any_down() && time - pointer.press_start_time_ >= kMaxClickDuration)
        pointer.could_be_click_ = false;
    // The origin survives the pass that reports the release, so its handling can still read it,
    // and goes on the next quiet pass.
    if (!pointer.any_down() && !pointer.any_released()) pointer.press_origin_.reset();
    smooth_scroll_delta = raw_scroll_delta;
    // Zero when either end is unknown, so a pointer entering or leaving makes no jump.
    pointer.delta_ = (old_pos && pointer.latest_pos_) ? *pointer.latest_pos_ - *old_pos : Vec2{};
    if (moved) pointer.last_move_time_ = time;
    pointer.time_since_last_movement_ = time - pointer.last_move_time_;
    if (pointer.any_down() && pointer.press_origin_)
        pointer.interact_pos_ = pointer.latest_pos_ ? pointer.latest_pos_ : pointer.press_origin_;
    else pointer.interact_pos_ = pointer.latest_pos_;
    // When the pointer goes away in the pass of its release, the last button event supplies the
    // place where the release happened.
    if (!pointer.latest_pos_ && pointer.any_released()) pointer.interact_pos_ = pointer.presses_.back().pos;
}

}  // namespace gui_core
