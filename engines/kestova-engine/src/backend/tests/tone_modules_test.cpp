// Console Boost, Overdrive, Tube Amp Head, Pedal Capture, 8-Band EQ and Air Exciter: control
// mapping, redesign thresholds, clamps, silence, dry paths and the factory.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "backend/modules/tone_modules.hpp"
#include "fx_test_support.hpp"

namespace kestova::backend {
namespace tone_modules_test {

using domain::ModuleKind;
using fx_core::BiquadCoefficients;
using fxtest::Settings;
namespace biquad = fx_core::biquad;
using namespace modules;

// Update must come before reset: update sets the targets and reset jumps the smoothed values to
// them. Tests that want steady behaviour from the first sample go through here; those about
// gliding or redesign thresholds call update on its own.
void apply(ModuleProcessor& m, const Settings& s) {
    m.update(s.values, *s.descriptor);
    m.reset();
}

// The seed is fixed, so equal arguments give the same samples on every run and a failure can be
// repeated.
std::vector<float> noise(std::size_t n, float amplitude, unsigned seed = 1) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-amplitude, amplitude);
    std::vector<float> out(n);
    for (float& v : out) v = dist(rng);
    return out;
}

// The input is taken by value and processed in place, so the caller's signal stays as it was for
// comparison. Blocks are 256 samples with a shorter last one: 4800 samples make 18 full blocks and
// one of 192. The module's state carries on from block to block and into the next call.
std::vector<float> run(ModuleProcessor& m, std::vector<float> x) {
    for (std::size_t i = 0; i < x.size(); i += 256)
        m.process_mono(std::span<float>(x).subspan(i, std::min<std::size_t>(256, x.size() - i)));
    return x;
}

// Measures magnitude, so a negative excursion counts like a positive one. An empty signal gives 0.
float peak(const std::vector<float>& x) {
    float p = 0.0f;
    for (float v : x) p = std::max(p, std::fabs(v));
    return p;
}

// Exact equality of length and of every sample, with no tolerance. It suits paths that must leave
// the signal alone or do identical arithmetic, not results that may differ in rounding.
bool same(const std::vector<float>& a, const std::vector<float>& b) { return a == b; }

// ---- Console Boost ------------------------------------------------------------------------

TEST(ConsoleBoost, LinearBelowTwoAndSoftCeilingAbove) {
    ConsoleBoost boost(48000.0f);
    apply(boost, Settings(ModuleKind::Boost).set("gain", 0).set("level", 0).set("mid_push", 0));
    const auto x = fxtest::sine(1000.0, 0.4, 48000.0, 4800);
    std::vector<float> x2(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) x2[i] = 2.0f * x[i];
    // The doubled tone needs its own module: run leaves filter state behind, and a second pass
    // through the first module would not start from the same point. Peaks of 0.4 and 0.8 keep both
    // runs in the linear range.
    ConsoleBoost twin(48000.0f);
    apply(twin, Settings(ModuleKind::Boost).set("gain", 0).set("level", 0).set("mid_push", 0));
    const auto y = run(boost, x), y2 = run(twin, x2);
    for (std::size_t i = 0; i < y.size(); ++i) ASSERT_NEAR(y2[i], 2.0f * y[i], 1e-5f);

    ConsoleBoost hot(48000.0f);
    apply(hot, Settings(ModuleKind::Boost).set("gain", 18).set("level", 12).set("mid_push", 12));
    const auto loud = run(hot, fxtest::sine(1000.0, 1.0, 48000.0, 48000));
    EXPECT_LE(peak(loud), 2.4f);
    // The lower bound shows that the tone really reaches the ceiling; without it a boost that is
    // too quiet would pass the 2.4 check as well.
    EXPECT_GT(peak(loud), 2.3f);
}

TEST(ConsoleBoost, SmallControlMovesKeepTheFilters) {
    ConsoleBoost boost(48000.0f);
    Settings s(ModuleKind::Boost);
    s.set("tight", 150).set("mid_push", 4);
    apply(boost, s);
    // These are copies, so they keep the old coefficients when a later update redesigns the
    // filters.
    const BiquadCoefficients tight = boost.tight_filter(), mid = boost.mid_filter();
    boost.update(s.set("tight", 150.4f).set("mid_push", 4.01f).values, *s.descriptor);
    EXPECT_EQ(boost.tight_filter(), tight);
    EXPECT_EQ(boost.mid_filter(), mid);
    // Moves accumulate against the last design.
    boost.update(s.set("tight", 150.8f).set("mid_push", 4.03f).values, *s.descriptor);
    // The second tight move is 0.4 again, as small as the one just ignored, but it ends 0.8 away
    // from the designed 150 and so passes the threshold. If an ignored move became the new
    // reference, a slow drag could go the whole range without a redesign.
    EXPECT_NE(boost.tight_filter(), tight);
    EXPECT_NE(boost.mid_filter(), mid);
    EXPECT_EQ(boost.tight_filter(), biquad::high_pass_divisor(150.8f, 1.414, 48000.0));
}

