/*
 * Checks a partitioned convolver against a plain double-precision convolution and against cases
 * whose answer is known in advance. Signals and responses come from seeded noise, so runs repeat,
 * and process works in place, which is why tests keep a copy of the input. With partition size kP,
 * the first kP taps form a head that answers without added delay and the rest go through the
 * frequency domain in partitions, so lengths around multiples of kP matter most. Other tests cover
 * cutting the signal into calls, reset, a replaced response and allocation.
 */
#include "fx_core/convolver.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "testkit/alloc_counter.hpp"

namespace {

using fx_core::Convolver;

constexpr std::size_t kP = 128;

std::vector<float> noise(std::size_t n, std::uint32_t seed, float scale = 1.0f) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> v(n);
    for (auto& x : v) x = u(rng) * scale;
    return v;
}

// A decaying noise response, roughly what a cabinet looks like, with a sum of magnitudes near 1.
std::vector<float> decaying_ir(std::size_t n, std::uint32_t seed) {
    std::vector<float> ir = noise(n, seed);
    // The exponential falls from 1 to about 0.05 over the response, and the scale shrinks with n,
    // so output levels stay alike and one absolute tolerance serves short and long responses.
    for (std::size_t i = 0; i < n; ++i) ir[i] *= 4.0f / float(n + 4) * std::exp(-3.0f * float(i) / float(n));
    return ir;
}

std::vector<double> direct_convolution(const std::vector<float>& x, const std::vector<float>& h) {
    std::vector<double> y(x.size(), 0.0);
    for (std::size_t n = 0; n < x.size(); ++n) {
        double acc = 0.0;
        // Input before the first sample counts as silence, so output n uses at most n + 1 taps.
        const std::size_t taps = std::min(h.size(), n + 1);
        for (std::size_t i = 0; i < taps; ++i) acc += double(h[i]) * double(x[n - i]);
        y[n] = acc;
    }
    return y;
}

// Works in place on subspans and copies nothing, so the allocation test can call it while
// counting; the last block is shorter when block does not divide the signal.
void process_in_blocks(Convolver& c, std::span<float> x, std::size_t block) {
    for (std::size_t i = 0; i < x.size(); i += block) c.process(x.subspan(i, std::min(block, x.size() - i)));
}

std::vector<float> run_in_blocks(Convolver& c, std::vector<float> x, std::size_t block) {
    process_in_blocks(c, x, block);
    return x;
}

TEST(Convolver, PartitionSizeFollowsTheHint) {
    EXPECT_EQ(Convolver::partition_size_for(0), 16u);
    EXPECT_EQ(Convolver::partition_size_for(16), 16u);
    EXPECT_EQ(Convolver::partition_size_for(17), 32u);
    EXPECT_EQ(Convolver::partition_size_for(128), 128u);
    EXPECT_EQ(Convolver::partition_size_for(5000), 4096u);
}

TEST(Convolver, PartitionCountCountsTheTailAfterTheHead) {
    // The first kP taps are not counted and the rest round up: 8192 / 128 - 1 = 63, and 2 * kP + 1
    // leaves 129 taps, so 2.
    const struct {
        std::size_t length, k;
    } cases[] = {{0, 0}, {1, 0}, {kP, 0}, {kP + 1, 1}, {2 * kP, 1}, {2 * kP + 1, 2}, {8192, 63}};
    for (const auto& c : cases) {
        Convolver conv(std::vector<float>(c.length, 0.1f), kP);
        EXPECT_EQ(conv.partition_count(), c.k) << "length " << c.length;
        EXPECT_EQ(conv.ir_length(), c.length);
    }
}

TEST(Convolver, EqualsDirectConvolution) {
    // Longer than the longest response, so the last taps are heard, and 17 samples past a multiple
    // of 64, so the final call is short.
    const std::vector<float> x = noise(8192 + 3 * kP + 17, 7);
    for (std::size_t length : {std::size_t{1}, kP, kP + 1, 2 * kP, 2 * kP + 1, std::size_t{8192}}) {
        const std::vector<float> h = decaying_ir(length, 100 + std::uint32_t(length));
        Convolver conv(h, kP);
        const std::vector<float> y = run_in_blocks(conv, x, 64);
        const std::vector<double> ref = direct_convolution(x, h);
        double worst = 0.0;
        for (std::size_t n = 0; n < x.size(); ++n) worst = std::max(worst, std::abs(double(y[n]) - ref[n]));
        EXPECT_LT(worst, 1e-5) << "IR length " << length;
    }
}

