// The one interface behind which every module kind's DSP object sits. The prepared chain is its
// only driver; all operations run on the thread that owns the chain.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "backend/cabinet/ir.hpp"
#include "backend/rack_access.hpp"

namespace kestova::backend {

struct CustomCabinet;

// What a module does to time, so that a host can line its output up and let it ring out: how
// many frames its output lags its input by, and for how many frames after its input stops it
// may still sound (down to -80 dB of its loudest response). A module whose feedback or
// modulation can keep it sounding for as long as it likes is endless instead.
struct ModuleTiming {
    std::uint32_t latency = 0;
    std::uint32_t tail = 0;
    bool endless = false;
};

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
    // The values of the last update came with a whole new rack (a rig loaded, not a knob turned):
    // a glide that follows a hand on a knob may go over to them at once instead, without a step.
    virtual void take_new_rig() {}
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

// A control identifier as a template argument, so that its slot is found while compiling.
template <std::size_t N>
struct ControlName {
    char text[N]{};
    consteval ControlName(const char (&name)[N]) {
        for (std::size_t i = 0; i < N; ++i) text[i] = name[i];
    }
    constexpr std::string_view view() const { return {text, N - 1}; }
};

// How a module's update reads its controls: `controls.read<"threshold">()` takes the slot the
// catalogue gives the kind's control, found while compiling, so an identifier the kind does not
// declare does not compile and no identifier is compared at run time. A slot the descriptor
// handed to update does not list reads 0, as read_control has it.
//
// The ranges come from the catalogue too: `clamped` is the value limited to the control's range.
// Every rack the chain applies is sanitised already (RackState::sanitize, and set_control and the
// plug-in's parameter path clamp each value they write), so there the limit changes nothing; it
// holds for a value block handed to update directly, which the module tests do, and for the 0 a
// control missing from the descriptor reads.
template <domain::ModuleKind Kind>
class ModuleControls {
public:
    ModuleControls(const ModuleSettings& values, const ModuleDescriptor& descriptor)
        : values_(values), listed_(std::min(controls_of(descriptor).size(), kValueSlots)) {}

    // The value as stored.
    template <ControlName Name>
    float read() const {
        constexpr std::size_t slot = domain::control_slot(Kind, Name.view());
        static_assert(slot < kValueSlots, "every control has a slot in the value block");
        return slot < listed_ ? slot_value(values_, slot) : 0.0f;
    }
    // Any value limited to the control's range (a NaN stays NaN, as std::clamp leaves it).
    template <ControlName Name>
    static float limit(float value) {
        constexpr ControlDescriptor control =
            domain::MODULE_CATALOGUE[Kind].controls[domain::control_slot(Kind, Name.view())];
        return std::clamp(value, control.min, control.max);
    }
    // The value limited to the control's range.
    template <ControlName Name>
    float clamped() const {
        return limit<Name>(read<Name>());
    }
    // Stores the value limited to the range into slot; a value that is not finite leaves the slot
    // as it was, so a broken control value cannot poison the state that depends on it.
    template <ControlName Name>
    void store(float& slot) const {
        const float value = read<Name>();
        if (std::isfinite(value)) slot = limit<Name>(value);
    }

private:
    const ModuleSettings& values_;
    std::size_t listed_;
};

// Choice index from its float form: nearest integer (ties away from zero), NaN 0, saturating.
std::int32_t choice_index(float value);

// The timing of a kind (a catalogue index) with these control values at max(sample_rate, 8000)
// Hz; each kind's own DSP says it. custom_ir_frames is the length of the custom cabinet response
// the cabinet would play (0 for none). Delays of a few frames (oversampling filters, a convolver's
// first tap) count as none. An index outside the catalogue passes audio through untouched.
ModuleTiming module_timing(std::uint8_t kind, const ModuleSettings& values, float sample_rate,
                           std::size_t custom_ir_frames);

// Builds the processor of a kind (a catalogue index) at max(sample_rate, 8000) Hz. max_block is the
// largest block the caller will pass. An index outside the catalogue gives a mono pass-through.
std::unique_ptr<ModuleProcessor> create_module(std::uint8_t kind, float sample_rate, std::size_t max_block);

}  // namespace modules
}  // namespace kestova::backend
