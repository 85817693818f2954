// The relayed repaint callback: the request runs on the relay's own thread, requests made while
// one is pending are one, asking allocates nothing, and dropping the callback ends the thread.
#include "platform/audio/repaint_relay.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "testkit/alloc_counter.hpp"

namespace kestova::platform::audio {
namespace {

struct Calls {
    std::mutex mutex;
    std::condition_variable changed;
    int count = 0;
    std::thread::id thread;
    bool release = true;  // the repaint holds until the test lets it return
    bool wait_for(int n) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(20), [&] { return count >= n; });
    }
};

TEST(RepaintRelay, RequestsRunOnTheRelaysThreadAndPendingOnesMerge) {
    auto calls = std::make_shared<Calls>();
    calls->release = false;
    RepaintCallback cb = make_relayed_repaint_callback([calls] {
        std::unique_lock lock(calls->mutex);
        calls->thread = std::this_thread::get_id();
        ++calls->count;
        calls->changed.notify_all();
        calls->changed.wait(lock, [&] { return calls->release; });
    });
    {
        testkit::ThreadAllocCounter counter;
        (*cb)();
        EXPECT_TRUE(counter.stats().clean()) << counter.stats().allocations << " allocations";
    }
    ASSERT_TRUE(calls->wait_for(1));
    EXPECT_NE(calls->thread, std::this_thread::get_id());
    // While the first repaint runs, three more requests are one more repaint.
    {
        testkit::ThreadAllocCounter counter;
        for (int i = 0; i < 3; ++i) (*cb)();
        EXPECT_TRUE(counter.stats().clean());
    }
    {
        std::lock_guard lock(calls->mutex);
        calls->release = true;
    }
    calls->changed.notify_all();
    ASSERT_TRUE(calls->wait_for(2));
    cb.reset();  // joins the relay: no repaint can come after this
    EXPECT_EQ(calls->count, 2);
}

}  // namespace
}  // namespace kestova::platform::audio