TEST(ConsoleBoost, ResetJumpsToTheTargetGainWhileUpdatesGlide) {
    const Settings s = Settings(ModuleKind::Boost).set("gain", 12).set("level", 0).set("mid_push", 0).set("tight", 30);
    const auto x = std::vector<float>(64, 0.1f);
    ConsoleBoost snapped(48000.0f);
    apply(snapped, s);
    // This module gets the update but no reset, so its gain has to travel from 1 to the target
    // while the signal runs.
    ConsoleBoost gliding(48000.0f);
    gliding.update(s.values, *s.descriptor);
    const auto a = run(snapped, x), b = run(gliding, x);
    // The first sample is the high-pass's b0 times the gain: full 12 dB after the reset, barely
    // above unity while gliding from 1 with a 10 ms time constant.
    const float b0 = snapped.tight_filter().b0;
    EXPECT_NEAR(a[0], 0.1f * b0 * std::pow(10.0f, 12.0f / 20.0f), 1e-5f);
    // 12 dB is a gain of about 3.98, and 10 ms is 480 samples. One step covers about 1/480 of the
    // 2.98 still to go, which gives roughly 1.006 and fits under the 1.01 bound.
    EXPECT_LT(b[0], 0.1f * b0 * 1.01f);
}

// ---- Overdrive ----------------------------------------------------------------------------

TEST(Overdrive, BlendZeroIsTheDryInput) {
    Overdrive drive(48000.0f);
    apply(drive, Settings(ModuleKind::Drive).set("blend", 0).set("drive", 36));
    auto x = noise(4096, 0.9f);
    // One sample lies outside the noise's range of 0.9, so the clamp is exercised on the dry path
    // too: 3.0 must come out as 2.4 and the rest bit for bit as they went in.
    x[10] = 3.0f;
    const auto y = run(drive, x);
    for (std::size_t i = 0; i < x.size(); ++i) ASSERT_EQ(y[i], std::clamp(x[i], -2.4f, 2.4f)) << i;
}

TEST(Overdrive, CircuitIndexMapping) {
    struct Case {
        float value;
        int circuit;
    };
    // Fractions round to the nearest circuit, 1.4 to 1 and 2.6 to 3. Both 7 and -1 land on the
    // last circuit, so a clamp to the range, which would turn -1 into 0, is not the rule here.
    for (const Case c : {Case{0, 0}, {1, 1}, {1.4f, 1}, {2, 2}, {3, 3}, {7, 3}, {-1, 3}, {2.6f, 3}}) {
        Overdrive drive(48000.0f);
        apply(drive, Settings(ModuleKind::Drive).set("circuit", c.value));
        EXPECT_EQ(drive.circuit(), c.circuit) << c.value;
    }
}

TEST(Overdrive, KlonAndMuffIgnoreTheClipSwitch) {
    for (float circuit : {2.0f, 3.0f}) {
        Overdrive asym(48000.0f), sym(48000.0f);
        apply(asym, Settings(ModuleKind::Drive).set("circuit", circuit).set("clip", 0).set("drive", 20));
        apply(sym, Settings(ModuleKind::Drive).set("circuit", circuit).set("clip", 1).set("drive", 20));
        const auto x = noise(4096, 0.5f);
        EXPECT_TRUE(same(run(asym, x), run(sym, x))) << circuit;
    }
    // The counterpart on circuit 0: the same switch, drive and noise must give a difference here.
    // Without it the equality above would also hold if the switch did nothing anywhere.
    Overdrive asym(48000.0f), sym(48000.0f);
    apply(asym, Settings(ModuleKind::Drive).set("circuit", 0).set("clip", 0).set("drive", 20));
    apply(sym, Settings(ModuleKind::Drive).set("circuit", 0).set("clip", 1).set("drive", 20));
    const auto x = noise(4096, 0.5f);
    EXPECT_FALSE(same(run(asym, x), run(sym, x)));
}

TEST(Overdrive, SilenceStaysSilentForEveryCircuitAndClip) {
    for (float circuit : {0.0f, 1.0f, 2.0f, 3.0f}) {
        for (float clip : {0.0f, 1.0f}) {
            Overdrive drive(48000.0f);
            apply(drive, Settings(ModuleKind::Drive).set("circuit", circuit).set("clip", clip).set("drive", 36));
            // A lopsided clipping curve can rest away from zero, which would put a constant offset
            // on a silent input. Asking the shaper directly separates that cause from anything the
            // filters add in the full run below.
            EXPECT_EQ(drive.shape(0.0f), 0.0f);
            EXPECT_EQ(peak(run(drive, std::vector<float>(2048, 0.0f))), 0.0f) << circuit << " " << clip;
        }
    }
}

