// The one interface behind which every module kind's DSP object sits. The prepared chain is its
// only driver; all operations run on the thread that owns the chain.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "backend/cabinet/ir.hpp"
#include "backend/rack_access.hpp"

namespace kestova::backend {

struct CustomCabinet;

class ModuleProcessor {
public:
    virtual ~ModuleProcessor() = default;

    // 1. Read once by the chain when it builds the object.
    virtual bool is_stereo() const = 0;
    // 2. New control values (the module's ten-slot block) and its catalogue row.
    virtual void update(const ModuleSettings& values, const ModuleDescriptor& descriptor) = 0;
    // 3. Mono kinds only; a no-op on stereo kinds.
    virtual void process_mono(std::span<float> buffer) { (void)buffer; }
    // 4. Stereo kinds only; a no-op on mono kinds. Both spans have the same length.
    virtual void process_stereo(std::span<float> left, std::span<float> right) {
        (void)left;
        (void)right;
    }
    // 5. Clears delay lines, envelopes and filter history.
    virtual void reset() {}
    // Frames after a reset, at the current settings, until the output stands for the module: the
    // longest delay its output reads from, so that its lines hold signal at every tap by then.
    // Before that the output still reads the silence of the reset, and the signal reaching a tap
    // starts as a step. 0 for a module that reads no delay line.
    virtual std::uint32_t settle_frames() const { return 0; }
    // 6.-8. Meters of the last processed block; they never allocate or change state.
    virtual float gain_reduction_db() const { return 0.0f; }
    virtual float gate_reduction() const { return 0.0f; }
    virtual float amp_meter() const { return 0.0f; }
    // 9.
    virtual void set_tempo(float bpm) { (void)bpm; }
    // 10. Hands over a custom impulse response. Returns the object the caller now owns and must
    // release away from the audio thread: the IR that was replaced, or `ir` itself when the kind
    // keeps none.
    virtual std::shared_ptr<const CabinetIr> set_custom_ir(std::shared_ptr<const CabinetIr> ir) { return ir; }
    // The same for a response prepared beforehand: swaps it in without allocating or freeing, so
    // it may run on the audio thread. Returns the replaced one, or `custom` itself when the kind
    // keeps none.
    virtual std::shared_ptr<CustomCabinet> install_custom(std::shared_ptr<CustomCabinet> custom) { return custom; }
};

namespace modules {

// Largest block the chain ever passes at once.
inline constexpr std::size_t kMaxBlock = 1024;

// max(rate, 8000); NaN gives 8000.
inline float floor_rate(float sample_rate) { return sample_rate >= 8000.0f ? sample_rate : 8000.0f; }

// The value of the first control of the descriptor whose id equals `id`, or 0 when none does.
float read_control(const ModuleSettings& values, const ModuleDescriptor& descriptor, std::string_view id);

// Choice index from its float form: nearest integer (ties away from zero), NaN 0, saturating.
std::int32_t choice_index(float value);

// Builds the processor of a kind (0..15) at max(sample_rate, 8000) Hz. max_block is the largest
// block the caller will pass. A kind above 15 gives a mono pass-through.
std::unique_ptr<ModuleProcessor> create_module(std::uint8_t kind, float sample_rate, std::size_t max_block);

}  // namespace modules
}  // namespace kestova::backend
