/*
 * Checks the chorus, phaser and tremolo through their derived settings and their output, then
 * checks block splitting for four kinds, the delay among them. A Settings block starts from the
 * catalogue defaults, and update takes its values together with the descriptor that maps control
 * ids to slots. Tests then read the getters or run process_stereo, which overwrites its buffers. A
 * module keeps its phase and filter state across update, so tests that need a known starting point
 * call reset after it.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "backend/modules/chorus.hpp"
#include "backend/modules/phaser.hpp"
#include "backend/modules/processor.hpp"
#include "backend/modules/tremolo.hpp"
#include "fx_test_support.hpp"

namespace kestova::backend {
namespace {

using domain::ModuleKind;
using fxtest::Settings;
using modules::ChorusModule;
using modules::PhaserModule;
using modules::TremoloModule;

// ---- Dimension Chorus ---------------------------------------------------------------------

TEST(DimensionChorus, DefaultsSetTheTwoEnginesApart) {
    ChorusModule m(48000.0f);
    const Settings s(ModuleKind::Chorus);
    m.update(s.values, *s.descriptor);
    m.reset();
    EXPECT_FLOAT_EQ(m.left().config().rate, 0.65f);
    // The right engine runs at 1 + 0.08 * 0.78 = 1.0624 times the left rate, and 0.65 * 1.0624 =
    // 0.69056. The offset makes the two sides drift apart instead of moving in step.
    EXPECT_NEAR(m.right().config().rate, 0.6906f, 1e-4);
    EXPECT_EQ(m.left().config().voices, 3u);
    EXPECT_FLOAT_EQ(m.left().config().base_delay_ms, 14.0f);
    EXPECT_FLOAT_EQ(m.left().config().depth, 0.42f);
    EXPECT_FLOAT_EQ(m.left().mix(), 0.3f);
}

// With sync on, one LFO cycle lasts four beats, so the rate is bpm / 240: 40 gives 0.16667 Hz, 120
// gives 0.5 Hz and 260 gives 1.08333 Hz. The right engine keeps its 1.0624 ratio to the left.
TEST(DimensionChorus, SyncRateFollowsTheTempo) {
    struct Case {
        float bpm;
        float left_hz;
    };
    for (const Case& c : {Case{40.0f, 0.16667f}, Case{120.0f, 0.5f}, Case{260.0f, 1.08333f}}) {
        ChorusModule m(48000.0f);
        Settings s(ModuleKind::Chorus);
        s.set("sync", 1.0f);
        // The tempo is set before update here, while the next test sets it after. Both orders must
        // reach the synced rate.
        m.set_tempo(c.bpm);
        m.update(s.values, *s.descriptor);
        EXPECT_NEAR(m.left().config().rate, c.left_hz, 1e-4) << c.bpm;
        EXPECT_NEAR(m.right().config().rate, (1.0f + 0.08f * 0.78f) * c.left_hz, 1e-4) << c.bpm;
    }
}

TEST(DimensionChorus, SmallTempoChangesAreIgnoredAndFreeRateKeepsTheStoredTempo) {
    ChorusModule m(48000.0f);
    Settings s(ModuleKind::Chorus);
    s.set("sync", 1.0f);
    m.update(s.values, *s.descriptor);
    // The module starts at 120 bpm. A step of 0.1 bpm is too small to be taken over, and NaN must
    // not replace the stored tempo.
    m.set_tempo(120.1f);
    EXPECT_EQ(m.tempo(), 120.0f);
    m.set_tempo(NAN);
    EXPECT_EQ(m.tempo(), 120.0f);
    m.set_tempo(180.0f);
    // 180 / 240 = 0.75 Hz, reached without another update call: set_tempo itself refreshes the
    // rate while sync is on.
    EXPECT_NEAR(m.left().config().rate, 0.75f, 1e-6);

    s.set("sync", 0.0f);
    m.update(s.values, *s.descriptor);
    // In free mode the tempo is stored but leaves the rate at 0.65 Hz. Turning sync back on then
    // uses the stored 60 bpm, which gives 60 / 240 = 0.25 Hz.
    m.set_tempo(60.0f);
    EXPECT_EQ(m.tempo(), 60.0f);
    EXPECT_FLOAT_EQ(m.left().config().rate, 0.65f);
    s.set("sync", 1.0f);
    m.update(s.values, *s.descriptor);
    EXPECT_NEAR(m.left().config().rate, 0.25f, 1e-6);
}

TEST(DimensionChorus, ChannelsRunOverTheirOwnLengthsAndResetRestartsFromSilence) {
    ChorusModule m(48000.0f);
    Settings s(ModuleKind::Chorus);
    s.set("mix", 1.0f);
    m.update(s.values, *s.descriptor);
    m.reset();
    // The two spans may differ in length, so neither channel may use the other's size as its loop
    // bound. The left advances 300 samples and the right 100.
    std::vector<float> left(300, 0.5f), right(100, 0.5f);
    m.process_stereo(left, right);
    EXPECT_NE(m.left().phase(), m.right().phase());
    m.reset();
    EXPECT_EQ(m.left().phase(), 0.0f);
    EXPECT_EQ(m.right().phase(), 0.0f);
    // Silence in must give exact zeros out. Anything left in a delay line from the 0.5 input
    // before reset would show up within these 2000 samples.
    std::vector<float> a(2000, 0.0f), b(2000, 0.0f);
    m.process_stereo(a, b);
    for (std::size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i] + b[i], 0.0f);
}

// ---- Analog Phaser ------------------------------------------------------------------------

TEST(AnalogPhaser, SweepLimits) {
    // The sweep is geometric between a floor of 331.7 Hz and a top of 3400 Hz, with depth as the
    // exponent. At the default depth of 0.72 the upper end is 331.7 * (3400 / 331.7)^0.72, about
    // 1772 Hz. Depth 0 holds the sweep at the floor.
    PhaserModule m(48000.0f);
    Settings s(ModuleKind::Phaser);
    m.update(s.values, *s.descriptor);
    EXPECT_NEAR(m.break_frequency(0.0f), 331.7f, 0.1f);
    EXPECT_NEAR(m.break_frequency(1.0f), 1772.0f, 2.0f);
    s.set("depth", 0.0f);
    m.update(s.values, *s.descriptor);
    EXPECT_NEAR(m.break_frequency(1.0f), 331.7f, 0.1f);
    s.set("depth", 1.0f);
    m.update(s.values, *s.descriptor);
    EXPECT_NEAR(m.break_frequency(1.0f), 3400.0f, 1.0f);

    // The break frequency is also limited to 0.42 of the sample rate. The settings still hold
    // depth 1, so 3400 Hz is asked for and 0.42 * 8000 = 3360 Hz comes out.
    PhaserModule low(8000.0f);
    low.update(s.values, *s.descriptor);
    EXPECT_FLOAT_EQ(low.break_frequency(1.0f), 3360.0f);
}

TEST(AnalogPhaser, ControlClampsAndStageCounts) {
    PhaserModule m(48000.0f);
    Settings s(ModuleKind::Phaser);
    s.set("feedback", 0.9f);
    m.update(s.values, *s.descriptor);
    EXPECT_FLOAT_EQ(m.feedback(), 0.88f);
    struct Case {
        float index;
        std::size_t stages;
    };
    // An index outside 0 to 3, negative ones included, selects 12 stages. NaN selects 4 although
    // the case before it left 12, so this choice reads NaN as index 0 and does not keep its
    // previous value.
    for (const Case& c : {Case{0, 4}, Case{1, 6}, Case{2, 8}, Case{3, 12}, Case{7, 12}, Case{-1, 12}, Case{NAN, 4}}) {
        s.set("stages", c.index);
        m.update(s.values, *s.descriptor);
        EXPECT_EQ(m.stages(), c.stages) << c.index;
    }
}

TEST(AnalogPhaser, MixZeroPassesTheInputAndMixOneNotches) {
    PhaserModule m(48000.0f);
    Settings s(ModuleKind::Phaser);
    s.set("mix", 0.0f);
    m.update(s.values, *s.descriptor);
    m.reset();
    auto left = fxtest::sine(500.0, 0.5, 48000.0, 4800);
    auto right = left;
    const auto input = left;
    m.process_stereo(left, right);
    // The comparison is exact: at mix 0 the wet path may not add even a rounding error. The phase
    // must still advance, so the sweep keeps running while it is inaudible.
    EXPECT_EQ(left, input);
    EXPECT_EQ(right, input);
    EXPECT_GT(m.phase(), 0.0f);

    // depth 0 pins the sweep at its floor; four stages reach -180 degrees where each stage
    // turns by 45 degrees, and the half-wet mix cancels there
    s.set("mix", 1.0f).set("depth", 0.0f).set("feedback", 0.0f).set("stages", 0.0f);
    m.update(s.values, *s.descriptor);
    m.reset();
    const double fc = m.break_frequency(0.0f);
    // The bilinear transform warps frequency, hence the tangents. A stage turns by 45 degrees
    // where tan(pi f / fs) = tan(pi / 8) * tan(pi fc / fs); with fc = 331.7 Hz that puts the notch
    // near 137.4 Hz, well below the break frequency.
    const double notch = 48000.0 / M_PI * std::atan(std::tan(M_PI / 8) * std::tan(M_PI * fc / 48000.0));
    auto notch_l = fxtest::sine(notch, 0.5, 48000.0, 48000);
    auto notch_r = notch_l;
    m.process_stereo(notch_l, notch_r);
    float peak = 0.0f;
    // The first half second is skipped because the cancellation holds only once the filters'
    // starting transient has died away.
    for (std::size_t i = 24000; i < notch_l.size(); ++i) peak = std::max(peak, std::abs(notch_l[i]));
    EXPECT_LT(peak, 0.01f);
}

// ---- Amp Tremolo --------------------------------------------------------------------------

// Gains of the first n frames for a unit input.
std::pair<std::vector<float>, std::vector<float>> tremolo_gains(Settings& s, std::size_t n) {
    // With an input of 1 the output samples are the gains themselves. A new module per call makes
    // the result start at phase zero, whatever an earlier call processed.
    TremoloModule m(48000.0f);
    m.update(s.values, *s.descriptor);
    m.reset();
    std::vector<float> l(n, 1.0f), r(n, 1.0f);
    m.process_stereo(l, r);
    return {l, r};
}

TEST(AmpTremolo, GainRangesPerShapeAndDepth) {
    struct Case {
        float shape, depth;
        float min_gain, max_gain;
    };
    // Full level is 1 and the lowest gain is 1 - depth, so depth 0.5 gives 0.5. Shape 2 does not
    // quite reach its ends: it stops 0.0067 short of full and 0.0018 above zero. The undeclared
    // shape 5 must still give a usable full-range wave.
    const Case cases[] = {
        {1, 0.0f, 1.0f, 1.0f},       {1, 1.0f, 0.0f, 1.0f}, {0, 1.0f, 0.0f, 1.0f},
        {2, 1.0f, 0.0018f, 0.9933f}, {1, 0.5f, 0.5f, 1.0f}, {5, 1.0f, 0.0f, 1.0f},
    };
    for (const Case& c : cases) {
        Settings s(ModuleKind::Tremolo);
        s.set("shape", c.shape).set("depth", c.depth).set("rate", 5.0f);
        // At 5 Hz a cycle takes 9600 frames, so 48000 frames hold five cycles and both extremes
        // are met.
        const auto [l, r] = tremolo_gains(s, 48000);
        const auto [lo, hi] = std::minmax_element(l.begin(), l.end());
        EXPECT_NEAR(*lo, c.min_gain, 1e-3) << c.shape << " " << c.depth;
        EXPECT_NEAR(*hi, c.max_gain, 1e-3) << c.shape << " " << c.depth;
        EXPECT_EQ(l, r);  // Mono
    }
}

TEST(AmpTremolo, PanIsComplementaryAndResetStartsAtFullLevel) {
    Settings s(ModuleKind::Tremolo);
    s.set("shape", 1.0f).set("depth", 0.7f).set("stereo", 1.0f);
    const auto [l, r] = tremolo_gains(s, 20000);
    // In pan mode one side's loss is the other side's gain, so the sum stays at 2 - depth = 1.3.
    // The left starts at 1 and the right therefore at 0.3.
    for (std::size_t i = 0; i < l.size(); ++i) ASSERT_NEAR(l[i] + r[i], 2.0f - 0.7f, 1e-5);
    EXPECT_FLOAT_EQ(l[0], 1.0f);

    s.set("stereo", 0.0f).set("shape", 0.0f);
    EXPECT_FLOAT_EQ(tremolo_gains(s, 1).first[0], 1.0f);
    s.set("shape", 2.0f);
    // Depth is still 0.7 here, so shape 2 starts at 1 - 0.0067 * 0.7 = 0.99531, its own highest
    // level and not exactly 1.
    EXPECT_NEAR(tremolo_gains(s, 1).first[0], 1.0f - 0.0067f * 0.7f, 1e-4);
}

TEST(AmpTremolo, RateChangeKeepsThePhase) {
    TremoloModule m(48000.0f);
    Settings s(ModuleKind::Tremolo);
    m.update(s.values, *s.descriptor);
    std::vector<float> l(1000, 1.0f), r(1000, 1.0f);
    m.process_stereo(l, r);
    const float phase = m.phase();
    // 1000 frames at 4.2 Hz advance the phase by about 0.5498 radians, short of a wrap.
    EXPECT_NEAR(phase, 1000 * 2 * M_PI * 4.2 / 48000.0, 1e-3);
    s.set("rate", 16.0f);
    m.update(s.values, *s.descriptor);
    // The phase must be identical after update: a jump here would be a step in the gain and so a
    // click.
    EXPECT_EQ(m.phase(), phase);
    s.set("rate", 100.0f);
    m.update(s.values, *s.descriptor);
    EXPECT_EQ(m.rate(), 16.0f);
}

}  // namespace
}  // namespace kestova::backend

namespace kestova::backend {
namespace {

// A non-finite control value keeps the last good one, so no LFO phase or filter state turns NaN.
TEST(ModulationModules, NonFiniteControlsKeepTheLastValue) {
    PhaserModule phaser(48000.0f);
    Settings p(ModuleKind::Phaser);
    phaser.update(p.values, *p.descriptor);
    p.set("rate", NAN).set("depth", INFINITY).set("feedback", NAN).set("mix", NAN);
    phaser.update(p.values, *p.descriptor);
    EXPECT_FLOAT_EQ(phaser.rate(), 0.45f);
    EXPECT_FLOAT_EQ(phaser.depth(), 0.72f);
    EXPECT_FLOAT_EQ(phaser.feedback(), 0.48f);
    EXPECT_FLOAT_EQ(phaser.mix(), 0.5f);

    // The tremolo has had no finite update yet, so the values it falls back on are those it was
    // constructed with. The phaser above got a finite update first.
    TremoloModule tremolo(48000.0f);
    Settings t(ModuleKind::Tremolo);
    t.set("rate", NAN).set("depth", NAN);
    tremolo.update(t.values, *t.descriptor);
    EXPECT_FLOAT_EQ(tremolo.rate(), 4.2f);
    EXPECT_FLOAT_EQ(tremolo.depth(), 0.55f);

    std::vector<float> l(4800, 0.5f), r(4800, 0.5f);
    phaser.process_stereo(l, r);
    tremolo.process_stereo(l, r);
    for (std::size_t i = 0; i < l.size(); ++i) ASSERT_TRUE(std::isfinite(l[i]) && std::isfinite(r[i]));
}

// The oscillators' sines, sweeps and read positions are worked out a pass at a time: cutting the
// signal into ragged blocks (shorter than a pass, across a pass's end, single frames) must give the
// bits of one long block.
TEST(ModulationModules, RaggedBlocksGiveTheBitsOfOneLongBlock) {
    struct Case {
        ModuleKind kind;
        const char* control;
        float value;
    };
    const Case cases[] = {
        {ModuleKind::Phaser, "stages", 3.0f},
        {ModuleKind::Chorus, "spread", 1.0f},
        {ModuleKind::Delay, "mode", 1.0f},  // tape: the wow
        {ModuleKind::Tremolo, "stereo", 1.0f},
    };
    const std::size_t sizes[] = {1, 7, 255, 256, 257, 3, 1000, 513, 64};
    for (const Case& c : cases) {
        Settings s(c.kind);
        // Settings::set skips an id that the kind does not declare, so the same chain can be used
        // for all four kinds.
        s.set(c.control, c.value).set("rate", 7.0f);
        const auto make = [&] {
            auto m = modules::create_module(static_cast<std::uint8_t>(c.kind), 48000.0f, modules::kMaxBlock);
            m->update(s.values, *s.descriptor);
            m->reset();
            return m;
        };
        const auto whole = make(), ragged = make();
        std::vector<float> l = fxtest::sine(220.0, 0.7, 48000.0, 2 * modules::kMaxBlock), r = l;
        std::vector<float> l2 = l, r2 = r;
        // The reference run is cut at kMaxBlock, the largest block the modules were created for.
        // Two of them also check that state carries over between blocks.
        for (std::size_t at = 0; at < l.size(); at += modules::kMaxBlock) {
            whole->process_stereo(std::span(l).subspan(at, modules::kMaxBlock),
                                  std::span(r).subspan(at, modules::kMaxBlock));
        }
        // The sizes repeat in turn and the last block is cut to what is left, so both runs cover
        // the same frames.
        for (std::size_t at = 0, k = 0; at < l2.size(); ++k) {
            const std::size_t n = std::min(sizes[k % std::size(sizes)], l2.size() - at);
            ragged->process_stereo(std::span(l2).subspan(at, n), std::span(r2).subspan(at, n));
            at += n;
        }
        for (std::size_t i = 0; i < l.size(); ++i) {
            // Comparing bit patterns is stricter than comparing floats, which would take 0.0 and
            // -0.0 as equal.
            ASSERT_EQ(std::bit_cast<std::uint32_t>(l[i]), std::bit_cast<std::uint32_t>(l2[i])) << c.control << " " << i;
            ASSERT_EQ(std::bit_cast<std::uint32_t>(r[i]), std::bit_cast<std::uint32_t>(r2[i])) << c.control << " " << i;
        }
    }
}

}  // namespace
}  // namespace kestova::backend
