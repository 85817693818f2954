/*
 * Checks a stereo reverb built from delay lines, from the single history buffer up to whole
 * renders. Layouts give line lengths in samples for a rate, and several reverb tests compare two
 * instances that must agree: above and at the rate limit, block and single-sample processing,
 * library and supplied sine. Timing, setter limits, reset and allocation are checked through the
 * public calls. The recording sine shares two globals with the last test, which sets them before
 * rendering with it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <span>
#include <variant>
#include <vector>

#include "fx_core/dattorro.hpp"
#include "fx_core/history_buffer.hpp"
#include "testkit/alloc_counter.hpp"

using fx_core::DattorroLayout;
using fx_core::DattorroReverb;
using fx_core::HistoryBuffer;

namespace {

DattorroLayout layout_at(float rate) { return DattorroLayout::for_rate(rate).value(); }

TEST(HistoryBuffer, OldestIsADelayOfItsLength) {
    HistoryBuffer h = HistoryBuffer::zeroed(3);
    // A requested length of 0 still gives one slot, so oldest has a sample to return.
    EXPECT_EQ(HistoryBuffer::zeroed(0).len(), 1u);
    std::array<float, 6> out{};
    for (int i = 0; i < 6; ++i) {
        // Reading before writing gives a delay of exactly the length, 3: the 1 written first comes
        // out on the fourth pass.
        out[i] = h.oldest();
        h.write(static_cast<float>(i + 1));
    }
    EXPECT_EQ(out, (std::array<float, 6>{0, 0, 0, 1, 2, 3}));
    EXPECT_EQ(h.write_index(), 0u);
    h.clear();
    EXPECT_EQ(h.oldest(), 0.0f);
}

TEST(DattorroLayout, LengthsScaleWithTheRate) {
    struct Case {
        float rate;
        std::size_t predelay;
        std::array<std::size_t, 4> input, delays, bases;
        std::array<std::size_t, 2> output;
        std::size_t k;
    };
    // The pre-delay figures are 0.264 times the rate, rounded down: 44100 * 0.264 = 11642.4. Of
    // this, 0.2 s matches the longest pre-delay the setter accepts.
    const Case cases[] = {
        {48000.0f, 12672, {147, 112, 384, 282}, {672, 4453, 1800, 3720}, {142, 107, 379, 277}, {677, 913}, 4},
        {44100.0f, 11642, {135, 103, 353, 259}, {617, 4091, 1654, 3418}, {130, 98, 348, 254}, {622, 839}, 4},
        {8000.0f, 512 + 1600, {25, 19, 64, 47}, {112, 742, 300, 620}, {24, 18, 63, 46}, {113, 152}, 1},
    };
    for (const Case& c : cases) {
        const DattorroLayout l = layout_at(c.rate);
        EXPECT_EQ(l.predelay, c.predelay) << c.rate;
        EXPECT_EQ(l.input_diffusers, c.input) << c.rate;
        EXPECT_EQ(l.tank_delays, c.delays) << c.rate;
        EXPECT_EQ(l.allpass_bases, c.bases) << c.rate;
        EXPECT_EQ(l.output_left, c.output) << c.rate;
        EXPECT_EQ(l.output_right, c.output) << c.rate;
        EXPECT_EQ(l.excursion, c.k) << c.rate;
        // Increments are radians per sample, so times rate / 2 pi they are in Hz and the same at
        // each rate.
        EXPECT_NEAR(l.lfo_increments[0] * c.rate / (2 * M_PI), 4.05, 0.01);
        EXPECT_NEAR(l.lfo_increments[3] * c.rate / (2 * M_PI), 9.24, 0.01);
    }
    // Pre-delay 12672, input diffusers 925, tank delays 10645 and two output sets of 1590 make
    // 27422; the other 925 equals the four all-pass bases, 905 together, plus 5 samples each.
    EXPECT_EQ(layout_at(48000.0f).total_samples, 28347u);
}

TEST(DattorroLayout, AnUnaddressableLayoutIsAnError) {
    // The rate is finite, but 0.264 times it is far beyond what std::size_t can count. for_rate
    // reports this, while the reverb's constructor limits the rate.
    const auto result = DattorroLayout::for_rate(3.0e38f);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(fx_core::history_layout_error_name(result.error()), "CapacityOverflow");
}

TEST(DattorroReverb, RatesAboveTheLimitRunAsAtTheLimit) {
    DattorroReverb high(1.0e6f), limit(384000.0f);
    EXPECT_EQ(high.sample_rate(), 384000.0f);
    EXPECT_EQ(high.layout().predelay, limit.layout().predelay);
    EXPECT_EQ(high.layout().lfo_increments, limit.layout().lfo_increments);
    EXPECT_EQ(high.damping_coefficient(), limit.damping_coefficient());
    EXPECT_EQ(DattorroReverb(NAN).sample_rate(), 48000.0f);
    for (int i = 0; i < 5000; ++i) {
        const float x = i < 100 ? 0.5f : 0.0f;
        ASSERT_EQ(high.process(x, x), limit.process(x, x));
    }
}

TEST(DattorroReverb, SettersClampAndIgnoreNonFinite) {
    DattorroReverb r(48000.0f);
    EXPECT_EQ(r.decay(), 0.8f);
    EXPECT_NEAR(r.damping_coefficient(), 1.0f - std::exp(-2 * M_PI * 7200.0 / 48000.0), 1e-6);
    r.set_decay(2.0f);
    EXPECT_EQ(r.decay(), 0.999f);
    r.set_decay(NAN);
    // NaN leaves the value set before, here the clamped 0.999.
    EXPECT_EQ(r.decay(), 0.999f);
    r.set_damping(-1.0f);
    EXPECT_EQ(r.damping(), 0.0f);
    r.set_predelay_ms(500.0f);
    EXPECT_EQ(r.predelay_ms(), 200.0f);
    r.set_mix(INFINITY);
    EXPECT_EQ(r.mix(), 0.3f);
}

TEST(DattorroReverb, PredelayZeroReachesTheDiffusersAtOnce) {
    // With mix 1 the first non-zero output appears after diffusers, tank and output chains, the
    // same for pre-delay 0 at 48 kHz as for 10 ms earlier than pre-delay 10 ms.
    auto first_output = [](float predelay_ms) {
        // A fresh reverb for each pre-delay gets one impulse; the result is the index of its first
        // non-zero output within one second, or -1 for none.
        DattorroReverb r(48000.0f);
        r.set_mix(1.0f);
        r.set_predelay_ms(predelay_ms);
        for (int i = 0; i < 48000; ++i) {
            const auto [l, rr] = r.process(i == 0 ? 1.0f : 0.0f, i == 0 ? 1.0f : 0.0f);
            if (l != 0.0f || rr != 0.0f) return i;
        }
        return -1;
    };
    const int at0 = first_output(0.0f);
    ASSERT_GT(at0, 0);
    // 10 ms is 480 samples at 48 kHz and 200 ms is 9600, and the onset must move by exactly that
    // much.
    EXPECT_EQ(first_output(10.0f), at0 + 480);
    EXPECT_EQ(first_output(200.0f), at0 + 9600);
}

TEST(DattorroReverb, ResetGivesSilenceAndStartPhasesWithoutAllocating) {
    DattorroReverb r(44100.0f);
    // Near-endless decay under five seconds of full-scale noise is where a growing loop would
    // leave the finite range.
    r.set_decay(0.999f);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    testkit::ThreadAllocCounter counter;
    for (int i = 0; i < 44100 * 5; ++i) {
        const auto [l, rr] = r.process(noise(rng), noise(rng));
        ASSERT_TRUE(std::isfinite(l) && std::isfinite(rr));
    }
    r.reset();
    EXPECT_FLOAT_EQ(r.lfo_phase(0), 0.0f);
    EXPECT_FLOAT_EQ(r.lfo_phase(1), static_cast<float>(M_PI / 3));
    EXPECT_FLOAT_EQ(r.lfo_phase(3), static_cast<float>(M_PI));
    // One second is more samples than all the lines hold together, so anything left in them has
    // time to come out; exact zeros are required.
    for (int i = 0; i < 44100; ++i) {
        const auto [l, rr] = r.process(0.0f, 0.0f);
        ASSERT_EQ(l, 0.0f);
        ASSERT_EQ(rr, 0.0f);
    }
    EXPECT_TRUE(counter.stats().clean());
}

TEST(DattorroReverb, BlocksGiveTheSampleBySampleBitsWithoutAllocating) {
    // Odd run lengths cross the tap planning and the internal runs at every offset; half of the
    // calls work in place. Rates cover the shortest and longest histories.
    for (const float rate : {8000.0f, 44100.0f, 96000.0f, 384000.0f}) {
        DattorroReverb by_sample(rate);
        DattorroReverb by_block(rate);
        for (DattorroReverb* r : {&by_sample, &by_block}) {
            r->set_decay(0.95f);
            r->set_mix(0.6f);
            r->set_predelay_ms(0.0f);
        }
        std::mt19937 rng(11);
        std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
        std::vector<float> a(20000), b(20000), left(20000), right(20000);
        // Noise, then silence: the tail is compared as well, when only the stored state feeds the
        // output.
        for (std::size_t i = 0; i < a.size(); ++i) {
            a[i] = i < 4000 ? noise(rng) : 0.0f;
            b[i] = i < 4000 ? noise(rng) : 0.0f;
        }
        testkit::ThreadAllocCounter counter;
        std::size_t start = 0;
        for (std::size_t call = 0; start < a.size(); ++call) {
            // Lengths run 0, 37, 74 up to 296, then 32, 69 and so on below 301; the first call is
            // empty and the last is cut to what remains.
            const std::size_t m = std::min<std::size_t>(call * 37 % 301, a.size() - start);
            const std::span<float> l(left.data() + start, m);
            const std::span<float> r(right.data() + start, m);
            if (call % 2 == 0) {
                std::copy_n(a.begin() + static_cast<std::ptrdiff_t>(start), m, l.begin());
                std::copy_n(b.begin() + static_cast<std::ptrdiff_t>(start), m, r.begin());
                by_block.process_block(l, r, l, r);
            } else {
                by_block.process_block(std::span(a).subspan(start, m), std::span(b).subspan(start, m), l, r);
            }
            start += m;
        }
        EXPECT_TRUE(counter.stats().clean());
        for (std::size_t i = 0; i < a.size(); ++i) {
            const auto [l, r] = by_sample.process(a[i], b[i]);
            // Bits are compared, so even 0 against -0 would fail.
            ASSERT_EQ(std::bit_cast<std::uint32_t>(l), std::bit_cast<std::uint32_t>(left[i])) << rate << " Hz, " << i;
            ASSERT_EQ(std::bit_cast<std::uint32_t>(r), std::bit_cast<std::uint32_t>(right[i])) << rate << " Hz, " << i;
        }
        // Equal LFO phases show that planning in blocks leaves the state where single steps do.
        for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(by_block.lfo_phase(k), by_sample.lfo_phase(k));
    }
}

// A sine that records the phases it was asked for and gives a fixed value, or std::sin's.
std::vector<float> g_phases;
float g_fixed_sine = 2.0f;  // 2: std::sin of each phase
void recording_sine(const float* x, float* out, std::size_t n) {
    // Logged before out is written, so the phases stay right even if x and out are the same array.
    g_phases.insert(g_phases.end(), x, x + n);
    for (std::size_t i = 0; i < n; ++i) out[i] = g_fixed_sine > 1.0f ? std::sin(x[i]) : g_fixed_sine;
}

TEST(DattorroReverb, TakesItsSinesFromTheGivenFunction) {
    // The tank at its slowest rate, so the LFOs step farthest, with a long tail to hear the taps.
    const auto render = [](DattorroReverb& r) {
        r.set_decay(0.95f);
        r.set_predelay_ms(0.0f);
        std::vector<float> out;
        for (int i = 0; i < 3000; ++i) {
            const auto [l, rr] = r.process(i < 200 ? 0.5f : 0.0f, 0.0f);
            out.push_back(l);
            out.push_back(rr);
        }
        return out;
    };
    DattorroReverb library(8000.0f);
    const std::vector<float> want = render(library);

    DattorroReverb given(8000.0f);
    given.set_sine(&recording_sine);
    g_phases.clear();
    g_fixed_sine = 2.0f;
    EXPECT_EQ(render(given), want);
    // Four phases a sample, planned in whole runs, starting at the lines' start phases and never
    // outside [0, 2 pi + 0.01].
    ASSERT_GE(g_phases.size(), 4u * 3000u);
    // Whole runs may plan past the last sample, so the total is checked only as a lower bound and
    // a multiple of four.
    EXPECT_EQ(g_phases.size() % 4, 0u);
    EXPECT_FLOAT_EQ(g_phases[1], static_cast<float>(M_PI / 3));
    EXPECT_FLOAT_EQ(g_phases[3], static_cast<float>(M_PI));
    for (const float p : g_phases) {
        ASSERT_GE(p, 0.0f);
        ASSERT_LE(p, 2.0f * static_cast<float>(M_PI) + 0.01f);
    }

    // Its values are the taps: the all-passes held at their shortest sound different. Kept by reset.
    given.reset();
    // Every sine is now -1, so the taps stop moving; a different result also shows that reset kept
    // the function.
    g_fixed_sine = -1.0f;
    EXPECT_NE(render(given), want);
    g_fixed_sine = 2.0f;
    // Without the start phases and empty lines that reset brings back, this render could not match
    // the first one exactly.
    given.reset();
    EXPECT_EQ(render(given), want);
}

}  // namespace
