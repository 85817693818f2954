// The module factory and the modules' timing: one case per kind of the catalogue.
#include <cmath>
#include <memory>
#include <optional>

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

using domain::ModuleKind;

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
    const std::optional<ModuleKind> known = domain::module_kind_from_index(kind);
    if (!known) return {};
    const ModuleDescriptor& descriptor = descriptor_of(kind);
    // The filters' ring-outs bound what impulses show with any one control at either end of its
    // range (the lowest corners, the highest resonances and feedback), with a quarter to spare;
    // gain stages, envelopes and modulators ring not at all. No default: a kind without its case
    // here does not compile.
    switch (*known) {
        case ModuleKind::Gate: return {};  // gain only
        case ModuleKind::Comp: return {};  // gain only
        case ModuleKind::Pitch: return PitchModule::timing(values, descriptor, rate);
        case ModuleKind::Boost: return {0, frames_of(40.0f, rate), false};    // tight cut, mid push
        case ModuleKind::Drive: return {0, frames_of(30.0f, rate), false};    // oversampling, tone
        case ModuleKind::Amp: return {0, frames_of(60.0f, rate), false};      // couplings, tone stack
        case ModuleKind::Capture: return {0, frames_of(35.0f, rate), false};  // tone filters
        case ModuleKind::Eq: return {0, frames_of(45.0f, rate), false};       // 80 Hz band, high-pass
        case ModuleKind::Cab: return CabinetModule::timing(values, descriptor, rate, custom_ir_frames);
        case ModuleKind::Exciter: return {0, frames_of(5.0f, rate), false};  // filters
        case ModuleKind::Chorus: return {0, 0, true};
        case ModuleKind::Phaser: return {0, frames_of(70.0f, rate), false};  // all-pass feedback
        case ModuleKind::Tremolo: return {};                                 // gain only
        case ModuleKind::Delay: return {0, 0, true};                         // feedback repeats
        case ModuleKind::Reverb: return {0, 0, true};                        // freeze holds
        case ModuleKind::Limiter: return {};                                 // gain only
    }
    return {};
}

std::unique_ptr<ModuleProcessor> create_module(std::uint8_t kind, float sample_rate, std::size_t max_block) {
    const float rate = floor_rate(sample_rate);
    const std::optional<ModuleKind> known = domain::module_kind_from_index(kind);
    if (!known) return std::make_unique<PassThrough>();
    // No default: a kind without its case here does not compile.
    switch (*known) {
        case ModuleKind::Gate: return std::make_unique<NoiseGate>(rate);
        case ModuleKind::Comp: return std::make_unique<Compressor>(rate);
        case ModuleKind::Pitch: return std::make_unique<PitchModule>(rate);
        case ModuleKind::Boost: return std::make_unique<ConsoleBoost>(rate);
        case ModuleKind::Drive: return std::make_unique<Overdrive>(rate);
        case ModuleKind::Amp: return std::make_unique<TubeAmpHead>(rate);
        case ModuleKind::Capture: return std::make_unique<PedalCapture>(rate);
        case ModuleKind::Eq: return std::make_unique<EqModule>(rate);
        case ModuleKind::Cab: return std::make_unique<CabinetModule>(rate, max_block);
        case ModuleKind::Exciter: return std::make_unique<AirExciter>(rate);
        case ModuleKind::Chorus: return std::make_unique<ChorusModule>(rate);
        case ModuleKind::Phaser: return std::make_unique<PhaserModule>(rate);
        case ModuleKind::Tremolo: return std::make_unique<TremoloModule>(rate);
        case ModuleKind::Delay: return std::make_unique<DelayModule>(rate);
        case ModuleKind::Reverb: return std::make_unique<ReverbModule>(rate);
        case ModuleKind::Limiter: return std::make_unique<PeakGuard>(rate);
    }
    return std::make_unique<PassThrough>();
}

}  // namespace kestova::backend::modules
