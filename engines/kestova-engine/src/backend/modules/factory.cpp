// The module factory: one case per kind of the catalogue.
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

}  // namespace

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
