// The module factory: one case per kind.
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

}  // namespace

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