TEST(Overdrive, FirstUpdateDesignsTheVoicing) {
    Overdrive drive(48000.0f);
    const BiquadCoefficients created = drive.tone_filter();
    // Same tone and tight as creation, other circuit: only a design can change the tone filter.
    apply(drive, Settings(ModuleKind::Drive).set("tone", 0.64f).set("tight", 0.72f).set("circuit", 1));
    EXPECT_NE(drive.tone_filter(), created);
    // Tone 0.64 puts the corner at 2800 + 4800 x 0.64 = 5872 Hz. The comparison is exact, so the
    // expected value starts from the float 0.64f widened to double; the double 0.64 is a slightly
    // different number.
    EXPECT_EQ(drive.tone_filter(), biquad::low_pass_divisor(2800.0 + 4800.0 * double(0.64f), 1.414, 48000.0));
    // A sub-threshold move keeps it.
    const BiquadCoefficients designed = drive.tone_filter();
    // Circuit and tight repeat the values applied above, so the tone move of 0.00005 is the one
    // change this update brings.
    Settings s(ModuleKind::Drive);
    s.set("tone", 0.64005f).set("tight", 0.72f).set("circuit", 1);
    drive.update(s.values, *s.descriptor);
    EXPECT_EQ(drive.tone_filter(), designed);
}

// ---- 8-Band EQ ----------------------------------------------------------------------------

Settings flat_eq() {
    // Curve 0 adds no offset to the bands, so with all eight at 0 every section is flat. The
    // high-pass keeps its default until a test sets it.
    Settings s(ModuleKind::Eq);
    for (const char* id : {"b80", "b160", "b320", "b640", "b1k2", "b2k5", "b5k", "b10k"}) s.set(id, 0);
    return s.set("curve", 0);
}

TEST(EqModule, FlatIsTheHighPassAlone) {
    EqModule eq(48000.0f);
    apply(eq, flat_eq().set("hpf", 100));
    const auto x = noise(4800, 0.8f);
    const auto y = run(eq, x);
    const BiquadCoefficients hp = biquad::high_pass(100.0f, 0.707f, 48000.0f);
    // The reference filter keeps its own state here and must see the samples in order, from the
    // same zero start that apply gives the module.
    fx_core::BiquadState s;
    // Each band is an identity section up to coefficient rounding.
    for (std::size_t j = 0; j < 8; ++j) {
        // A section passes its input unchanged when b0 is 1 and b1, b2 equal a1, a2, since
        // numerator and denominator then cancel.
        EXPECT_NEAR(eq.band(j).b0, 1.0f, 1e-6f) << j;
        EXPECT_NEAR(eq.band(j).b1, eq.band(j).a1, 1e-6f) << j;
        EXPECT_NEAR(eq.band(j).b2, eq.band(j).a2, 1e-6f) << j;
    }
    for (std::size_t i = 0; i < x.size(); ++i) ASSERT_NEAR(y[i], biquad::process(hp, s, x[i]), 1e-3f) << i;
}

TEST(EqModule, CurveOffsetsAndSelection) {
    struct Case {
        float curve;
        const char* band;
        float gain;
        std::size_t index;
        float expected_db;
    };
    const Case cases[] = {
        {1, "b80", 0, 0, 0.6f},    {1, "b10k", 0, 7, -1.0f}, {1, "b10k", 12, 7, 11.0f}, {2, "b80", 12, 0, 13.2f},
        {0.4f, "b80", 3, 0, 3.0f}, {5, "b80", 3, 0, 3.0f},   {1.6f, "b80", 0, 0, 1.2f}, {2, "b10k", -12, 7, -12.8f},
    };
    // The expected gain is the band's setting plus the curve's offset, and the sum may leave the
    // 12 dB range: 12 + 1.2 = 13.2 and -12 - 0.8 = -12.8. Curve values round, 1.6 to 2 and 0.4 to
    // 0, but 5 falls back to curve 0 and not to the last curve.
    for (const Case& c : cases) {
        EqModule eq(48000.0f);
        apply(eq, flat_eq().set("curve", c.curve).set(c.band, c.gain));
        // The table uses only bands 0 and 7, the two shelves, so one test on the index is enough
        // to pick the design. A case for a band between them would need a peaking design here.
        const BiquadCoefficients want = c.index == 0 ? biquad::low_shelf(80.0f, c.expected_db, 48000.0f, 0.75f)
                                                     : biquad::high_shelf(10000.0f, c.expected_db, 48000.0f, 0.75f);
        const BiquadCoefficients got = eq.band(c.index);
        EXPECT_NEAR(got.b0, want.b0, 1e-6f) << c.curve << " " << c.band;
        EXPECT_NEAR(got.b1, want.b1, 1e-6f) << c.curve << " " << c.band;
        EXPECT_NEAR(got.a1, want.a1, 1e-6f) << c.curve << " " << c.band;
    }
    // Curve 2 widens the peaking bands: alpha = sin w0 / 2.9.
    EqModule eq(48000.0f);
    apply(eq, flat_eq().set("curve", 2).set("b640", 4));
    // Curve 2 takes 1.6 dB off this band, so a setting of 4 is designed at 2.4 dB. The subtraction
    // and the 2.9 stay in float before widening, because an exact match has to repeat the same
    // rounding.
    EXPECT_EQ(eq.band(3),
              biquad::peaking_divisor(640.0, std::pow(10.0, double(4.0f - 1.6f) / 40.0), double(2.9f), 48000.0));
}

