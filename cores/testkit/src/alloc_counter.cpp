/*
 * Replaces the global operators new and delete so that a test can count the heap calls made
 * through them. The replaced operators report to note_alloc or note_free, which can add to three
 * tallies: this thread's, the marked threads' and that of all threads. A tally moves only while a
 * counter of its kind is live. Counter objects take a snapshot when built and stats() returns the
 * difference, so the tallies are never reset. Direct calls to malloc and free go uncounted.
 */
#include "testkit/alloc_counter.hpp"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

thread_local bool t_armed = false;   // ThreadAllocCounter active on this thread
thread_local bool t_marked = false;  // thread takes part in MarkedThreadsAllocCounter
thread_local std::size_t t_allocs = 0;
thread_local std::size_t t_frees = 0;

// The number of live counters, not a flag: when two overlap, counting goes on until the last one
// ends.
std::atomic<int> g_marked_counters{0};
std::atomic<std::size_t> g_marked_allocs{0};
std::atomic<std::size_t> g_marked_frees{0};

std::atomic<int> g_all_counters{0};
std::atomic<std::size_t> g_all_allocs{0};
std::atomic<std::size_t> g_all_frees{0};

// Must not allocate through operator new itself, since the replaced operators call it and would
// recurse without end.
inline void note_alloc() noexcept {
    if (t_armed) ++t_allocs;
    // Relaxed order keeps each addition whole but orders no other memory, so a reader may not yet
    // see the last calls of threads that still run.
    if (t_marked && g_marked_counters.load(std::memory_order_relaxed) > 0)
        g_marked_allocs.fetch_add(1, std::memory_order_relaxed);
    if (g_all_counters.load(std::memory_order_relaxed) > 0) g_all_allocs.fetch_add(1, std::memory_order_relaxed);
}

inline void note_free(void* p) noexcept {
    // Deleting null is legal and frees nothing; counting it would leave more frees than
    // allocations.
    if (p == nullptr) return;
    if (t_armed) ++t_frees;
    if (t_marked && g_marked_counters.load(std::memory_order_relaxed) > 0)
        g_marked_frees.fetch_add(1, std::memory_order_relaxed);
    if (g_all_counters.load(std::memory_order_relaxed) > 0) g_all_frees.fetch_add(1, std::memory_order_relaxed);
}

void* checked_alloc(std::size_t n) {
    // Counted before the memory is obtained, so a failed attempt counts as an allocation too.
    note_alloc();
    // malloc(0) may return null, which the next line would take for exhausted memory; operator new
    // owes a non-null pointer even for size 0.
    void* p = std::malloc(n == 0 ? 1 : n);
    if (!p) throw std::bad_alloc();
    return p;
}

void* checked_aligned_alloc(std::size_t n, std::align_val_t al) {
    note_alloc();
    std::size_t a = static_cast<std::size_t>(al);
    // posix_memalign rejects alignments below the size of a pointer: with 8-byte pointers, a
    // request for 4 is raised to 8.
    if (a < sizeof(void*)) a = sizeof(void*);
    void* p = nullptr;
    if (posix_memalign(&p, a, n == 0 ? 1 : n) != 0) throw std::bad_alloc();
    return p;
}

}  // namespace

namespace testkit {

ThreadAllocCounter::ThreadAllocCounter() : start_{t_allocs, t_frees}, was_armed_(t_armed) { t_armed = true; }
// Puts back the earlier state instead of false, so the end of a nested counter leaves the outer
// one counting. The flag is per thread, so a counter must end on the thread that built it.
ThreadAllocCounter::~ThreadAllocCounter() { t_armed = was_armed_; }
AllocStats ThreadAllocCounter::stats() const { return {t_allocs - start_.allocations, t_frees - start_.frees}; }

MarkedThreadsAllocCounter::MarkedThreadsAllocCounter() {
    g_marked_counters.fetch_add(1);
    // Read after joining, so calls tallied between the two steps fall into the snapshot and are
    // not reported.
    start_ = {g_marked_allocs.load(), g_marked_frees.load()};
}
MarkedThreadsAllocCounter::~MarkedThreadsAllocCounter() { g_marked_counters.fetch_sub(1); }
AllocStats MarkedThreadsAllocCounter::stats() const {
    return {g_marked_allocs.load() - start_.allocations, g_marked_frees.load() - start_.frees};
}

AllThreadsAllocCounter::AllThreadsAllocCounter() {
    g_all_counters.fetch_add(1);
    start_ = {g_all_allocs.load(), g_all_frees.load()};
}
AllThreadsAllocCounter::~AllThreadsAllocCounter() { g_all_counters.fetch_sub(1); }
AllocStats AllThreadsAllocCounter::stats() const {
    return {g_all_allocs.load() - start_.allocations, g_all_frees.load() - start_.frees};
}

// Sets the calling thread's own flag, so a thread has to mark itself; nobody can do it from
// outside.
void mark_this_thread(bool marked) { t_marked = marked; }

}  // namespace testkit

void* operator new(std::size_t n) { return checked_alloc(n); }
void* operator new[](std::size_t n) { return checked_alloc(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return checked_alloc(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return checked_alloc(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t n, std::align_val_t a) { return checked_aligned_alloc(n, a); }
void* operator new[](std::size_t n, std::align_val_t a) { return checked_aligned_alloc(n, a); }
void operator delete(void* p) noexcept {
    note_free(p);
    std::free(p);
}
void operator delete[](void* p) noexcept {
    note_free(p);
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    note_free(p);
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    note_free(p);
    std::free(p);
}
// free takes memory from posix_memalign as well as from malloc, so the aligned forms need no path
// of their own.
void operator delete(void* p, std::align_val_t) noexcept {
    note_free(p);
    std::free(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    note_free(p);
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    note_free(p);
    std::free(p);
}
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    note_free(p);
    std::free(p);
}
