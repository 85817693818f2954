// The plug-in editor's child window inside the host's editor window: pixels in, input out.
//
// On Linux the host hands over an X11 window id and serves our timer and our connection's fd on
// its run loop (its UI thread). The window keeps a connection of its own, takes the last
// presented frame and queues the input that its events give until the editor collects it.
// Everything runs on the owner thread, the thread that created the window; another thread may
// only drop the handle, and the window then closes on the next callback the host makes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gui_core/input.hpp"
#include "platform/editor/run_loop.hpp"
#include "result_core/result.hpp"

namespace kestova::platform::editor {

// Sides above this, or more pixels than kMaxChildPixels, are refused.
inline constexpr std::uint32_t kMaxChildSide = 8192;
inline constexpr std::uint64_t kMaxChildPixels = 16777216;
// The most events that wait for the editor before the queue starts over.
inline constexpr std::size_t kChildQueueRoom = 512;

struct ChildWindowError {
    enum class Kind : std::uint8_t {
        WrongThread,
        InvalidParent,
        InvalidSize,
        InvalidScale,
        PixelCountMismatch,
        WindowDestroyed,
        OutOfMemory,
        Message,
    };
    Kind kind = Kind::Message;
    std::string text;                 // Message only
    std::uint64_t got = 0, want = 0;  // PixelCountMismatch only

    static ChildWindowError of(Kind k) { return {k, {}, 0, 0}; }
    static ChildWindowError message(std::string t) { return {Kind::Message, std::move(t), 0, 0}; }
    static ChildWindowError mismatch(std::uint64_t got, std::uint64_t want) {
        return {Kind::PixelCountMismatch, {}, got, want};
    }
    // A one-line form for logs and tests.
    std::string to_string() const;
};

using ChildStatus = result_core::Result<void, ChildWindowError>;
template <class T>
using ChildResult = result_core::Result<T, ChildWindowError>;

// A rectangle of the client area in physical pixels (x1, y1 exclusive).
struct PresentRect {
    std::uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// One rendered frame: 32-bit pixels whose bytes are blue, green, red, alpha; top row first.
struct PresentedFrame {
    std::vector<std::uint32_t> pixels;
    std::uint32_t width = 0, height = 0;
};

// The GUI library's logical key for an X KeySym of the unshifted key, if the editor uses it.
std::optional<gui_core::Key> key_for_keysym(unsigned long keysym);

// The input the window gathered since the editor last asked, under fixed rules: at most
// kChildQueueRoom pending events, buttons released (the pointer staying where it is) when focus
// goes and not released again by their own release, text cleaned of control characters.
// Positions are physical client pixels.
class ChildInputQueue {
public:
    // Held buttons, by gui_core::PointerButton index.
    static constexpr std::size_t kButtons = gui_core::kNumPointerButtons;

    void set_modifiers(gui_core::Modifiers m) { modifiers_ = m; }
    gui_core::Modifiers modifiers() const { return modifiers_; }
    bool focused() const { return focused_; }
    bool button_held(gui_core::PointerButton b) const { return held_[static_cast<std::size_t>(b)]; }
    std::size_t pending() const { return events_.size(); }
    const std::vector<gui_core::Event>& events() const { return events_; }

    void pointer_moved(gui_core::Pos2 pos);
    void pointer_gone();
    void button(gui_core::Pos2 pos, gui_core::PointerButton b, bool pressed);
    // One wheel step in lines: (0, ±1) vertical, (±1, 0) horizontal.
    void wheel(gui_core::Pos2 pos, gui_core::Vec2 lines);
    void key(gui_core::Key k, bool pressed, bool repeat);
    // Text the keyboard produced, as UTF-8 bytes that may be malformed.
    void text(std::string_view utf8);
    void focus(bool gained);
    // Takes out every pending event; the queue is empty afterwards.
    std::vector<gui_core::Event> take();

private:
    void room(std::size_t n);
    void release_buttons_unchecked();
    void release_all_unchecked();

    std::vector<gui_core::Event> events_;
    gui_core::Pos2 last_pos_{0.0f, 0.0f};
    std::array<bool, kButtons> held_{};
    gui_core::Modifiers modifiers_;
    bool focused_ = false;
};

// The child window. A movable handle; dropping it closes the window (on the owner thread at
// once, from any other thread at the window's next callback on the owner thread).
class ChildWindow {
public:
    struct Shared;

    // Creates a child of `parent` (an X window id) at 0,0 with max(1, w) x max(1, h) pixels and
    // registers its connection with the host's run loop, which it keeps until it closes.
    static ChildResult<ChildWindow> create(unsigned long parent, std::uint32_t width, std::uint32_t height,
                                           std::unique_ptr<RunLoop> run_loop);

    ChildWindow(ChildWindow&&) noexcept;
    ChildWindow& operator=(ChildWindow&&) noexcept;
    ChildWindow(const ChildWindow&) = delete;
    ChildWindow& operator=(const ChildWindow&) = delete;
    ~ChildWindow();

    // The stored client size (physical pixels); any thread.
    std::pair<std::uint32_t, std::uint32_t> client_size() const;
    // The X window id, 0 once the window is gone; any thread.
    unsigned long window_id() const;

    // Owner thread and a live window are tested first by each of these.
    ChildResult<gui_core::RawInput> take_input(float scale);
    // Copies `pixels` (client width x height) into the window's frame and draws it.
    ChildStatus present(std::span<const std::uint32_t> pixels);
    // The same for a frame that differs from the last presented one only inside `damage`: only
    // those rectangles are copied and sent. A size change, or no frame yet, sends all of it.
    ChildStatus present(std::span<const std::uint32_t> pixels, std::span<const PresentRect> damage);
    // Whether the window can be seen: it and every window above it mapped. A hidden editor
    // (the host unmapped its window, or ours) draws nothing. Owner thread.
    bool viewable() const;
    ChildStatus resize(std::uint32_t width, std::uint32_t height);
    // Calls `tick` every period on the host's run loop; replaces a running timer.
    ChildStatus start_timer(std::uint64_t seconds, std::uint32_t nanoseconds, std::function<void()> tick);
    // Runs the same tick at another period; nothing when no timer runs. The tick itself may call it.
    ChildStatus set_timer_period(std::uint64_t seconds, std::uint32_t nanoseconds);
    ChildStatus stop_timer();

    // Whether frames reach the screen through shared memory (false: through the connection).
    // For the tests and the benchmark that compare the two ways; the editor itself need not know.
    bool uses_shared_memory() const;
    // Drawing by the connection only, for comparisons; owner thread.
    void disable_shared_memory();

private:
    explicit ChildWindow(std::shared_ptr<Shared> s);
    std::shared_ptr<Shared> shared_;
};

}  // namespace kestova::platform::editor
