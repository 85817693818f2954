#include "backend/chain/prepared.hpp"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <tuple>

#include "backend/modules/fx_common.hpp"

namespace kestova::backend {
namespace {

constexpr std::size_t kBlock = modules::kMaxBlock;

// Fade lengths the output stays silent after a change took effect: an amp or a drive retuned while
// a note sounds, or started afresh on it, rings for a few tens of milliseconds (40 ms).
constexpr std::int32_t kHoldFades = 8;
// A circuit started afresh on a held note rings for as long (40 ms) before its twin is heard; then
// the module crossfades to it over a span long enough that two circuits apart in level and
// phase blend without a corner (20 ms).
constexpr float kTwinWarmSeconds = 0.040f;
constexpr float kTwinCrossfadeSeconds = 0.020f;
// How long a module switched on or off takes to crossfade with what passes it by. A step of level
// or of harmonics ahead of a high-gain amp, or into a limiter that clamps each new peak at once,
// comes out as a burst of highs unless it spreads over several cycles of the lowest notes.
constexpr float kSwitchSeconds = 0.040f;
// The shade of such a switch: what the chain passes on is heard through two one-pole low-passes
// (800 Hz) in the middle of the fade, and not at all at either end, where what passes the module
// by peaks more than 4.5 dB over the module's output (fully from 8 dB); that contrast, taken block
// by block, glides over 10 ms, so the shade never steps.
constexpr float kShadeHz = 800.0f;
constexpr float kContrastFromDb = 4.5f, kContrastFullDb = 8.0f;
constexpr float kContrastSeconds = 0.010f;

// A frame of a module's switch: its share, and how dark what the chain passes on is heard.
struct Mix {
    float share, shade;
};

// |v| per lane, with a NaN lane turned into +0 (which no maximum of magnitudes can exceed).
__m128 magnitude_or_zero(__m128 v) {
    const __m128 a = _mm_and_ps(v, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)));
    return _mm_andnot_ps(_mm_cmpunord_ps(a, a), a);
}

float horizontal_max(__m128 v) {
    v = _mm_max_ps(v, _mm_movehl_ps(v, v));
    return _mm_cvtss_f32(_mm_max_ss(v, _mm_shuffle_ps(v, v, 1)));
}

// All-ones lanes where v is finite (an exponent field below all ones).
__m128 finite_mask(__m128 v) {
    const __m128i bits = _mm_and_si128(_mm_castps_si128(v), _mm_set1_epi32(0x7FFFFFFF));
    return _mm_castsi128_ps(_mm_cmplt_epi32(bits, _mm_set1_epi32(0x7F800000)));
}

// The largest magnitude of p[0..n) and peak, NaN samples skipped (as fmax skips them). Four lanes
// at a time: a maximum does not depend on the order it is taken in, so the value is the same.
float peak_of(const float* p, std::size_t n, float peak = 0.0f) {
    std::size_t i = 0;
    __m128 lanes = _mm_setzero_ps();
    for (; i + 4 <= n; i += 4) lanes = _mm_max_ps(lanes, magnitude_or_zero(_mm_loadu_ps(p + i)));
    peak = modules::fx::fmax_inline(peak, horizontal_max(lanes));
    for (; i < n; ++i) peak = modules::fx::fmax_inline(peak, std::fabs(p[i]));
    return peak;
}

float level_from_peak(float peak) {
    if (!(peak > 0.0f) || !std::isfinite(peak)) return -60.0f;
    return std::max(20.0f * std::log10(peak), -60.0f);
}

std::uint64_t saturating_frames(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 18446744073709551615.0f) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(v);
}

float finite_or_zero(float v) { return std::isfinite(v) ? v : 0.0f; }

// The largest input sample a module is given: 96 dB over full scale, far above any real signal,
// yet low enough that no gain stage, filter or envelope of the chain overflows on it. A huge but
// finite sample (3e38 passes the finite check) would otherwise fill side-chain and filter state
// with infinities that a module's own output never shows.
constexpr float kInputLimit = 65536.0f;

float module_input(float v) { return std::isfinite(v) ? std::clamp(v, -kInputLimit, kInputLimit) : 0.0f; }

// The mono sum of a pair. Two huge finite samples would overflow in the plain sum; only then is
// each half taken first (the plain form stays exact to the bit for every other input).
float half_sum(float l, float r) {
    const float s = (l + r) * 0.5f;
    return std::isfinite(s) ? s : l * 0.5f + r * 0.5f;
}