TEST(EqModule, SubThresholdMovesAccumulate) {
    EqModule eq(48000.0f);
    Settings s = flat_eq();
    apply(eq, s);
    const BiquadCoefficients first = eq.band(4);
    eq.update(s.set("b1k2", 0.01f).values, *s.descriptor);
    EXPECT_EQ(eq.band(4), first);
    eq.update(s.set("b1k2", 0.02f).values, *s.descriptor);
    EXPECT_EQ(eq.band(4), first);
    // Each step is 0.01 dB and the first two are ignored. The third redesigns because the distance
    // is taken from the designed 0 and has reached 0.03.
    eq.update(s.set("b1k2", 0.03f).values, *s.descriptor);
    EXPECT_NE(eq.band(4), first);
}

TEST(EqModule, OutputStaysWithinTwo) {
    EqModule eq(48000.0f);
    Settings s(ModuleKind::Eq);
    for (const char* id : {"b80", "b160", "b320", "b640", "b1k2", "b2k5", "b5k", "b10k"}) s.set(id, 12);
    apply(eq, s.set("curve", 2).set("hpf", 24));
    const auto y = run(eq, noise(48000, 1.0f));
    EXPECT_LE(peak(y), 2.0f);
    // Reaching exactly 2 proves that the boosted noise was loud enough to hit the limit, so the
    // check above is not passed by a quiet output.
    EXPECT_EQ(peak(y), 2.0f);
}

TEST(EqModule, HighBandsAreLimitedBelowNyquistOnlyAtLowRates) {
    // At 8 kHz the 5 kHz peak and 10 kHz shelf would sit past Nyquist; they are designed at
    // 0.42 of the rate instead.
    EqModule low(8000.0f);
    apply(low, flat_eq().set("b5k", 12).set("b10k", 12));
    EXPECT_EQ(low.band(7), biquad::high_shelf(3360.0f, 12.0f, 8000.0f, 0.75f));
    // At 44.1 kHz and above the designs are the plain ones.
    for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
        // 0.42 of the rate is 18,522 Hz at 44.1 kHz, well above the 10 kHz shelf. The limit takes
        // hold once the rate drops below about 23.8 kHz.
        EqModule eq(rate);
        apply(eq, flat_eq().set("b10k", 12));
        EXPECT_EQ(eq.band(7), biquad::high_shelf(10000.0f, 12.0f, rate, 0.75f)) << rate;
    }
}

// ---- Air Exciter --------------------------------------------------------------------------

TEST(AirExciter, MixZeroPassesTheInput) {
    AirExciter ex(48000.0f);
    apply(ex, Settings(ModuleKind::Exciter).set("mix", 0).set("amount", 1));
    // The noise stays inside the 1.8 clamp that the soak test expects of this module, so exact
    // equality is possible; a louder input could be changed by the clamp even with the mix at 0.
    const auto x = noise(4800, 1.5f);
    EXPECT_TRUE(same(run(ex, x), x));
}

TEST(AirExciter, AmountZeroStillShapes) {
    AirExciter ex(48000.0f);
    apply(ex, Settings(ModuleKind::Exciter).set("mix", 1).set("amount", 0));
    const auto x = fxtest::sine(5000.0, 0.5, 48000.0, 4800);
    const auto y = run(ex, x);
    double diff = 0;
    for (std::size_t i = 0; i < x.size(); ++i) diff = std::max(diff, double(std::fabs(y[i] - x[i])));
    // Amount 0 is not a bypass: with the mix at 1 the output must still move away from the input.
    // A plain input comes from the mix control.
    EXPECT_GT(diff, 0.01);
}

