// The dispatcher from a module kind to the drawing of its screen.
#include "ui/screens/screens.hpp"

namespace kestova::ui::screens {

// Each case hands the same input to one drawing function, which reads its controls under its own
// kind. Without a default label, compilers can warn when an enumerator has no case, so a new kind
// needs a line here. A value that matches no case falls out of the switch and draws nothing.
void draw_module_screen(ModuleKind kind, ModuleScreenInput& in) {
    switch (kind) {
        case ModuleKind::Gate: return draw_gate(in);
        case ModuleKind::Comp: return draw_compressor(in);
        case ModuleKind::Pitch: return draw_pitch(in);
        case ModuleKind::Boost: return draw_boost(in);
        case ModuleKind::Drive: return draw_overdrive(in);
        case ModuleKind::Amp: return draw_amp(in);
        case ModuleKind::Capture: return draw_capture(in);
        case ModuleKind::Eq: return draw_eq(in);
        case ModuleKind::Cab: return draw_cabinet(in);
        case ModuleKind::Exciter: return draw_exciter(in);
        case ModuleKind::Chorus: return draw_chorus(in);
        case ModuleKind::Phaser: return draw_phaser(in);
        case ModuleKind::Tremolo: return draw_tremolo(in);
        case ModuleKind::Delay: return draw_delay(in);
        case ModuleKind::Reverb: return draw_reverb(in);
        case ModuleKind::Limiter: return draw_limiter(in);
    }
}

}  // namespace kestova::ui::screens