// True when every sample is finite: an exponent field of all ones marks infinity and NaN. Integer
// compares keep the scan cheap enough to run after every module.
bool all_finite(const float* p, std::size_t n) {
    std::uint32_t worst = 0;
    for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t bits;
        std::memcpy(&bits, p + i, sizeof bits);
        worst = std::max(worst, bits & 0x7FFFFFFFu);
    }
    return worst < 0x7F800000u;
}

// Both value blocks choose the same circuit: every choice control of the kind the same.
bool same_circuit(std::uint8_t kind, const ModuleSettings& a, const ModuleSettings& b) {
    const auto controls = controls_of(descriptor_of(kind));
    for (std::size_t c = 0; c < controls.size() && c < kValueSlots; ++c) {
        if (!controls[c].is_choice()) continue;
        if (modules::choice_index(slot_value(a, c)) != modules::choice_index(slot_value(b, c))) return false;
    }
    return true;
}

// The share of the twin at each frame of the block, in place over the module's output: none
// while it warms up, then the crossfade to it.
void blend_twin(std::uint32_t& warm, std::uint32_t& fade, std::uint32_t frames, std::size_t n, float* out,
                const float* twin, float* out_right, const float* twin_right) {
    for (std::size_t i = 0; i < n; ++i) {
        if (warm > 0) {
            --warm;
            continue;
        }
        if (fade < frames) ++fade;
        const float g = modules::fx::crossfade_gain(fade, frames);
        out[i] += (twin[i] - out[i]) * g;
        if (out_right) out_right[i] += (twin_right[i] - out_right[i]) * g;
    }
}

// max(reading, current), a NaN reading ignored.
float take_max(float current, float reading) { return reading > current ? reading : current; }

}  // namespace

ModuleTiming chain_timing(const RackState& rack, float sample_rate, std::size_t custom_ir_frames) {
    if (rack_bypass(rack)) return {};
    std::uint64_t latency = 0;
    std::uint64_t tail = 0;
    bool endless = false;
    std::array<bool, kModuleKinds> counted{};
    const std::size_t length = std::min(chain_length(rack), kModuleKinds);
    for (std::size_t i = 0; i < length; ++i) {
        const std::uint8_t kind = chain_kind(rack, i);
        // The chain plays a kind once, and never one outside 0..15.
        if (kind >= kModuleKinds || counted[kind]) continue;
        counted[kind] = true;
        if (!module_enabled(module_of(rack, kind))) continue;
        const ModuleTiming t = modules::module_timing(kind, module_of(rack, kind), sample_rate, custom_ir_frames);
        latency += t.latency;
        tail += t.tail;
        endless = endless || t.endless;
    }
    constexpr std::uint64_t kMost = std::numeric_limits<std::uint32_t>::max();
    return {static_cast<std::uint32_t>(std::min(latency, kMost)), static_cast<std::uint32_t>(std::min(tail, kMost)),
            endless};
}

PreparedChain::PreparedChain(std::uint32_t sample_rate, const RackState& rack)
    : scratch_(new float[kBlock]()),
      master_(static_cast<float>(std::max<std::uint32_t>(sample_rate, 8000)),
              MasterStageConfig{std::nullopt, 0.95f, 60.0f}),
      meters_(std::make_shared<ChainMeters>()) {
    const std::uint32_t rate = std::max<std::uint32_t>(sample_rate, 8000);
    sample_rate_ = static_cast<float>(rate);
    for (std::uint8_t kind = 0; kind < kModuleKinds; ++kind) {
        Slot& slot = processors_[kind];
        slot.kind = kind;
        slot.processor = modules::create_module(kind, sample_rate_, kBlock);
        slot.stereo = slot.processor->is_stereo();
        if (choices_switch_circuit(descriptor_of(kind))) slot.twin = modules::create_module(kind, sample_rate_, kBlock);
    }
    gain_coefficient_ = modules::fx::one_pole(0.015f, sample_rate_);
    fade_frames_ = modules::fx::crossfade_frames(sample_rate_);
    switch_frames_ = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(kSwitchSeconds * sample_rate_));
    shade_coefficient_ = modules::fx::one_pole(1.0f / (modules::fx::kTwoPi * kShadeHz), sample_rate_);
    contrast_coefficient_ = modules::fx::one_pole(kContrastSeconds, sample_rate_);
    duck_ = static_cast<std::int32_t>(fade_frames_);
    input_left_.reset(new float[kBlock]());
    input_right_.reset(new float[kBlock]());
    dry_left_.reset(new float[kBlock]());
    dry_right_.reset(new float[kBlock]());
    duck_gain_.reset(new float[kBlock]());
    twin_left_.reset(new float[kBlock]());
    twin_right_.reset(new float[kBlock]());
    twin_warm_frames_ = static_cast<std::uint32_t>(kTwinWarmSeconds * sample_rate_);
    twin_frames_ = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(kTwinCrossfadeSeconds * sample_rate_));
    gain_current_ = gain_target_ = 1.0f;
    limiter_on_ = true;
    for (std::size_t i = 0; i < kModuleKinds; ++i) order_[i] = static_cast<std::uint8_t>(i);
    order_length_ = kModuleKinds;
    apply_rack(rack);
    reset();
}

