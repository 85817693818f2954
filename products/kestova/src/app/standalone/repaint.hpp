// RepaintHandle: how other threads (audio engine, device scan, settings worker) wake the window.
// The window owns a RepaintSource holding the waker; handles share it and may outlive the window:
// once the source is gone, calling a handle does nothing.
#pragma once

#include <functional>
#include <memory>

namespace kestova::app::standalone {

namespace detail {
struct RepaintShared;
}

// A shared, thread-safe "repaint as soon as possible" request. Cheap to copy; a default handle
// does nothing.
class RepaintHandle {
public:
    RepaintHandle() = default;

    // Asks the window to repaint; nothing once the window is gone. Any thread.
    void call() const;
    void operator()() const { call(); }
    // Whether the window that issued the handle still exists.
    bool connected() const;

private:
    friend class RepaintSource;
    explicit RepaintHandle(std::shared_ptr<detail::RepaintShared> shared) : shared_(std::move(shared)) {}
    std::shared_ptr<detail::RepaintShared> shared_;
};

// Owned by the window side. The waker is called on the caller's thread, so it must itself be
// safe to call from any thread (the GUI library's repaint request is).
class RepaintSource {
public:
    explicit RepaintSource(std::function<void()> wake);
    ~RepaintSource();
    RepaintSource(const RepaintSource&) = delete;
    RepaintSource& operator=(const RepaintSource&) = delete;

    RepaintHandle handle() const { return RepaintHandle(shared_); }
    // Cuts every handle off; waits for a call already running. Also done by the destructor.
    void disconnect();

private:
    std::shared_ptr<detail::RepaintShared> shared_;
};

}  // namespace kestova::app::standalone