TEST(AirExciter, VoiceTableAndLimits) {
    struct Case {
        float voice;
        float rate;
        float tone;
        float hpf;
    };
    // Voice 1 goes from 3800 Hz at tone 0 to 7400 Hz at tone 1, or 3600 Hz over the whole control.
    // At 8 kHz both ends lie above 0.42 x 8000 = 3360 Hz and are held there, so tone no longer
    // moves this filter.
    for (const Case c : {Case{0, 48000, 1, 6000},
                         {1, 48000, 0, 3800},
                         {1, 48000, 1, 7400},
                         {2, 48000, 1, 4600},
                         {3, 48000, 1, 4600},
                         {-1, 48000, 0, 2200},
                         {1, 8000, 1, 3360},
                         {1, 8000, 0, 3360}}) {
        AirExciter ex(c.rate);
        apply(ex, Settings(ModuleKind::Exciter).set("voice", c.voice).set("tone", c.tone));
        EXPECT_FLOAT_EQ(ex.high_pass_hz(), c.hpf) << c.voice << " " << c.rate;
    }
    // Voice 3 shares voice 2's filters but not its shaper.
    AirExciter tube(48000.0f), other(48000.0f);
    apply(tube, Settings(ModuleKind::Exciter).set("voice", 2).set("mix", 1).set("amount", 1));
    apply(other, Settings(ModuleKind::Exciter).set("voice", 3).set("mix", 1).set("amount", 1));
    // With equal filters and equal controls, a difference between the two outputs below has to
    // come from the shaper.
    EXPECT_EQ(tube.high_pass(), other.high_pass());
    const auto x = noise(2048, 0.5f);
    EXPECT_FALSE(same(run(tube, x), run(other, x)));
    // The fixed low-pass follows the same limit at low rates and is untouched at 44.1 kHz.
    EXPECT_EQ(AirExciter(8000.0f).low_pass(), biquad::low_pass(3360.0f, 0.707f, 8000.0f));
    EXPECT_EQ(AirExciter(44100.0f).low_pass(), biquad::low_pass(11500.0f, 0.707f, 44100.0f));
}

TEST(AirExciter, HighPassMovesAccumulateAgainstTheLastDesign) {
    AirExciter ex(48000.0f);
    Settings s(ModuleKind::Exciter);
    s.set("voice", 1).set("tone", 0.5f);  // 5600 Hz
    apply(ex, s);
    const BiquadCoefficients designed = ex.high_pass();
    // Voice 1 moves 3600 Hz per unit of tone, so adding 10 / 3600 shifts the corner by 10 Hz, from
    // 5600 to 5610, and is ignored. The next update is another 10 Hz step but lies 20 Hz from the
    // design, which is enough.
    ex.update(s.set("tone", 0.5f + 10.0f / 3600.0f).values, *s.descriptor);
    EXPECT_EQ(ex.high_pass(), designed);
    ex.update(s.set("tone", 0.5f + 20.0f / 3600.0f).values, *s.descriptor);
    EXPECT_NE(ex.high_pass(), designed);
}

// ---- Pedal Capture ------------------------------------------------------------------------

TEST(PedalCapture, CircuitMapping) {
    struct Case {
        float value;
        int circuit;
    };
    // The values on either side of each rounding point are tried, 0.4 and 0.6, then 1.4 and 1.6.
    // As with the overdrive, 7 and -1 both select the last circuit.
    for (const Case c : {Case{0.4f, 0}, {0.6f, 1}, {1.4f, 1}, {1.6f, 2}, {2, 2}, {7, 2}, {-1, 2}}) {
        PedalCapture cap(48000.0f);
        apply(cap, Settings(ModuleKind::Capture).set("circuit", c.value));
        EXPECT_EQ(cap.circuit(), c.circuit) << c.value;
    }
}

TEST(PedalCapture, SilenceInSilenceOut) {
    for (float circuit : {0.0f, 1.0f, 2.0f}) {
        PedalCapture cap(48000.0f);
        // Fully wet and with gain at 36, so an offset left by the circuit at rest would be
        // amplified and could not hide behind the dry signal.
        apply(cap, Settings(ModuleKind::Capture).set("circuit", circuit).set("gain", 36).set("mix", 1));
        EXPECT_EQ(peak(run(cap, std::vector<float>(4096, 0.0f))), 0.0f) << circuit;
    }
}

