/*
 * Synthesises four short guitar riffs from note tables using plucked-string delay loops.
 * render_riff walks a riff's events, renders each note twice through render_voice, the second time
 * slightly detuned, and sums the voices into one buffer. That buffer then passes through the body
 * filters, the end fades and the normalisation, in that order. All randomness comes from seeds in
 * the riff table, so the same riff and rate repeat the same sequence of draws.
 */
#include "backend/render/riff.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "fx_core/biquad.hpp"

namespace kestova::backend::riff {
namespace {

using fx_core::BiquadCoefficients;
using fx_core::BiquadState;
namespace biquad = fx_core::biquad;

constexpr float kPiF = 3.14159265358979323846f;

// ---- note tables -------------------------------------------------------------------------

constexpr float E2[] = {82.41f}, B2[] = {123.47f}, G3[] = {196.0f}, FS4[] = {369.99f}, D4[] = {293.66f},
                B3[] = {246.94f}, C3[] = {130.81f}, E4[] = {329.63f}, G2[] = {98.0f}, D3[] = {146.83f},
                DMAJ[] = {146.83f, 220.0f, 329.63f, 369.99f};

// Starts and lengths are in beats and become seconds through the riff's tempo: a start of 0.37 at
// 88 beats a minute is about 0.252 s. Events have to fit the 8 beats that render_riff allocates,
// as it cuts off what runs past them.
constexpr RiffEvent kCleanArp[] = {
    {E2, 0, 2.3f, 0.9f},      {B2, 0.37f, 1.95f, 0.72f}, {G3, 0.75f, 1.85f, 0.78f}, {FS4, 1.12f, 1.6f, 0.84f},
    {D4, 1.5f, 1.4f, 0.74f},  {B3, 1.75f, 1.25f, 0.68f}, {C3, 2, 2.3f, 0.88f},      {G3, 2.38f, 1.95f, 0.74f},
    {B3, 2.75f, 1.8f, 0.78f}, {E4, 3.12f, 1.6f, 0.86f},  {B3, 3.5f, 1.35f, 0.72f},  {G3, 3.75f, 1, 0.66f},
    {G2, 4, 2.25f, 0.92f},    {D3, 4.38f, 1.9f, 0.74f},  {B3, 4.75f, 1.75f, 0.8f},  {E4, 5.12f, 1.6f, 0.85f},
    {D4, 5.5f, 1.3f, 0.75f},  {B3, 5.75f, 1.05f, 0.7f},  {DMAJ, 6, 2, 0.82f},       {D4, 7, 1, 0.76f},
    {B3, 7.5f, 0.7f, 0.68f},
};

constexpr float E5CH[] = {82.41f, 123.47f, 164.81f, 246.94f}, E5M[] = {82.41f, 123.47f},
                G5CH[] = {98.0f, 146.83f, 196.0f, 293.66f}, A5CH[] = {110.0f, 164.81f, 220.0f, 329.63f},
                D5CH[] = {146.83f, 220.0f, 293.66f}, B5CH[] = {123.47f, 185.0f, 246.94f};

constexpr RiffEvent kRockRiff[] = {
    {E5CH, 0, 0.85f, 0.96f, 0, 0, false, false},     {E5M, 1, 0.28f, 0.8f, 0, 0, true, false},
    {G5CH, 1.38f, 0.58f, 0.88f, 0, 0, false, true},  {A5CH, 2, 0.92f, 0.98f, 0, 0, false, false},
    {E5M, 3, 0.26f, 0.78f, 0, 0, true, false},       {E5M, 3.38f, 0.28f, 0.82f, 0, 0, true, false},
    {E5CH, 3.75f, 0.85f, 0.94f, 0, 0, false, false}, {D5CH, 4.75f, 0.72f, 0.92f, 0, 0, false, false},
    {A5CH, 5.5f, 0.46f, 0.86f, 0, 0, false, true},   {A5CH, 6, 0.9f, 0.95f, 0, 0, false, false},
    {B5CH, 7, 0.88f, 0.96f, 0, 0, false, false},
};

constexpr float C5M[] = {65.41f, 98.0f}, C5CH[] = {65.41f, 98.0f, 130.81f}, EB5[] = {77.78f, 116.54f, 155.56f},
                F5[] = {87.31f, 130.81f, 174.61f}, G5[] = {98.0f, 146.83f, 196.0f}, BB5[] = {116.54f, 174.61f, 233.08f};

constexpr RiffEvent kMetalChug[] = {
    {C5M, 0, 0.2f, 0.96f, 0, 0, true, false},       {C5M, 0.25f, 0.2f, 0.86f, 0, 0, true, false},
    {C5CH, 0.5f, 0.62f, 1, 0, 0, false, false},     {C5M, 1.5f, 0.2f, 0.92f, 0, 0, true, false},
    {C5M, 1.75f, 0.2f, 0.85f, 0, 0, true, false},   {C5M, 2, 0.2f, 0.95f, 0, 0, true, false},
    {EB5, 2.25f, 0.68f, 0.98f, 0, 0, false, false}, {C5M, 3, 0.2f, 0.9f, 0, 0, true, false},
    {C5M, 3.25f, 0.2f, 0.86f, 0, 0, true, false},   {F5, 3.5f, 0.42f, 0.96f, 0, 0, false, false},
    {C5M, 4, 0.2f, 0.97f, 0, 0, true, false},       {C5M, 4.25f, 0.2f, 0.87f, 0, 0, true, false},
    {C5M, 4.5f, 0.2f, 0.93f, 0, 0, true, false},    {G5, 4.75f, 0.66f, 1, 0, 0, false, false},
    {C5M, 5.5f, 0.2f, 0.89f, 0, 0, true, false},    {F5, 5.75f, 0.42f, 0.94f, 0, 0, false, false},
    {C5M, 6.25f, 0.2f, 0.92f, 0, 0, true, false},   {C5M, 6.5f, 0.2f, 0.88f, 0, 0, true, false},
    {BB5, 6.75f, 0.52f, 0.96f, 0, 0, false, false}, {G5, 7.35f, 0.52f, 0.92f, 0, 0, false, false},
};

constexpr float LD4[] = {293.66f}, LF4[] = {349.23f}, LG4[] = {392.0f}, LA4[] = {440.0f}, LC5[] = {523.25f},
                LD5[] = {587.33f};

constexpr RiffEvent kLeadSolo[] = {
    {LD4, 0, 1.1f, 0.9f, 0, -200},      {LF4, 1.15f, 0.52f, 0.84f, 0, 0},    {LG4, 1.72f, 1.45f, 0.96f, 200, 0},
    {LF4, 3.25f, 0.65f, 0.82f, 0, 0},   {LA4, 3.98f, 1.48f, 0.94f, 0, -100}, {LC5, 5.52f, 0.48f, 0.88f, 0, 0},
    {LD5, 6.05f, 1.82f, 0.98f, 100, 0},
};

// style picks the voice constants, the loop gain and the body filters; seed starts the generator
// behind timing, level and pluck noise.
struct RiffInfo {
    std::string_view label;
    float tempo;
    std::span<const RiffEvent> events;
    std::uint8_t style;
    std::uint32_t seed;
};

// Rows stand in the order of DemoRiff's values, since the value is the index. A value out of range
// gets row 0, whereas from_index answers such an index with nullopt.
const RiffInfo& info(DemoRiff riff) {
    static const RiffInfo table[kRiffCount] = {
        {"Clean Arp", 88.0f, kCleanArp, 0, 0x53545241u},
        {"Rock Riff", 116.0f, kRockRiff, 1, 0x4C455350u},
        {"Metal Chug", 146.0f, kMetalChug, 1, 0x4C455350u},
        {"Lead Solo", 108.0f, kLeadSolo, 2, 0x4C454144u},
    };
    return table[static_cast<std::size_t>(riff) < kRiffCount ? static_cast<std::size_t>(riff) : 0];
}

// ---- helpers -----------------------------------------------------------------------------

// 32-bit linear congruential generator giving uniform values in -1..1.
struct Lcg {
    std::uint32_t state;
    float next() {
        // Unsigned arithmetic wraps modulo 2^32, which is the generator's modulus.
        state = state * 1664525u + 1013904223u;
        // The top 24 bits fit a float exactly. Divided by 2^23 they span 0 to just under 2, so the
        // result reaches -1 but stays below 1.
        return static_cast<float>(state >> 8) * (1.0f / 8388608.0f) - 1.0f;
    }
};

// float -> size_t with saturation (negative and NaN give 0).
std::size_t to_size(float v) {
    // The negated test also catches NaN, which a plain v <= 0 would let through to the cast.
    if (!(v > 0.0f)) return 0;
    // The largest size_t rounds up when converted to float, so >= stops each value that the cast
    // could not represent.
    if (v >= static_cast<float>(std::numeric_limits<std::size_t>::max()))
        return std::numeric_limits<std::size_t>::max();
    return static_cast<std::size_t>(v);
}

std::size_t round_to_size(float v) { return to_size(std::round(v)); }

struct VoiceConstants {
    float smoothing, pick_main, pick_detuned, side_main, side_detuned, allpass, pickup_offset, comb_gain, noise_level;
    bool second_pickup;
};

// Smoothing is the step of the burst's one-pole filters, so a louder event gets a brighter pluck:
// in style 1, level 0.5 gives 0.43 and level 1 gives 0.56.
VoiceConstants style_constants(std::uint8_t style, float level) {
    switch (style) {
        case 1:
            return {
                std::min(0.58f, 0.3f + 0.26f * level), 0.17f, 0.2f, 0.13f, 0.1f, -0.065f, 0.115f, 0.62f, 0.11f, true};
        case 2:
            return {std::min(0.42f, 0.22f + 0.18f * level),
                    0.25f,
                    0.28f,
                    0.17f,
                    0.17f,
                    -0.025f,
                    0.215f,
                    0.42f,
                    0.07f,
                    true};
        default:
            return {
                std::min(0.6f, 0.34f + 0.24f * level), 0.27f, 0.3f, 0.11f, 0.1f, -0.065f, 0.245f, 0.58f, 0.08f, false};
    }
}

// The gain applies about once per string period and stays below 1 so that the note dies away. At
// 82.41 Hz a gain of 0.9978 leaves about 0.83 of the level after a second, the muted 0.985 about
// 0.29. Higher notes, with a larger x, lose more on each pass.
float loop_gain(std::uint8_t style, std::uint8_t variant, bool mute, float x) {
    if (mute) return std::clamp(0.985f - 0.005f * x, 0.968f, 0.988f);
    if (style == 2) return variant == 0 ? 0.9987f : 0.998f;
    if (variant == 0) return std::clamp(0.9978f - 0.001f * x, 0.9935f, 0.9985f);
    return std::clamp(0.9968f - 0.0012f * x, 0.992f, 0.9978f);
}

struct BodySection {
    enum Kind { HighPass, Peaking, LowPass } kind;
    // a_gain matters to Peaking alone; design ignores it for the other kinds.
    double frequency, a_gain, divisor;
};

std::array<BodySection, 5> body_cascade(std::uint8_t style) {
    static constexpr double hp[3] = {62, 56, 75};
    static constexpr double lp4[3] = {3850, 2550, 2150};
    static constexpr double lp4x[3] = {3.7, 3.1, 2.7};
    static constexpr double lp5[3] = {7600, 5600, 4600};
    // Unknown styles use column 0, in line with the default case of style_constants.
    const std::size_t s = style < 3 ? style : 0;
    return {{{BodySection::HighPass, hp[s], 1, 1.414},
             {BodySection::Peaking, 122, 1.1091748, 2.8},
             {BodySection::Peaking, 390, 0.9120108, 2.4},
             {BodySection::LowPass, lp4[s], 1, lp4x[s]},
             {BodySection::LowPass, lp5[s], 1, 1.414}}};
}

// A cookbook section at or above Nyquist has a negative alpha and poles outside the unit
// circle; at low rates (below about 15 kHz) the fixed body and pick-noise frequencies would get
// there and fill the riff with infinities. Such a frequency is pulled just below Nyquist;
// every frequency that is already below 0.49 x rate is used as it stands.
double below_nyquist(double frequency, double rate) { return std::min(frequency, 0.49 * rate); }

BiquadCoefficients design(const BodySection& b, double rate) {
    const double f = below_nyquist(b.frequency, rate);
    switch (b.kind) {
        case BodySection::HighPass: return biquad::high_pass_divisor(f, b.divisor, rate);
        case BodySection::Peaking: return biquad::peaking_divisor(f, b.a_gain, b.divisor, rate);
        // Low-pass leaves the switch and returns below, so the function has a result on every
        // path.
        case BodySection::LowPass: break;
    }
    return biquad::low_pass_divisor(f, b.divisor, rate);
}

// riff_length and render_riff both apply this floor, so their lengths agree even for a rate of 0.
std::uint32_t floored_rate(std::uint32_t rate) { return std::max<std::uint32_t>(rate, 8000); }

}  // namespace

std::optional<DemoRiff> from_index(std::uint8_t index) {
    if (index < kRiffCount) return static_cast<DemoRiff>(index);
    return std::nullopt;
}

std::string_view label(DemoRiff riff) { return info(riff).label; }
float tempo_bpm(DemoRiff riff) { return info(riff).tempo; }
std::span<const RiffEvent> events(DemoRiff riff) { return info(riff).events; }

std::size_t riff_length(DemoRiff riff, std::uint32_t sample_rate) {
    const float rate = static_cast<float>(floored_rate(sample_rate));
    const float spb = 60.0f / info(riff).tempo;
    // Must stay the same expression as the length in render_riff. Clean Arp at 48000 Hz gives 8 x
    // 60 / 88 x 48000, rounded to 261818 samples.
    return round_to_size(8.0f * spb * rate);
}

// Reads the ring a fractional number of samples behind write_pos through a cubic over four
// neighbours. The ring's size must be mask + 1, a power of two, so that indices which wrap below
// zero still land in the right slot. A delay of 10.25 gives k = 10 and t = 0.25, with weights of
// about -0.055, 0.820, 0.273 and -0.039, which add up to 1.
float lagrange_read(std::span<const float> ring, std::size_t mask, std::size_t write_pos, float delay) {
    const float whole = std::floor(delay);
    const std::size_t k = to_size(whole);
    const float t = delay - whole;
    const float ym1 = ring[(write_pos - k + 1) & mask];
    const float y0 = ring[(write_pos - k) & mask];
    const float y1 = ring[(write_pos - k - 1) & mask];
    const float y2 = ring[(write_pos - k - 2) & mask];
    // Lagrange basis over the nodes -1, 0, 1, 2 evaluated at t.
    const float tp1 = t + 1.0f, tm1 = t - 1.0f, tm2 = t - 2.0f;
    return ym1 * (-t * tm1 * tm2 / 6.0f) + y0 * (tp1 * tm1 * tm2 / 2.0f) + y1 * (-tp1 * t * tm2 / 2.0f) +
           y2 * (tp1 * t * tm1 / 6.0f);
}

// Adds one string to out, leaving what is already there. Variant 0 is the main string and carries
// the pick noise; variant 1 is the detuned copy. f is in Hz, r is the sample rate, v scales the
// pluck, and held counts samples before the release.
void render_voice(std::span<float> out, std::size_t start, std::size_t held, float f, const RiffEvent& event, float v,
                  std::uint8_t style, std::uint8_t variant, float r, std::uint32_t seed) {
    const VoiceConstants k = style_constants(style, event.level);
    const bool mute = event.mute;
    Lcg rng{seed};

    // 1. String period and ring.
    const float period = std::clamp(r / std::max(f, 45.0f), 20.0f, 2048.0f);
    // The extra 16 leaves room for the interpolation's neighbours. A period of 582.4 samples
    // (82.41 Hz at 48000 Hz) needs 599 slots and gets 1024.
    const std::size_t ring_size = std::bit_ceil(static_cast<std::size_t>(std::ceil(period)) + 16);
    const std::size_t mask = ring_size - 1;
    std::vector<float> ring(ring_size, 0.0f);

    // 2.-3. Noise-burst excitation through two one-pole smoothers.
    const std::size_t m = std::clamp<std::size_t>(round_to_size(period), 16, mask - 7);
    const float w = mute ? 0.2f : k.smoothing;
    std::vector<float> burst(m);
    float e = 0.0f, d = 0.0f;
    for (std::size_t i = 0; i < m; ++i) {
        const float u = rng.next();
        e += (u - e) * w;
        // The second smoother follows the first with a slightly smaller step, which darkens the
        // burst further.
        d += (e - d) * 0.82f * w;
        burst[i] = d;
    }

    // 4. Pick-position comb, mean removal and RMS scaling.
    const float pick = mute ? 0.14f : (variant == 0 ? k.pick_main : k.pick_detuned);
    // The distance is a share of the burst: 0.27 of 582 samples gives 157. Its upper limit keeps
    // at least one sample subject to the subtraction.
    const std::size_t comb = std::clamp<std::size_t>(round_to_size(pick * static_cast<float>(m)), 2, m - 1);
    std::vector<float> y(m);
    float sum = 0.0f;
    for (std::size_t i = 0; i < m; ++i) {
        // Subtracting a delayed copy weakens the harmonics that have a node near the picked point.
        y[i] = i < comb ? burst[i] : burst[i] - 0.82f * burst[i - comb];
        sum += y[i];
    }
    const float mean = sum / static_cast<float>(m);
    float energy = 0.0f;
    for (float& s : y) {
        // A constant offset must go before the loop starts: the loop's filter passes it in full,
        // so it would fade more slowly than the overtones.
        s -= mean;
        energy += s * s;
    }
    // The floor avoids a division by zero if the burst cancels out.
    const float rms = std::max(std::sqrt(energy / static_cast<float>(m)), 0.0001f);
    // Brings the burst to an RMS of 0.52 x v whatever the noise draw was: v = 0.5 gives 0.26.
    const float scale = 0.52f * v / rms;
    for (std::size_t i = 0; i < m; ++i) ring[i] = y[i] * scale;
    // The burst fills slots 0 to m - 1, so the loop continues writing right after it.
    std::size_t write = m;

    // 5. Per-note constants.
    const float e0 = std::clamp(f / 180.0f, 0.4f, 3.0f);
    // Zero up to 180 Hz, then rising to 2 at 540 Hz and above.
    const float x = std::max(0.0f, e0 - 1.0f);
    const float g = loop_gain(style, variant, mute, x);
    const float b = mute ? 0.34f : (variant == 0 ? k.side_main : k.side_detuned);
    const float a = mute ? -0.02f : k.allpass;
    // period is at least 20, so the upper limit is at least 9 and never falls below the lower one.
    const float c = std::clamp(k.pickup_offset * period, 2.0f, 0.45f * period);
    const float kc = k.comb_gain;
    const float e1 = std::clamp(0.032f * period, 1.0f, 14.0f);
    const float nk = mute ? 0.24f : k.noise_level;
    const double rate_d = static_cast<double>(r);
    const BiquadCoefficients noise_hp =
        biquad::high_pass_divisor(below_nyquist(mute ? 1100.0 : 1800.0, rate_d), 2.0, rate_d);
    const BiquadCoefficients noise_lp =
        biquad::low_pass_divisor(below_nyquist(mute ? 3100.0 : 4600.0, rate_d), 2.0, rate_d);
    BiquadState hp_state, lp_state;
    // 2160 samples at 48000 Hz, or 768 when muted; the minimum of 32 also keeps the division in
    // the release from being by zero.
    const std::size_t tail = std::max<std::size_t>(32, to_size((mute ? 0.016f : 0.045f) * r));
    const std::size_t noise_len = to_size(0.007f * r);

    // 6. Vibrato only on long single unmuted notes.
    const bool vibrato = event.notes.size() == 1 && !mute && static_cast<float>(held) / r > 0.55f;

    float s_prev = 0.0f, y_prev = 0.0f;
    // Leaves room for the read at delay + 1 and the two older neighbours of that read, all within
    // the ring.
    const float max_delay = static_cast<float>(mask - 7);
    const std::size_t total = held + tail;
    for (std::size_t j = 0; j < total; ++j) {
        const std::size_t at = start + j;
        // Ends the voice at the buffer's end; the second test catches an index that wrapped
        // around.
        if (at >= out.size() || at < start) break;
        const float t = static_cast<float>(j) / r;

        float cents = 0.0f;
        if (t < 0.085f && std::fabs(event.slide) > 0.1f) {
            // The slide starts at its full offset and eases to the written pitch within 85 ms:
            // from -200 cents, it is at -50 halfway through.
            const float q = 1.0f - t / 0.085f;
            cents += event.slide * q * q;
        }
        if (std::fabs(event.bend) > 0.1f) {
            // The bend waits 0.11 s, then follows a smooth S-curve for 0.24 s and holds: a bend of
            // 200 cents stands at 100 after 0.23 s.
            const float q = std::clamp((t - 0.11f) / 0.24f, 0.0f, 1.0f);
            cents += event.bend * q * q * (3.0f - 2.0f * q);
        }
        if (vibrato && t > 0.34f) {
            // 35.1858 radians a second is 5.6 cycles a second; the depth grows to 14 cents over
            // 0.26 s so that the vibrato does not start abruptly.
            cents += std::sin((t - 0.34f) * 35.1858f) * 14.0f * std::min(1.0f, (t - 0.34f) / 0.26f);
        }
        // A higher pitch needs a shorter loop: 100 cents up divides the period by about 1.0595.
        // Offsets too small to matter skip the exp2.
        const float ratio = std::fabs(cents) > 0.05f ? std::exp2(cents / 1200.0f) : 1.0f;
        const float delay = std::clamp(period / ratio, 14.0f, max_delay);

        const float rm = lagrange_read(ring, mask, write, delay - 1.0f);
        const float r0 = lagrange_read(ring, mask, write, delay);
        const float rp = lagrange_read(ring, mask, write, delay + 1.0f);

        // The three weights add up to 1, so low frequencies lose only g while the highest are
        // scaled by 1 - 4b: 0.56 for b = 0.11, but -0.36 for the muted 0.34. That is why overtones
        // fade first.
        const float s = g * (b * rm + (1.0f - 2.0f * b) * r0 + b * rp);
        // A first-order all-pass: it leaves levels alone but delays frequencies by different
        // amounts, as a stiff string does. It needs its own last output, hence y_prev takes ap and
        // not s.
        const float ap = s_prev + a * (s - y_prev);
        ring[write & mask] = ap;
        s_prev = s;
        y_prev = ap;

        // From here on the newest sample lies at delay 0, because write moves on only at the end
        // of the loop. That lets the reads below go down to a delay of 1.5, whose nearest
        // neighbour is that sample.
        const float pickup = std::max(2.0f, delay - c);
        float sample = r0 - kc * lagrange_read(ring, mask, write, pickup);
        if (k.second_pickup) {
            // A second pickup, e1 samples nearer in the loop, with the same comb; blending the two
            // changes the tone of styles 1 and 2.
            const float second = lagrange_read(ring, mask, write, std::max(2.0f, delay - e1)) -
                                 kc * lagrange_read(ring, mask, write, std::max(1.5f, pickup - e1));
            sample = 0.55f * sample + 0.45f * second;
        }

        float envelope;
        if (j < held) {
            // The unmuted rise takes 1.5 ms, 72 samples at 48000 Hz, and softens the burst's
            // sudden start. The muted decay comes on top of the loop's own loss.
            envelope = mute ? std::exp(-6.8f * t) : std::min(1.0f, t / 0.0015f);
        } else {
            const float q = std::min(1.0f, static_cast<float>(j - held) / static_cast<float>(tail));
            envelope = 0.5f + 0.5f * std::cos(kPiF * q);
        }

        float noise = 0.0f;
        if (variant == 0 && j < noise_len) {
            // Draws continue from the generator that made the burst, so changing the burst's
            // length also changes this noise.
            const float n = biquad::process(noise_lp, lp_state, biquad::process(noise_hp, hp_state, rng.next()));
            noise = n * std::exp(-420.0f * t) * v * nk;
        }

        // The noise bypasses the envelope, so the rise does not blunt the pick's attack.
        out[at] += sample * envelope + noise;
        ++write;
    }
}

std::vector<float> render_riff(DemoRiff riff, std::uint32_t sample_rate) {
    const RiffInfo& ri = info(riff);
    const std::uint32_t rate_u = floored_rate(sample_rate);
    const float rate = static_cast<float>(rate_u);
    const float spb = 60.0f / ri.tempo;
    const std::size_t n = round_to_size(8.0f * spb * rate);
    std::vector<float> out(n, 0.0f);

    // One generator serves the whole riff, so adding, removing or reordering events or draws
    // changes every note after that point.
    Lcg rng{ri.seed};
    for (const RiffEvent& ev : ri.events) {
        const std::size_t s0 = round_to_size(ev.start * spb * rate);
        const std::size_t held = round_to_size(ev.length * spb * rate);
        const std::size_t count = ev.notes.size();
        const float strum = ev.mute ? 0.0038f : (count >= 4 ? 0.011f : 0.0065f);
        for (std::size_t k = 0; k < count; ++k) {
            // An upstroke reverses the delays, not the notes: with four notes, the first one
            // listed sounds last, three strum steps in.
            const std::size_t o = (ev.upstroke && count >= 2) ? count - 1 - k : k;
            const float jitter = rng.next();
            // Jitter moves a note by up to 1.8 ms; a sum below zero is cut to zero so that a note
            // never starts before its beat.
            const std::size_t offset = to_size(std::max(0.0f, jitter * 0.0018f + strum * static_cast<float>(o)) * rate);
            // Very short notes and those starting past the end are skipped, after the jitter draw
            // but before the level draw.
            if (held < 17 || s0 + offset >= n) continue;
            const float u = rng.next();
            // The level varies between 0.87 and 1.03 of the written one: 0.9 becomes about 0.78 to
            // 0.93.
            const float lv = std::clamp(ev.level * (0.95f + 0.08f * u), 0.25f, 1.0f);
            const float f = ev.notes[k];
            render_voice(out, s0 + offset, held, f, ev, 0.64f * lv, ri.style, 0, rate, rng.state);
            rng.next();
            // The factor 1.00072 is about 1.2 cents, enough for a slow beat against the main
            // string. Advancing the generator and flipping seed bits gives this string a different
            // burst.
            render_voice(out, s0 + offset, held, f * 1.00072f, ev, 0.38f * lv, ri.style, 1, rate,
                         rng.state ^ 0x9E3779B9u);
        }
    }

    // Guitar body.
    for (const BodySection& section : body_cascade(ri.style)) {
        const BiquadCoefficients c = design(section, static_cast<double>(rate));
        // Each section starts from silence and filters the whole buffer before the next one runs.
        BiquadState st;
        for (float& s : out) s = biquad::process(c, st, s);
    }

    // Fades at both ends.
    if (n >= 256) {
        // With n at least 256, n / 16 is at least 16, so the clamp's limits stay in order. At
        // 48000 Hz each fade takes 384 samples.
        const std::size_t fade = std::clamp<std::size_t>(to_size(0.008f * rate), 16, n / 16);
        for (std::size_t g = 0; g < fade; ++g) {
            const float w = 0.5f - 0.5f * std::cos(kPiF * static_cast<float>(g) / static_cast<float>(fade));
            out[g] *= w;
            out[n - 1 - g] *= w;
        }
    }

    // DC removal and normalisation to a 0.28 peak.
    if (n > 0) {
        float sum = 0.0f;
        for (float s : out) sum += s;
        const float mean = sum / static_cast<float>(n);
        // The peak is measured after the mean is taken off, so the scaled result meets its target;
        // the small starting value prevents a division by zero on a silent buffer.
        float peak = 0.00001f;
        for (float s : out) peak = std::max(peak, std::fabs(s - mean));
        for (float& s : out) s = (s - mean) * 0.28f / peak;
    }
    return out;
}

}  // namespace kestova::backend::riff