void PreparedChain::apply_rack(const RackState& rack) {
    // Once the chain has been heard, a change that would step the sound waits for the output to
    // fade out; a newer rack replaces a waiting one.
    const bool heard = frames_processed_ > 0 && bypass_fade_ < fade_frames_;
    if (pending_ || (applied_ && heard && steps_sound(rack))) {
        pending_rack_ = rack;
        pending_ = true;
        return;
    }
    apply_now(rack, !(applied_ && heard));
}

bool PreparedChain::steps_sound(const RackState& rack) const {
    // Heard now: in the order and switched on or still fading out.
    const auto heard_now = [&](std::uint8_t kind) { return enabled_[kind] || processors_[kind].fade > 0; };
    std::array<int, kModuleKinds> new_position;
    new_position.fill(-1);
    const std::size_t length = std::min(chain_length(rack), kModuleKinds);
    for (std::size_t i = 0; i < length; ++i) {
        const std::uint8_t kind = chain_kind(rack, i);
        if (kind < kModuleKinds) new_position[kind] = static_cast<int>(i);
    }
    // The modules heard now stay in the order and keep their sequence; any other module may
    // come, go or move, since it fades in or out where it stands.
    int last = -1;
    for (std::size_t p = 0; p < order_length_; ++p) {
        const std::uint8_t kind = order_[p];
        if (!heard_now(kind)) continue;
        if (new_position[kind] < last) return true;  // also when it left the order (-1)
        last = new_position[kind];
    }
    // A new choice that switches a module's circuit outright (an amp model, a drive circuit, a
    // tremolo shape, a phaser's stage count), in a module heard before or after, goes to its twin
    // when the rack changes nothing but that module's controls. (The cabinet crossfades its own
    // responses; the gate's and compressor's modes move envelopes and times that follow smoothly,
    // as do the chorus's and delay's sync, the delay's mode, the reverb's space and freeze and
    // Peak Guard's style.) Together with a change to any other module (a whole rig
    // loaded at once) the chain fades out and in instead: the twin would crossfade one module
    // while the others switch and glide around it.
    int switching = -1;
    for (std::uint8_t kind = 0; kind < kModuleKinds; ++kind) {
        if (!choices_switch_circuit(descriptor_of(kind))) continue;
        const bool heard_after = new_position[kind] >= 0 && module_enabled(module_of(rack, kind));
        if (!heard_now(kind) && !heard_after) continue;
        if (same_circuit(kind, applied_values_[kind], module_of(rack, kind))) continue;
        if (switching >= 0) return true;
        switching = kind;
    }
    if (switching < 0) return false;
    for (std::uint8_t kind = 0; kind < kModuleKinds; ++kind) {
        if (kind != switching && !(module_of(rack, kind) == applied_values_[kind])) return true;
    }
    return false;
}

void PreparedChain::apply_now(const RackState& rack, bool silent) {
    // A knob turn or a stomp changes one module; a rig loaded (or an A/B slot, an undo of a rig
    // change) changes several at once, and then a module's glides need not follow a hand.
    std::size_t changed = 0;
    for (std::uint8_t kind = 0; kind < kModuleKinds; ++kind) changed += applied_values_[kind] != module_of(rack, kind);
    const bool new_rig = applied_ && changed > 1;
    applied_ = true;
    for (std::uint8_t kind = 0; kind < kModuleKinds; ++kind) applied_values_[kind] = module_of(rack, kind);
    enabled_.fill(false);
    const std::size_t length = std::min(chain_length(rack), kModuleKinds);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < length; ++i) {
        const std::uint8_t kind = chain_kind(rack, i);
        // A kind byte outside the catalogue would index past the slot table: such an entry is skipped.
        if (kind >= kModuleKinds) continue;
        order_[kept++] = kind;
        enabled_[kind] = module_enabled(module_of(rack, kind));
    }
    order_length_ = kept;

    const float tempo = tempo_bpm(rack);
    for (std::uint8_t kind = 0; kind < kModuleKinds; ++kind) {
        Slot& slot = processors_[kind];
        slot.processor->set_tempo(tempo);
        if (slot.twin) slot.twin->set_tempo(tempo);
        follow_values(slot, silent);
        if (new_rig) {
            slot.processor->take_new_rig();
            if (slot.twin) slot.twin->take_new_rig();
        }
        slot.repeats = modules::module_timing(kind, module_of(rack, kind), sample_rate_, 0).endless;
    }

    rack_bypass_ = rack_bypass(rack);

    const float level = master_level_db(rack);
    if (!std::isfinite(level)) {
        gain_target_ = 1.0f;
    } else {
        const float target = std::pow(10.0f, level / 20.0f);
        if (std::isfinite(target)) gain_target_ = target;
    }

    const bool limiter = master_limiter(rack);
    if (limiter != limiter_on_) {
        limiter_on_ = limiter;
        master_.configure(MasterStageConfig{std::nullopt, limiter ? 0.97f : 1.0f, 60.0f});
    }
}

