/*
 * Maps each macro dial to module controls and back. Position reading scales rack values into 0..1,
 * and the edit side applies the inverse lines, so the constants of macro_position and
 * macro_actions have to change together or a dial jumps after it is turned. The rack is only read
 * here: edits are gathered in push order in a short-lived collector and returned for the caller to
 * queue.
 */
#include "ui/rack/sculptor/macros.hpp"

#include <algorithm>

namespace kestova::ui::rack::sculptor {
namespace {

using app::core::Action;
using domain::ModuleKind;

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// Collects the edits of one macro, dropping those of modules not in the chain and controls the
// module does not declare.
class Edits {
public:
    // Keeps a reference, so the rack must outlive the collector.
    explicit Edits(const domain::RackState& rack) : rack_(rack) {}

    bool present(ModuleKind k) const { return rack_.chain.contains(k); }
    bool enabled(ModuleKind k) const { return present(k) && rack_.module(k).enabled; }

    void enable(ModuleKind k, bool on) {
        if (present(k)) out_.push_back(Action::SetModuleEnabled{on, k});
    }
    // Tests the rack as passed in, not the edits already queued.
    void switch_on_if_off(ModuleKind k) {
        if (present(k) && !rack_.module(k).enabled) enable(k, true);
    }
    // Controls are looked up by name; a name the descriptor lacks is dropped without any error, so
    // a misspelling here goes unnoticed.
    void set(ModuleKind k, std::string_view control, float value) {
        if (!present(k)) return;
        const auto index = domain::descriptor(k).control_index(control);
        if (index) out_.push_back(Action::SetParameter{k, *index, value});
    }
    std::vector<Action> take() { return std::move(out_); }

private:
    const domain::RackState& rack_;
    std::vector<Action> out_;
};

}  // namespace

float reference_mark(SculptorMacro macro) {
    switch (macro) {
        case SculptorMacro::Gain: return 0.32f;
        case SculptorMacro::Tight: return 0.5f;
        case SculptorMacro::MidBite: return 0.52f;
        case SculptorMacro::Space: return 0.24f;
    }
    return 0.0f;
}

float macro_position(const domain::RackState& rack, SculptorMacro macro) {
    switch (macro) {
        case SculptorMacro::Gain: return clamp01((rack.control(ModuleKind::Amp, "gain") - 1.2f) / 8.4f);
        case SculptorMacro::Tight: return clamp01((rack.control(ModuleKind::Gate, "threshold") + 70.0f) / 36.0f);
        case SculptorMacro::MidBite: {
            const float mid = clamp01((rack.control(ModuleKind::Amp, "mid") + 4.5f) / 10.0f);
            const float presence = clamp01((rack.control(ModuleKind::Amp, "presence") + 2.5f) / 8.5f);
            // The dial shows the mean of two controls: mid 0.5 reads 0.5, presence 6 reads 1, the
            // dial 0.75. Turning it then sets both from one v, ending their difference.
            return clamp01(0.5f * mid + 0.5f * presence);
        }
        case SculptorMacro::Space: {
            const bool on = rack.chain.contains(ModuleKind::Reverb) && rack.module(ModuleKind::Reverb).enabled;
            return on ? clamp01(rack.control(ModuleKind::Reverb, "mix") / 0.55f) : 0.0f;
        }
    }
    return 0.0f;
}

std::vector<Action> macro_actions(const domain::RackState& rack, SculptorMacro macro, float v) {
    Edits e(rack);
    switch (macro) {
        case SculptorMacro::Gain: {
            e.switch_on_if_off(ModuleKind::Amp);
            e.set(ModuleKind::Amp, "gain", 8.4f * v + 1.2f);
            // At v = 0.55 the drive amount starts at 2 and reaches 26 at v = 1. Below that the
            // drive is switched off and its amount stays as it was.
            const bool drive_on = v >= 0.55f;
            if (drive_on != rack.module(ModuleKind::Drive).enabled) e.enable(ModuleKind::Drive, drive_on);
            if (drive_on)
                e.set(ModuleKind::Drive, "drive", std::clamp((v - 0.55f) / 0.45f * 24.0f + 2.0f, 2.0f, 26.0f));
            break;
        }
        case SculptorMacro::Tight:
            e.switch_on_if_off(ModuleKind::Gate);
            e.set(ModuleKind::Gate, "threshold", 36.0f * v - 70.0f);
            // The cab's low cut follows from 55 to 140, but the dial's position is read from the
            // gate alone.
            e.set(ModuleKind::Cab, "low_cut", 85.0f * v + 55.0f);
            break;
        case SculptorMacro::MidBite:
            e.set(ModuleKind::Amp, "mid", 10.0f * v - 4.5f);
            e.set(ModuleKind::Amp, "presence", 8.5f * v - 2.5f);
            break;
        case SculptorMacro::Space: {
            // Near zero the reverb goes off and its size is kept, while the mix is still written.
            const bool reverb_on = v > 0.005f;
            if (reverb_on != rack.module(ModuleKind::Reverb).enabled) e.enable(ModuleKind::Reverb, reverb_on);
            e.set(ModuleKind::Reverb, "mix", 0.55f * v);
            if (reverb_on) e.set(ModuleKind::Reverb, "size", 0.48f * v + 0.3f);
            // The delay follows only while it is on; this dial never switches it on.
            if (e.enabled(ModuleKind::Delay)) e.set(ModuleKind::Delay, "mix", 0.4f * v);
            break;
        }
    }
    return e.take();
}

}  // namespace kestova::ui::rack::sculptor
