/*
 * Checks the tuner on synthetic signals whose true pitch is known, from single sines up to
 * harmonic-rich string tones over mains hum. Small generators turn a MIDI number and an offset in
 * cents into a frequency and then into samples; a test passes those to the free functions or to a
 * prepared Detector and compares the reading with the numbers it started from. Random parts come
 * from generators with fixed seeds, so a failing case can be repeated, but changing the order or
 * number of draws changes the signals that follow. One test compares the detector's spectrum with
 * an independent transform, and another counts allocations.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <optional>
#include <random>
#include <vector>

#include "fft_core/fft.hpp"
#include "pitch_core/tuner.hpp"
#include "testkit/alloc_counter.hpp"

using pitch_core::TunerReading;
namespace tuner = pitch_core::tuner;
namespace tuner_fft = pitch_core::tuner_fft;

namespace {

// Phase is zero at the first sample, and the RMS is amplitude / sqrt(2): an amplitude of 0.1 is
// about 0.071 RMS, the figure to hold against level thresholds.
std::vector<float> sine(double hz, double amplitude, std::uint32_t rate, std::size_t n) {
    std::vector<float> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        out[i] = static_cast<float>(amplitude * std::sin(2.0 * M_PI * hz * static_cast<double>(i) / rate));
    }
    return out;
}

// Equal temperament around A4 = MIDI 69 = 440 Hz, with 100 cents to the semitone: hz_of(45, 30.0)
// is 110 * 2^(0.3 / 12), about 111.92 Hz.
double hz_of(int midi, double cents = 0.0) { return 440.0 * std::exp2((midi - 69 + cents / 100.0) / 12.0); }

// One tone and the reading it must give. The label serves failure messages and the generated test
// name; note and octave are kept apart because the test joins them again to check note_label().
struct NoteCase {
    const char* label;
    double hz;
    const char* note;
    int octave;
    int midi;
    double cents;
};

class TunerReadsSines : public ::testing::TestWithParam<NoteCase> {};

TEST_P(TunerReadsSines, NoteOctaveAndCents) {
    const NoteCase& c = GetParam();
    for (std::uint32_t rate : {44100u, 48000u}) {
        const auto block = sine(c.hz, 0.1, rate, 8192);
        const auto reading = tuner::detect_note(block, rate);
        ASSERT_TRUE(reading.has_value()) << c.label << " at " << rate;
        EXPECT_EQ(reading->note, std::string_view(c.note));
        EXPECT_EQ(reading->octave, c.octave);
        EXPECT_EQ(reading->midi, c.midi);
        EXPECT_NEAR(reading->cents, c.cents, 3.0) << c.label << " at " << rate;
        EXPECT_NEAR(reading->frequency, c.hz, c.hz * 0.002);
        EXPECT_GT(reading->confidence, 0.5f);
        EXPECT_EQ(reading->note_label(), std::string(c.note) + std::to_string(c.octave));
    }
}

// The open strings are given as frequencies rounded to two decimals, the offset notes through
// hz_of, so the latter carry their exact cents. The offsets stay inside 50 cents either way;
// beyond that the nearest note, and so the expected label, would change.
INSTANTIATE_TEST_SUITE_P(
    OpenStringsAndBetween, TunerReadsSines,
    ::testing::Values(NoteCase{"E2", 82.41, "E", 2, 40, -0.1}, NoteCase{"A2", 110.0, "A", 2, 45, 0.0},
                      NoteCase{"D3", 146.83, "D", 3, 50, 0.0}, NoteCase{"G3", 196.0, "G", 3, 55, 0.0},
                      NoteCase{"B3", 246.94, "B", 3, 59, 0.0}, NoteCase{"E4", 329.63, "E", 4, 64, 0.0},
                      NoteCase{"A2 +30", hz_of(45, 30.0), "A", 2, 45, 30.0},
                      NoteCase{"G#3 -40", hz_of(56, -40.0), "G#", 3, 56, -40.0},
                      NoteCase{"C#5 +20", hz_of(73, 20.0), "C#", 5, 73, 20.0}),
    [](const auto& info) {
        std::string s = info.param.label;
        for (char& ch : s) {
            // GoogleTest takes only letters, digits and underscores in a parameter name. "A2 +30"
            // becomes "A2__30", and "A2 -30" would too, so cases that differ only in sign or
            // punctuation would collide, and names must be unique.
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        }
        return s;
    });

TEST(Tuner, RejectsShortBlocksLowRatesAndOutOfBandSignals) {
    const auto e2 = sine(82.41, 0.1, 48000, 8192);
    // The span cuts the same tone to length, so only the block length differs between the refused
    // 1023 samples and the accepted 4096.
    EXPECT_FALSE(tuner::detect_note(std::span<const float>(e2).first(1023), 48000));
    EXPECT_TRUE(tuner::detect_note(std::span<const float>(e2).first(4096), 48000));
    EXPECT_FALSE(tuner::detect_note(sine(82.41, 0.1, 7999, 8192), 7999));
    // At amplitude 0.3 this tone is three times as strong as the E2 accepted above, so a refusal
    // has to come from its frequency and not from its level.
    EXPECT_FALSE(tuner::detect_note(sine(30.0, 0.3, 48000, 8192), 48000));
    EXPECT_FALSE(tuner::detect_note(sine(440.0, 0.002, 48000, 8192), 48000));  // below the level gate
    EXPECT_FALSE(tuner::detect_note(std::vector<float>(8192, 0.0f), 48000));

    // Uniform noise over -0.5..0.5 has an RMS of about 0.29, far above the 0.07 of the accepted
    // tone, so a minimum level cannot be what turns it away. The generator runs on from one rate
    // to the next, which gives each rate its own noise.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
    for (std::uint32_t rate : {44100u, 48000u}) {
        std::vector<float> noise(8192);
        for (float& x : noise) x = dist(rng);
        EXPECT_FALSE(tuner::detect_note(noise, rate)) << rate;
    }
}

// The whole block has about twice the RMS of the 440 Hz tone refused above for its level (0.0014),
// while its 220 Hz part alone has only 0.0003. A gate that measured the raw block could let it
// through, so this pins the level check to the tuner's band.
TEST(Tuner, HumAndHissAroundAFaintNoteGiveNoReading) {
    // raw RMS about 0.003, mostly 40 Hz hum and 5 kHz hiss; the band-limited share is small
    std::vector<float> block(8192);
    for (std::size_t i = 0; i < block.size(); ++i) {
        const double t = static_cast<double>(i) / 48000.0;
        block[i] = static_cast<float>(0.0028 * std::sin(2 * M_PI * 40 * t) + 0.0028 * std::sin(2 * M_PI * 5000 * t) +
                                      0.0004 * std::sin(2 * M_PI * 220 * t));
    }
    EXPECT_FALSE(tuner::detect_note(block, 48000));
}

// Frequencies outside the limits and non-finite ones give no reading, whereas a confidence outside
// 0..1 is pulled to the nearer end and the reading is kept.
TEST(TunerReading, CreateLimitsAndClamps) {
    EXPECT_FALSE(TunerReading::create(44.9f, 1.0f));
    EXPECT_FALSE(TunerReading::create(1500.5f, 1.0f));
    EXPECT_FALSE(TunerReading::create(std::nanf(""), 1.0f));
    EXPECT_FALSE(TunerReading::create(INFINITY, 1.0f));
    EXPECT_EQ(TunerReading::create(440.0f, 3.0f)->confidence, 1.0f);
    EXPECT_EQ(TunerReading::create(440.0f, -2.0f)->confidence, 0.0f);

    const auto a4 = TunerReading::create(440.0f, 0.5f);
    ASSERT_TRUE(a4);
    EXPECT_EQ(a4->note_label(), "A4");
    EXPECT_EQ(a4->midi, 69);
    EXPECT_FLOAT_EQ(a4->cents, 0.0f);

    // exactly between A#3 and B3: rounds up to B3 with -50 cents
    const auto between = TunerReading::create(static_cast<float>(hz_of(59, -50.0)), 0.9f);
    ASSERT_TRUE(between);
    EXPECT_EQ(between->note_label(), "B3");
    EXPECT_NEAR(between->cents, -50.0f, 0.01f);
}

// The last two checks pin the bottom of the scale. 8.1758 Hz is MIDI 0, labelled C-1. 7.0 Hz is
// MIDI -2.69, which rounds to -3: the note A in octave -2. Octave and note name therefore need
// floored division, since truncating -3 / 12 to 0 would give the wrong octave and a negative
// remainder.
TEST(TunerFft, NoteFromFrequency) {
    const auto e2 = tuner_fft::note_from_frequency(82.4069);
    EXPECT_EQ(e2.label, "E2");
    EXPECT_NEAR(e2.cents, 0.0, 0.01);
    const auto sharp = tuner_fft::note_from_frequency(hz_of(70, 12.0));
    EXPECT_EQ(sharp.label, "A#4");
    EXPECT_NEAR(sharp.cents, 12.0, 1e-9);
    EXPECT_EQ(tuner_fft::note_from_frequency(8.1758).label, "C-1");
    EXPECT_EQ(tuner_fft::note_from_frequency(7.0).label, "A-2");
}

// An empty block, a zero rate, a block one sample too short and an inverted band must each give no
// estimate. The 1920 samples are two periods of 50 Hz at 48 kHz, 960 samples each.
TEST(TunerFft, DetectPitchGuards) {
    tuner_fft::PitchConfig config;
    EXPECT_FALSE(tuner_fft::detect_pitch({}, 48000, config));
    const auto a3 = sine(220.0, 0.2, 48000, 8192);
    EXPECT_FALSE(tuner_fft::detect_pitch(a3, 0, config));
    // 1920 samples are needed at 48 kHz for 50 Hz
    EXPECT_FALSE(tuner_fft::detect_pitch(std::span<const float>(a3).first(1919), 48000, config));
    EXPECT_TRUE(tuner_fft::detect_pitch(std::span<const float>(a3).first(1920), 48000, config));
    config.min_hz = 2000.0;  // above max_hz
    EXPECT_FALSE(tuner_fft::detect_pitch(a3, 48000, config));

    // A fresh config, because the shared one now holds the inverted band. The expected RMS is that
    // of a sine of amplitude 0.2, about 0.141.
    const auto estimate = tuner_fft::detect_pitch(a3, 48000, tuner_fft::PitchConfig{});
    ASSERT_TRUE(estimate);
    EXPECT_EQ(estimate->label, "A3");
    EXPECT_NEAR(estimate->frequency, 220.0, 0.3);
    EXPECT_NEAR(estimate->rms, 0.2 / std::sqrt(2.0), 1e-3);
    EXPECT_DOUBLE_EQ(estimate->confidence, 1.0);
}

}  // namespace

namespace {

// The estimate from the recursive transform's spectrum (fft_core::hann::magnitudes): strongest
// bin of the band and the parabola through it and its neighbours, as the tuner reads it.
double reference_frequency(std::span<const float> samples, std::uint32_t rate) {
    // Takes the newest samples, at most 4096, and pads them with zeros to at least four times
    // their length. 2000 samples give a transform of 8192 points (5.86 Hz a bin at 48 kHz); 4096
    // and 8192 samples both give 16384 points (2.93 Hz a bin).
    const std::size_t m = std::min<std::size_t>(samples.size(), 4096);
    const std::size_t fft_size = std::bit_ceil(std::min<std::size_t>(16384, 4 * std::bit_ceil(m)));
    const auto spectrum = fft_core::hann::magnitudes(samples.subspan(samples.size() - m), fft_size);
    const double bin_width = static_cast<double>(rate) / static_cast<double>(fft_size);
    // Rounding up here and down below keeps the search inside 50..1400 Hz: with 16384 points at 48
    // kHz it covers bins 18 to 477. The lower limit of 1 keeps peak - 1 from wrapping below zero.
    const auto first = static_cast<std::size_t>(std::max(std::ceil(50.0 / bin_width), 1.0));
    const auto last = static_cast<std::size_t>(std::floor(1400.0 / bin_width));
    auto power = [&](std::size_t bin) { return static_cast<double>(spectrum[bin]) * spectrum[bin]; };
    std::size_t peak = first;
    // The strict comparison keeps the lowest bin when two are equally strong.
    for (std::size_t bin = first; bin <= last; ++bin) {
        if (power(bin) > power(peak)) peak = bin;
    }
    // The vertex of the parabola lies a fraction of a bin from the peak, towards the stronger
    // neighbour: powers 0.5, 1.0 and 0.7 give den = -0.8 and delta = 0.5 * -0.2 / -0.8 = 0.125.
    // The clamp matters when the strongest bin is at the edge of the band, where the neighbour
    // outside may be higher still and the vertex would fall far away.
    const double den = power(peak - 1) - 2.0 * power(peak) + power(peak + 1);
    const double delta = std::clamp(0.5 * (power(peak - 1) - power(peak + 1)) / den, -0.5, 0.5);
    return bin_width * (static_cast<double>(peak) + delta);
}

}  // namespace

// The prepared detector takes its spectrum from a half-size complex transform: the estimates
// agree with the recursive full-size transform's to float rounding, for every window length the
// tuner uses.
TEST(TunerDetector, SpectrumAgreesWithTheRecursiveTransform) {
    tuner::Detector detector;
    std::mt19937 rng(3);
    std::normal_distribution<double> noise(0.0, 0.02);
    for (std::size_t n : {2000u, 4096u, 8192u}) {
        for (double hz : {82.41, 110.0, 196.0, 329.63, 880.0, 1300.0}) {
            std::vector<float> block = sine(hz, 0.2, 48000, n);
            // Both estimates read this same noisy block, so the noise adds nothing to the
            // difference between them and the bound can be as tight as one part in a million.
            for (float& v : block) v += static_cast<float>(noise(rng));
            const auto ours = detector.detect_pitch(block, 48000, tuner_fft::PitchConfig{});
            ASSERT_TRUE(ours) << hz << " Hz, " << n << " samples";
            EXPECT_NEAR(ours->frequency, reference_frequency(block, 48000), 1e-6 * hz) << hz << " Hz, " << n;
            // The free function is the same detector, prepared for one call.
            EXPECT_EQ(tuner_fft::detect_pitch(block, 48000, tuner_fft::PitchConfig{})->frequency, ours->frequency);
        }
    }
}

// After construction a reading allocates nothing, for any block length and on every path
// (a reading, a rejected block, the estimate alone) and at a rate that reads a longer window.
TEST(TunerDetector, ReadsWithoutAllocating) {
    tuner::Detector detector;
    const auto e2 = sine(82.41, 0.1, 48000, 20000);
    const auto e2_at_96k = sine(82.41, 0.1, 96000, 16384);
    const std::vector<float> silence(8192, 0.0f);
    // Results are stored out here and inspected after the counted scope, because building labels
    // and failure messages may allocate and would be charged to the detector.
    std::optional<TunerReading> readings[4];
    std::optional<TunerReading> at_96k;
    std::optional<tuner_fft::PitchEstimate> estimate;
    {
        testkit::ThreadAllocCounter counter;
        std::size_t i = 0;
        for (std::size_t n : {1024u, 4096u, 8192u, 20000u}) {
            readings[i++] = detector.detect_note(std::span<const float>(e2).first(n), 48000);
        }
        (void)detector.detect_note(silence, 48000);
        at_96k = detector.detect_note(e2_at_96k, 96000);
        estimate = detector.detect_pitch(std::span<const float>(e2).first(8192), 48000, tuner_fft::PitchConfig{});
        EXPECT_TRUE(counter.stats().clean()) << counter.stats().allocations << " allocations";
    }
    // Starts at 1 because the 1024-sample block is run only for its allocations: it lasts 21 ms at
    // 48 kHz, less than two periods of E2 (24 ms).
    for (std::size_t i = 1; i < 4; ++i) {
        ASSERT_TRUE(readings[i]) << i;
        EXPECT_EQ(readings[i]->note_label(), "E2");
    }
    ASSERT_TRUE(estimate);
    EXPECT_EQ(estimate->label, "E2");
    ASSERT_TRUE(at_96k);
    EXPECT_EQ(at_96k->note_label(), "E2");
}

namespace {

// Amplitudes of harmonics 1, 2, 3, ... of a string tone. Pickups near the bridge and distortion
// leave the fundamental weaker than the harmonics above it.
struct Weighting {
    const char* name;
    std::vector<double> amplitudes;
};

// Only the ratios within a row matter, since string_tone scales every row to the same level. A
// row's position also picks its random seed, so inserting or reordering rows changes the signals
// of the rows after it.
const Weighting kWeightings[] = {
    {"sine", {1.0}},
    {"neck pickup", {1.0, 0.5, 0.33, 0.25, 0.2, 0.17, 0.14, 0.12}},
    {"bridge pickup, second strongest", {0.35, 1.0, 0.7, 0.45, 0.3, 0.2, 0.12, 0.08}},
    {"bridge pickup, third strongest", {0.3, 0.55, 1.0, 0.5, 0.35, 0.2, 0.15, 0.1}},
    {"distorted, odd harmonics", {0.25, 0.3, 1.0, 0.25, 0.8, 0.2, 0.5, 0.15, 0.3, 0.1}},
    {"scooped, fourth strongest", {0.3, 0.6, 0.7, 1.0, 0.5, 0.3, 0.2}},
};

struct Tuning {
    const char* name;
    std::vector<int> strings;  // MIDI notes, lowest first
};

// The lowest string, MIDI 35, is 61.7 Hz, or 61.0 Hz at 20 cents flat, which still lies above the
// 50 Hz lower edge used in the reference search.
const Tuning kTunings[] = {
    {"standard", {40, 45, 50, 55, 59, 64}},
    {"drop D", {38, 45, 50, 55, 59, 64}},
    {"drop C", {36, 43, 48, 53, 57, 62}},
    {"seven-string B", {35, 40, 45, 50, 55, 59, 64}},
};

// A held string: the harmonics (below 5 kHz) with fixed random phases, a slow decay and faint
// hiss, about 0.1 RMS.
std::vector<float> string_tone(const Weighting& w, double hz, std::uint32_t rate, std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> phase(0.0, 2.0 * M_PI);
    std::normal_distribution<double> hiss(0.0, 0.001);
    double power = 0.0;
    // The mean square of a sum of sines at different frequencies is the sum of a * a / 2, whatever
    // their phases. A single harmonic of 1.0 gives 0.5 and so a scale of 0.141.
    for (double a : w.amplitudes) power += a * a / 2.0;
    const double scale = 0.1 / std::sqrt(power);
    std::vector<double> phases;
    // Phases are drawn before any hiss, so a seed gives the same phases whatever the block length.
    for (std::size_t h = 0; h < w.amplitudes.size(); ++h) phases.push_back(phase(rng));
    std::vector<float> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / rate;
        double s = 0.0;
        for (std::size_t h = 0; h < w.amplitudes.size(); ++h) {
            const double f = hz * static_cast<double>(h + 1);
            if (f < 5000.0) s += w.amplitudes[h] * std::sin(2.0 * M_PI * f * t + phases[h]);
        }
        // Hiss is added after the scale and the decay, so it keeps its level while the string
        // fades. The decay is slow against a block: after 8192 samples at 48 kHz the tone still
        // has 87 % of its starting level.
        out[i] = static_cast<float>(scale * s * std::exp(-0.8 * t) + hiss(rng));
    }
    return out;
}

}  // namespace

// Every string of four tunings, in tune and 20 cents either side, as a sine and with harmonic
// weightings whose second, third or fourth harmonic outweighs the fundamental, at the common
// rates: the reading names the played note and its offset. Each block is as long as the tuner
// takes at that rate.
TEST(Tuner, NamesTheFundamentalOfHarmonicRichStrings) {
    // 25 strings, 3 offsets, 6 weightings and 3 rates make 1350 cases. Failures here do not end
    // the test, so the totals printed at the end cover the whole set.
    std::size_t cases = 0, wrong_note = 0, no_reading = 0;
    double worst_cents = 0.0;
    tuner::Detector detector;
    for (std::uint32_t rate : {44100u, 48000u, 96000u}) {
        const std::size_t n = tuner::block_length(rate);
        for (const Tuning& tuning : kTunings) {
            for (int midi : tuning.strings) {
                for (double offset : {-20.0, 0.0, 20.0}) {
                    // The seed leaves out tuning and offset, so a string is played with the same
                    // phases at all three offsets. The step of 7 between notes leaves room for the
                    // six weightings; with eight, the last would share its seed with the first of
                    // the next note.
                    unsigned seed = static_cast<unsigned>(midi * 7 + rate);
                    for (const Weighting& w : kWeightings) {
                        ++cases;
                        const auto block = string_tone(w, hz_of(midi, offset), rate, n, seed++);
                        const auto reading = detector.detect_note(block, rate);
                        const std::string where = std::string(tuning.name) + " " +
                                                  tuner_fft::note_from_frequency(hz_of(midi)).label + " " +
                                                  std::to_string(static_cast<int>(offset)) + " ct, " + w.name + ", " +
                                                  std::to_string(rate) + " Hz";
                        if (!reading) {
                            ++no_reading;
                            ADD_FAILURE() << where << ": no reading";
                            continue;
                        }
                        if (reading->midi != midi) {
                            ++wrong_note;
                            ADD_FAILURE() << where << ": reads " << reading->note_label();
                            continue;
                        }
                        // Cents are measured from the note that was read, so they can be compared
                        // with the offset only once the note is known to match; the wrong-note
                        // branch above has left the loop by then.
                        const double error = std::abs(static_cast<double>(reading->cents) - offset);
                        worst_cents = std::max(worst_cents, error);
                        EXPECT_LE(error, 2.0) << where << ": " << reading->cents << " ct";
                    }
                }
            }
        }
    }
    std::printf("%zu cases: %zu wrong notes, %zu without a reading, worst %.2f ct off\n", cases, wrong_note, no_reading,
                worst_cents);
}

// Mains hum and its harmonics under a note sit a few hertz off the note's subharmonics: the
// reading stays on the note rather than on a multiple of the hum.
TEST(Tuner, HumBelowANoteIsNotTakenForItsFundamental) {
    // G2 shows the danger: its half, 49.0 Hz, is 1 Hz from 50 Hz mains, and half of B2, 61.7 Hz,
    // is 1.7 Hz from 60 Hz mains. A detector that accepts loosely matching energy at half the peak
    // would drop an octave.
    tuner::Detector detector;
    for (std::uint32_t rate : {44100u, 48000u, 96000u}) {
        const std::size_t n = tuner::block_length(rate);
        for (double mains : {50.0, 60.0}) {
            for (int midi = 40; midi <= 64; ++midi) {
                // The seed leaves out the mains frequency, so both hums are tried under the same
                // hiss.
                std::mt19937 rng(static_cast<unsigned>(midi + rate));
                std::normal_distribution<double> hiss(0.0, 0.014);
                std::vector<float> block(n);
                for (std::size_t i = 0; i < n; ++i) {
                    const double t = static_cast<double>(i) / rate;
                    const double hum = 0.01 * std::sin(2.0 * M_PI * mains * t) +
                                       0.005 * std::sin(2.0 * M_PI * 2.0 * mains * t) +
                                       0.003 * std::sin(2.0 * M_PI * 3.0 * mains * t);
                    // The note is 14 times as strong as the hum's fundamental, so the hum can
                    // mislead only as a supposed subharmonic and not as the strongest peak.
                    block[i] = static_cast<float>(0.14 * std::sin(2.0 * M_PI * hz_of(midi) * t) + hum + hiss(rng));
                }
                const auto reading = detector.detect_note(block, rate);
                ASSERT_TRUE(reading) << midi << " over " << mains << " Hz hum at " << rate;
                EXPECT_EQ(reading->midi, midi) << reading->note_label() << " over " << mains << " Hz hum at " << rate;
            }
        }
    }
}