void PreparedChain::follow_values(Slot& slot, bool silent) {
    const ModuleSettings& wanted = applied_values_[slot.kind];
    const ModuleDescriptor& descriptor = descriptor_of(slot.kind);
    // Heard now, or about to be once it has settled: a circuit stepped under it would be heard.
    const bool heard = !silent && !slot.idle && (slot.fade > 0 || slot.settle > 0);
    if (!slot.twin || !heard) {
        slot.processor->update(wanted, descriptor);
        slot.values = wanted;
        slot.twin_on = slot.behind = false;
        return;
    }
    if (slot.twin_on) {
        if (same_circuit(slot.kind, wanted, slot.twin_values)) {
            // The circuit coming in glides to the new values as a module at rest would.
            slot.twin->update(wanted, descriptor);
            slot.twin_values = wanted;
            slot.behind = false;
        } else if (slot.twin_fade == 0) {
            start_twin(slot);  // not heard yet: it starts again on the newer circuit
        } else {
            slot.behind = true;  // taken up once this crossfade is done
        }
        return;
    }
    if (same_circuit(slot.kind, wanted, slot.values)) {
        slot.processor->update(wanted, descriptor);
        slot.values = wanted;
        slot.behind = false;
    } else if (!enabled_[slot.kind]) {
        slot.behind = true;  // it fades out on the circuit it plays, and takes the new one once out of use
    } else {
        start_twin(slot);
    }
}

void PreparedChain::start_twin(Slot& slot) {
    const ModuleSettings& wanted = applied_values_[slot.kind];
    slot.twin->reset();
    slot.twin->update(wanted, descriptor_of(slot.kind));
    slot.twin_values = wanted;
    slot.twin_on = true;
    slot.twin_warm = std::max(twin_warm_frames_, slot.twin->settle_frames());
    slot.twin_fade = 0;
    slot.behind = false;
}

void PreparedChain::process(std::span<float> left, std::span<float> right) {
    const std::size_t total = std::min(left.size(), right.size());
    for (std::size_t start = 0; start < total;) {
        std::size_t n = std::min(kBlock, total - start);
        if (pending_) {
            const bool unheard = frames_processed_ == 0 || bypass_fade_ == fade_frames_;
            if (duck_ <= 0 || unheard) {
                // Silent (or not heard at all): the waiting rack takes effect, and every module
                // stands where it is going, so only the output fades in again.
                apply_now(pending_rack_, true);
                pending_ = false;
                settle_module_fades();
                // The output stays silent a while longer while modules that start afresh or under
                // new settings get over their first transient.
                if (!unheard) duck_ = -kHoldFades * static_cast<std::int32_t>(fade_frames_);
            } else {
                // The block ends where the fade-out does, so the new rack plays from that frame.
                n = std::min<std::size_t>(n, static_cast<std::size_t>(std::max(duck_, 1)));
            }
        }
        process_block(left.data() + start, right.data() + start, n);
        start += n;
    }
}

void PreparedChain::settle_module_fades() {
    for (std::uint8_t kind = 0; kind < kModuleKinds; ++kind) {
        Slot& slot = processors_[kind];
        if (slot.idle && (slot.twin_on || slot.behind)) follow_values(slot, true);
        // Reset when it next runs (idle), or reset and not yet settled: heard at once, it would
        // play the step where its lines first reach signal.
        const bool settling = slot.idle ? slot.processor->settle_frames() > 0 : slot.settle > 0;
        slot.fade = enabled_[kind] && !settling ? switch_frames_ : 0;
        if (!enabled_[kind]) slot.settle = 0;
        if (slot.fade == 0 && slot.settle == 0) slot.idle = true;
    }
}

