// The module factory and the modules' timing: one case per kind.
#include <cmath>
#include <memory>

#include "backend/modules/cabinet_module.hpp"
#include "backend/modules/chorus.hpp"
#include "backend/modules/delay.hpp"
#include "backend/modules/dynamics_modules.hpp"
#include "backend/modules/phaser.hpp"
#include "backend/modules/pitch_module.hpp"
#include "backend/modules/processor.hpp"
#include "backend/modules/reverb.hpp"
#include "backend/modules/tone_modules.hpp"
#include "backend/modules/tremolo.hpp"

namespace kestova::backend::modules {
namespace {

// The processor of a kind byte outside the catalogue: mono, leaves the audio unchanged.
class PassThrough final : public ModuleProcessor {
public:
    bool is_stereo() const override { return false; }
    void update(const ModuleSettings&, const ModuleDescriptor&) override {}
};

// Frames of a span of milliseconds at a rate, rounded up.
std::uint32_t frames_of(float ms, float rate) { return static_cast<std::uint32_t>(std::ceil(ms * 0.001f * rate)); }

}  // namespace

ModuleTiming module_timing(std::uint8_t kind, const ModuleSettings& values, float sample_rate,
                           std::size_t custom_ir_frames) {
    const float rate = floor_rate(sample_rate);
    const ModuleDescriptor& descriptor = descriptor_of(kind < kModuleKinds ? kind : 0);
    // The filters' ring-outs bound what impulses show with any one control at either end of its
    // range (the lowest corners, the highest resonances and feedback), with a quarter to spare;
    // gain stages, envelopes and modulators ring not at all.
    switch (kind) {
        case 0: return {};                                                                 // gate: gain only
        case 1: return {};                                                                 // comp: gain only
        case 2: return PitchModule::timing(values, descriptor, rate);                      // pitch
        case 3: return {0, frames_of(40.0f, rate), false};                                 // boost: tight cut, mid push
        case 4: return {0, frames_of(30.0f, rate), false};                                 // drive: oversampling, tone
        case 5: return {0, frames_of(60.0f, rate), false};                                 // amp: couplings, tone stack
        case 6: return {0, frames_of(35.0f, rate), false};                                 // capture: tone filters
        case 7: return {0, frames_of(45.0f, rate), false};                                 // eq: 80 Hz band, high-pass
        case 8: return CabinetModule::timing(values, descriptor, rate, custom_ir_frames);  // cab
        case 9: return {0, frames_of(5.0f, rate), false};                                  // exciter: filters
        case 10: return {0, 0, true};                                                      // chorus
        case 11: return {0, frames_of(70.0f, rate), false};                                // phaser: all-pass feedback
        case 12: return {};                                                                // tremolo: gain only
        case 13: return {0, 0, true};                                                      // delay: feedback repeats
        case 14: return {0, 0, true};                                                      // reverb: freeze holds
        case 15: return {};                                                                // limiter: gain only
        default: break;
    }
    return {};
}

std::unique_ptr<ModuleProcessor> create_module(std::uint8_t kind, float sample_rate, std::size_t max_block) {
    const float rate = floor_rate(sample_rate);
    switch (kind) {
        case 0: return std::make_unique<NoiseGate>(rate);                 // gate
        case 1: return std::make_unique<Compressor>(rate);                // comp
        case 2: return std::make_unique<PitchModule>(rate);               // pitch
        case 3: return std::make_unique<ConsoleBoost>(rate);              // boost
        case 4: return std::make_unique<Overdrive>(rate);                 // drive
        case 5: return std::make_unique<TubeAmpHead>(rate);               // amp
        case 6: return std::make_unique<PedalCapture>(rate);              // capture
        case 7: return std::make_unique<EqModule>(rate);                  // eq
        case 8: return std::make_unique<CabinetModule>(rate, max_block);  // cab
        case 9: return std::make_unique<AirExciter>(rate);                // exciter
        case 10: return std::make_unique<ChorusModule>(rate);             // chorus
        case 11: return std::make_unique<PhaserModule>(rate);             // phaser
        case 12: return std::make_unique<TremoloModule>(rate);            // tremolo
        case 13: return std::make_unique<DelayModule>(rate);              // delay
        case 14: return std::make_unique<ReverbModule>(rate);             // reverb
        case 15: return std::make_unique<PeakGuard>(rate);                // limiter
        default: break;
    }
    return std::make_unique<PassThrough>();
}

}  // namespace kestova::backend::modules
