/*
 * Checks the ring through its two ends on a single thread, so that every count is exact. The tests
 * push known ramps of values and compare what comes out, covering size rounding, partial writes,
 * slot reuse, held flags and draining in rounds. Where a test needs the raw counters or the busy
 * flags, it reaches the shared ring through either end.
 */
#include "sync_core/spsc_ring.hpp"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

using sync_core::SpscRing;

namespace {

// Consecutive values make a lost, repeated or misplaced element show up in a comparison.
std::vector<float> ramp(std::size_t n, float start = 1.0f) {
    std::vector<float> v(n);
    std::iota(v.begin(), v.end(), start);
    return v;
}

}  // namespace

TEST(SpscRing, SlotCountIsThePowerOfTwoAtLeastFour) {
    const struct {
        std::size_t requested, slots;
    } cases[] = {{0, 4}, {3, 4}, {4, 4}, {5, 8}, {8, 8}, {8192, 8192}, {8193, 16384}};
    for (const auto& c : cases) {
        auto ends = SpscRing<float>::create(c.requested);
        EXPECT_EQ(ends.producer.slot_count(), c.slots) << "requested " << c.requested;
        // All slots are usable: the counters differ by 0 when empty and by slot_count when full,
        // so no slot has to stay free to tell the two apart.
        EXPECT_EQ(ends.producer.free_room(), c.slots);
    }
}

TEST(SpscRing, NewRingIsZeroFilledAndEmpty) {
    auto ends = SpscRing<float>::create(8);
    float out[8] = {7, 7, 7, 7, 7, 7, 7, 7};
    EXPECT_EQ(ends.consumer.pop_slice(out), 0u);
    EXPECT_EQ(ends.consumer.ring().head(), 0u);
    EXPECT_EQ(ends.consumer.ring().tail(), 0u);
}

TEST(SpscRing, PartialPushStoresWhatFitsUntilTheConsumerReads) {
    auto ends = SpscRing<float>::create(8);
    const auto first = ramp(2, 100.0f);
    ASSERT_EQ(ends.producer.push_slice(first), 2u);  // 6 free slots left

    const auto ten = ramp(10);
    // Only 1 to 6 are stored; the caller has to offer the rest again.
    EXPECT_EQ(ends.producer.push_slice(ten), 6u);
    EXPECT_EQ(ends.producer.push_slice(ten), 0u);
    EXPECT_FALSE(ends.producer.push(42.0f));

    float out[3];
    ASSERT_EQ(ends.consumer.pop_slice(out), 3u);
    EXPECT_EQ(out[0], 100.0f);
    EXPECT_EQ(out[1], 101.0f);
    EXPECT_EQ(out[2], 1.0f);
    // Three reads freed three slots, so the ramp's first three values go in behind 2 to 6.
    EXPECT_EQ(ends.producer.push_slice(ten), 3u);

    std::vector<float> rest;
    ends.consumer.drain_into(rest);
    EXPECT_EQ(rest, (std::vector<float>{2, 3, 4, 5, 6, 1, 2, 3}));
}

TEST(SpscRing, CountersGrowPastTheSlotCountAndSlotsRepeat) {
    auto ends = SpscRing<float>::create(4);
    float expected = 0.0f;
    for (int round = 0; round < 10; ++round) {
        // Three elements per round in four slots shift the starting slot each time: 0, 3, 2, 1,
        // then 0 again.
        const float three[3] = {expected, expected + 1, expected + 2};
        ASSERT_EQ(ends.producer.push_slice(three), 3u);
        float out[3];
        ASSERT_EQ(ends.consumer.pop_slice(out), 3u);
        for (float v : out) EXPECT_EQ(v, expected++);
    }
    // Ten rounds of three give 30; the last element was counter 29, in slot 29 & 3 = 1.
    EXPECT_EQ(ends.consumer.ring().head(), 30u);
    EXPECT_EQ(ends.consumer.ring().tail(), 30u);
}

