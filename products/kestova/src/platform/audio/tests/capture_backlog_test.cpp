// The renderer's capture reader: what it plays when the ring holds a backlog at the first block,
// when input and output run at the same pace, when the input delivers in large bursts, when the
// input clock runs fast, and when the ring overflowed.
#include "platform/audio/capture_backlog.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "testkit/alloc_counter.hpp"

namespace kestova::platform::audio {
namespace {

constexpr std::uint32_t kBacklogRate = 48000;

// A capture side that writes a 1 kHz sine, sample by sample in order, so that a gap or a cut
// shows in what the reader returns.
struct SineSource {
    sync_core::RingProducer<float> ring;
    std::uint64_t next = 0;
    static float at(std::uint64_t i) {
        return static_cast<float>(std::sin(2 * std::numbers::pi * 1000.0 * static_cast<double>(i) / kBacklogRate));
    }
    std::size_t push(std::size_t n) {
        std::vector<float> v(n);
        for (auto& x : v) x = at(next++);
        return ring.push_slice(v);
    }
};

struct BacklogHarness {
    BacklogHarness() {
        auto ends = sync_core::SpscRing<float>::create(8192);
        source.ring = std::move(ends.producer);
        backlog = CaptureBacklog(std::move(ends.consumer), kBacklogRate, stats);
    }
    // One block: the waiting samples before it, and what it played.
    std::vector<float> block(std::size_t n) {
        std::vector<float> out(n, 9.0f);
        backlog.read(out.data(), n);
        return out;
    }
    std::size_t waiting() const { return source.ring.ring().available(); }

    std::shared_ptr<CaptureStats> stats = std::make_shared<CaptureStats>();
    SineSource source;
    CaptureBacklog backlog;
};

// The largest step between neighbouring samples: a 1 kHz sine of amplitude 1 moves at most
// 2 pi 1000 / 48000 = 0.131 per sample, a hard cut up to 2.
float largest_sine_step(const std::vector<float>& v) {
    float m = 0;
    for (std::size_t i = 1; i < v.size(); ++i) m = std::max(m, std::fabs(v[i] - v[i - 1]));
    return m;
}

TEST(CaptureBacklog, TheFirstBlockPlaysTheNewestInputAndTheStreamStaysThere) {
    for (std::size_t block : {64u, 256u}) {
        BacklogHarness h;
        ASSERT_EQ(h.source.push(8192), 8192u);  // filled while the engine started
        const auto first = h.block(block);
        EXPECT_EQ(first.front(), SineSource::at(8192 - block)) << block;
        EXPECT_EQ(first.back(), SineSource::at(8191)) << block;
        EXPECT_EQ(h.waiting(), 0u);
        EXPECT_EQ(h.stats->dropped_samples.load(), 8192u - block);

        // Same clock on both sides (one JACK server): every block is the delivery just made.
        for (int i = 0; i < 2000; ++i) {
            const std::uint64_t from = h.source.next;
            h.source.push(block);
            const auto played = h.block(block);
            ASSERT_EQ(played.front(), SineSource::at(from)) << block << " block " << i;
            ASSERT_EQ(played.back(), SineSource::at(from + block - 1));
        }
        EXPECT_EQ(h.stats->drops.load(), 1u);
        EXPECT_EQ(h.stats->zero_filled_blocks.load(), 0u);
    }
}

TEST(CaptureBacklog, BurstyDeliveriesAreNotCut) {
    // A device that hands over 1024 frames at a time to a 64-frame output, and one that delivers
    // in the capture side's 128-sample batches twice per 256-frame block, late half the time.
    struct Case {
        std::size_t block, delivery, blocks_per_delivery;
    };
    for (const Case c : {Case{64, 1024, 16}, Case{256, 128, 0}}) {
        BacklogHarness h;
        std::vector<float> all;
        std::uint64_t dropped_at_start = 0;
        for (int i = 0; i < 4000; ++i) {
            if (c.blocks_per_delivery > 0) {
                if (i % c.blocks_per_delivery == 0) h.source.push(c.delivery);
            } else {
                h.source.push(i % 2 == 0 ? 128 : 3 * 128);  // 256 a block on average
            }
            const auto played = h.block(c.block);
            if (i == 0) dropped_at_start = h.stats->dropped_samples.load();
            if (i > 100) all.insert(all.end(), played.begin(), played.end());
        }
        EXPECT_EQ(h.stats->dropped_samples.load(), dropped_at_start) << c.block;
        EXPECT_LT(largest_sine_step(all), 0.14f) << c.block;
        EXPECT_LE(h.waiting(), c.delivery + CaptureBacklog::kBatch);
    }
}

TEST(CaptureBacklog, AFastInputClockIsKeptShortWithCrossfadedCuts) {
    BacklogHarness h;
    constexpr std::size_t kBlock = 64;
    h.source.push(kBlock);
    h.block(kBlock);
    std::vector<float> all;
    std::size_t most_waiting = 0;
    // One sample more per block than the output takes: 1.6 % fast, so cuts come often.
    for (int i = 0; i < 20000; ++i) {
        h.source.push(kBlock + 1);
        most_waiting = std::max(most_waiting, h.waiting());
        const auto played = h.block(kBlock);
        all.insert(all.end(), played.begin(), played.end());
    }
    EXPECT_LE(most_waiting, kBlock + 1 + CaptureBacklog::kBatch + 1);
    EXPECT_GT(h.stats->drops.load(), 50u);
    EXPECT_EQ(h.stats->zero_filled_blocks.load(), 0u);
    // Each cut fades over 64 frames: no step beyond the sine's own plus 2/65 of the fade.
    EXPECT_LT(largest_sine_step(all), 0.131f + 2.0f / 65.0f + 1e-3f);
}

TEST(CaptureBacklog, AnOverflowedRingStartsAgainFromTheNewestBlock) {
    BacklogHarness h;
    h.source.push(64);
    h.block(64);
    h.source.push(8192);  // the output stalled: the ring is full and the capture side lost samples
    const std::uint64_t newest = h.source.next - 1;
    EXPECT_EQ(h.block(64).back(), SineSource::at(newest));
    EXPECT_EQ(h.waiting(), 0u);
}

TEST(CaptureBacklog, AnEmptyRingGivesSilenceAndIsCounted) {
    BacklogHarness h;
    h.source.push(20);
    const auto played = h.block(64);
    EXPECT_EQ(played[19], SineSource::at(19));
    for (std::size_t i = 20; i < 64; ++i) EXPECT_EQ(played[i], 0.0f);
    h.block(64);
    EXPECT_EQ(h.stats->zero_filled_blocks.load(), 2u);

    CaptureBacklog none;  // an engine without input
    std::vector<float> out(8, 1.0f);
    EXPECT_EQ(none.read(out.data(), out.size()), 0u);
    EXPECT_EQ(out, std::vector<float>(8, 0.0f));
}

TEST(CaptureBacklog, ReadingAllocatesNothing) {
    BacklogHarness h;
    h.source.push(8192);
    std::vector<float> out(256);
    std::vector<float> in(8192, 0.5f);
    testkit::ThreadAllocCounter counter;
    h.backlog.read(out.data(), 64);
    for (int i = 0; i < 200; ++i) {
        h.source.ring.push_slice(std::span<const float>(in.data(), 70 + i % 300));
        h.backlog.read(out.data(), i % 2 ? 64 : 256);
    }
    EXPECT_TRUE(counter.stats().clean()) << counter.stats().allocations << " allocations";
}

}  // namespace
}  // namespace kestova::platform::audio
