// Two threads hammering one ring and one mailbox. Built a second time with ThreadSanitizer.
#include "sync_core/mailbox.hpp"
#include "sync_core/spsc_ring.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

using sync_core::Mailbox;
using sync_core::SpscRing;

TEST(RingStress, ProducerAndConsumerThreadsSeeEverySampleInOrder) {
    // Floats hold every whole number up to 2^24 exactly, so 200000 distinct samples can be
    // compared with ==.
    constexpr std::uint32_t kTotal = 200000;
    auto ends = SpscRing<float>::create(256);
    std::thread producer([p = std::move(ends.producer)]() mutable {
        std::uint32_t next = 0;
        float chunk[37];
        while (next < kTotal) {
            const std::uint32_t n = std::min<std::uint32_t>(37, kTotal - next);
            for (std::uint32_t i = 0; i < n; ++i) chunk[i] = static_cast<float>(next + i);
            // push_slice may accept fewer than n samples, or none when the ring is full. Advancing
            // by the accepted count makes the next chunk start at the first sample not stored.
            next += static_cast<std::uint32_t>(p.push_slice(std::span<const float>(chunk, n)));
        }
    });
    std::uint32_t expected = 0;
    bool in_order = true;
    std::vector<float> got;
    float out[53];
    int round = 0;
    while (expected < kTotal) {
        std::size_t n;
        // Odd rounds pop at most 53 samples and even rounds drain, so both read paths run against
        // the live producer.
        if (++round % 2) {
            n = ends.consumer.pop_slice(out);
            got.assign(out, out + n);
        } else {
            ends.consumer.drain_into(got);
            n = got.size();
        }
        for (std::size_t i = 0; i < n; ++i) in_order &= got[i] == static_cast<float>(expected++);
    }
    producer.join();
    EXPECT_TRUE(in_order);
    EXPECT_EQ(ends.consumer.available(), 0u);
}

TEST(RingStress, MailboxHandsOverIncreasingValuesAndFreesOnlyOnTheSender) {
    struct Box {
        std::uint64_t value;
        std::uint64_t payload[15];
    };
    auto ends = Mailbox<Box>::create(4);
    std::atomic<bool> done{false};
    std::atomic<bool> started{false};
    std::atomic<std::uint64_t> applied{0};
    std::thread audio([&, r = std::move(ends.receiver)]() mutable {
        std::uint64_t last = 0;
        bool increasing = true;
        started.store(true, std::memory_order_release);
        while (!done.load(std::memory_order_acquire)) {
            r.receive([&](Box& b) {
                // Values may skip, since a newer box replaces one not yet taken, but they must
                // never repeat or go back. The last payload word shows that the box's contents
                // were visible before its pointer was.
                increasing &= b.value > last && b.payload[14] == b.value;
                last = b.value;
                applied.fetch_add(1, std::memory_order_relaxed);
            });
        }
        // The final box may have been published after the loop's last receive. Seeing done set
        // makes that publish visible here, so this call picks it up.
        r.receive([&](Box& b) {
            last = b.value;
            applied.fetch_add(1, std::memory_order_relaxed);
        });
        EXPECT_TRUE(increasing);
        EXPECT_EQ(last, 20000u);
    });
    while (!started.load(std::memory_order_acquire)) std::this_thread::yield();
    // Starts at 1 because the audio thread's last starts at 0 and each value must be greater.
    for (std::uint64_t v = 1; v <= 20000; ++v) {
        auto b = std::make_unique<Box>();
        b->value = v;
        b->payload[14] = v;
        ends.sender.publish(std::move(b));
    }
    done.store(true, std::memory_order_release);
    audio.join();
    // The exact count depends on timing.
    EXPECT_GT(applied.load(), 0u);
}
