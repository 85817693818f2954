// The runnable form of a rig at one sample rate: one processor per module kind, run in the
// rack's chain order over stereo blocks (mono kinds on a mono sum), then the smoothed output
// gain, the master stage and the meters. Owned by one thread; process, apply_rack and reset
// never allocate or free.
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

class PreparedChain {
public:
    // Builds the chain at max(sample_rate, 8000) Hz from the rack, applies it and resets.
    PreparedChain(std::uint32_t sample_rate, const RackState& rack);

    PreparedChain(PreparedChain&&) = default;
    PreparedChain& operator=(PreparedChain&&) = default;
    PreparedChain(const PreparedChain&) = delete;
    PreparedChain& operator=(const PreparedChain&) = delete;

    // Takes over order, enabled flags, control values, tempo, bypass, output level and limiter.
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

    // Clears all processing state; the output gain snaps to its target. Meters keep their values.
    void reset();

    std::shared_ptr<ChainMeters> meters() const { return meters_; }

    // Written by the owner before process (the standalone renderer's bypass control).
    bool host_bypass = false;

    float sample_rate() const { return sample_rate_; }
    float gain_current() const { return gain_current_; }
    float gain_target() const { return gain_target_; }
    float gain_coefficient() const { return gain_coefficient_; }
    bool limiter_on() const { return limiter_on_; }
    const MasterStage& master() const { return master_; }
    std::uint64_t frames_processed() const { return frames_processed_; }
    std::span<const std::uint8_t> order() const { return {order_.data(), order_length_}; }
    bool enabled(std::uint8_t kind) const { return kind < kModuleKinds && enabled_[kind]; }
    ModuleProcessor& processor(std::uint8_t kind) { return *processors_[kind].processor; }

private:
    struct Slot {
        std::unique_ptr<ModuleProcessor> processor;
        bool stereo = false;
    };

    void process_block(float* left, float* right, std::size_t n);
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
};

}  // namespace kestova::backend