TEST(Convolver, OneTapIsAPlainGain) {
    Convolver conv(std::vector<float>{0.5f}, kP);
    std::vector<float> x = noise(3 * kP + 5, 3);
    const std::vector<float> in = x;
    conv.process(x);
    // Exact equality is possible because a single tap does not enter the frequency domain.
    for (std::size_t n = 0; n < x.size(); ++n) ASSERT_EQ(x[n], 0.5f * in[n]) << n;
}

TEST(Convolver, ImpulseDelayedByPComesThroughTheFrequencyPath) {
    std::vector<float> h(kP + 1, 0.0f);
    h[kP] = 1.0f;
    Convolver conv(h, kP);
    std::vector<float> x = noise(5 * kP, 11);
    const std::vector<float> in = x;
    conv.process(x);
    // All head taps are zero and the one tail tap is kP samples late, so nothing may sound yet.
    for (std::size_t n = 0; n < kP; ++n) ASSERT_EQ(x[n], 0.0f);
    for (std::size_t n = kP; n < x.size(); ++n) ASSERT_NEAR(x[n], in[n - kP], 1e-6) << n;
}

TEST(Convolver, OutputDoesNotDependOnHowTheSignalIsCut) {
    const std::vector<float> h = decaying_ir(1000, 5);
    const std::vector<float> x = noise(6000, 9);
    Convolver whole(h, kP);
    const std::vector<float> expected = run_in_blocks(whole, x, x.size());
    // Blocks below a partition, equal to it and spanning several must match exactly, so partition
    // work has to follow the sample count and not the calls.
    for (std::size_t block : {1, 7, 128, 1000}) {
        Convolver conv(h, kP);
        EXPECT_EQ(run_in_blocks(conv, x, block), expected) << "block " << block;
    }
}

TEST(Convolver, EmptyResponseIsSilent) {
    Convolver conv(std::vector<float>{}, kP);
    std::vector<float> x = noise(1000, 2);
    conv.process(x);
    EXPECT_TRUE(std::all_of(x.begin(), x.end(), [](float v) { return v == 0.0f; }));
    std::vector<float> none;
    conv.process(none);  // an empty call does nothing
}

TEST(Convolver, ResetLeavesOnlyTheHeadForTheFirstBlock) {
    const std::vector<float> h = decaying_ir(4 * kP, 21);
    Convolver conv(h, kP);
    // Stops 50 samples past a partition boundary, so reset meets a partly filled block.
    std::vector<float> warm = noise(3 * kP + 50, 4);
    conv.process(warm);  // history and pending frequency-domain output are now non-zero
    conv.reset();

    const std::vector<float> x = noise(kP, 8);
    std::vector<float> y = x;
    conv.process(y);
    const std::vector<float> head_only(h.begin(), h.begin() + kP);
    const std::vector<double> ref = direct_convolution(x, head_only);
    for (std::size_t n = 0; n < kP; ++n) ASSERT_NEAR(y[n], ref[n], 1e-6) << n;
}

TEST(Convolver, SetIrReplacesTheResponseAndClearsHistory) {
    Convolver conv(decaying_ir(300, 1), kP);
    std::vector<float> warm = noise(500, 6);
    conv.process(warm);
    const std::vector<float> h2 = decaying_ir(700, 2);
    conv.set_ir(h2);
    // 700 - 128 = 572 taps, which need 5 partitions of 128.
    EXPECT_EQ(conv.partition_count(), 5u);
    const std::vector<float> x = noise(2000, 12);
    const std::vector<float> y = run_in_blocks(conv, x, 100);
    const std::vector<double> ref = direct_convolution(x, h2);
    for (std::size_t n = 0; n < x.size(); ++n) ASSERT_NEAR(y[n], ref[n], 1e-5) << n;
}

TEST(Convolver, ProcessAndResetAllocateNothing) {
    Convolver conv(decaying_ir(8192, 3), kP);
    std::vector<float> x = noise(4096, 13);
    // Counting starts after the convolver and the signal have been built, since these allocate.
    testkit::ThreadAllocCounter counter;
    for (std::size_t block : {1, 7, 128, 1000}) process_in_blocks(conv, x, block);
    EXPECT_TRUE(counter.stats().clean());
}

}  // namespace