void PreparedChain::snap_fades() {
    if (pending_) {
        apply_now(pending_rack_, true);
        pending_ = false;
    }
    settle_module_fades();
    bypass_fade_ = (host_bypass || rack_bypass_) ? fade_frames_ : 0;
    duck_ = static_cast<std::int32_t>(fade_frames_);
}

bool PreparedChain::run_module(Slot& slot, bool enabled, bool& mono, std::size_t n, float* left, float* right) {
    if (!enabled && slot.fade == 0) {
        slot.idle = true;
        return false;
    }
    // While the output is held silent after a change, a module that delays what it plays waits:
    // it would only take the others' first transient into its lines.
    if (slot.idle && duck_ < 0 && slot.processor->settle_frames() > 0) return false;
    const std::uint32_t goal = enabled ? switch_frames_ : 0;
    const std::uint32_t frames = fade_frames_;
    // Back in use: it starts from silence, whatever it held when it went out of use, and is fed
    // its input fading in, so that no filter or envelope of it starts on a step of the signal
    // (a reverb would ring on with that step in its tail). A module that delays what it plays is
    // also held out until its lines hold that signal at every tap.
    if (slot.idle) {
        if (slot.twin_on || slot.behind) follow_values(slot, true);
        slot.processor->reset();
        slot.idle = false;
        slot.settle = slot.fade < goal ? slot.processor->settle_frames() : 0;
        slot.onset = slot.fade < goal ? 0 : frames;
    }
    // A module that repeats what it hears (a delay, a reverb) is faded out with the output before
    // a change, stays out while the output is held silent and comes back as it fades in, its input
    // fading the same way: whatever the others play while they settle on the change would
    // otherwise come back in its repeats and tail long after, and a cut input would ring on in
    // them. What passes it by meanwhile keeps the modules after it (a limiter) where they are.
    const bool ducked = slot.repeats && (pending_ || duck_ < static_cast<std::int32_t>(frames));
    float* const duck_gain = duck_gain_.get();
    if (ducked) {
        const auto full = static_cast<std::int32_t>(frames);
        std::int32_t at = duck_;
        for (std::size_t i = 0; i < n; ++i) {
            at = pending_ ? std::max(at - 1, 0) : std::min(at + 1, full);
            duck_gain[i] = modules::fx::crossfade_gain(static_cast<std::uint32_t>(std::max(at, 0)), frames);
        }
    }
    const auto duck_input = [&](float* a, float* b) {
        for (std::size_t i = 0; i < n; ++i) {
            a[i] *= duck_gain[i];
            if (b) b[i] *= duck_gain[i];
        }
    };
    if (goal == 0) slot.settle = 0;
    const bool fading = slot.fade != goal || slot.settle > 0 || ducked;
    // The module's share of frame i, stepping the fade towards its goal first.
    std::uint32_t fade = slot.fade;
    std::uint32_t settle = slot.settle;
    const auto share = [&]() {
        if (settle > 0) {
            --settle;
        } else if (fade < goal) {
            ++fade;
        } else if (fade > goal) {
            --fade;
        }
        return modules::fx::crossfade_gain(fade, switch_frames_);
    };
    std::size_t frame = 0;
    // Through the middle of a switch, a module far apart in level from what passes it by is heard
    // darker: at part level, a hot path (a fuzz's square with the amp after it switched) would
    // reach a bound further on below the level at which that bound rounds off its edges, and be
    // heard brighter than either steady state, however long the fade.
    if (!fading) slot.shading = false;
    float contrast = 0.0f;
    const auto heard = [&]() {
        const float g = share();
        slot.contrast += (contrast - slot.contrast) * contrast_coefficient_;
        const float outer = std::max(g, 1.0f - g), outer2 = outer * outer;
        return Mix{ducked ? g * duck_gain[frame++] : g, slot.contrast * (1.0f - outer * outer2 * outer2 * outer2)};
    };
    const auto shaded = [&](std::size_t channel, float x, float shade) {
        float& first = slot.shade[2 * channel];
        float& second = slot.shade[2 * channel + 1];
        first += shade_coefficient_ * (x - first);
        second += shade_coefficient_ * (first - second);
        return shade > 0.0f ? x - (x - second) * shade : x;
    };
    // How far apart the module's output and its dry side are over the block.
    const auto contrast_of = [&](float dry_peak, float wet_peak) {
        if (!(dry_peak > wet_peak)) return 0.0f;
        const float apart = wet_peak > 0.0f ? 20.0f * std::log10(dry_peak / wet_peak) : kContrastFullDb;
        const float c = std::clamp((apart - kContrastFromDb) / (kContrastFullDb - kContrastFromDb), 0.0f, 1.0f);
        // A switch starts with no shade at all, so its contrast need not glide in.
        if (!slot.shading) slot.contrast = c;
        slot.shading = true;
        return c;
    };
    // The module's input faded in since its reset, in place, after the dry side was kept.
    const auto onset = [&](float* a, float* b) {
        for (std::size_t i = 0; i < n && slot.onset < frames; ++i) {
            const float g = modules::fx::crossfade_gain(++slot.onset, frames);
            a[i] *= g;
            if (b) b[i] *= g;
        }
    };
    float* const scratch = scratch_.get();
    float* const dry_left = dry_left_.get();
    float* const dry_right = dry_right_.get();
    float* const twin_left = twin_left_.get();
    float* const twin_right = twin_right_.get();
    const std::span<float> mono_span(scratch, n), left_span(left, n), right_span(right, n);
    // A module whose output turns non-finite has overflowed its own state (a huge but finite
    // input can do that): it starts again from silence and its block is dropped, so that
    // neither it nor anything after it stays stuck on infinities or NaN.
    if (slot.stereo) {
        if (mono) {
            std::copy_n(scratch, n, left);
            std::copy_n(scratch, n, right);
            mono = false;
        }
        if (fading) {
            std::copy_n(left, n, dry_left);
            std::copy_n(right, n, dry_right);
        }
        if (ducked) duck_input(left, right);
        if (slot.onset < frames) onset(left, right);
        if (slot.twin_on) {
            std::copy_n(left, n, twin_left);
            std::copy_n(right, n, twin_right);
        }
        slot.processor->process_stereo(left_span, right_span);
        if (!all_finite(left, n) || !all_finite(right, n)) {
            slot.processor->reset();
            std::fill_n(left, n, 0.0f);
            std::fill_n(right, n, 0.0f);
        }
        if (slot.twin_on) {
            slot.twin->process_stereo(std::span<float>(twin_left, n), std::span<float>(twin_right, n));
            if (!all_finite(twin_left, n) || !all_finite(twin_right, n)) {
                slot.twin->reset();
                std::fill_n(twin_left, n, 0.0f);
                std::fill_n(twin_right, n, 0.0f);
            }
            blend_twin(slot.twin_warm, slot.twin_fade, twin_frames_, n, left, twin_left, right, twin_right);
        }
        if (fading) {
            contrast = contrast_of(peak_of(dry_right, n, peak_of(dry_left, n)), peak_of(right, n, peak_of(left, n)));
            for (std::size_t i = 0; i < n; ++i) {
                const Mix m = heard();
                left[i] = shaded(0, dry_left[i] + (left[i] - dry_left[i]) * m.share, m.shade);
                right[i] = shaded(1, dry_right[i] + (right[i] - dry_right[i]) * m.share, m.shade);
            }
        }
    } else {
        if (!mono) {
            for (std::size_t i = 0; i < n; ++i) scratch[i] = half_sum(left[i], right[i]);
        }
        if (fading) {
            // After a stereo module the module's dry side is the stereo pair, not its mono sum.
            std::copy_n(mono ? scratch : left, n, dry_left);
            if (!mono) std::copy_n(right, n, dry_right);
        }
        if (ducked) duck_input(scratch, nullptr);
        if (slot.onset < frames) onset(scratch, nullptr);
        if (slot.twin_on) std::copy_n(scratch, n, twin_left);
        slot.processor->process_mono(mono_span);
        if (!all_finite(scratch, n)) {
            slot.processor->reset();
            std::fill_n(scratch, n, 0.0f);
        }
        if (slot.twin_on) {
            slot.twin->process_mono(std::span<float>(twin_left, n));
            if (!all_finite(twin_left, n)) {
                slot.twin->reset();
                std::fill_n(twin_left, n, 0.0f);
            }
            blend_twin(slot.twin_warm, slot.twin_fade, twin_frames_, n, scratch, twin_left, nullptr, nullptr);
        }
        if (fading) {
            const float dry_peak = mono ? peak_of(dry_left, n) : peak_of(dry_right, n, peak_of(dry_left, n));
            contrast = contrast_of(dry_peak, peak_of(scratch, n));
        }
        if (fading && mono) {
            for (std::size_t i = 0; i < n; ++i) {
                const Mix m = heard();
                scratch[i] = shaded(0, dry_left[i] + (scratch[i] - dry_left[i]) * m.share, m.shade);
            }
        } else if (fading) {
            for (std::size_t i = 0; i < n; ++i) {
                const Mix m = heard();
                left[i] = shaded(0, dry_left[i] + (scratch[i] - dry_left[i]) * m.share, m.shade);
                right[i] = shaded(1, dry_right[i] + (scratch[i] - dry_right[i]) * m.share, m.shade);
            }
        } else if (!mono) {
            std::copy_n(scratch, n, left);
            std::copy_n(scratch, n, right);
        }
    }
    slot.fade = fade;
    slot.settle = settle;
    if (slot.twin_on && slot.twin_fade == twin_frames_) {
        // The twin is all that is heard: it becomes the module, and a switch made meanwhile starts.
        std::swap(slot.processor, slot.twin);
        slot.values = slot.twin_values;
        slot.twin_on = false;
        if (slot.behind) follow_values(slot, false);
    }
    if (slot.fade == 0 && slot.settle == 0) slot.idle = true;
    return true;
}