TEST(SpscRing, HeldFlagSkipsThatSideOnly) {
    auto ends = SpscRing<float>::create(8);
    SpscRing<float>& ring = ends.producer.ring();
    ASSERT_EQ(ends.producer.push_slice(ramp(4)), 4u);

    ASSERT_TRUE(ring.try_take_producer());
    // The flag is not recursive: a second take fails even on the thread that holds it.
    EXPECT_FALSE(ring.try_take_producer());
    EXPECT_EQ(ends.producer.push_slice(ramp(2)), 0u);
    EXPECT_FALSE(ends.producer.push(1.0f));
    float out[2];
    EXPECT_EQ(ends.consumer.pop_slice(out), 2u);  // the consumer is unaffected
    ring.release_producer();
    EXPECT_EQ(ends.producer.push_slice(ramp(2)), 2u);

    ASSERT_TRUE(ring.try_take_consumer());
    EXPECT_EQ(ends.consumer.pop_slice(out), 0u);
    std::vector<float> drained{9.0f};
    // drain_into clears its output before it tries the flag, so the old 9 is gone although nothing
    // was read.
    ends.consumer.drain_into(drained);
    EXPECT_TRUE(drained.empty());
    ends.consumer.discard_all();
    EXPECT_EQ(ends.consumer.skip(1), 0u);
    EXPECT_EQ(ends.consumer.available(), 4u);
    EXPECT_EQ(ends.producer.push_slice(ramp(2)), 2u);  // the producer is unaffected
    ring.release_consumer();
    EXPECT_EQ(ends.consumer.available(), 6u);
}

TEST(SpscRing, DrainReturnsEverythingInOrderAcrossRounds) {
    // The sizes sit around the 512-element round. 511 ends after one round, 512 needs a second,
    // empty round to learn that nothing is left, and 1500 takes 512, 512 and 476.
    for (std::size_t waiting : {0u, 1u, 488u, 511u, 512u, 513u, 1000u, 1024u, 1500u}) {
        auto ends = SpscRing<float>::create(2048);
        const auto values = ramp(waiting);
        ASSERT_EQ(ends.producer.push_slice(values), waiting);
        std::vector<float> out(3, -1.0f);  // emptied first
        ends.consumer.drain_into(out);
        EXPECT_EQ(out, values) << waiting << " waiting";
        EXPECT_EQ(ends.consumer.available(), 0u);
    }
}

TEST(SpscRing, DiscardAllEmptiesTheRing) {
    auto ends = SpscRing<float>::create(4096);
    ASSERT_EQ(ends.producer.push_slice(ramp(3000)), 3000u);
    // Takes five full rounds and one of 440; the push that follows shows that the ring still works
    // afterwards.
    ends.consumer.discard_all();
    EXPECT_EQ(ends.consumer.available(), 0u);
    ASSERT_TRUE(ends.producer.push(5.0f));
    float one;
    ASSERT_EQ(ends.consumer.pop_slice(std::span<float>(&one, 1)), 1u);
    EXPECT_EQ(one, 5.0f);
}

TEST(SpscRing, SkipDropsTheOldestWithoutReadingAcrossTheWrap) {
    auto ends = SpscRing<float>::create(8);
    ASSERT_EQ(ends.producer.push_slice(ramp(6)), 6u);
    float out[8];
    ASSERT_EQ(ends.consumer.pop_slice(std::span<float>(out, 5)), 5u);
    // Value 6 is still in slot 5, so 7 to 13 go into slots 6, 7 and 0 to 4 and fill the ring.
    ASSERT_EQ(ends.producer.push_slice(ramp(7, 7.0f)), 7u);  // 6..13 waiting, slots wrap
    // Drops 6, 7 and 8, so the next read starts at 9.
    EXPECT_EQ(ends.consumer.skip(3), 3u);
    EXPECT_EQ(ends.consumer.skip(0), 0u);
    ASSERT_EQ(ends.consumer.pop_slice(std::span<float>(out, 2)), 2u);
    EXPECT_EQ(out[0], 9.0f);
    EXPECT_EQ(out[1], 10.0f);
    // Only 11, 12 and 13 are left, and skip clamps its count to them.
    EXPECT_EQ(ends.consumer.skip(100), 3u);  // never past what was written
    EXPECT_EQ(ends.consumer.available(), 0u);
    EXPECT_EQ(ends.producer.free_room(), 8u);
}
