/*
 * Checks the noise gate, the compressor and the peak guard against numbers worked out by hand or
 * by a slower reference. The make_ helpers share one order: construct at 48000 Hz, update with
 * catalogue defaults plus a few replaced controls, then reset. Tests next feed buffers, which are
 * processed in place, and read results from the samples and from the meters. State such as the
 * gate's open flag or the compressor's envelope carries over from one call to the next, so several
 * tests first drive a module into a known state and then probe it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "backend/modules/dynamics_modules.hpp"
#include "domain/rack_state.hpp"
#include "testkit/clicks.hpp"

namespace kestova::backend::modules {
namespace {

using domain::MODULE_CATALOGUE;
using domain::ModuleKind;

// The kind's catalogue defaults with some controls replaced (written raw, not clamped).
ModuleSettings settings(ModuleKind kind, std::initializer_list<std::pair<std::string_view, float>> values) {
    ModuleSettings s = domain::RackState::make_default().module(kind);
    // Each id must name a control of this kind, because the lookup result is dereferenced without
    // a test.
    for (const auto& [id, v] : values) s.values[*MODULE_CATALOGUE[kind].control_index(id)] = v;
    return s;
}

// Phase starts at zero on the first sample, and a negative amplitude gives the inverted wave,
// which some tests use to make the two channels differ.
std::vector<float> sine(std::size_t n, float amplitude, float hz, float rate = 48000.0f) {
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = amplitude * std::sin(6.2831853f * hz * static_cast<float>(i) / rate);
    return v;
}

NoiseGate make_gate(std::initializer_list<std::pair<std::string_view, float>> values) {
    NoiseGate g(48000.0f);
    g.update(settings(ModuleKind::Gate, values), MODULE_CATALOGUE[ModuleKind::Gate]);
    g.reset();
    return g;
}

// With no controls described, values read as 0 and are then pulled into range: a threshold of 0 dB
// comes down to -18 dB, and a release of 0 rises to 8 ms, which the mode stretches by 1.25 to 10
// ms, or 480 samples.
TEST(NoiseGate, EmptyDescriptorRunsOnTheClampsOfZero) {
    NoiseGate g(48000.0f);
    ModuleDescriptor empty = MODULE_CATALOGUE[ModuleKind::Gate];
    empty.controls = {};
    g.update(settings(ModuleKind::Gate, {}), empty);
    EXPECT_FLOAT_EQ(g.open_threshold(), std::pow(10.0f, -18.0f / 20.0f));
    EXPECT_FLOAT_EQ(g.close_threshold(), std::pow(10.0f, -23.0f / 20.0f));  // Classic: 5 dB hysteresis
    EXPECT_FLOAT_EQ(g.floor_gain(), std::pow(10.0f, -20.0f / 20.0f));
    EXPECT_EQ(g.hold_samples(), 1u);
    EXPECT_FLOAT_EQ(g.release_pole(), std::exp(-1.0f / (0.01f * 48000.0f)));  // 8 ms x 1.25
    EXPECT_EQ(g.hpf_hz(), 40.0f);
    EXPECT_EQ(g.mode(), 0);
}

TEST(NoiseGate, ModeIndexMapping) {
    struct Case {
        float mode;
        std::uint8_t index;
    };
    // Fractions round to the nearest mode, so 0.4 gives 0 and 1.6 gives 2. Values out of range on
    // either side give 2; -1 is not clamped to 0.
    for (Case c : {Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{5, 2}, Case{-1, 2}, Case{0.4f, 0}, Case{1.6f, 2}}) {
        EXPECT_EQ(make_gate({{"mode", c.mode}}).mode(), c.index) << c.mode;
    }
}

TEST(NoiseGate, MeterIsOneAfterResetAndFallsAsTheGateOpens) {
    NoiseGate g = make_gate({{"threshold", -40}});
    // The meter runs from 1 for a closed gate down towards 0 for an open one, and an empty block
    // must leave it as it was.
    EXPECT_EQ(g.gate_reduction(), 1.0f);
    std::vector<float> empty;
    g.process_mono(empty);
    EXPECT_EQ(g.gate_reduction(), 1.0f);
    float previous = 1.0f;
    auto loud = sine(4800, 0.5f, 1000.0f);
    // 4800 frames split into exactly 75 blocks of 64, so the last span ends at the end of the
    // buffer.
    for (std::size_t start = 0; start < loud.size(); start += 64) {
        g.process_mono(std::span<float>(loud.data() + start, 64));
        EXPECT_LE(g.gate_reduction(), previous);
        previous = g.gate_reduction();
    }
    EXPECT_TRUE(g.is_open());
    EXPECT_LT(g.gate_reduction(), 0.01f);
}

TEST(NoiseGate, HoldZeroStillHoldsForOneSample) {
    NoiseGate g = make_gate({{"threshold", -40}, {"hold", 0}});
    auto loud = sine(4800, 0.5f, 1000.0f);
    g.process_mono(loud);
    ASSERT_TRUE(g.is_open());
    // Silence: the follower falls; the sample that first reads below the close threshold
    // uses the one-sample hold, the next one closes.
    float x = 0.0f;
    int below = -1;
    // Going one sample at a time finds the exact sample where the envelope crosses. The input is
    // zeroed on each pass because the call overwrites it, and the limit of one second ends the
    // search if no crossing comes.
    for (int i = 0; i < 48000 && below < 0; ++i) {
        x = 0.0f;
        g.process_mono(std::span<float>(&x, 1));
        if (g.envelope() < g.close_threshold()) below = i;
    }
    ASSERT_GE(below, 0);
    EXPECT_TRUE(g.is_open());
    x = 0.0f;
    g.process_mono(std::span<float>(&x, 1));
    EXPECT_FALSE(g.is_open());
}

TEST(NoiseGate, LevelBetweenThresholdsKeepsTheState) {
    // Open -40 dB (0.01), close -45 dB (0.0056); a 2 kHz tone of 0.0075 sits between them.
    const auto between = sine(24000, 0.0075f, 2000.0f);
    NoiseGate closed = make_gate({{"threshold", -40}, {"hold", 0}, {"mode", 0}});
    auto a = between;
    closed.process_mono(a);
    EXPECT_FALSE(closed.is_open());

    // The same tone now follows a loud one that opened the gate. Hold lasts a single sample, so
    // staying open for the next 24000 frames comes from the lower close threshold and not from the
    // hold time.
    NoiseGate open = make_gate({{"threshold", -40}, {"hold", 0}, {"mode", 0}});
    auto loud = sine(4800, 0.2f, 2000.0f);
    open.process_mono(loud);
    ASSERT_TRUE(open.is_open());
    auto b = between;
    open.process_mono(b);
    EXPECT_TRUE(open.is_open());
    EXPECT_LT(open.gate_reduction(), 0.01f);
}

TEST(NoiseGate, SideChainRedesignedOnlyPastOneHertz) {
    NoiseGate g = make_gate({{"hpf", 110}});
    EXPECT_EQ(g.hpf_hz(), 110.0f);
    g.update(settings(ModuleKind::Gate, {{"hpf", 110.9f}}), MODULE_CATALOGUE[ModuleKind::Gate]);
    EXPECT_EQ(g.hpf_hz(), 110.0f);
    // The distance is measured from the frequency in use, not from the last one requested: 111.5
    // is 1.5 Hz from 110 but only 0.6 Hz from the 110.9 that was passed over.
    g.update(settings(ModuleKind::Gate, {{"hpf", 111.5f}}), MODULE_CATALOGUE[ModuleKind::Gate]);
    EXPECT_EQ(g.hpf_hz(), 111.5f);
}

Compressor make_comp(std::initializer_list<std::pair<std::string_view, float>> values) {
    Compressor c(48000.0f);
    c.update(settings(ModuleKind::Comp, values), MODULE_CATALOGUE[ModuleKind::Comp]);
    c.reset();
    return c;
}

TEST(Compressor, CircuitTable) {
    struct Case {
        float circuit, attack, release, knee, attack_used, release_used;
    };
    // The circuit scales both times and picks the knee. Opto multiplies attack by 1.35 and release
    // by 1.3, VCA by 0.9 and 0.95, FET by 0.45 and 0.65. In the last row, 200 and 900 ms are first
    // held at 80 and 500 ms, giving 108 and 650.
    const Case cases[] = {
        {0, 10, 100, 8.0f, 13.5f, 130.0f},    // Opto
        {1, 10, 100, 4.5f, 9.0f, 95.0f},      // VCA
        {2, 10, 100, 2.5f, 4.5f, 65.0f},      // FET
        {3, 10, 100, 4.5f, 9.0f, 95.0f},      // out of range: VCA
        {-2, 10, 100, 4.5f, 9.0f, 95.0f},     // out of range: VCA
        {2, 1, 20, 2.5f, 0.5f, 15.0f},        // FET floors: 0.45 -> 0.5 ms, 13 -> 15 ms
        {0, 200, 900, 8.0f, 108.0f, 650.0f},  // controls clamped before the multiplier
    };
    for (const auto& c : cases) {
        const Compressor comp = make_comp({{"circuit", c.circuit}, {"attack", c.attack}, {"release", c.release}});
        EXPECT_EQ(comp.core().params().knee_db, c.knee) << c.circuit;
        EXPECT_FLOAT_EQ(comp.core().params().attack_ms, c.attack_used) << c.circuit << " " << c.attack;
        EXPECT_FLOAT_EQ(comp.core().params().release_ms, c.release_used) << c.circuit << " " << c.release;
    }
}

TEST(Compressor, ControlClamps) {
    const Compressor c = make_comp({{"threshold", -90}, {"ratio", 50}, {"makeup", 30}, {"blend", 2}});
    EXPECT_EQ(c.core().params().threshold_db, -45.0f);
    EXPECT_EQ(c.core().params().ratio, 12.0f);
    EXPECT_EQ(c.core().params().makeup_db, 18.0f);
    EXPECT_EQ(c.mix(), 1.0f);
}

// At zero blend the output must equal the input exactly, yet the detector keeps running, so the
// meter shows the reduction that a higher blend would apply.
TEST(Compressor, BlendZeroPassesInputButStillMeters) {
    Compressor c = make_comp({{"blend", 0}, {"threshold", -30}, {"ratio", 8}});
    auto in = sine(4800, 0.8f, 220.0f);
    auto out = in;
    c.process_mono(out);
    EXPECT_EQ(out, in);
    EXPECT_GT(c.gain_reduction_db(), 5.0f);
    // The envelope is a gain in dB, zero or negative, and the meter reports its size as a positive
    // number.
    EXPECT_EQ(c.gain_reduction_db(), std::fabs(c.core().envelope()));
    c.reset();
    EXPECT_EQ(c.gain_reduction_db(), 0.0f);
    EXPECT_EQ(c.core().envelope(), 0.0f);
}

TEST(Compressor, NonFiniteSampleReadsMinus120Db) {
    Compressor c = make_comp({{"threshold", -30}, {"ratio", 8}});
    auto in = sine(4800, 0.8f, 220.0f);
    c.process_mono(in);
    const float before = c.core().envelope();
    // The envelope has to be well below 0 dB first, otherwise a single release step would be too
    // small to tell from no change.
    ASSERT_LT(before, -1.0f);
    float x = std::numeric_limits<float>::infinity();
    c.process_mono(std::span<float>(&x, 1));
    // -120 dB is far below the threshold: the envelope releases one step towards 0.
    EXPECT_FLOAT_EQ(c.core().envelope(), before + (0.0f - before) * c.core().release_step());
}

TEST(Compressor, LevelsAndGainsAreTheirExactFunctionsWithinOneUnitInTheLastPlace) {
    // Full blend, so each output is the input times its gain. Levels from -120 dB to far past
    // any real signal drive the envelope over its whole range; the length crosses passes.
    Compressor c = make_comp({{"blend", 1}, {"threshold", -40}, {"ratio", 12}, {"attack", 1}, {"makeup", 7}});
    std::vector<float> in(3001);
    for (std::size_t i = 0; i < in.size(); ++i) {
        // Each run of 1000 samples climbs from 10^-6 (-120 dB) to about 10^19 (+379 dB) and then
        // drops back, so the envelope has to both attack and release.
        const float swell = std::pow(10.0f, static_cast<float>(i % 1000) / 40.0f - 6.0f);
        in[i] = (i % 2 == 0 ? 1.0f : -1.0f) * swell;
    }
    // Zero has no logarithm; the floor of 1e-6 in the reference below reads it as -120 dB.
    in[1234] = 0.0f;
    auto out = in;
    c.process_mono(out);

    fx_core::Dynamics reference(48000.0f);
    // The reference takes the parameters the module ended up with, after clamping and circuit
    // scaling, so both envelopes follow the same curve.
    fx_core::DynamicsParams p = c.core().params();
    reference.configure(p);
    std::vector<float> envelope(in.size());
    // The detector's logarithms correctly rounded, as the module's are on every one of these levels.
    for (std::size_t i = 0; i < in.size(); ++i) {
        envelope[i] = 20.0f * static_cast<float>(log10l(std::max(std::fabs(in[i]), 1e-6f)));
    }
    // Levels are replaced by envelope values in the same buffer, so from here on the vector holds
    // gains in dB.
    reference.process_levels(envelope.data(), envelope.data(), envelope.size());
    ASSERT_LT(*std::min_element(envelope.begin(), envelope.end()), -100.0f);
    const float makeup = c.core().makeup_gain();
    const float inf = std::numeric_limits<float>::infinity();
    for (std::size_t i = 0; i < in.size(); ++i) {
        const float y = envelope[i] / 20.0f;
        const float nearest = static_cast<float>(powl(10.0L, static_cast<long double>(y)));
        bool found = false;
        // The gain may differ from the correctly rounded power by one float step either way. It is
        // multiplied by the makeup before the input, because another order could round to
        // different bits and miss the match.
        for (const float g : {nearest, std::nextafter(nearest, inf), std::nextafter(nearest, 0.0f)})
            found = found || std::bit_cast<std::uint32_t>(out[i]) == std::bit_cast<std::uint32_t>(in[i] * (g * makeup));
        ASSERT_TRUE(found) << i << ": " << in[i] << " -> " << out[i] << ", envelope " << envelope[i];
    }
    EXPECT_EQ(c.core().envelope(), reference.envelope());
}

PeakGuard make_guard(std::initializer_list<std::pair<std::string_view, float>> values) {
    PeakGuard p(48000.0f);
    p.update(settings(ModuleKind::Limiter, values), MODULE_CATALOGUE[ModuleKind::Limiter]);
    p.reset();
    return p;
}

TEST(PeakGuard, StyleChangesRelease) {
    // The pole is the share of the distance left after one sample: 100 ms is 4800 samples, so it
    // is exp(-1 / 4800).
    const auto pole = [](float ms) { return std::exp(-1.0f / (ms * 0.001f * 48000.0f)); };
    struct Case {
        float style, release, used_ms;
    };
    // Style 1 scales the release by 0.65 and style 2 by 0.45, while out-of-range styles act as
    // style 0. Short results are raised: 20 ms would give 13 and 9 ms but ends at 15 and 12.
    const Case cases[] = {{0, 100, 100},  {1, 100, 65}, {2, 100, 45}, {3, 100, 100},
                          {-1, 100, 100}, {2, 20, 12},  {1, 20, 15}};
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(make_guard({{"style", c.style}, {"release", c.release}}).release_pole(), pole(c.used_ms))
            << c.style << " " << c.release;
    }
}

TEST(PeakGuard, OutputNeverExceedsTheCeilingAndMeterStaysWithin24Db) {
    // The left peaks need far more than the meter can show: 40 * 1.14 from the punch, over a
    // ceiling of 0.501, is about 91 times, or 39 dB, while the reading stops at 24.
    PeakGuard p = make_guard({{"ceiling", -6}, {"punch", 1}});
    const float c = std::pow(10.0f, -6.0f / 20.0f);
    auto l = sine(4800, 40.0f, 330.0f), r = sine(4800, -25.0f, 440.0f);
    l[100] = std::numeric_limits<float>::quiet_NaN();
    p.process_stereo(l, r);
    for (std::size_t i = 0; i < l.size(); ++i) {
        // The NaN frame is left out for the left channel only; the right sample of that frame must
        // still obey the ceiling.
        if (i != 100) {
            EXPECT_LE(std::fabs(l[i]), c);
        }
        EXPECT_LE(std::fabs(r[i]), c);
    }
    EXPECT_GT(p.gain_reduction_db(), 20.0f);
    EXPECT_LE(p.gain_reduction_db(), 24.0f);
}

// A held note whose level rises fast into the guard, as when a boost is stomped in front of a
// high-gain amp: each new, higher peak is brought down without a corner cut into its edge, so the
// rise carries no burst of highs, and nothing passes the ceiling meanwhile. (A flat clamp at the
// ceiling gives highs about 15 dB louder over the rise.)
TEST(PeakGuard, ARisingLevelComesOutRoundAndUnderTheCeiling) {
    const float ceiling_db = -0.5f;
    PeakGuard p = make_guard({{"ceiling", ceiling_db}, {"punch", 0}});
    const float c = std::pow(10.0f, ceiling_db / 20.0f);
    const std::size_t n = 24000, rise_from = 4800, rise = 1920;  // 40 ms
    std::vector<float> l(n), r(n);
    for (std::size_t i = 0; i < n; ++i) {
        const float t = std::clamp((static_cast<float>(i) - rise_from) / rise, 0.0f, 1.0f);
        // The smooth curve takes the level from 0.5 to 3.0 with zero slope at both ends, so the
        // input's own envelope has no corner that would add highs.
        const float level = 0.5f + 2.5f * t * t * (3.0f - 2.0f * t);
        l[i] = r[i] = level * std::sin(2.0f * 3.14159265f * 110.0f * static_cast<float>(i) / 48000.0f);
    }
    p.process_stereo(l, r);
    for (std::size_t i = 0; i < n; ++i) ASSERT_LE(std::fabs(l[i]), c) << i;
    const testkit::HighBand band({&l}, 48000.0);
    // The rise lasts from 0.10 to 0.14 s, and the window reaches 20 ms past it.
    EXPECT_LT(band.peak_db(0.1, 0.16), -55.0) << "the rise's highs, dBFS";
}

TEST(PeakGuard, PunchRaisesTheInputAndQuietBlocksMeterZero) {
    PeakGuard p = make_guard({{"punch", 1}, {"ceiling", -0.1f}});
    std::vector<float> l{0.1f, -0.2f, 0.3f}, r{0.05f, 0.0f, -0.4f};
    p.process_stereo(l, r);
    // Full punch multiplies the input by 1.14. The largest sample becomes 0.456, well under the
    // ceiling of about 0.989, so no reduction mixes into the result.
    EXPECT_FLOAT_EQ(l[2], 0.3f * 1.14f);
    EXPECT_FLOAT_EQ(r[2], -0.4f * 1.14f);
    EXPECT_EQ(p.gain_reduction_db(), 0.0f);
    std::vector<float> none;
    p.process_stereo(none, none);
    EXPECT_EQ(p.gain_reduction_db(), 0.0f);
}

TEST(PeakGuard, LongBlocksGiveTheFrameByFrameBits) {
    // Bursts over the ceiling, releases that settle short of 1 and quiet stretches, NaN included:
    // blocks of 256 must match blocks of one frame bit for bit, gain included.
    PeakGuard by_frame = make_guard({{"ceiling", -3}, {"release", 20}});
    PeakGuard by_block = make_guard({{"ceiling", -3}, {"release", 20}});
    // Each release has 40000 frames to settle, enough to reach its resting gain.
    const std::size_t n = 96000;
    std::vector<float> l = sine(n, 0.3f, 220.0f), r = sine(n, -0.25f, 330.0f);
    for (std::size_t i = 0; i < n; ++i) {
        // The bursts peak near 1.8 on the left and 2.25 on the right, against a ceiling of about
        // 0.708; outside them both channels stay below it.
        if (i < 700) l[i] *= 6.0f;
        if (i >= 48000 && i < 48300) r[i] *= 9.0f;
    }
    l[5000] = std::numeric_limits<float>::quiet_NaN();
    // Copies are taken after the bursts and the NaN are in place and before processing, which
    // overwrites its input.
    std::vector<float> l1 = l, r1 = r;
    for (std::size_t i = 0; i < n; ++i)
        by_frame.process_stereo(std::span(l1).subspan(i, 1), std::span(r1).subspan(i, 1));
    for (std::size_t i = 0; i < n; i += 256) {
        const std::size_t m = std::min<std::size_t>(256, n - i);
        by_block.process_stereo(std::span(l).subspan(i, m), std::span(r).subspan(i, m));
    }
    for (std::size_t i = 0; i < n; ++i) {
        // Comparing bit patterns also covers a NaN output, which would not equal itself as a
        // float.
        ASSERT_EQ(std::bit_cast<std::uint32_t>(l[i]), std::bit_cast<std::uint32_t>(l1[i])) << i;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(r[i]), std::bit_cast<std::uint32_t>(r1[i])) << i;
    }
    // Matching samples alone could hide a different gain left inside. A frame of 1.0, above the
    // ceiling, run through a copy of each guard brings that state into the output.
    PeakGuard probe_frame = by_frame, probe_block = by_block;
    std::vector<float> one{1.0f}, two{1.0f};
    std::vector<float> three{1.0f}, four{1.0f};
    probe_frame.process_stereo(one, two);
    probe_block.process_stereo(three, four);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(one[0]), std::bit_cast<std::uint32_t>(three[0]));
}

}  // namespace
}  // namespace kestova::backend::modules