inline void PreparedChain::output_frame(float& left, float& right) {
    gain_current_ += (gain_target_ - gain_current_) * gain_coefficient_;
    float l = left * gain_current_;
    float r = right * gain_current_;
    if (limiter_on_) {
        std::tie(l, r) = master_.process(l, r);
    } else {
        l = finite_or_zero(l);
        r = finite_or_zero(r);
    }
    left = l;
    right = r;
}

void PreparedChain::process_block(float* left, float* right, std::size_t n) {
    ChainMeterValues m;
    // Nothing heard yet: there is nothing to fade from.
    if (frames_processed_ == 0) snap_fades();
    const bool bypass = host_bypass || rack_bypass_;
    if (bypass && bypass_fade_ == fade_frames_) {
        const float level = std::min(level_from_peak(peak_of(right, n, peak_of(left, n))), 12.0f);
        frames_processed_ += n;
        m.input_db = m.output_db = m.output_peak_db = level;
        m.clip = frames_processed_ < clip_hold_until_;
        meters_->store(m);
        // No module runs while bypassed: each one starts from silence when it plays again, and
        // switches made meanwhile have nothing to fade.
        for (Slot& slot : processors_) {
            slot.idle = true;
            slot.settle = 0;
        }
        settle_module_fades();
        duck_ = static_cast<std::int32_t>(fade_frames_);
        return;
    }
    // Bypass on or off on its way: the input is kept to crossfade the chain's output with.
    const bool bypass_moving = bypass || bypass_fade_ > 0;
    if (bypass_moving) {
        std::copy_n(left, n, input_left_.get());
        std::copy_n(right, n, input_right_.get());
    }

    // Entry: the input is metered as it arrives, but a non-finite or absurdly large sample never
    // reaches a module, where it would sit in filter and delay state for good.
    float* const scratch = scratch_.get();
    float raw_peak = 0.0f;
    std::size_t first_tail = 0;
    {
        // Four frames at a time, each lane doing exactly the scalar steps below.
        const __m128 half = _mm_set1_ps(0.5f);
        const __m128 low = _mm_set1_ps(-kInputLimit), high = _mm_set1_ps(kInputLimit);
        __m128 peaks = _mm_setzero_ps();
        for (; first_tail + 4 <= n; first_tail += 4) {
            const __m128 l = _mm_loadu_ps(left + first_tail);
            const __m128 r = _mm_loadu_ps(right + first_tail);
            const __m128 sum = _mm_mul_ps(_mm_add_ps(l, r), half);
            const __m128 sum_ok = finite_mask(sum);
            const __m128 halves = _mm_add_ps(_mm_mul_ps(l, half), _mm_mul_ps(r, half));
            peaks =
                _mm_max_ps(peaks, magnitude_or_zero(_mm_or_ps(_mm_and_ps(sum_ok, sum), _mm_andnot_ps(sum_ok, halves))));
            const __m128 l_in = _mm_and_ps(finite_mask(l), _mm_min_ps(_mm_max_ps(l, low), high));
            const __m128 r_in = _mm_and_ps(finite_mask(r), _mm_min_ps(_mm_max_ps(r, low), high));
            _mm_storeu_ps(scratch + first_tail, _mm_mul_ps(_mm_add_ps(l_in, r_in), half));
        }
        raw_peak = horizontal_max(peaks);
    }
    for (std::size_t i = first_tail; i < n; ++i) {
        raw_peak = modules::fx::fmax_inline(raw_peak, std::fabs(half_sum(left[i], right[i])));
        scratch[i] = (module_input(left[i]) + module_input(right[i])) * 0.5f;
    }
    const float input_db = std::min(level_from_peak(raw_peak), 12.0f);

    float gain_reduction = 0.0f, gate = 0.0f, amp = 0.0f;
    bool mono = true;
    for (std::size_t p = 0; p < order_length_; ++p) {
        const std::uint8_t k = order_[p];
        Slot& slot = processors_[k];
        if (!run_module(slot, enabled_[k], mono, n, left, right)) continue;
        gain_reduction = take_max(gain_reduction, slot.processor->gain_reduction_db());
        gate = take_max(gate, slot.processor->gate_reduction());
        amp = take_max(amp, slot.processor->amp_meter());
    }
    if (mono) {
        std::copy_n(scratch, n, left);
        std::copy_n(scratch, n, right);
    }

    // Four frames at a time: the master gain steps as below, and where every sample comes out
    // finite (and, with the limiter on and at rest, within its ceiling) the frames are left as
    // they are, which is what the limiter or the finite check would give. Any other group goes
    // frame by frame.
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    const __m128 bound = _mm_set1_ps(limiter_on_ ? master_.ceiling() : std::numeric_limits<float>::max());
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        if (!limiter_on_ || master_.at_rest()) {
            alignas(16) float steps[4];
            float g = gain_current_;
            for (float& step : steps) {
                g += (gain_target_ - g) * gain_coefficient_;
                step = g;
            }
            const __m128 gains = _mm_load_ps(steps);
            const __m128 l = _mm_mul_ps(_mm_loadu_ps(left + i), gains);
            const __m128 r = _mm_mul_ps(_mm_loadu_ps(right + i), gains);
            const __m128 within = _mm_and_ps(_mm_cmple_ps(_mm_and_ps(l, magnitude), bound),
                                             _mm_cmple_ps(_mm_and_ps(r, magnitude), bound));
            if (_mm_movemask_ps(within) == 0xF) {
                _mm_storeu_ps(left + i, l);
                _mm_storeu_ps(right + i, r);
                gain_current_ = g;
                continue;
            }
        }
        for (std::size_t j = i; j < i + 4; ++j) output_frame(left[j], right[j]);
    }
    for (; i < n; ++i) output_frame(left[i], right[i]);

    if (bypass_moving) {
        const std::uint32_t goal = bypass ? fade_frames_ : 0;
        const float* in_left = input_left_.get();
        const float* in_right = input_right_.get();
        for (std::size_t j = 0; j < n; ++j) {
            if (bypass_fade_ < goal) {
                ++bypass_fade_;
            } else if (bypass_fade_ > goal) {
                --bypass_fade_;
            }
            const float b = modules::fx::crossfade_gain(bypass_fade_, fade_frames_);
            left[j] += (in_left[j] - left[j]) * b;
            right[j] += (in_right[j] - right[j]) * b;
        }
    }
    const auto full = static_cast<std::int32_t>(fade_frames_);
    if (pending_ || duck_ < full) {
        for (std::size_t j = 0; j < n; ++j) {
            if (pending_) {
                if (duck_ > 0) --duck_;
            } else if (duck_ < full) {
                ++duck_;
            }
            const float g = modules::fx::crossfade_gain(static_cast<std::uint32_t>(std::max(duck_, 0)), fade_frames_);
            left[j] *= g;
            right[j] *= g;
        }
    }

    frames_processed_ += n;
    const float level = level_from_peak(peak_of(right, n, peak_of(left, n)));
    if (level >= -0.1f) {
        const std::uint64_t hold = saturating_frames(std::floor(sample_rate_ * 1500.0f / 1000.0f));
        clip_hold_until_ = frames_processed_ + hold;
    }
    m.input_db = input_db;
    m.output_db = m.output_peak_db = std::min(level, 12.0f);
    m.gain_reduction_db = gain_reduction;
    m.gate_reduction = gate;
    m.amp_meter = amp;
    m.clip = frames_processed_ < clip_hold_until_;
    meters_->store(m);
}

std::shared_ptr<const CabinetIr> PreparedChain::set_custom_ir(std::shared_ptr<const CabinetIr> ir) {
    return processors_[8].processor->set_custom_ir(std::move(ir));
}

std::shared_ptr<CustomCabinet> PreparedChain::install_custom(std::shared_ptr<CustomCabinet> custom) {
    return processors_[8].processor->install_custom(std::move(custom));
}

void PreparedChain::reset() {
    if (pending_) {
        apply_now(pending_rack_, true);
        pending_ = false;
    }
    for (Slot& slot : processors_) {
        if (slot.twin_on || slot.behind) follow_values(slot, true);
        slot.processor->reset();
        slot.idle = false;
        slot.settle = 0;
        slot.onset = fade_frames_;
        slot.shading = false;
        slot.shade = {};
    }
    snap_fades();
    master_.reset();
    if (std::isfinite(gain_target_)) gain_current_ = gain_target_;
    frames_processed_ = 0;
    clip_hold_until_ = 0;
}

}  // namespace kestova::backend
