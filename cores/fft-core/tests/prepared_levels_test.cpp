// Every kernel level of the prepared transform against the plain one-butterfly-at-a-time loop
// it replaced, bit for bit: the levels only regroup that loop's arithmetic.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "fft_core/fft.hpp"
#include "prepared/kernels.hpp"

namespace {

using fft_core::PreparedFft;
namespace prepared = fft_core::prepared;

// The straightforward in-place radix-2 transform on the prepared tables: bit reversal, then
// every stage with stride table reads and the direction decided per butterfly.
void plain_loop(const PreparedFft& fft, std::vector<float>& r, std::vector<float>& m, bool inverse) {
    const std::size_t n = fft.size();
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t j = fft.bit_reverse()[i];
        // Swapping only when i < j exchanges each pair once; a second exchange at j would undo it.
        // For n = 8 this swaps 1 with 4 and 3 with 6.
        if (i < j) {
            std::swap(r[i], r[j]);
            std::swap(m[i], m[j]);
        }
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
        // step spreads a stage's factors over the one full-size table: for n = 8 and len = 4, half
        // is 2 and step is 2, so entries 0 and 2 are read.
        const std::size_t half = len / 2, step = n / len;
        for (std::size_t s = 0; s < n; s += len) {
            for (std::size_t j = 0; j < half; ++j) {
                const float c = fft.cos_table()[j * step], sn = fft.sin_table()[j * step];
                const float ur = r[s + j], ui = m[s + j];
                const float vr = r[s + j + half], vi = m[s + j + half];
                float tr, ti;
                // Forward multiplies v by c - i sn and inverse by c + i sn, so both directions
                // share one table.
                if (!inverse) {
                    tr = vr * c + vi * sn;
                    ti = vi * c - vr * sn;
                } else {
                    tr = vr * c - vi * sn;
                    ti = vr * sn + vi * c;
                }
                r[s + j] = ur + tr;
                m[s + j] = ui + ti;
                r[s + j + half] = ur - tr;
                m[s + j + half] = ui - ti;
            }
        }
    }
}

// Comparing the raw bits tells -0.0 from +0.0, which float equality treats as the same.
std::vector<std::uint32_t> bits(const std::vector<float>& v) {
    std::vector<std::uint32_t> out(v.size());
    std::memcpy(out.data(), v.data(), v.size() * sizeof(float));
    return out;
}

std::vector<prepared::Level> levels_here() {
    std::vector<prepared::Level> out{prepared::Level::Scalar, prepared::Level::Sse2};
    // AVX2 code would stop with an illegal instruction on a processor without it, so that level is
    // added only when detected. The SSE2 entry needs no such check, as it falls back to the scalar
    // level in builds without SSE2.
    if (prepared::detect_level() == prepared::Level::Avx2) out.push_back(prepared::Level::Avx2);
    return out;
}

TEST(PreparedLevels, EveryLevelMatchesThePlainLoopBitForBit) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    // Starting at 2 includes sizes smaller than one vector register.
    for (std::size_t n = 2; n <= 16384; n *= 2) {
        const PreparedFft fft(n);
        const prepared::StageTables tables =
            prepared::make_stage_tables(fft.cos_table(), fft.sin_table(), fft.bit_reverse());
        std::vector<float> re(n), im(n);
        for (std::size_t i = 0; i < n; ++i) {
            re[i] = d(rng);
            im[i] = d(rng);
        }
        // Signed zeros must come out as the plain loop's do.
        re[n - 1] = -0.0f;
        // Set after the random fill, which would otherwise overwrite the signed zeros.
        im[0] = -0.0f;
        for (bool inverse : {false, true}) {
            std::vector<float> want_re = re, want_im = im;
            plain_loop(fft, want_re, want_im, inverse);
            for (prepared::Level level : levels_here()) {
                // Each level transforms in place, so it needs a fresh copy of the input.
                std::vector<float> got_re = re, got_im = im;
                prepared::run(level, tables.plan(inverse), got_re.data(), got_im.data());
                EXPECT_EQ(bits(got_re), bits(want_re))
                    << "n=" << n << " inverse=" << inverse << " level=" << int(level);
                EXPECT_EQ(bits(got_im), bits(want_im))
                    << "n=" << n << " inverse=" << inverse << " level=" << int(level);
            }
            std::vector<float> got_re = re, got_im = im;
            // process takes no level argument, so this also checks the public path against the
            // same expected bits.
            fft.process(got_re, got_im, inverse);
            EXPECT_EQ(bits(got_re), bits(want_re)) << "process n=" << n << " inverse=" << inverse;
            EXPECT_EQ(bits(got_im), bits(want_im)) << "process n=" << n << " inverse=" << inverse;
        }
    }
}

TEST(PreparedLevels, InfinityPropagatesAsInThePlainLoop) {
    const std::size_t n = 64;
    const PreparedFft fft(n);
    const prepared::StageTables tables =
        prepared::make_stage_tables(fft.cos_table(), fft.sin_table(), fft.bit_reverse());
    std::vector<float> re(n, 0.0f), im(n, 0.0f);
    // One infinity among zeros turns into NaN wherever it is multiplied by a zero factor or
    // subtracted from another infinity, so the output can mix NaN with other values.
    re[5] = std::numeric_limits<float>::infinity();
    for (bool inverse : {false, true}) {
        std::vector<float> want_re = re, want_im = im;
        plain_loop(fft, want_re, want_im, inverse);
        for (prepared::Level level : levels_here()) {
            std::vector<float> got_re = re, got_im = im;
            prepared::run(level, tables.plan(inverse), got_re.data(), got_im.data());
            for (std::size_t i = 0; i < n; ++i) {
                // Whether a point is NaN must agree, but its bits are not compared then: the sign
                // and payload of a NaN can depend on operand order. All other points must match
                // bit for bit.
                EXPECT_EQ(std::isnan(got_re[i]), std::isnan(want_re[i])) << i;
                if (!std::isnan(want_re[i])) {
                    EXPECT_EQ(std::bit_cast<std::uint32_t>(got_re[i]), std::bit_cast<std::uint32_t>(want_re[i])) << i;
                }
            }
        }
    }
}

}  // namespace
