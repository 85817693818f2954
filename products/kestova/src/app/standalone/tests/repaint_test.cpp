/*
 * Checks that handles taken from a RepaintSource run its waker while the source lives, and do
 * nothing once it is destroyed. Copies of a handle all lead to the same waker, from the test's own
 * thread or from others. The waker holds a bare pointer or reference to the window, so the source
 * has to go before the window does.
 */
#include "app/standalone/repaint.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace kestova::app::standalone {
namespace {

// Stands in for the window's GUI context: it must never be touched after it is destroyed.
struct FakeWindow {
    std::atomic<int> repaints{0};
    std::atomic<bool> alive{true};
    ~FakeWindow() { alive = false; }
};

TEST(RepaintHandle, DefaultHandleDoesNothing) {
    RepaintHandle handle;
    handle.call();
    EXPECT_FALSE(handle.connected());
}

TEST(RepaintHandle, CopiesWakeTheWindow) {
    FakeWindow window;
    RepaintSource source([&window] { ++window.repaints; });
    RepaintHandle a = source.handle();
    RepaintHandle b = a;
    a.call();
    b();
    EXPECT_EQ(window.repaints.load(), 2);
    EXPECT_TRUE(b.connected());
}

TEST(RepaintHandle, CallFromAnotherThreadAfterTheWindowIsGoneDoesNothing) {
    auto window = std::make_unique<FakeWindow>();
    auto source = std::make_unique<RepaintSource>([w = window.get()] {
        ASSERT_TRUE(w->alive.load());
        ++w->repaints;
    });
    const RepaintHandle handle = source->handle();
    std::thread worker([handle] { handle.call(); });
    worker.join();
    EXPECT_EQ(window->repaints.load(), 1);

    // The source goes first: while it lives, a handle could still run the waker, which points into
    // the window.
    source.reset();
    window.reset();  // the context the waker pointed to is freed
    std::thread late([handle] {
        handle.call();
        EXPECT_FALSE(handle.connected());
    });
    late.join();
}

TEST(RepaintHandle, WindowClosesWhileThreadsKeepCalling) {
    auto window = std::make_unique<FakeWindow>();
    auto source = std::make_unique<RepaintSource>([w = window.get()] {
        if (!w->alive.load()) std::abort();
        ++w->repaints;
    });
    std::atomic<bool> stop{false};
    // Counts calls that have returned, so by the time it reaches 1000 the waker has had its chance
    // to run and the repaint count can be expected above zero.
    std::atomic<int> calls{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Each thread takes its own handle, so none of them reads `source` while the main thread
        // resets it.
        threads.emplace_back([handle = source->handle(), &stop, &calls] {
            while (!stop.load()) {
                handle.call();
                ++calls;
            }
            for (int i = 0; i < 100; ++i) handle.call();  // after the window is gone
        });
    }
    while (calls.load() < 1000) std::this_thread::yield();
    source.reset();  // waits for a call in flight, then cuts every handle off
    const int repaints = window->repaints.load();
    window.reset();
    // Set only after the window is freed, so the closing 100 calls of each of the 4 threads, 400
    // in all, meet a source that is gone.
    stop = true;
    for (auto& t : threads) t.join();
    EXPECT_GT(repaints, 0);
}

}  // namespace
}  // namespace kestova::app::standalone