TEST(PedalCapture, ToneThresholdAgainstLastDesign) {
    PedalCapture cap(48000.0f);
    Settings s(ModuleKind::Capture);
    s.set("tone", 0.5f);
    apply(cap, s);
    const BiquadCoefficients shelf = cap.tone_shelf();
    cap.update(s.set("tone", 0.5005f).values, *s.descriptor);
    EXPECT_EQ(cap.tone_shelf(), shelf);
    // The distance from the designed 0.5 is now 0.002, where 0.0005 was too little. The threshold
    // lies between the two.
    cap.update(s.set("tone", 0.502f).values, *s.descriptor);
    EXPECT_NE(cap.tone_shelf(), shelf);
}

TEST(PedalCapture, MixEnds) {
    // The amplitude of 2.5 goes past the output clamp of 2 on purpose, so the dry path is checked
    // both for exact samples and for being clamped.
    const auto x = noise(4800, 2.5f);
    PedalCapture dry(48000.0f);
    apply(dry, Settings(ModuleKind::Capture).set("mix", 0).set("gain", 36));
    const auto y = run(dry, x);
    for (std::size_t i = 0; i < x.size(); ++i) ASSERT_EQ(y[i], std::clamp(x[i], -2.0f, 2.0f));
    // Mix 1: the dry signal is gone; a low tone that the high-pass removes gives (nearly) nothing.
    PedalCapture wet(48000.0f);
    apply(wet, Settings(ModuleKind::Capture).set("mix", 1).set("gain", 0).set("circuit", 2));
    const auto low = run(wet, fxtest::sine(8.0, 0.5, 48000.0, 48000));
    // The first half second is left out while the filters settle. After it a dry leak would show
    // near the input's 0.5, fifty times the bound.
    EXPECT_LT(peak(std::vector<float>(low.begin() + 24000, low.end())), 0.01f);
}

// ---- Tube Amp Head ------------------------------------------------------------------------

TEST(TubeAmpHead, ModelMapping) {
    struct Case {
        float value;
        int model;
    };
    // 6.5 selects model 7, so a half rounds up and not to the even 6. 9 and -1 both give the last
    // model.
    for (const Case c : {Case{0, 0}, {1.4f, 1}, {6, 6}, {7, 7}, {9, 7}, {-1, 7}, {6.5f, 7}}) {
        TubeAmpHead amp(48000.0f);
        apply(amp, Settings(ModuleKind::Amp).set("model", c.value));
        EXPECT_EQ(amp.model(), c.model) << c.value;
    }
}

TEST(TubeAmpHead, TightLiftsTheHighPasses) {
    TubeAmpHead amp(48000.0f);
    apply(amp, Settings(ModuleKind::Amp).set("model", 3).set("tight", 1));
    const auto hz = amp.coupling_high_pass_hz();
    // Tight at 1 raises the coupling corners by 12 percent: 95 to 106.4, 105 to 117.6 and 82 to
    // 91.84 Hz. The last check of this test finds the plain 82 Hz again with tight at 0.
    EXPECT_NEAR(hz[0], 95.0f * 1.12f, 1e-4f);
    EXPECT_NEAR(hz[1], 105.0f * 1.12f, 1e-4f);
    EXPECT_NEAR(hz[2], 91.84f, 1e-4f);
    EXPECT_EQ(amp.filter(TubeAmpHead::InputHighPass), biquad::high_pass_divisor(120.0, 1.414, 48000.0));
    // The peak's gain is 1.8 + 0.8 = 2.6 dB. 1.8 is widened from float so that the exact
    // comparison sees the same bits.
    EXPECT_EQ(amp.filter(TubeAmpHead::InputPeak),
              biquad::peaking_divisor(2200.0, std::pow(10.0, (double(1.8f) + 0.8) / 40.0), 2.0, 48000.0));
    // Model 4 with tight: 112 + 32 is capped at 200? No, 144; the cap binds only past 168.
    apply(amp, Settings(ModuleKind::Amp).set("model", 4).set("tight", 1));
    EXPECT_EQ(amp.filter(TubeAmpHead::InputHighPass), biquad::high_pass_divisor(144.0, 1.414, 48000.0));
    apply(amp, Settings(ModuleKind::Amp).set("model", 4).set("tight", 0));
    EXPECT_NEAR(amp.coupling_high_pass_hz()[2], 82.0f, 1e-6f);
}

