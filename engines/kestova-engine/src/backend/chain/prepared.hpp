// The runnable form of a rig at one sample rate: one processor per module kind, run in the
// rack's chain order over stereo blocks (mono kinds on a mono sum), then the smoothed output
// gain, the master stage and the meters. Owned by one thread; process, apply_rack and reset
// never allocate or free.
//
// Nothing a player does steps the sound at a block edge. A module switched on or off crossfades
// with what passes it by over 40 ms: a shorter fade ahead of a high-gain amp is a step of level or
// harmonics that comes out as a burst of highs; over several cycles of the lowest notes it does
// not. Where what passes a module by is far hotter than what the module makes of it (a fuzz's
// square past the amp that tames it), the middle of that fade is heard through a low-pass that
// opens fully at either end: at part level the hot path reaches a bound further on below the level
// at which the bound rounds off its edges, so it would be heard brighter than either steady state
// however long the fade took; darkened there, it is not. No switch is heard darker at its ends.
// The cabinet rounds off a peak that brushes its bound rather than cutting a corner into it,
// and Peak Guard, which must bring each new peak down at once to add no latency, bends the top of
// every peak over towards its ceiling instead of clamping it flat, so a level rising into it
// through a fade comes out round.
// Bypass crossfades with the input over a few milliseconds. A new choice that switches a module's
// circuit outright (an amp model, a drive circuit, a tremolo shape) goes to the module's twin: a
// second processor of its kind, built with the chain (never on the audio thread), reset and set to
// the new circuit, that plays beside the old one on the same input while the old one is still what
// is heard. Once the twin's first transient is over (40 ms, and at least until its lines hold
// signal at every tap) the module's output crossfades from the old circuit to the new (20 ms) and
// the two change places, so the sound never drops out and nothing of a circuit starting afresh is
// heard. A choice made while the twin warms up restarts it on the newer circuit; one made while it
// crossfades in waits for the crossfade to end. A change no module can glide through, a new chain
// order, fades the output out, takes effect, holds it silent while the modules ring out their first
// transient (40 ms) and fades in again, as does a whole rig loaded at once when it brings a new
// circuit; a module that repeats what it hears (a delay, a reverb) fades out and in with it, its
// input too, so that none of that transient rings on in its tail. No fade adds latency. A module
// coming back into use starts from silence, never from what it held when it went out of use, and
// hears its input fade in, so none of its filters starts on a step of the signal; one that delays
// what it plays (a chorus, a pitch shifter, a delay) is itself faded in only once its lines hold
// signal at every tap, so it rises without a step.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "backend/cabinet/custom.hpp"
#include "backend/chain/master.hpp"
#include "backend/chain/meters.hpp"
#include "backend/modules/processor.hpp"

namespace kestova::backend {

// The timing of the chain a rack gives at a rate: every module in the order and enabled adds its
// latency and its tail (a chain rings for as long as its modules in turn do); one endless module
// makes the chain endless. A bypassed rack passes its input through at once. custom_ir_frames is
// the length of the custom cabinet response (0 for none). The master stage adds nothing.
ModuleTiming chain_timing(const RackState& rack, float sample_rate, std::size_t custom_ir_frames);

class PreparedChain {
public:
    // Builds the chain at max(sample_rate, 8000) Hz from the rack, applies it and resets.
    PreparedChain(std::uint32_t sample_rate, const RackState& rack);

    PreparedChain(PreparedChain&&) = default;
    PreparedChain& operator=(PreparedChain&&) = default;
    PreparedChain(const PreparedChain&) = delete;
    PreparedChain& operator=(const PreparedChain&) = delete;

    // Takes over order, enabled flags, control values, tempo, bypass, output level and limiter.
    // A change of order, once the chain has played, waits for the output to fade out (a few
    // milliseconds into the following process calls); until then the inspection calls below show
    // the rack before it. A module switching circuit plays its old one until its twin takes over.
    void apply_rack(const RackState& rack);

    // Processes min(left.size(), right.size()) frames in place, in blocks of at most 1024. The
    // output is always finite: modules get no input beyond +96 dB over full scale, and a module
    // whose output still turns non-finite is reset and its block dropped, so the chain plays again
    // within a block of clean input whatever came before.
    void process(std::span<float> left, std::span<float> right);

    // Hands the IR to the cabinet. Returns what the caller must release off the audio thread
    // (the replaced IR, or the argument when the cabinet kept none).
    std::shared_ptr<const CabinetIr> set_custom_ir(std::shared_ptr<const CabinetIr> ir);
    // The audio thread's form: a response prepared beforehand (prepare_custom_cabinet) is swapped
    // in without allocating; the replaced one comes back, to be freed off the audio thread.
    std::shared_ptr<CustomCabinet> install_custom(std::shared_ptr<CustomCabinet> custom);

    // Clears all processing state; the output gain and every fade snap to their targets, and a
    // rack waiting for the output to fade out takes effect at once. Meters keep their values.
    void reset();

    std::shared_ptr<ChainMeters> meters() const { return meters_; }

    // Written by the owner before process (the standalone renderer's bypass control).
    bool host_bypass = false;

