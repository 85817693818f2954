#include "testkit/alloc_counter.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace {
// Keeps the compiler from eliding a new/delete pair.
void* volatile g_sink = nullptr;
}  // namespace

TEST(AllocCounter, CountsOnlyTheArmedThreadWhileArmed) {
    testkit::AllocStats inside;
    {
        testkit::ThreadAllocCounter counter;
        auto* v = new std::vector<int>(100);
        g_sink = v;
        delete v;
        inside = counter.stats();
    }
    EXPECT_EQ(inside.allocations, 2u);  // the vector and its storage
    EXPECT_EQ(inside.frees, 2u);

    testkit::ThreadAllocCounter counter;
    std::thread t([] {
        auto* p = new int(1);
        g_sink = p;
        delete p;
    });
    const auto before_join = counter.stats();
    t.join();
    // the thread's own allocation is not counted; only its state block, made here
    EXPECT_LE(before_join.allocations, 1u);
}

TEST(AllocCounter, MarkedThreadsAreCountedAcrossThreads) {
    testkit::MarkedThreadsAllocCounter counter;
    std::thread([] {
        testkit::mark_this_thread();
        {
            auto* p = new int(1);
            g_sink = p;
            delete p;
        }
        testkit::mark_this_thread(false);
    }).join();
    const auto s = counter.stats();
    EXPECT_EQ(s.allocations, 1u);
    EXPECT_EQ(s.frees, 1u);
}