TEST(TubeAmpHead, ShelfAndPeakClamps) {
    struct Case {
        float model, presence, depth, bright;
        TubeAmpHead::Filter filter;
        BiquadCoefficients expected;
    };
    const auto depth = [](double db) { return biquad::peaking_divisor(98.0, std::pow(10.0, db / 40.0), 2.3, 48000.0); };
    // Presence acts at 0.65 of its setting, so 12 becomes 7.8 dB. Depth does not reach its full
    // setting either way: 12 on model 3 gives 10.5 dB and -12 on model 0 gives -8 dB. Bright adds
    // 3.2 dB when on.
    const Case cases[] = {
        {3, 12, 0, 0, TubeAmpHead::Presence, biquad::high_shelf(3400.0f, 0.65f * 12.0f, 48000.0f, 0.72f)},
        {3, -12, 0, 0, TubeAmpHead::Presence, biquad::high_shelf(3400.0f, 0.65f * -12.0f, 48000.0f, 0.72f)},
        {3, 0, 12, 0, TubeAmpHead::Depth, depth(10.5f)},
        {0, 0, -12, 0, TubeAmpHead::Depth, depth(-8.0f)},
        {3, 0, 0, 0, TubeAmpHead::BrightShelf, biquad::high_shelf(3600.0f, 0.0f, 48000.0f, 0.707f)},
        {3, 0, 0, 1, TubeAmpHead::BrightShelf, biquad::high_shelf(3600.0f, 3.2f, 48000.0f, 0.707f)},
    };
    for (const Case& c : cases) {
        TubeAmpHead amp(48000.0f);
        apply(amp, Settings(ModuleKind::Amp)
                       .set("model", c.model)
                       .set("presence", c.presence)
                       .set("depth", c.depth)
                       .set("bright", c.bright));
        EXPECT_EQ(amp.filter(c.filter), c.expected) << c.model << " " << c.presence << " " << c.depth;
    }
    // Bright off is a flat section.
    const BiquadCoefficients flat = biquad::high_shelf(3600.0f, 0.0f, 48000.0f, 0.707f);
    EXPECT_NEAR(flat.b0, 1.0f, 1e-6f);
    EXPECT_NEAR(flat.b1, flat.a1, 1e-6f);
}

TEST(TubeAmpHead, RedesignsOnlyPastItsThreshold) {
    TubeAmpHead amp(48000.0f);
    Settings s(ModuleKind::Amp);
    s.set("bass", 3).set("model", 2);
    apply(amp, s);
    const BiquadCoefficients bass = amp.filter(TubeAmpHead::Bass);
    // This threshold is much finer than the EQ's: a bass move of 0.00005 is ignored, while 0.0002
    // from the designed value already redesigns.
    amp.update(s.set("bass", 3.00005f).values, *s.descriptor);
    EXPECT_EQ(amp.filter(TubeAmpHead::Bass), bass);
    amp.update(s.set("bass", 3.0002f).values, *s.descriptor);
    EXPECT_NE(amp.filter(TubeAmpHead::Bass), bass);
    // A model change is a redesign too, even with the tone controls still.
    const BiquadCoefficients voicing = amp.filter(TubeAmpHead::VoicingPeak);
    amp.update(s.set("model", 5).values, *s.descriptor);
    // The new model is in force as soon as update returns, with no reset and no processing in
    // between.
    EXPECT_EQ(amp.model(), 5);
    EXPECT_NE(amp.filter(TubeAmpHead::VoicingPeak), voicing);
}

TEST(TubeAmpHead, SilenceGivesSilenceAndTheIdleMeter) {
    for (float model = 0; model < 8; ++model) {
        for (float gain : {0.0f, 5.0f, 10.0f}) {
            TubeAmpHead amp(48000.0f);
            apply(amp, Settings(ModuleKind::Amp).set("model", model).set("gain", gain).set("master", 12));
            // 80 blocks are 20,480 samples, a little over 0.4 s, which gives the meter time to
            // settle before it is read.
            const auto y = run(amp, std::vector<float>(256 * 80, 0.0f));
            EXPECT_EQ(peak(y), 0.0f) << model << " " << gain;
            // Even in silence the meter rests at a level set by the gain: 0.18 at gain 0, 0.39 at
            // 5 and 0.60 at 10.
            EXPECT_NEAR(amp.amp_meter(), 0.42f * gain / 10.0f + 0.18f, 1e-4f);
            const float meter = amp.amp_meter();
            amp.reset();
            // Reset clears the signal path but must leave the meter reading alone, so the shown
            // level does not jump.
            EXPECT_EQ(amp.amp_meter(), meter);
        }
    }
}

TEST(TubeAmpHead, TriodeHalfWavesSaturateDifferently) {
    EXPECT_EQ(TubeAmpHead::triode(0.0f), 0.0f);
    EXPECT_NEAR(TubeAmpHead::triode(0.14f), 0.15358314f, 1e-6f);
    EXPECT_NEAR(TubeAmpHead::triode(0.12f), 0.1328583f, 1e-6f);
    // The halves level off at different heights, 1 above zero and 1.08 below. A curve made
    // symmetric would fail one of these two checks.
    EXPECT_NEAR(TubeAmpHead::triode(1000.0f), 1.0f, 1e-3f);
    EXPECT_NEAR(TubeAmpHead::triode(-1000.0f), -1.08f, 1e-3f);
}