    float sample_rate() const { return sample_rate_; }
    float gain_current() const { return gain_current_; }
    float gain_target() const { return gain_target_; }
    float gain_coefficient() const { return gain_coefficient_; }
    const MasterStage& master() const { return master_; }
    std::uint64_t frames_processed() const { return frames_processed_; }
    std::span<const std::uint8_t> order() const { return {order_.data(), order_length_}; }
    bool enabled(std::uint8_t kind) const { return kind < kModuleKinds && enabled_[kind]; }
    ModuleProcessor& processor(std::uint8_t kind) { return *processors_[kind].processor; }

private:
    struct Slot {
        std::unique_ptr<ModuleProcessor> processor;
        bool stereo = false;
        // How far the module is faded in, 0..switch_frames_ (all the way when it plays alone).
        std::uint32_t fade = 0;
        // Out of use since its last fade-out: it is reset before it plays again, so it starts
        // from silence.
        bool idle = true;
        // Frames left, after a reset, until its output stands for it (its settle_frames): its
        // share holds at 0 until then.
        std::uint32_t settle = 0;
        // How far its input has faded in since that reset, 0..fade_frames_ (all the way when it
        // does not settle).
        std::uint32_t onset = 0;
        // It repeats what it hears for good or for long (its timing is endless at the settings
        // applied last).
        bool repeats = false;
        std::uint8_t kind = 0;
        // The module under its next circuit, for a kind whose choices switch circuits (none for
        // the others), and the values each of the two plays.
        std::unique_ptr<ModuleProcessor> twin;
        ModuleSettings values{}, twin_values{};
        // The twin plays beside the module: unheard for twin_warm more frames, then crossfading
        // in, twin_fade of twin_frames_ done.
        bool twin_on = false;
        std::uint32_t twin_warm = 0, twin_fade = 0;
        // The values applied last are not yet what the module plays: a circuit switch made while
        // it faded out, or while a twin was already crossfading in.
        bool behind = false;
        // While it switches on or off: how far apart in level its output and what passes it by
        // are (0 alike, 1 far apart; gliding), and the two low-pass stages per channel of what
        // the chain passes on, for the shade of the fade.
        float contrast = 0.0f;
        bool shading = false;
        std::array<float, 4> shade{};
    };

    // Takes the rack over; `silent` when nobody hears the change happen (the output faded out,
    // or the chain not heard yet), so every module takes its values at once.
    void apply_now(const RackState& rack, bool silent);
    // True when the rack changes something that would step the sound: the order, or a circuit
    // together with anything in another module.
    bool steps_sound(const RackState& rack) const;
    // Hands the module the values applied last: at once when it is not heard (or its circuit
    // stays), else through its twin.
    void follow_values(Slot& slot, bool silent);
    // Resets the twin, sets it to the values applied last and starts it beside the module.
    void start_twin(Slot& slot);
    // Every fade at its end and a waiting rack applied: for a chain nobody has heard yet.
    void snap_fades();
    // Every module's fade at the end its enabled flag gives; a module that starts afresh and
    // needs time to settle starts at 0, to fade in once it has.
    void settle_module_fades();
    void process_block(float* left, float* right, std::size_t n);
    // One module over the block, crossfaded with its input while its fade moves. False when it
    // is out of use and did not run.
    bool run_module(Slot& slot, bool enabled, bool& mono, std::size_t n, float* left, float* right);
    // The master gain, then the limiter or the finite check, on one frame in place.
    void output_frame(float& left, float& right);

    std::array<Slot, kModuleKinds> processors_;
    std::unique_ptr<float[]> scratch_;
    MasterStage master_;
    float gain_current_ = 1.0f;
    float gain_target_ = 1.0f;
    float gain_coefficient_ = 1.0f;
    bool limiter_on_ = true;
    std::array<bool, kModuleKinds> enabled_{};
    std::array<std::uint8_t, kModuleKinds> order_{};
    std::size_t order_length_ = 0;
    std::shared_ptr<ChainMeters> meters_;
    std::uint64_t frames_processed_ = 0;
    std::uint64_t clip_hold_until_ = 0;
    float sample_rate_ = 48000.0f;
    bool rack_bypass_ = false;

    std::uint32_t fade_frames_ = 1;
    // A module's switch on or off (its Slot::fade runs 0..switch_frames_).
    std::uint32_t switch_frames_ = 1;
    // The low-pass of a switch's shade and the glide of a module's contrast, per frame.
    float shade_coefficient_ = 1.0f, contrast_coefficient_ = 1.0f;
    // The block's input (for the bypass crossfade) and a module's input (for its own fade).
    std::unique_ptr<float[]> input_left_, input_right_, dry_left_, dry_right_;
    // The twin's input and output.
    std::unique_ptr<float[]> twin_left_, twin_right_;
    std::uint32_t twin_warm_frames_ = 1, twin_frames_ = 1;
    // The output's duck per frame of the block, for a module that repeats what it hears.
    std::unique_ptr<float[]> duck_gain_;
    // 0 plays the chain, fade_frames_ the input alone.
    std::uint32_t bypass_fade_ = 0;
    // The output's share while a rack waits (fading out) and after it took effect (held silent
    // below 0, then fading in): -fade_frames_..fade_frames_.
    std::int32_t duck_ = 0;
    bool pending_ = false;
    bool applied_ = false;
    RackState pending_rack_;
    // The values and order applied last, to tell what a new rack changes.
    std::array<ModuleSettings, kModuleKinds> applied_values_{};
};

}  // namespace kestova::backend
