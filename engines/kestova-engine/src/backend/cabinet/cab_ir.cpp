/*
 * Synthesizes speaker cabinet impulse responses from a table of models, without recorded data.
 * synthesize_ir puts a unit impulse at the start, adds a short decaying noise tail, runs the sum
 * through the model's filter cascade, fades out the end and normalizes the level. The noise comes
 * from a fixed seed per model, so the same model and rate give the same response on each call.
 * ir_length and the synthesis share effective_rate, which keeps lengths and filter designs on the
 * same rate.
 */
#include "backend/cabinet/cab_ir.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "backend/cabinet/normalize.hpp"
#include "fx_core/biquad.hpp"

namespace kestova::backend::cab_ir {
namespace {

namespace biquad = fx_core::biquad;

enum class Stage : std::uint8_t { HighPass, LowPass, Peak };

// One filter of a cascade. gain_db counts only for a Peak; hp and lp set it to zero.
struct Section {
    Stage stage;
    float hz;
    float q;
    float gain_db;
};

constexpr Section hp(float hz, float q) { return {Stage::HighPass, hz, q, 0.0f}; }
constexpr Section lp(float hz, float q) { return {Stage::LowPass, hz, q, 0.0f}; }
constexpr Section pk(float hz, float q, float db) { return {Stage::Peak, hz, q, db}; }

// decay is a rate per second: at 240 the noise envelope falls to 1/e in about 4.2 ms. noise_level
// scales the tail against the unit impulse.
struct Model {
    float decay;
    float noise_level;
    std::uint32_t seed;
    std::vector<Section> cascade;
};

// The voicings: how fast the cabinet's resonances die away, how much diffuse energy they carry,
// and the tonal curve of speaker and box.
const std::array<Model, kModelCount>& models() {
    // The position in the table is the model index callers pass, so reordering entries changes
    // which cabinet an index selects.
    static const std::array<Model, kModelCount> table{{
        {240.0f,
         0.042f,
         0x5150BEEFu,  // V30 4x12
         {hp(68, 0.74f), lp(4750, 0.72f), lp(5800, 0.707f), lp(7200, 0.707f), pk(104, 0.92f, 6.2f),
          pk(340, 1.15f, -3.6f), pk(880, 1.05f, -2.4f), pk(2150, 0.95f, 2.8f), pk(4050, 2.5f, -3.4f)}},
        {210.0f,
         0.052f,
         0x1960CAFEu,  // Greenback 4x12
         {hp(74, 0.74f), lp(4350, 0.74f), lp(5300, 0.707f), lp(6600, 0.707f), pk(114, 0.95f, 5.0f),
          pk(380, 1.1f, -2.6f), pk(820, 1.1f, -1.4f), pk(1550, 1.0f, 2.6f), pk(3750, 2.2f, -3.2f)}},
        {200.0f,
         0.048f,
         0xDEAD4120u,  // Recto OS 4x12
         {hp(62, 0.75f), lp(4650, 0.74f), lp(5650, 0.707f), lp(7000, 0.707f), pk(92, 0.9f, 7.2f), pk(420, 1.1f, -4.2f),
          pk(950, 1.05f, -2.6f), pk(2400, 1.0f, 3.0f), pk(4200, 2.5f, -3.8f)}},
        {165.0f,
         0.068f,
         0xAC302120u,  // British 2x12
         {hp(82, 0.72f), lp(5500, 0.72f), lp(6600, 0.707f), pk(126, 0.95f, 3.4f), pk(680, 1.05f, -2.2f),
          pk(2550, 1.15f, 3.0f), pk(4300, 2.0f, -2.2f)}},
        {175.0f,
         0.060f,
         0xFE4D2120u,  // Twin 2x12
         {hp(70, 0.72f), lp(6400, 0.72f), lp(7800, 0.707f), pk(108, 0.9f, 3.0f), pk(620, 1.05f, -3.4f),
          pk(3400, 1.25f, 3.2f)}},
        {175.0f,
         0.062f,
         0x59B04100u,  // Tweed 4x10
         {hp(68, 0.74f), lp(4650, 0.76f), lp(5600, 0.707f), pk(112, 0.92f, 4.2f), pk(420, 1.05f, -1.8f),
          pk(1100, 1.0f, 1.6f), pk(2350, 1.15f, 1.6f), pk(3900, 2.1f, -2.8f)}},
        {185.0f,
         0.055f,
         0xD00F1150u,  // Doom 1x15
         {hp(50, 0.76f), lp(3850, 0.8f), lp(4600, 0.707f), pk(78, 0.92f, 4.8f), pk(142, 1.0f, 3.4f),
          pk(520, 1.0f, -2.0f), pk(1750, 1.1f, 1.8f)}},
    }};
    return table;
}

void filter_in_place(std::vector<float>& x, const fx_core::BiquadCoefficients& c) {
    // The state starts at zero on each call, so no signal carries over from one filter or pass to
    // the next.
    fx_core::BiquadState s{};
    for (float& v : x) v = biquad::process(c, s, v);
}

fx_core::BiquadCoefficients design(const Section& sec, float fs) {
    // A section at or above Nyquist has poles outside the unit circle (at low engine rates the
    // upper low-passes and peaks get there); it is pulled just below Nyquist instead.
    const float hz = std::min(sec.hz, 0.49f * fs);
    switch (sec.stage) {
        case Stage::HighPass: return biquad::high_pass(hz, sec.q, fs);
        case Stage::LowPass: return biquad::low_pass(hz, sec.q, fs);
        case Stage::Peak: break;
    }
    // peaking takes the gain before q, the reverse of their order in Section.
    return biquad::peaking(hz, sec.gain_db, sec.q, fs);
}

// The floor also covers a rate of 0, which would otherwise divide by zero in the noise timing.
float effective_rate(std::uint32_t sample_rate) { return std::max(static_cast<float>(sample_rate), 8000.0f); }

}  // namespace

std::size_t ir_length(std::uint32_t sample_rate) {
    const float fs = effective_rate(sample_rate);
    // About 42 ms: 2016 samples at 48 kHz. At 8 kHz the 336 samples are raised to 512, and at 192
    // kHz the 8064 are cut to 4096.
    return static_cast<std::size_t>(std::clamp(std::round(0.042f * fs), 512.0f, 4096.0f));
}

std::vector<float> synthesize_ir(std::size_t model_index, std::uint32_t sample_rate) {
    // An index past the end selects the last model.
    const Model& model = models()[std::min(model_index, kModelCount - 1)];
    const float fs = effective_rate(sample_rate);
    const std::size_t length = ir_length(sample_rate);

    std::vector<float> ir(length, 0.0f);
    ir[0] = 1.0f;

    // A short diffuse tail: seeded noise under an exponential decay, faded in over 1.2 ms.
    std::vector<float> noise(length, 0.0f);
    // The noise stops after 22 ms, sample 1056 at 48 kHz, or at the last sample if that comes
    // first.
    const std::size_t noise_end = std::min(length - 1, static_cast<std::size_t>(std::round(0.022f * fs)));
    std::uint32_t state = model.seed;
    for (std::size_t i = 12; i < noise_end; ++i) {
        // The generator relies on unsigned wraparound at 32 bits. Changing the constants or the
        // seed changes the sound of the model.
        state = state * 1664525u + 1013904223u;
        // The top 24 bits fit a float exactly; dividing by 2^23 gives 0 up to just under 2, and
        // subtracting 1 centres that on zero.
        const float u = static_cast<float>(state >> 8) * (1.0f / 8388608.0f) - 1.0f;
        const float t = static_cast<float>(i) / fs;
        const float envelope = std::exp(-t * model.decay);
        const float ramp = std::min(t / 0.0012f, 1.0f);
        noise[i] = ramp * envelope * u * model.noise_level;
    }
    const auto smooth = biquad::low_pass(1550.0f, 0.707f, fs);
    // Two passes double the slope of the low-pass, leaving a darker tail.
    filter_in_place(noise, smooth);
    filter_in_place(noise, smooth);
    // Added before the cascade, so that impulse and tail both take on the cabinet's tonal curve.
    for (std::size_t i = 0; i < length; ++i) ir[i] += noise[i];

    for (const Section& sec : model.cascade) filter_in_place(ir, design(sec, fs));

    for (std::size_t k = 0; k < 64; ++k) {
        // The squared fade runs from 1 at k = 0 through 0.25 at k = 32 to about 0.0002 at k = 63,
        // avoiding a click where the response is cut off. The minimum length of 512 keeps length -
        // 64 from underflowing.
        const float f = 1.0f - static_cast<float>(k) / 64.0f;
        ir[length - 64 + k] *= f * f;
    }

    // Comes last, so that the level is set on the response with filter gains and fade already in
    // it.
    cabinet::normalize::normalize_level(ir, sample_rate);
    return ir;
}

}  // namespace kestova::backend::cab_ir
