#pragma once
// The editor in a child window of the host's window: no thread of its own. A 16 ms timer on the
// host's run loop ticks it; a tick collects the window's input and, when something happened,
// runs one frame of the editor application, renders it in blue-green-red-alpha order and
// presents the rectangles that changed. While the window cannot be seen no frame is drawn and
// the tick slows down.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "gui_core/context.hpp"
#include "gui_core/ui.hpp"
#include "platform/editor/child_window.hpp"
#include "platform/editor/editor_application.hpp"
#include "platform/editor/view_message.hpp"

namespace kestova::platform::editor {

inline constexpr std::uint32_t kChildTickNanoseconds = 16'000'000;
// While the window cannot be seen the tick only watches for it to be shown again, ten times a
// second rather than sixty: a closed plug-in window then wakes the host's loop seldom. Shown
// again, the window repaints its last frame on the expose at once and the next tick draws anew.
inline constexpr std::uint32_t kHiddenTickNanoseconds = 100'000'000;
// A repaint due within this of a tick is drawn by that tick.
inline constexpr std::chrono::nanoseconds kChildTickSlack{kChildTickNanoseconds / 2};

// A lock that the one UI thread may meet while holding it itself: a host that calls back into
// the view from inside a tick (an edit answered by a resize). Trying then fails, and waiting
// refuses, instead of deadlocking.
class UiThreadLock {
public:
    bool try_lock();
    // Waits for another thread; false (not taken) when this thread holds it already.
    bool lock();
    void unlock();
    bool held_here() const;

private:
    std::mutex mutex_;
    std::atomic<std::thread::id> owner_{};
};

// The editor's content scale, 0.5 to 4 (a NaN counts as the smallest).
float clamp_child_scale(float scale);

// The clock the editor paces its frames and its animations by; tests give one they move by hand.
using ChildClock = std::function<std::chrono::steady_clock::time_point()>;

class ChildWindowEditor {
public:
    // The window and the editor's state, each behind its lock; the tick closure shares them.
    struct Parts;

    // Opens the window in `parent` at max(1, w) x max(1, h) and starts the 16 ms tick on the
    // host's run loop (a tick that cannot start leaves an editor that never draws). Fails when
    // the window cannot be made; the app and the recorder are released then. Without a clock the
    // editor reads the steady clock.
    static ChildResult<ChildWindowEditor> attach(unsigned long parent, std::uint32_t width, std::uint32_t height,
                                                 float scale, std::unique_ptr<RunLoop> run_loop,
                                                 std::unique_ptr<EditorApplication> app,
                                                 std::unique_ptr<AccessibilityRecorder> recorder = nullptr,
                                                 ChildClock clock = nullptr);

    ChildWindowEditor(ChildWindowEditor&&) noexcept;
    ChildWindowEditor& operator=(ChildWindowEditor&&) noexcept;
    // Stops the tick; without detach, no pending edit is flushed.
    ~ChildWindowEditor();

    // A size, scale or focus change from the view. When a tick holds the locks (the host called
    // the view from inside it), the message waits for the next tick, which it makes due.
    void handle_message(const EditorViewMessage& message);
    // Stops the tick, then ends a gesture still open, before the window goes. Called from inside
    // a tick, the tick does both as it ends.
    void detach();

    // What the tick has done, for the hosts and tests that watch it.
    std::uint64_t frames_drawn() const;
    std::uint64_t ticks() const;
    // The editor's size and scale as its next frame uses them.
    std::pair<std::uint32_t, std::uint32_t> size() const;
    float scale() const;
    unsigned long window_id() const;
    // Runs `fn` with the window, under its lock; false when the lock is busy.
    bool with_window(const std::function<void(ChildWindow&)>& fn);

    // On, every frame is rasterised and sent whole, without damage tracking: the reference that
    // the damaged frames are measured against.
    void draw_whole_frames(bool on);

    // One tick, as the timer runs it.
    static void tick(Parts& parts);

private:
    explicit ChildWindowEditor(std::shared_ptr<Parts> parts);
    std::shared_ptr<Parts> parts_;
};

}  // namespace kestova::platform::editor