// The stages evaluate the curve over whole arrays. Each power there is within one unit in the last
// place of std::pow and nearly always the same bits (see the vector maths test); where one rounds
// the other way the curve moves by that rounding carried through the division, at most 2^-21 of
// its value. The negative half-wave and the special values are exactly the scalar curve's.
TEST(TubeAmpHead, ArrayCurveFollowsTheScalarCurve) {
    std::vector<float> u;
    // The sweep holds about 164,000 values. Rounding in the running sum shifts the points
    // slightly, which does no harm because each is compared with the scalar curve at that same
    // point.
    for (float v = -60.0f; v < 60.0f; v += 0.000731f) u.push_back(v);
    for (float v : {0.0f, -0.0f, 1e-30f, -1e-30f, INFINITY, -INFINITY, NAN, 1e30f, -1e30f}) u.push_back(v);
    while (u.size() % 4 != 0) u.push_back(0.5f);
    std::vector<float> out(u.size());
    TubeAmpHead amp(48000.0f);
    // The length passed is a multiple of four, thanks to the padding above; the padded entries are
    // compared like the rest.
    amp.triode_block(u.data(), out.data(), u.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < u.size(); ++i) {
        const float want = TubeAmpHead::triode(u[i]);
        // NaN equals nothing, itself included, so it is checked apart and left out of the count of
        // differing values.
        if (std::isnan(want)) {
            EXPECT_TRUE(std::isnan(out[i])) << "at " << u[i];
            continue;
        }
        if (u[i] < 0.0f) {
            EXPECT_EQ(out[i], want) << "at " << u[i];
        } else {
            // The bound scales with the expected value, so where that is 0 the result must be
            // exactly 0. Negative zero also comes this way, as it is not less than 0.
            EXPECT_LE(std::fabs(out[i] - want), std::ldexp(std::fabs(want), -21)) << "at " << u[i];
        }
        // Equality treats 0 and -0 as the same, so the sign is compared on its own.
        EXPECT_EQ(std::signbit(out[i]), std::signbit(want)) << "at " << u[i];
        if (out[i] != want) ++differing;
    }
    // Fewer than one value in a thousand may differ at all, so the tolerance above covers rare
    // roundings and not a general drift.
    EXPECT_LT(differing * 1000, u.size());
}

TEST(TubeAmpHead, LoudInputStaysWithinItsCeiling) {
    for (float model = 0; model < 8; ++model) {
        TubeAmpHead amp(48000.0f);
        apply(amp, Settings(ModuleKind::Amp)
                       .set("model", model)
                       .set("gain", 10)
                       .set("master", 12)
                       .set("presence", 12)
                       .set("depth", 12));
        const auto y = run(amp, noise(48000, 4.0f));
        EXPECT_LE(peak(y), 1.8f) << model;
        // At gain 10 the meter idles at 0.60, so a reading above that shows it responds to the
        // signal.
        EXPECT_GT(amp.amp_meter(), 0.6f) << model;
    }
}

// ---- Factory ------------------------------------------------------------------------------

TEST(ToneModules, FactoryBuildsThem) {
    // The kind numbers are written out, while soak::build casts them from ModuleKind. Renumbering
    // the kinds therefore shows up here. 8 is missing because it is not one of these modules.
    EXPECT_NE(dynamic_cast<ConsoleBoost*>(create_module(3, 48000.0f, 1024).get()), nullptr);
    EXPECT_NE(dynamic_cast<Overdrive*>(create_module(4, 48000.0f, 1024).get()), nullptr);
    EXPECT_NE(dynamic_cast<TubeAmpHead*>(create_module(5, 48000.0f, 1024).get()), nullptr);
    EXPECT_NE(dynamic_cast<PedalCapture*>(create_module(6, 48000.0f, 1024).get()), nullptr);
    EXPECT_NE(dynamic_cast<EqModule*>(create_module(7, 48000.0f, 1024).get()), nullptr);
    EXPECT_NE(dynamic_cast<AirExciter*>(create_module(9, 48000.0f, 1024).get()), nullptr);
    // All six report mono, in line with the tests here, which drive them through process_mono with
    // a single buffer.
    for (std::uint8_t kind : {3, 4, 5, 6, 7, 9}) EXPECT_FALSE(create_module(kind, 48000.0f, 1024)->is_stereo());
}

}  // namespace tone_modules_test
}  // namespace kestova::backend
