// Bounded single-producer single-consumer ring between a real-time thread and any other thread.
//
// Neither side ever waits. Each side guards its own end with a busy flag taken by an atomic
// exchange; an operation that finds its flag taken, or the ring full or empty, does nothing.
// Head and tail count every element ever written and read and never wrap; an element lives in
// slot `counter & mask`.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <limits>
#include <memory>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

namespace sync_core {

// Smallest power of two that is at least max(requested, 4). A size whose storage of
// `element_size` bytes per slot cannot be addressed is a fatal capacity error.
inline std::size_t ring_slot_count(std::size_t requested, std::size_t element_size = 1) {
    std::size_t n = 4;
    const std::size_t max_slots = std::numeric_limits<std::size_t>::max() / (element_size ? element_size : 1);
    while (n < requested && n <= max_slots / 2) n <<= 1;
    if (n < requested || n > max_slots) {
        std::fprintf(stderr, "fatal: ring capacity of %zu slots cannot be allocated\n", requested);
        std::abort();
    }
    return n;
}

template <class T>
class RingProducer;
template <class T>
class RingConsumer;

template <class T>
struct RingEnds;

// The shared allocation. Users normally hold it through its two ends (RingProducer and
// RingConsumer); the mailboxes embed one directly.
template <class T>
class SpscRing {
    static_assert(std::is_trivially_copyable_v<T>, "ring elements are copied as plain values");

public:
    // How many samples `drain_into` and `discard_all` copy per hold of the consumer flag.
    static constexpr std::size_t kDrainRound = 512;

    explicit SpscRing(std::size_t requested)
        : slot_count_(ring_slot_count(requested, sizeof(T))), mask_(slot_count_ - 1), slots_(new T[slot_count_]()) {}

    SpscRing(const SpscRing&) = delete;
    SpscRing& operator=(const SpscRing&) = delete;

    // Creates the ring and hands out its two ends.
    static RingEnds<T> create(std::size_t requested);

    std::size_t slot_count() const { return slot_count_; }
    std::uint64_t head() const { return head_.load(std::memory_order_acquire); }
    std::uint64_t tail() const { return tail_.load(std::memory_order_acquire); }
    // Elements stored right now, as either side sees it.
    std::size_t available() const { return static_cast<std::size_t>(head() - tail()); }
    std::size_t free_room() const { return slot_count_ - available(); }

    // ---- producer side ----

    // Writes as many of `values` as fit; returns how many. 0 when the producer flag is taken.
    std::size_t push_slice(std::span<const T> values) {
        if (!try_take_producer()) return 0;
        const std::uint64_t head = head_.load(std::memory_order_relaxed);
        const std::uint64_t tail = tail_.load(std::memory_order_acquire);
        const std::size_t room = slot_count_ - static_cast<std::size_t>(head - tail);
        const std::size_t n = std::min(room, values.size());
        for (std::size_t i = 0; i < n; ++i) slots_[(head + i) & mask_] = values[i];
        head_.store(head + n, std::memory_order_release);
        release_producer();
        return n;
    }

    bool push(T value) { return push_slice(std::span<const T>(&value, 1)) == 1; }

    // ---- consumer side ----

    // Reads up to out.size() elements into `out`; returns how many. 0 when the consumer flag is taken.
    std::size_t pop_slice(std::span<T> out) {
        if (!try_take_consumer()) return 0;
        const std::size_t n = pop_held(out.data(), out.size());
        release_consumer();
        return n;
    }

    // Drops up to `count` of the oldest elements without reading them; returns how many. 0 when
    // the consumer flag is taken.
    std::size_t skip(std::size_t count) {
        if (!try_take_consumer()) return 0;
        const std::uint64_t tail = tail_.load(std::memory_order_relaxed);
        const std::uint64_t head = head_.load(std::memory_order_acquire);
        const std::size_t n = std::min(static_cast<std::size_t>(head - tail), count);
        tail_.store(tail + n, std::memory_order_release);
        release_consumer();
        return n;
    }

    // Replaces the content of `out` with everything waiting, copied in rounds of at most 512
    // elements through a stack buffer so that each hold of the consumer flag stays short.
    void drain_into(std::vector<T>& out) {
        out.clear();
        drain_rounds([&](const T* round, std::size_t n) { out.insert(out.end(), round, round + n); });
    }

