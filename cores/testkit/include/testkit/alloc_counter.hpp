// Counting replacement of the global operator new / delete, for proving that a code path
// allocates and frees nothing. Linking this library into a test binary replaces the
// global allocation functions; counting costs nothing until a counter is armed.
#pragma once

#include <cstddef>

namespace testkit {

struct AllocStats {
    std::size_t allocations = 0;
    std::size_t frees = 0;
    bool clean() const { return allocations == 0 && frees == 0; }
};

// Counts the allocations and frees of the calling thread while it lives.
class ThreadAllocCounter {
public:
    ThreadAllocCounter();
    ~ThreadAllocCounter();
    ThreadAllocCounter(const ThreadAllocCounter&) = delete;
    ThreadAllocCounter& operator=(const ThreadAllocCounter&) = delete;
    AllocStats stats() const;

private:
    AllocStats start_;
    bool was_armed_;
};

// Counts allocations and frees on every thread that has called arm_this_thread()
// while this counter lives (for audio threads started by a library).
class MarkedThreadsAllocCounter {
public:
    MarkedThreadsAllocCounter();
    ~MarkedThreadsAllocCounter();
    MarkedThreadsAllocCounter(const MarkedThreadsAllocCounter&) = delete;
    MarkedThreadsAllocCounter& operator=(const MarkedThreadsAllocCounter&) = delete;
    AllocStats stats() const;

private:
    AllocStats start_;
};

// Counts allocations and frees on every thread of the process while it lives (for code that
// hands work to a library's worker threads, such as the renderer's).
class AllThreadsAllocCounter {
public:
    AllThreadsAllocCounter();
    ~AllThreadsAllocCounter();
    AllThreadsAllocCounter(const AllThreadsAllocCounter&) = delete;
    AllThreadsAllocCounter& operator=(const AllThreadsAllocCounter&) = delete;
    AllocStats stats() const;

private:
    AllocStats start_;
};

// Marks (or unmarks) the calling thread for MarkedThreadsAllocCounter.
void mark_this_thread(bool marked = true);

}  // namespace testkit
