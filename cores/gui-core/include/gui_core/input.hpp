// Raw input handed in by the shell each frame, and the per-pass input state widgets read.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "gui_core/math.hpp"

namespace gui_core {

enum class Key : std::uint8_t {
    ArrowDown,
    ArrowLeft,
    ArrowRight,
    ArrowUp,
    Escape,
    Tab,
    Backspace,
    Enter,
    Space,
    Insert,
    Delete,
    Home,
    End,
    PageUp,
    PageDown,
    Copy,
    Cut,
    Paste,
    Colon,
    Comma,
    Backslash,
    Slash,
    Pipe,
    Questionmark,
    OpenBracket,
    CloseBracket,
    Backtick,
    Minus,
    Period,
    Plus,
    Equals,
    Semicolon,
    Quote,
    Num0,
    Num1,
    Num2,
    Num3,
    Num4,
    Num5,
    Num6,
    Num7,
    Num8,
    Num9,
    A,
    B,
    C,
    D,
    E,
    F,
    G,
    H,
    I,
    J,
    K,
    L,
    M,
    N,
    O,
    P,
    Q,
    R,
    S,
    T,
    U,
    V,
    W,
    X,
    Y,
    Z,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
};

// The key's name ("ArrowDown", "A", "Comma"...).
const char* key_name(Key k);
// The key's symbol where it has one ("↓", ",", ...), else its name.
const char* key_symbol(Key k);

struct Modifiers {
    bool alt = false;
    bool ctrl = false;
    bool shift = false;
    bool mac_cmd = false;
    bool command = false;  // ctrl on this platform
    friend bool operator==(const Modifiers&, const Modifiers&) = default;

    static constexpr Modifiers none() { return {}; }
    static constexpr Modifiers ctrl_mod() { return {false, true, false, false, true}; }
    static constexpr Modifiers shift_mod() { return {false, false, true, false, false}; }
    static constexpr Modifiers alt_mod() { return {true, false, false, false, false}; }
    static constexpr Modifiers command_mod() { return ctrl_mod(); }
    bool is_none() const { return !alt && !ctrl && !shift && !mac_cmd && !command; }
    bool any() const { return !is_none(); }
    bool shift_only() const { return shift && !alt && !command && !ctrl; }
    bool command_only() const { return !alt && !shift && command; }
    // Shift and Alt are ignored unless the pattern names them; Ctrl/Command must match.
    bool matches_logically(const Modifiers& pattern) const {
        if (pattern.alt && !alt) return false;
        if (pattern.shift && !shift) return false;
        return (pattern.ctrl || pattern.command) == (ctrl || command);
    }
    bool matches_exact(const Modifiers& pattern) const {
        return alt == pattern.alt && shift == pattern.shift && (ctrl || command) == (pattern.ctrl || pattern.command);
    }
    Modifiers plus(const Modifiers& o) const {
        return {alt || o.alt, ctrl || o.ctrl, shift || o.shift, mac_cmd || o.mac_cmd, command || o.command};
    }
};

struct KeyboardShortcut {
    Modifiers modifiers;
    Key logical_key;
};
// Platform text of a shortcut: modifier names then the key name ("Ctrl+Shift+S").
std::string format_shortcut(const KeyboardShortcut& s);

enum class PointerButton : std::uint8_t { Primary = 0, Secondary = 1, Middle = 2, Extra1 = 3, Extra2 = 4 };
inline constexpr std::size_t kNumPointerButtons = 5;

enum class MouseWheelUnit : std::uint8_t { Point, Line, Page };

enum class ImeEventKind : std::uint8_t { Enabled, Preedit, Commit, Disabled };

namespace event {
struct KeyEvent {
    Key key;
    bool pressed = true;
    bool repeat = false;
    Modifiers modifiers;
};
struct Text {
    std::string text;
};
struct Copy {};
struct Cut {};
struct Paste {
    std::string text;
};
struct PointerMoved {
    Pos2 pos;
};
struct PointerButtonEvent {
    Pos2 pos;
    PointerButton button = PointerButton::Primary;
    bool pressed = true;
    Modifiers modifiers;
};
struct PointerGone {};
struct MouseWheel {
    MouseWheelUnit unit = MouseWheelUnit::Point;
    Vec2 delta;
    Modifiers modifiers;
};
struct Ime {
    ImeEventKind kind = ImeEventKind::Enabled;
    std::string text;
};
struct WindowFocused {
    bool focused = true;
};
}  // namespace event

using Event =
    std::variant<event::KeyEvent, event::Text, event::Copy, event::Cut, event::Paste, event::PointerMoved,
                 event::PointerButtonEvent, event::PointerGone, event::MouseWheel, event::Ime, event::WindowFocused>;

enum class Theme : std::uint8_t { Dark, Light };

// Window state as the shell reports it; optional fields are "not reported".
struct ViewportInfo {
    std::optional<std::string> title;
    bool close_requested = false;
    std::optional<bool> minimized;
    std::optional<bool> maximized;
    std::optional<bool> fullscreen;
    std::optional<bool> focused;
    std::optional<Rect> inner_rect;
};

struct RawInput {
    std::optional<Rect> screen_rect;  // points; none keeps the last one
    std::optional<double> time;       // seconds; none keeps the last one
    float pixels_per_point = 1.0f;
    std::optional<double> predicted_dt;
    Modifiers modifiers;
    std::vector<Event> events;
    bool focused = true;
    std::optional<Theme> system_theme;
    ViewportInfo viewport;
};

struct PressEvent {
    PointerButton button;
    Pos2 pos;
    bool pressed;
    Modifiers modifiers;
};

// Pointer state of the pass: positions, movement and this frame's button events.
class PointerState {
public:
    std::optional<Pos2> latest_pos() const { return latest_pos_; }
    // Where a press happened while a button is down, else the latest position.
    std::optional<Pos2> interact_pos() const { return interact_pos_; }
    std::optional<Pos2> hover_pos() const { return latest_pos_; }
    std::optional<Pos2> press_origin() const { return press_origin_; }
    Vec2 delta() const { return delta_; }
    bool has_pointer() const { return latest_pos_.has_value(); }
    bool is_moving() const { return delta_.x != 0.0f || delta_.y != 0.0f; }
    double time_since_last_movement() const { return time_since_last_movement_; }
    double press_start_time() const { return press_start_time_; }