    // The same rounds as drain_into, keeping nothing.
    void discard_all() {
        drain_rounds([](const T*, std::size_t) {});
    }

    // ---- the busy flags ----
    // Every operation above takes its side's flag itself. These are public so that a caller
    // (or a test) can hold one side across several steps; whoever takes a flag must release it.
    bool try_take_producer() { return producer_busy_.exchange(1, std::memory_order_acquire) == 0; }
    void release_producer() { producer_busy_.store(0, std::memory_order_release); }
    bool try_take_consumer() { return consumer_busy_.exchange(1, std::memory_order_acquire) == 0; }
    void release_consumer() { consumer_busy_.store(0, std::memory_order_release); }

private:
    // Pops rounds of at most kDrainRound elements until a round finds fewer waiting; `take(round,
    // n)` runs after each round, with the consumer flag released again.
    template <class Take>
    void drain_rounds(Take&& take) {
        T round[kDrainRound];
        for (;;) {
            if (!try_take_consumer()) return;
            const std::size_t waiting =
                static_cast<std::size_t>(head_.load(std::memory_order_acquire) - tail_.load(std::memory_order_relaxed));
            const std::size_t n = pop_held(round, kDrainRound);
            release_consumer();
            take(static_cast<const T*>(round), n);
            if (waiting < kDrainRound) return;
        }
    }

    // Pops up to `max` elements; the consumer flag must be held.
    std::size_t pop_held(T* out, std::size_t max) {
        const std::uint64_t tail = tail_.load(std::memory_order_relaxed);
        const std::uint64_t head = head_.load(std::memory_order_acquire);
        const std::size_t n = std::min(static_cast<std::size_t>(head - tail), max);
        for (std::size_t i = 0; i < n; ++i) out[i] = slots_[(tail + i) & mask_];
        tail_.store(tail + n, std::memory_order_release);
        return n;
    }

    const std::size_t slot_count_;
    const std::uint64_t mask_;
    std::unique_ptr<T[]> slots_;
    // The producer's and the consumer's fields on separate cache lines.
    alignas(64) std::atomic<std::uint64_t> head_{0};
    std::atomic<std::uint8_t> producer_busy_{0};
    alignas(64) std::atomic<std::uint64_t> tail_{0};
    std::atomic<std::uint8_t> consumer_busy_{0};
};

// The writing end. Exactly one thread uses it.
template <class T>
class RingProducer {
public:
    RingProducer() = default;
    explicit RingProducer(std::shared_ptr<SpscRing<T>> ring) : ring_(std::move(ring)) {}

    explicit operator bool() const { return ring_ != nullptr; }
    std::size_t push_slice(std::span<const T> values) { return ring_->push_slice(values); }
    bool push(T value) { return ring_->push(value); }
    std::size_t slot_count() const { return ring_->slot_count(); }
    std::size_t free_room() const { return ring_->free_room(); }
    SpscRing<T>& ring() const { return *ring_; }

private:
    std::shared_ptr<SpscRing<T>> ring_;
};

// The reading end. Exactly one thread uses it.
template <class T>
class RingConsumer {
public:
    RingConsumer() = default;
    explicit RingConsumer(std::shared_ptr<SpscRing<T>> ring) : ring_(std::move(ring)) {}

    explicit operator bool() const { return ring_ != nullptr; }
    std::size_t pop_slice(std::span<T> out) { return ring_->pop_slice(out); }
    std::size_t skip(std::size_t count) { return ring_->skip(count); }
    void drain_into(std::vector<T>& out) { ring_->drain_into(out); }
    void discard_all() { ring_->discard_all(); }
    std::size_t slot_count() const { return ring_->slot_count(); }
    std::size_t available() const { return ring_->available(); }
    SpscRing<T>& ring() const { return *ring_; }

private:
    std::shared_ptr<SpscRing<T>> ring_;
};

template <class T>
struct RingEnds {
    RingProducer<T> producer;
    RingConsumer<T> consumer;
};

template <class T>
RingEnds<T> SpscRing<T>::create(std::size_t requested) {
    auto ring = std::make_shared<SpscRing<T>>(requested);
    return RingEnds<T>{RingProducer<T>(ring), RingConsumer<T>(ring)};
}

}  // namespace sync_core
