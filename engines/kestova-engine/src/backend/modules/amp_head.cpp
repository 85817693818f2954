// Tube Amp Head: input voicing, one to four oversampled triode stages with interstage couplings,
// tone stack, power stage with supply sag, depth and presence, master.
#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

#include "backend/modules/fx_common.hpp"
#include "backend/modules/tone_modules.hpp"
#include "backend/vmath/vmath.hpp"

namespace kestova::backend::modules {
namespace biquad = fx_core::biquad;

namespace {

constexpr double kTwoPi = 6.283185307179586;

struct AmpModel {
    int stages;
    float input_hp_hz, input_peak_hz, input_peak_db;
    float c1_hp_hz, c1_lp_hz, c2_hp_hz, c2_lp_hz;
    float drive_base, drive_range, stage3_bias;
    float voicing_hz, voicing_db, low_mid_hz, low_mid_db;
    float power_drive, output_trim, depth_boost_db;
};

// Twin Clean, Tweed Blues, Brit Plexi, 5150 Lead, Modern Djent, Recto Heavy, Solo Liquid,
// Acoustic Air.
constexpr AmpModel kModels[8] = {
    {2, 62, 3400, 1.8f, 70, 11000, 70, 10000, 0.75f, 2.2f, 0.06f, 520, -2.0f, 260, -0.6f, 1.05f, 1.15f, 0.0f},
    {2, 68, 2000, 1.2f, 82, 7400, 85, 6800, 0.72f, 3.1f, 0.14f, 760, 1.0f, 290, -0.9f, 1.15f, 0.86f, 0.0f},
    {3, 78, 1900, 1.8f, 92, 6600, 96, 5900, 0.85f, 4.5f, 0.22f, 1150, 1.5f, 320, -1.6f, 1.3f, 0.62f, 0.0f},
    {4, 88, 2200, 1.8f, 95, 6000, 105, 5200, 1.25f, 6.8f, 0.36f, 1900, 1.0f, 340, -2.4f, 1.32f, 0.48f, 2.8f},
    {4, 112, 2350, 2.2f, 122, 6200, 128, 5400, 1.2f, 6.4f, 0.32f, 2100, 1.4f, 360, -3.0f, 1.24f, 0.5f, 1.8f},
    {4, 76, 2100, 1.6f, 86, 5800, 94, 5000, 1.3f, 7.2f, 0.42f, 620, -1.4f, 310, -2.0f, 1.38f, 0.46f, 2.8f},
    {4, 86, 1350, 1.8f, 96, 5400, 104, 4800, 1.35f, 6.6f, 0.34f, 880, 2.0f, 320, -1.6f, 1.35f, 0.48f, 1.8f},
    {1, 48, 4800, 2.2f, 55, 16000, 55, 16000, 0.85f, 0.6f, 0.02f, 600, -1.8f, 240, -1.2f, 1.0f, 1.7f, 0.0f},
};

// One-pole follower step at f Hz for rate r; the frequency is kept below 0.45 r.
float step(double f, double r) {
    const double s = 1.0 - std::exp(-kTwoPi * std::min(f, 0.45 * r) / r);
    return static_cast<float>(std::clamp(s, 0.0001, 0.999));
}

double peak_a(double db) { return std::pow(10.0, db / 40.0); }

}  // namespace

float TubeAmpHead::triode(float u) {
    if (u >= 0.0f) {
        const float x = 1.15f * u;
        return x / std::pow(1.0f + std::pow(x, 1.45f), 0.6896551f);
    }
    const float x = 0.82f * u;
    return -1.08f * std::fabs(x) / std::sqrt(1.0f + x * x);
}

void TubeAmpHead::triode_block(const float* u, float* out, std::size_t n) {
    // The same operations as triode, lane by lane: the positive side through the array powers,
    // the negative side and the choice between them in SSE registers (sqrtps and divps round
    // like their scalar forms). The oversampled signal keeps its sign over runs of many samples,
    // so only the groups of four with a lane on the positive side go through the powers, packed
    // one after another; the powers are computed value by value, so packing changes no bit.
    float* const x = x_.data();
    float* const q = q_.data();
    const __m128 abs_mask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    for (std::size_t start = 0; start < n; start += kPassUp) {
        const std::size_t m = std::min(kPassUp, n - start);
        const float* in = u + start;
        std::size_t packed = 0;
        for (std::size_t i = 0; i < m; i += 4) {
            const __m128 v = _mm_loadu_ps(in + i);
            const __m128 positive = _mm_cmpge_ps(v, _mm_setzero_ps());
            // The negative lanes' powers are never used: they run on 1, which keeps the group
            // clear of the powers' special cases. Stored always and kept only where a lane is
            // positive: no branch to mispredict where the sign changes.
            const __m128 x_in = _mm_mul_ps(_mm_set1_ps(1.15f), v);
            _mm_storeu_ps(x + packed,
                          _mm_or_ps(_mm_and_ps(positive, x_in), _mm_andnot_ps(positive, _mm_set1_ps(1.0f))));
            packed += _mm_movemask_ps(positive) != 0 ? 4 : 0;
        }
        if (packed > 0) vmath::pow_knee(x, 1.45f, 0.6896551f, q, packed);
        std::size_t next = 0;
        for (std::size_t i = 0; i < m; i += 4) {
            const __m128 v = _mm_loadu_ps(in + i);
            const __m128 take_positive = _mm_cmpge_ps(v, _mm_setzero_ps());
            const int lanes = _mm_movemask_ps(take_positive);
            // Each side only where some lane takes it.
            if (lanes == 0xF) {
                _mm_storeu_ps(out + start + i, _mm_div_ps(_mm_loadu_ps(x + next), _mm_loadu_ps(q + next)));
                next += 4;
                continue;
            }
            const __m128 xn = _mm_mul_ps(_mm_set1_ps(0.82f), v);
            const __m128 negative = _mm_div_ps(_mm_mul_ps(_mm_set1_ps(-1.08f), _mm_and_ps(xn, abs_mask)),
                                               _mm_sqrt_ps(_mm_add_ps(_mm_set1_ps(1.0f), _mm_mul_ps(xn, xn))));
            if (lanes == 0) {
                _mm_storeu_ps(out + start + i, negative);
                continue;
            }
            const __m128 positive = _mm_div_ps(_mm_loadu_ps(x + next), _mm_loadu_ps(q + next));
            next += 4;
            _mm_storeu_ps(out + start + i,
                          _mm_or_ps(_mm_and_ps(take_positive, positive), _mm_andnot_ps(take_positive, negative)));
        }
    }
}

TubeAmpHead::TubeAmpHead(float sample_rate)
    : sample_rate_(floor_rate(sample_rate)),
      oversampled_rate_(4.0f * sample_rate_),
      gain_glide_(gain_, 0.015f, sample_rate_),
      master_glide_(master_gain_, 0.015f, sample_rate_) {
    bias_rise_ = step(28.0, oversampled_rate_);
    bias_fall_ = step(10.0, oversampled_rate_);
    dc_step_ = step(12.0, sample_rate_);
    sag_rise_ = step(18.0, sample_rate_);
    sag_fall_ = step(10.0, sample_rate_);
    designed_.fill(std::numeric_limits<float>::quiet_NaN());
    volatile float stage2 = 0.14f, stage4 = 0.12f;
    t_stage2_ = triode(stage2);
    t_stage4_ = triode(stage4);
    design(1.5f, 0.8f, 2.2f, 2.8f, 3.0f);
}

void TubeAmpHead::design(float bass, float mid, float treble, float presence, float depth) {
    const AmpModel& m = kModels[model_];
    const float r = sample_rate_;
    const auto hz = [r](double f) { return limit_design_hz(f, r); };
    const auto finite = [](float v) { return std::isfinite(v) ? v : 0.0f; };
    const double input_hp = std::min(static_cast<double>(m.input_hp_hz) + (tight_ ? 32.0 : 0.0), 200.0);
    const double input_peak_db = static_cast<double>(m.input_peak_db) + (tight_ ? 0.8 : 0.0);
    filters_[InputHighPass].c = biquad::high_pass_divisor(hz(input_hp), 1.414, r);
    filters_[InputPeak].c = biquad::peaking_divisor(hz(m.input_peak_hz), peak_a(input_peak_db), 2.0, r);
    filters_[BrightShelf].c = biquad::high_shelf(static_cast<float>(hz(3600.0)), bright_ ? 3.2f : 0.0f, r, 0.707f);
    filters_[LowMidCut].c = biquad::peaking_divisor(hz(m.low_mid_hz), peak_a(m.low_mid_db), 2.2, r);
    filters_[VoicingPeak].c = biquad::peaking_divisor(hz(m.voicing_hz), peak_a(m.voicing_db), 2.0, r);
    filters_[Bass].c = biquad::low_shelf(110.0f, std::clamp(finite(bass), -12.0f, 12.0f), r, 0.72f);
    filters_[Mid].c = biquad::peaking_divisor(hz(660.0), peak_a(std::clamp(finite(mid), -12.0f, 12.0f)), 1.6, r);
    filters_[Treble].c =
        biquad::high_shelf(static_cast<float>(hz(2800.0)), std::clamp(finite(treble), -12.0f, 12.0f), r, 0.707f);
    const float depth_db = std::clamp(0.72f * finite(depth) + m.depth_boost_db, -8.0f, 10.5f);
    filters_[Depth].c = biquad::peaking_divisor(98.0, peak_a(depth_db), 2.3, r);
    filters_[Presence].c =
        biquad::high_shelf(static_cast<float>(hz(3400.0)), std::clamp(0.65f * finite(presence), -8.0f, 9.0f), r, 0.72f);

    const double k = tight_ ? 1.12 : 1.0;
    const double os = oversampled_rate_;
    const auto inter = [](double f) { return std::max(f, 10.0); };
    hp_step_ = {step(inter(k * m.c1_hp_hz), os), step(inter(k * m.c2_hp_hz), os), step(inter(k * 82.0), os)};
    lp_step_ = {step(inter(m.c1_lp_hz), os), step(inter(m.c2_lp_hz), os), step(4600.0, os)};
    // Through volatile like the fixed stages, so the offset is the signal path's run-time curve
    // even where the model is known at compile time.
    volatile float stage3 = -m.stage3_bias;
    t_stage3_ = triode(stage3);
}

void TubeAmpHead::update(const ModuleSettings& values, const ModuleDescriptor& descriptor) {
    const ModuleControls<domain::ModuleKind::Amp> controls(values, descriptor);
    const float gain = controls.clamped<"gain">();
    const float bass = controls.read<"bass">();
    const float mid = controls.read<"mid">();
    const float treble = controls.read<"treble">();
    const float presence = controls.read<"presence">();
    const float depth = controls.read<"depth">();
    const float master = controls.read<"master">();
    const bool tight = controls.read<"tight">() >= 0.5f;
    const bool bright = controls.read<"bright">() >= 0.5f;
    const float model = controls.read<"model">();

    if (std::isfinite(gain)) gain_ = gain;
    master_gain_ = fx::db_to_gain_or_one(master);
    gain_glide_.set(gain_);
    master_glide_.set(master_gain_);

    const std::array<float, 10> now = {
        gain, bass, mid, treble, presence, depth, master, tight ? 1.0f : 0.0f, bright ? 1.0f : 0.0f, model};
    bool same = true;
    for (std::size_t i = 0; i < now.size(); ++i) {
        if (!(std::isfinite(now[i]) && std::fabs(now[i] - designed_[i]) <= 1e-4f)) same = false;
    }
    if (same) return;
    const std::int32_t index = choice_index(model);
    model_ = (index >= 0 && index <= 6) ? static_cast<std::uint8_t>(index) : 7;
    tight_ = tight;
    bright_ = bright;
    design(bass, mid, treble, presence, depth);
    designed_ = now;
}

std::array<float, 3> TubeAmpHead::coupling_high_pass_hz() const {
    const AmpModel& m = kModels[model_];
    const float k = tight_ ? 1.12f : 1.0f;
    return {k * m.c1_hp_hz, k * m.c2_hp_hz, k * 82.0f};
}

namespace {

// The first stage's input side over a run of samples: the bias follows the level sample by
// sample; the curve's argument and the bias are kept, and each bias that differs from the one
// before is listed for the curve.
struct Follower {
    const float* v;
    float *arg, *bias, *changed_biases;
    std::size_t changed;
    float state, last, k1, rise, fall;
    // The drive factor per sample while the gain glides, else null (k1 for every sample).
    const float* ks = nullptr;
    void step(std::size_t i) {
        const float a = (ks ? ks[i] : k1) * v[i];
        const float mag = std::fabs(a);
        state += (mag - state) * (mag > state ? rise : fall);
        const float b = std::min(0.14f * state, 0.2f) + 0.08f;
        arg[i] = a + b;
        bias[i] = b;
        if (!(b == last)) changed_biases[changed++] = b;
        last = b;
    }
};

// One interstage coupling over a run of samples in place: a one-pole high-pass, a one-pole
// low-pass, then the next stage's argument k l + offset.
struct Coupling {
    float* v;
    float h, l, hp, lp, k, offset;
    const float* ks = nullptr;  // as the follower's
    void step(std::size_t i) {
        h += (v[i] - h) * hp;
        l += ((v[i] - h) - l) * lp;
        v[i] = (ks ? ks[i] : k) * l + offset;
    }
};

// Samples [begin, end) of the chains set in Mask (bit 0 the follower, bit s coupling s - 1),
// side by side in one loop. Each chain is serial from sample to sample, but the chains are
// independent of each other, so the processor overlaps them. They run on local copies, which
// the stores through the sample pointers cannot alias.
template <unsigned Mask>
void run_chains(Follower& follower, std::array<Coupling, 3>& couplings, std::size_t begin, std::size_t end) {
    Follower f = follower;
    Coupling c0 = couplings[0], c1 = couplings[1], c2 = couplings[2];
    for (std::size_t i = begin; i < end; ++i) {
        if constexpr ((Mask & 1u) != 0) f.step(i);
        if constexpr ((Mask & 2u) != 0) c0.step(i);
        if constexpr ((Mask & 4u) != 0) c1.step(i);
        if constexpr ((Mask & 8u) != 0) c2.step(i);
    }
    follower = f;
    couplings = {c0, c1, c2};
}

using ChainRunner = void (*)(Follower&, std::array<Coupling, 3>&, std::size_t, std::size_t);
template <std::size_t... M>
constexpr std::array<ChainRunner, sizeof...(M)> chain_runners(std::index_sequence<M...>) {
    return {&run_chains<static_cast<unsigned>(M)>...};
}
constexpr std::array<ChainRunner, 16> kChainRunners = chain_runners(std::make_index_sequence<16>{});

}  // namespace

void TubeAmpHead::preamp(float* v, std::size_t n, float drive, bool gliding) {
    // The stages are pipelined over blocks of the pass: while the first stage's follower runs on
    // one block, the first coupling runs on the block before (whose first curve is done), the
    // second on the one before that, and so on, all in one loop; then each block's stateless
    // curve. Every sample goes through the same operations in the same order as stage after
    // stage over the whole pass, so the same bits.
    constexpr std::size_t kBlock = 64;
    const AmpModel& model = kModels[model_];
    const std::size_t stages = static_cast<std::size_t>(model.stages);
    const float k1 = 0.34f * drive + 1.05f;
    const float k3 = 0.26f * drive + 1.25f;
    const std::array<float, 3> k = {k1, k3, 1.32f};
    const std::array<float, 3> offset = {0.14f, -model.stage3_bias, 0.12f};
    const std::array<float, 3> after = {t_stage2_, t_stage3_, t_stage4_};
    Follower f{v,  arg_.data(), bias_.data(), bias_curve_.data(), 0, bias_follower_, cached_bias_,
               k1, bias_rise_,  bias_fall_};
    std::array<Coupling, 3> c{};
    for (std::size_t i = 0; i < 3; ++i) {
        c[i] = {v, coupling_h_[i], coupling_l_[i], hp_step_[i], lp_step_[i], k[i], offset[i]};
    }
    // Per-sample factors of the first, second (same as the first) and third stage.
    const std::array<const float*, 3> ks = {k1_.data(), k3_.data(), nullptr};
    const std::size_t blocks = (n + kBlock - 1) / kBlock;
    for (std::size_t step = 0; step + 1 < blocks + stages; ++step) {
        // Chain s works on block step - s.
        unsigned mask = 0;
        std::array<std::size_t, 4> start{}, length{};
        std::size_t common = kBlock;
        for (std::size_t s = 0; s < stages; ++s) {
            if (step < s || step - s >= blocks) continue;
            mask |= 1u << s;
            start[s] = (step - s) * kBlock;
            length[s] = std::min(kBlock, n - start[s]);
            common = std::min(common, length[s]);
        }
        if ((mask & 1u) != 0) {
            f.v = v + start[0];
            f.arg = arg_.data() + start[0];
            f.bias = bias_.data() + start[0];
            f.changed_biases = bias_curve_.data() + start[0];
            f.changed = 0;
            f.ks = gliding ? k1_.data() + start[0] : nullptr;
        }
        for (std::size_t s = 1; s < stages; ++s) {
            c[s - 1].v = v + start[s];
            c[s - 1].ks = gliding && ks[s - 1] ? ks[s - 1] + start[s] : nullptr;
        }
        kChainRunners[mask](f, c, 0, common);
        // Only the last block can be short: the others finish alone.
        for (std::size_t s = 0; s < stages; ++s) {
            if ((mask & (1u << s)) != 0 && length[s] > common) kChainRunners[1u << s](f, c, common, length[s]);
        }
        if ((mask & 1u) != 0) {
            float* const out = v + start[0];
            const float* const bias = f.bias;
            float* const curve = f.changed_biases;
            triode_block(f.arg, out, length[0]);
            if (f.changed > 0) triode_block(curve, curve, (f.changed + 3) & ~std::size_t{3});
            std::size_t next = 0;
            for (std::size_t i = 0; i < length[0]; ++i) {
                if (!(bias[i] == cached_bias_)) {
                    cached_bias_ = bias[i];
                    cached_bias_curve_ = curve[next++];
                }
                out[i] -= cached_bias_curve_;
            }
        }
        for (std::size_t s = 1; s < stages; ++s) {
            if ((mask & (1u << s)) == 0) continue;
            float* const out = v + start[s];
            triode_block(out, out, length[s]);
            for (std::size_t i = 0; i < length[s]; ++i) out[i] -= after[s - 1];
        }
    }
    bias_follower_ = f.state;
    for (std::size_t i = 0; i < 3; ++i) {
        coupling_h_[i] = c[i].h;
        coupling_l_[i] = c[i].l;
    }
}

float TubeAmpHead::drive_for(float gain) const {
    const AmpModel& m = kModels[model_];
    const float g = std::clamp(gain / 10.0f, 0.0f, 1.0f);
    return m.drive_base + m.drive_range * (0.35f * g + 0.65f * g * g);
}

void TubeAmpHead::process_mono(std::span<float> buffer) {
    const float g = std::clamp(gain_ / 10.0f, 0.0f, 1.0f);
    const float drive = drive_for(gain_);
    float largest = 0.0f;
    for (std::size_t start = 0; start < buffer.size(); start += kPass) {
        largest = std::max(largest, process_pass(buffer.data() + start, std::min(kPass, buffer.size() - start), drive));
    }
    const float target = std::clamp(0.42f * g + 0.18f + 0.45f * largest, 0.0f, 1.0f);
    meter_ += (target - meter_) * 0.25f;
}

float TubeAmpHead::process_pass(float* buffer, std::size_t n, float drive) {
    // The stages run one or a few at a time over the whole pass. Each filter's state is a serial
    // chain from one sample to the next; a loop with few chains is short enough that the processor
    // overlaps many of its samples, where one long loop through every filter would wait on each.
    // The states are worked on in local copies, which the stores through the sample pointers
    // cannot alias, so they stay in registers. The same operations per sample in the same order
    // as one loop, so the same bits.
    const AmpModel& m = kModels[model_];
    float* const up = up_.data();
    float* const power = power_.data();
    {
        Section a = filters_[InputHighPass], b = filters_[InputPeak], c = filters_[BrightShelf];
        for (std::size_t i = 0; i < n; ++i) buffer[i] = c.run(b.run(a.run(buffer[i])));
        filters_[InputHighPass] = a;
        filters_[InputPeak] = b;
        filters_[BrightShelf] = c;
    }
    {
        fx_core::Oversampler4x os = oversampler_;
        for (std::size_t i = 0; i < n; ++i) {
            const std::array<float, 4> o = os.upsample(buffer[i]);
            std::copy(o.begin(), o.end(), up + 4 * i);
        }
        oversampler_ = os;
    }
    // A gain on its way glides the drive sample by sample.
    const bool gliding = gain_glide_.moving();
    if (gliding) {
        for (std::size_t i = 0; i < n; ++i) {
            const float d = drive_for(gain_glide_.next());
            const float k1 = 0.34f * d + 1.05f, k3 = 0.26f * d + 1.25f;
            for (std::size_t j = 4 * i; j < 4 * i + 4; ++j) {
                k1_[j] = k1;
                k3_[j] = k3;
            }
        }
    }
    preamp(up, 4 * n, drive, gliding);
    {
        fx_core::Oversampler4x os = oversampler_;
        for (std::size_t i = 0; i < n; ++i) {
            power[i] = os.downsample({up[4 * i], up[4 * i + 1], up[4 * i + 2], up[4 * i + 3]});
        }
        oversampler_ = os;
    }
    {
        Section a = filters_[LowMidCut], b = filters_[VoicingPeak];
        float dc = dc_tracker_;
        const float dc_step = dc_step_;
        for (std::size_t i = 0; i < n; ++i) {
            float r = power[i];
            dc += (r - dc) * dc_step;
            r -= dc;
            power[i] = b.run(a.run(r));
        }
        dc_tracker_ = dc;
        filters_[LowMidCut] = a;
        filters_[VoicingPeak] = b;
    }
    {
        Section a = filters_[Bass], b = filters_[Mid], c = filters_[Treble];
        for (std::size_t i = 0; i < n; ++i) power[i] = c.run(b.run(a.run(power[i])));
        filters_[Bass] = a;
        filters_[Mid] = b;
        filters_[Treble] = c;
    }
    {
        float sag = sag_;
        const float drive_in = m.power_drive, rise = sag_rise_, fall = sag_fall_;
        for (std::size_t i = 0; i < n; ++i) {
            const float p = power[i] * drive_in;
            const float mag = std::fabs(p);
            sag += (mag - sag) * (mag > sag ? rise : fall);
            power[i] = p / (1.0f + 0.28f * sag);
        }
        sag_ = sag;
    }
    // The power stage's saturation holds no state: all of the pass at once.
    vmath::tanh(power, power, n);
    float largest = 0.0f;
    {
        Section a = filters_[Depth], b = filters_[Presence];
        const float trim = m.output_trim;
        fx::Glide master = master_glide_;
        for (std::size_t i = 0; i < n; ++i) {
            const float q = 0.92f * power[i];
            const float y = b.run(a.run(q)) * trim * (master.moving() ? master.next() : master.current());
            buffer[i] = std::clamp(y, -1.8f, 1.8f);
            largest = std::max(largest, std::fabs(q));
        }
        filters_[Depth] = a;
        filters_[Presence] = b;
        master_glide_ = master;
    }
    return largest;
}

void TubeAmpHead::reset() {
    oversampler_.reset();
    for (Section& f : filters_) f.clear();
    coupling_h_.fill(0.0f);
    coupling_l_.fill(0.0f);
    bias_follower_ = 0.0f;
    dc_tracker_ = 0.0f;
    sag_ = 0.0f;
    cached_bias_ = std::numeric_limits<float>::quiet_NaN();
    gain_glide_.jump();
    master_glide_.jump();
}

}  // namespace kestova::backend::modules