    bool button_down(PointerButton b) const { return down_[static_cast<std::size_t>(b)]; }
    bool primary_down() const { return button_down(PointerButton::Primary); }
    bool any_down() const;
    bool button_pressed(PointerButton b) const;
    bool button_released(PointerButton b) const;
    bool primary_pressed() const { return button_pressed(PointerButton::Primary); }
    bool primary_released() const { return button_released(PointerButton::Primary); }
    bool any_pressed() const;
    bool any_released() const;
    bool button_double_clicked(PointerButton b) const { return double_click_[static_cast<std::size_t>(b)]; }
    bool button_triple_clicked(PointerButton b) const { return triple_click_[static_cast<std::size_t>(b)]; }
    // Moved far enough or held long enough since the press to count as a drag, not a click.
    bool is_decidedly_dragging() const;
    bool could_be_click() const { return could_be_click_; }
    const std::vector<PressEvent>& press_events() const { return presses_; }

private:
    friend class InputState;
    std::optional<Pos2> latest_pos_, interact_pos_, press_origin_;
    Vec2 delta_;
    double time_since_last_movement_ = 1e9;
    double last_move_time_ = -1e9;
    double press_start_time_ = 0.0;
    bool could_be_click_ = false;
    std::array<bool, kNumPointerButtons> down_{};
    std::array<bool, kNumPointerButtons> double_click_{};
    std::array<bool, kNumPointerButtons> triple_click_{};
    std::array<double, kNumPointerButtons> last_click_time_{-1e9, -1e9, -1e9, -1e9, -1e9};
    std::array<double, kNumPointerButtons> last_last_click_time_{-1e9, -1e9, -1e9, -1e9, -1e9};
    std::vector<PressEvent> presses_;
};

// Input of one pass: time, this frame's events (keys can be consumed), pointer, keys down.
class InputState {
public:
    double time = 0.0;
    float unstable_dt = 1.0f / 60.0f;
    float stable_dt = 1.0f / 60.0f;
    float predicted_dt = 1.0f / 60.0f;
    float pixels_per_point = 1.0f;
    Rect screen_rect{{0, 0}, {10000, 10000}};
    Modifiers modifiers;
    std::vector<Event> events;
    PointerState pointer;
    std::set<Key> keys_down;
    Vec2 raw_scroll_delta;
    Vec2 smooth_scroll_delta;
    bool focused = true;
    ViewportInfo viewport;

    bool key_pressed(Key k) const { return num_presses(k) > 0; }
    int num_presses(Key k) const;
    bool key_down(Key k) const { return keys_down.count(k) > 0; }
    bool key_released(Key k) const;
    // Removes every press of the key whose modifiers match logically; returns how many.
    int count_and_consume_key(Modifiers mods, Key k);
    bool consume_key(Modifiers mods, Key k) { return count_and_consume_key(mods, k) > 0; }
    bool consume_shortcut(const KeyboardShortcut& s) { return consume_key(s.modifiers, s.logical_key); }
    std::optional<Pos2> pointer_pos() const { return pointer.latest_pos(); }

    // Builds the pass input from the previous frame's state and this frame's raw input.
    void begin_pass(const InputState& prev, const RawInput& raw);
};

}  // namespace gui_core
