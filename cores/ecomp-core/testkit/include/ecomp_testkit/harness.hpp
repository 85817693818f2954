// Headless frames of the kit's widgets the way a user meets them: the kit's fonts and a chosen
// theme, accessibility records on, a fixed time step, gestures aimed at records found by role
// and name, and a late probe that reports which Space, Enter and Escape presses were still in
// the input after the UI ran (a key a control acted on must not reach the window's shortcuts).
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ecomp/theme.hpp"
#include "gui_core/headless.hpp"

namespace ecomp::testkit {

struct ThemeSetup {
    bool dark = true;
    bool comfortable = true;
    bool reduced_motion = false;
    Accent accent = Accent::Blue;
    ThemeChoice choice() const;
};

// Presses of the keys the window's shortcuts use, left after the UI of the frame's last pass.
struct LateProbe {
    int space = 0;
    int enter = 0;
    int escape = 0;
    bool any() const { return space + enter + escape > 0; }
    std::string text() const;  // "space=1 enter=0 escape=0"
};

// Lower-case role names: button, check_box, radio_button, slider, progress_indicator, label...
std::string_view role_name(gui_core::AccessRole role);
std::optional<gui_core::AccessRole> role_from_name(std::string_view name);
// "Space", "Enter", "A", "ArrowDown" (or "Down")...; and modifiers written "ctrl+shift".
std::optional<gui_core::Key> key_from_name(std::string_view name);
std::optional<gui_core::Modifiers> modifiers_from_text(std::string_view text);

struct Image {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> rgba;  // premultiplied, top row first
};
bool write_png(const std::string& path, const Image& image);
std::optional<Image> read_png(const std::string& path);
struct ImageDiff {
    bool same_size = false;
    std::uint64_t differing = 0;  // pixels with a channel apart by more than the tolerance
    int max_delta = 0;
};
ImageDiff compare_images(const Image& a, const Image& b, int tolerance);

class Harness {
public:
    using UiFn = std::function<void(gui_core::Ui&)>;
    // Runs after each frame with the frame and its late probe.
    using FrameFn = std::function<void(const gui_core::HeadlessFrame&, const LateProbe&)>;

    explicit Harness(ThemeSetup theme = {}, gui_core::Vec2 screen = {800, 600});
    ~Harness();
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    void set_ui(UiFn ui) { ui_ = std::move(ui); }
    void on_frame(FrameFn fn) { on_frame_ = std::move(fn); }
    void set_theme(ThemeSetup theme) {
        theme_ = theme;
        choice_.reset();
    }
    // A raw choice (System appearance included) in place of the setup.
    void set_choice(ThemeChoice choice) { choice_ = choice; }
    // Seconds added to the clock before every frame.
    void set_time_step(double dt) { dt_ = dt; }
    void set_time(double t) { h_.set_time(t); }
    double time() const { return h_.time(); }
    gui_core::HeadlessContext& headless() { return h_; }
    gui_core::Context& ctx() { return h_.ctx(); }

    // One frame; the last frame's output and probe stay readable.
    const gui_core::HeadlessFrame& frame();
    void frames(int n);
    const gui_core::HeadlessFrame& last() const { return h_.last(); }
    const LateProbe& late() const { return late_; }
    int frame_count() const { return frame_count_; }

    // Records of the last frame (those that describe something).
    std::vector<gui_core::AccessNode> records() const;
    std::optional<gui_core::AccessNode> find(gui_core::AccessRole role, std::string_view name) const;
    std::optional<gui_core::AccessNode> find(std::string_view name) const;  // any role; a label by its text

    // Gestures; each runs the frames it needs and is false when the record was not found.
    void move_to(gui_core::Pos2 p);  // one frame
    bool hover(gui_core::AccessRole role, std::string_view name);
    bool click(gui_core::AccessRole role, std::string_view name);
    bool double_click(gui_core::AccessRole role, std::string_view name);
    // A click whose press and release arrive in one frame (a touchpad tap, a fast click).
    bool tap(gui_core::AccessRole role, std::string_view name);
    bool drag(gui_core::AccessRole role, std::string_view name, gui_core::Vec2 delta, gui_core::Modifiers held = {});
    // Gives the widget keyboard focus (one frame).
    bool focus(gui_core::AccessRole role, std::string_view name);
    void focus_id(gui_core::Id id);
    void click_at(gui_core::Pos2 p);
    void double_click_at(gui_core::Pos2 p);
    // The pointer rests there for a frame, then press and release come in the next one.
    void tap_at(gui_core::Pos2 p);
    void drag_from(gui_core::Pos2 start, gui_core::Vec2 delta, gui_core::Modifiers held = {});
    // A press and release of the key in one frame, the modifiers held through it.
    void key(gui_core::Key k, gui_core::Modifiers m = {});
    // Several keys pressed in the same frame.
    void keys(const std::vector<gui_core::Key>& ks, gui_core::Modifiers m = {});
    void text(std::string t);
    void ime(gui_core::ImeEventKind kind, std::string t = {});
    // The primary button released after the pointer left the window (one frame).
    void release_pointer_gone();
    // The next frame's first n passes are discarded.
    void discard(int n) { h_.simulate_discards(n); }

    // The last frame through the CPU renderer.
    Image render();

private:
    bool with_record(gui_core::AccessRole role, std::string_view name, const std::function<void(gui_core::Pos2)>& fn);

    gui_core::HeadlessContext h_;
    ThemeSetup theme_;
    std::optional<ThemeChoice> choice_;
    UiFn ui_;
    FrameFn on_frame_;
    double dt_ = 1.0 / 60.0;
    LateProbe late_;
    int frame_count_ = 0;
    std::optional<gui_core::Id> focus_request_;
    struct RenderState;
    std::unique_ptr<RenderState> render_;
};

// A line script over a harness, one command per line; '#' starts a comment. Labels with spaces
// are written in double quotes. Commands:
//   frames N | time T | move L | move X Y | click L | tap L | dclick L | drag L DX DY [shift]
//   focus L | key K [mods] | text STRING | ime enable|preedit|commit|disable [STRING]
//   release-gone | discard N
// A label names a record of the last frame by its name, of any role.
struct ScriptError {
    int line = 0;
    std::string message;
};
// Runs the script; the error of the first bad line or unknown label stops it (exit status 2).
std::optional<ScriptError> run_script(Harness& harness, std::string_view script);

}  // namespace ecomp::testkit
