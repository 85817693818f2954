// The convolver's vector kernels against the plain loops, bit for bit, at every level this
// processor has: they only regroup the same operations.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "convolution/kernels.hpp"

namespace {

namespace conv = fx_core::convolution;

// Lists the levels to test, lowest first. Sse2 goes in without a check, and the comparisons rely
// on the enum being ordered by capability, so a machine that reports Avx512 tests all three.
std::vector<conv::Level> levels_here() {
    std::vector<conv::Level> out{conv::Level::Sse2};
    if (conv::detect_level() >= conv::Level::Avx2) out.push_back(conv::Level::Avx2);
    if (conv::detect_level() >= conv::Level::Avx512) out.push_back(conv::Level::Avx512);
    return out;
}

// Draws from the caller's generator, so successive vectors differ while a fixed seed repeats the
// same data on each run.
std::vector<float> random_floats(std::size_t n, std::mt19937& rng) {
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<float> v(n);
    for (auto& x : v) x = d(rng);
    return v;
}

// Comparing bits is stricter than == on floats, which takes -0 and +0 as equal and does not match
// a NaN with itself.
std::vector<std::uint32_t> bits(const std::vector<float>& v) {
    std::vector<std::uint32_t> out(v.size());
    std::memcpy(out.data(), v.data(), v.size() * sizeof(float));
    return out;
}

TEST(ConvolutionLevels, HeadMatchesThePlainDotProducts) {
    std::mt19937 rng(5);
    struct Case {
        std::size_t taps, count;
    };
    // Taps include none at all, and counts such as 13 and 37 leave a remainder after groups of 4,
    // 8 or 16 floats.
    for (Case c : {Case{0, 5}, Case{8, 1}, Case{16, 13}, Case{128, 128}, Case{1024, 37}, Case{4096, 9}}) {
        const std::vector<float> h = random_floats(c.taps, rng);
        // The input is longer than the output by the number of taps, which gives the first outputs
        // their history too.
        const std::vector<float> x = random_floats(c.taps + c.count, rng);
        const std::vector<float> add = random_floats(c.count, rng);
        std::vector<float> want(c.count);
        conv::scalar::head({h.data(), c.taps, x.data(), add.data(), want.data(), c.count});
        for (conv::Level level : levels_here()) {
            std::vector<float> got(c.count);
            conv::head(level, {h.data(), c.taps, x.data(), add.data(), got.data(), c.count});
            EXPECT_EQ(bits(got), bits(want)) << "taps=" << c.taps << " count=" << c.count << " level=" << int(level);
        }
    }
}

TEST(ConvolutionLevels, MultiplyAccumulateMatchesThePlainLoop) {
    std::mt19937 rng(9);
    struct Case {
        std::size_t bins, parts, newest;
    };
    // Bin counts are a power of two plus one, so one bin is left over after whole vectors; newest
    // stays below parts.
    for (Case c : {Case{17, 1, 0}, Case{33, 3, 2}, Case{129, 63, 17}, Case{1025, 8, 0}, Case{4097, 2, 1}}) {
        const std::vector<float> sr = random_floats(c.bins * c.parts, rng), si = random_floats(c.bins * c.parts, rng);
        const std::vector<float> pr = random_floats(c.bins * c.parts, rng), pi = random_floats(c.bins * c.parts, rng);
        // The outputs start at 9 here and at 7 below, so a bin left unwritten, or added to its old
        // value, shows as a difference.
        std::vector<float> want_re(c.bins, 9.0f), want_im(c.bins, 9.0f);
        conv::scalar::mac(
            {sr.data(), si.data(), pr.data(), pi.data(), c.bins, c.parts, c.newest, want_re.data(), want_im.data()});
        for (conv::Level level : levels_here()) {
            std::vector<float> got_re(c.bins, 7.0f), got_im(c.bins, 7.0f);
            conv::mac(level, {sr.data(), si.data(), pr.data(), pi.data(), c.bins, c.parts, c.newest, got_re.data(),
                              got_im.data()});
            EXPECT_EQ(bits(got_re), bits(want_re))
                << "bins=" << c.bins << " parts=" << c.parts << " level=" << int(level);
            EXPECT_EQ(bits(got_im), bits(want_im))
                << "bins=" << c.bins << " parts=" << c.parts << " level=" << int(level);
        }
    }
}

}  // namespace
