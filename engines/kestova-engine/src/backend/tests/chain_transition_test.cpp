// Edits as a player makes them, heard as a player hears them: a steady 110 Hz tone at -10 dBFS
// through the chain, 256-frame blocks at 48 kHz unless a case says otherwise, every edit applied at
// a block edge. A click or zipper shows as energy above 3 kHz that neither the sound before nor the
// sound after the edit carries; a ghost echo as a module that, switched on again, plays far more
// than it would have left on.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "backend/cabinet/cab_ir.hpp"
#include "backend/chain/prepared.hpp"
#include "test_support.hpp"
#include "testkit/alloc_counter.hpp"
#include "transition_support.hpp"

namespace kestova::backend {
namespace {

using test::ModuleKind;
using test::rack_with_only;
using testkit::db;

using namespace transition;
using transition::render;

float sine(std::size_t frame) { return tone(kRate)(frame); }

void set(RackState& r, ModuleKind kind, const char* id, float value) { ASSERT_TRUE(r.set_control(kind, id, value)); }

// A custom response: one of the built-in ones, as a loaded file would bring it.
std::shared_ptr<const CabinetIr> response(std::size_t model) {
    return std::make_shared<const CabinetIr>(CabinetIr{cab_ir::synthesize_ir(model, kRate), "custom"});
}

// A rig unlike the default one in amp model, cabinet, drive and levels: loading it replaces the
// whole rack at once.
RackState other_rig() {
    RackState r = RackState::make_default();
    set(r, ModuleKind::Amp, "model", 2.0f);
    set(r, ModuleKind::Amp, "gain", 1.5f);
    set(r, ModuleKind::Amp, "master", 4.0f);
    set(r, ModuleKind::Amp, "treble", -6.0f);
    set(r, ModuleKind::Cab, "model", 1.0f);
    set(r, ModuleKind::Reverb, "space", 2.0f);
    r.module(ModuleKind::Boost).enabled = true;
    r.module(ModuleKind::Drive).enabled = true;
    r.module(ModuleKind::Reverb).enabled = false;
    r.master_level_db = -3.0f;
    return r;
}

RackState with(RackState r, const std::function<void(RackState&)>& change) {
    change(r);
    return r;
}

TEST(ChainTransitions, EditsMakeNoClickOrZipperAbove3kHz) {
    const double t = 1.0;  // every edit starts here
    std::vector<TransitionCase> cases;
    auto on = [](ModuleKind k) { return [k](RackState& r) { r.module(k).enabled = true; }; };
    auto off = [](ModuleKind k) { return [k](RackState& r) { r.module(k).enabled = false; }; };
    const auto control = [](ModuleKind k, const char* id, float value) {
        return [=](RackState& r) { r.set_control(k, id, value); };
    };

    RackState boost = rack_with_only({ModuleKind::Boost});
    boost.module(ModuleKind::Boost).enabled = false;
    set(boost, ModuleKind::Boost, "gain", 18.0f);
    // At -20 dBFS, so that the boost stays under the limiter's ceiling.
    cases.push_back({.name = "Console Boost on at +18 dB",
                     .rack = boost,
                     .edits = {edit_rack(t, on(ModuleKind::Boost))},
                     .edit_from = t,
                     .edit_to = t + 0.3,
                     .level = 0.1f});
    cases.push_back(
        {"Cabinet IR off", rack_with_only({ModuleKind::Cab}), {edit_rack(t, off(ModuleKind::Cab))}, t, t + 0.3});
    cases.push_back(
        {"Stereo Delay off", rack_with_only({ModuleKind::Delay}), {edit_rack(t, off(ModuleKind::Delay))}, t, t + 0.3});
    // Modules that delay what they play come in without a step once their lines reach it, and a
    // pitch shift without a gap while its window fills.
    cases.push_back(
        {"Dimension Chorus on", RackState::make_default(), {edit_rack(t, on(ModuleKind::Chorus))}, t, t + 0.3});
    RackState chorus = rack_with_only({ModuleKind::Chorus});
    chorus.module(ModuleKind::Chorus).enabled = false;
    cases.push_back({"Dimension Chorus on alone", chorus, {edit_rack(t, on(ModuleKind::Chorus))}, t, t + 0.3});
    cases.push_back({"Drop Pitch on",
                     RackState::make_default(),
                     {edit_rack(t, on(ModuleKind::Pitch))},
                     t,
                     t + 0.3,
                     {},
                     Probe::Channels,
                     true});
    // The first echoes of a note held through the switch, and the repeats they feed.
    cases.push_back({"Stereo Delay on during a held note",
                     RackState::make_default(),
                     {edit_rack(t, on(ModuleKind::Delay))},
                     t,
                     t + 1.6});
    cases.push_back({"Stereo Delay Tape to Digital",
                     rack_with_only({ModuleKind::Delay}),
                     {edit_rack(t, control(ModuleKind::Delay, "mode", 0.0f))},
                     t,
                     t + 1.2});
    cases.push_back({"Studio Reverb Shimmer on",
                     rack_with_only({ModuleKind::Reverb}),
                     {edit_rack(t, control(ModuleKind::Reverb, "space", 3.0f))},
                     t,
                     t + 0.6});
    cases.push_back({"Studio Reverb width 0.8 to 0.5",
                     rack_with_only({ModuleKind::Reverb}),
                     {edit_rack(t, control(ModuleKind::Reverb, "width", 0.5f))},
                     t,
                     t + 0.3,
                     {},
                     Probe::Side});
    cases.push_back({"Analog Phaser feedback 0.48 to 0.6",
                     rack_with_only({ModuleKind::Phaser}),
                     {edit_rack(t, control(ModuleKind::Phaser, "feedback", 0.6f))},
                     t,
                     t + 0.3});
    RackState phaser = rack_with_only({ModuleKind::Phaser});
    set(phaser, ModuleKind::Phaser, "feedback", 0.0f);
    cases.push_back({"Analog Phaser feedback 0 to 0.9",
                     phaser,
                     {edit_rack(t, control(ModuleKind::Phaser, "feedback", 0.9f))},
                     t,
                     t + 0.3});
    cases.push_back({"rack bypass on",
                     RackState::make_default(),
                     {edit_rack(t, [](RackState& r) { r.bypass = true; })},
                     t,
                     t + 0.3});
    cases.push_back({"rack bypass off",
                     with(RackState::make_default(), [](RackState& r) { r.bypass = true; }),
                     {edit_rack(t, [](RackState& r) { r.bypass = false; })},
                     t,
                     t + 0.3});
    cases.push_back({"host bypass on",
                     RackState::make_default(),
                     {{t, [](RackState&, PreparedChain& c) { c.host_bypass = true; }}},
                     t,
                     t + 0.3});
    cases.push_back({"rig change",
                     RackState::make_default(),
                     {{t,
                       [](RackState& r, PreparedChain& c) {
                           r = other_rig();
                           c.apply_rack(r);
                       }}},
                     t,
                     t + 0.3});
    cases.push_back({"cabinet model change",
                     rack_with_only({ModuleKind::Cab}),
                     {edit_rack(t, [](RackState& r) { r.set_control(ModuleKind::Cab, "model", 0.0f); })},
                     t,
                     t + 0.3});

    RackState custom = rack_with_only({ModuleKind::Cab});
    set(custom, ModuleKind::Cab, "model", 7.0f);
    cases.push_back({"custom IR change",
                     custom,
                     {{0.0, [](RackState&, PreparedChain& c) { c.set_custom_ir(response(2)); }},
                      {t, [](RackState&, PreparedChain& c) { c.set_custom_ir(response(5)); }}},
                     t,
                     t + 0.3});
    RackState amp = rack_with_only({ModuleKind::Amp});
    set(amp, ModuleKind::Amp, "model", 3.0f);
    cases.push_back({"amp model change",
                     amp,
                     {edit_rack(t, [](RackState& r) { r.set_control(ModuleKind::Amp, "model", 0.0f); })},
                     t,
                     t + 0.3});

    struct Knob {
        const char* name;
        ModuleKind kind;
        const char* id;
        float from, to;
    };
    for (const Knob& k : {Knob{"Tube Amp Head master", ModuleKind::Amp, "master", -12.0f, 12.0f},
                          Knob{"Tube Amp Head gain", ModuleKind::Amp, "gain", 0.0f, 10.0f},
                          Knob{"Overdrive level", ModuleKind::Drive, "level", -12.0f, 12.0f},
                          Knob{"Compressor makeup", ModuleKind::Comp, "makeup", -6.0f, 18.0f},
                          Knob{"Amp Tremolo depth", ModuleKind::Tremolo, "depth", 0.0f, 1.0f}}) {
        RackState r = rack_with_only({k.kind});
        set(r, k.kind, k.id, k.from);
        cases.push_back({k.name, r, sweep(k.kind, k.id, k.from, k.to, t, 0.4, 40), t, t + 0.5});
    }
    RackState delay = rack_with_only({ModuleKind::Delay});
    set(delay, ModuleKind::Delay, "mix", 0.0f);
    cases.push_back(
        {"Stereo Delay mix 0 to 1", delay, sweep(ModuleKind::Delay, "mix", 0.0f, 1.0f, t, 0.0, 1), t, t + 0.2});
    std::vector<Edit> master;
    for (int s = 1; s <= 40; ++s) {
        master.push_back({t + 0.01 * s, [s](RackState& r, PreparedChain& c) {
                              r.master_level_db = -24.0f + 24.0f * static_cast<float>(s) / 40.0f;
                              c.apply_rack(r);
                          }});
    }
    cases.push_back({"master level", with(test::silent_rack(), [](RackState& r) { r.master_level_db = -24.0f; }),
                     master, t, t + 0.5});

    for (const TransitionCase& c : cases) expect_no_click(c);
}

// Loading a factory rig over the default one, as a player's first rig change: the rig comes in
// without a click, at the common rates and block sizes.
TEST(ChainTransitions, FactoryRigsLoadOverTheDefaultRigWithoutAClick) {
    const double t = 0.6;
    for (const Stream stream :
         {Stream{48000, 256}, Stream{44100, 256}, Stream{96000, 256}, Stream{48000, 64}, Stream{48000, 1024}}) {
        for (std::size_t i = 1; i < domain::FACTORY_RIG_COUNT; ++i) {
            const std::string_view name = domain::FACTORY_RIG_NAMES[i];
            const RackState rig = *domain::builder::factory_rig(name);
            expect_no_click({.name = "rig change to " + std::string(name),
                             .rack = RackState::make_default(),
                             .edits = {{t,
                                        [rig](RackState& r, PreparedChain& c) {
                                            r = rig;
                                            c.apply_rack(r);
                                        }}},
                             .edit_from = t,
                             .edit_to = t + 0.3,
                             .stream = stream,
                             .steady_seconds = std::max(0.4, modulation_cycle(rig))});
        }
    }
}

bool in_order(const RackState& rack, std::uint8_t kind) {
    for (std::size_t i = 0; i < chain_length(rack); ++i) {
        if (chain_kind(rack, i) == kind) return true;
    }
    return false;
}

// Each of `kinds` in every factory rig stomped on (or off) during a held note and back again, as a
// player kicks a boost in for a solo: neither switch clicks, in the channels or in the side, even
// where a high-gain amp after the module turns any step of its input into a burst of highs.
void expect_every_switch_clean(std::initializer_list<ModuleKind> kinds) {
    for (const Stream stream : {Stream{48000, 256}, Stream{44100, 128}}) {
        int switches = 0, clicks = 0;
        for (std::size_t i = 0; i < domain::FACTORY_RIG_COUNT; ++i) {
            const RackState rig = factory(i);
            std::vector<Edit> edits;
            struct Switch {
                std::string name;
                Window window;
            };
            std::vector<Switch> switches_made;
            double at = 0.6;
            for (const ModuleKind switched : kinds) {
                const auto kind = static_cast<std::uint8_t>(switched);
                if (!in_order(rig, kind)) continue;
                RackState flipped = rig;
                flipped.modules[kind].enabled = !rig.modules[kind].enabled;
                const double steady = std::max({0.4, modulation_cycle(rig), modulation_cycle(flipped)});
                const std::string module(descriptor_of(kind).display_name);
                for (const RackState* to : std::array<const RackState*, 2>{&flipped, &rig}) {
                    const Window w{at, at + 0.3, steady};
                    edits.push_back(load(at, *to));
                    switches_made.push_back({module + (to->modules[kind].enabled ? " on" : " off"), w});
                    at = w.end();
                }
            }
            const Render out = render(stream, rig, edits, at, tone(stream.rate));
            const Bands bands(out);
            for (const Switch& s : switches_made) {
                ++switches;
                bool clean = true;
                for (const Probe probe : {Probe::Channels, Probe::Side}) {
                    const Heard h = bands.hear(probe, s.window);
                    if (h.clean()) continue;
                    clean = false;
                    const std::string what = std::string(domain::FACTORY_RIG_NAMES[i]) + ", " + s.name +
                                             (probe == Probe::Side ? " (side)" : "") + " at " +
                                             std::to_string(stream.rate) + " Hz / " + std::to_string(stream.frames);
                    ADD_FAILURE() << what << ": edit " << h.edit << " dBFS, steady " << h.before << " / " << h.after
                                  << " (" << h.over() << " dB over)";
                }
                if (!clean) ++clicks;
            }
        }
        std::printf("%u Hz / %zu: %d of %d switches click\n", stream.rate, stream.frames, clicks, switches);
    }
}

// Every module a rig holds, the pedals a player stomps in the middle of a song and the amp, the
// cabinet and Peak Guard too.
TEST(ChainTransitions, EveryModuleSwitchesInEveryFactoryRigWithoutAClick) {
    expect_every_switch_clean({ModuleKind::Gate, ModuleKind::Comp, ModuleKind::Pitch, ModuleKind::Boost,
                               ModuleKind::Drive, ModuleKind::Amp, ModuleKind::Capture, ModuleKind::Eq, ModuleKind::Cab,
                               ModuleKind::Exciter, ModuleKind::Chorus, ModuleKind::Phaser, ModuleKind::Tremolo,
                               ModuleKind::Delay, ModuleKind::Reverb, ModuleKind::Limiter});
}

// Every step of every choice of every module, in the default rig with that module on, made during
// a held note: the sound never drops out (no more than 10 ms lies 40 dB under the level around
// the step) and no step clicks.
TEST(ChainTransitions, EveryChoiceStepsWithoutAGapOrAClick) {
    for (const Stream stream : {Stream{48000, 256}, Stream{44100, 128}}) {
        double worst_gap = 0.0;
        for (std::uint8_t kind = 0; kind < kModuleKinds; ++kind) {
            const auto controls = controls_of(descriptor_of(kind));
            for (std::size_t c = 0; c < controls.size(); ++c) {
                if (!controls[c].is_choice()) continue;
                RackState rack = RackState::make_default();
                rack.modules[kind].enabled = true;
                rack.modules[kind].values[c] = 0.0f;
                const RackState start = rack;
                std::vector<Edit> edits;
                std::vector<std::pair<std::size_t, Window>> steps;
                double at = 0.6;
                const std::size_t n = controls[c].choice_count();
                for (std::size_t step = 1; step <= n; ++step) {
                    RackState next = rack;
                    next.modules[kind].values[c] = static_cast<float>(step % n);
                    const Window w{at, at + 0.3, std::max({0.4, modulation_cycle(rack), modulation_cycle(next)})};
                    edits.push_back(load(at, next));
                    steps.push_back({step, w});
                    at = w.end();
                    rack = next;
                }
                const Render out = render(stream, start, edits, at, tone(stream.rate));
                const Bands bands(out);
                for (const auto& [step, w] : steps) {
                    SCOPED_TRACE(std::string(descriptor_of(kind).display_name) + " " + std::string(controls[c].id) +
                                 " " + std::to_string(step - 1) + " to " + std::to_string(step % n) + " at " +
                                 std::to_string(stream.rate) + " Hz / " + std::to_string(stream.frames));
                    double steady = 0.0;
                    const double gap = longest_gap(out, w, 40.0, &steady);
                    worst_gap = std::max(worst_gap, gap);
                    EXPECT_LE(gap, 0.010) << "silent for " << gap * 1000.0 << " ms against " << steady << " dBFS RMS";
                    for (const Probe probe : {Probe::Channels, Probe::Side}) {
                        const Heard h = bands.hear(probe, w);
                        EXPECT_TRUE(h.clean()) << (probe == Probe::Side ? "side: " : "") << "edit " << h.edit
                                               << " dBFS, steady " << h.before << " / " << h.after;
                    }
                }
            }
        }
        std::printf("%u Hz / %zu: longest gap 40 dB down %.1f ms\n", stream.rate, stream.frames, worst_gap * 1000.0);
    }
}

// A module switched off and on again after a phrase has died away plays no more than it would
// have left on: nothing it held when it was switched off comes back.
TEST(ChainTransitions, ModuleSwitchedOnAgainPlaysNoGhostOfOldInput) {
    struct GhostCase {
        const char* name;
        ModuleKind kind;
        std::function<void(RackState&)> setup;
    };
    const std::vector<GhostCase> cases = {
        {"Stereo Delay", ModuleKind::Delay, [](RackState& r) { r.set_control(ModuleKind::Delay, "feedback", 0.6f); }},
        {"Studio Reverb hall", ModuleKind::Reverb,
         [](RackState& r) {
             r.set_control(ModuleKind::Reverb, "space", 2.0f);
             r.set_control(ModuleKind::Reverb, "size", 1.0f);
         }},
    };
    // A loud phrase (0.4 peak) that ends after 0.8 s.
    const auto phrase = [](std::size_t frame) {
        return frame < 0.8 * kRate ? 0.4f * static_cast<float>(std::sin(2.0 * kPi * 110.0 * frame / kRate)) : 0.0f;
    };
    const double seconds = 5.0;
    for (const GhostCase& c : cases) {
        SCOPED_TRACE(c.name);
        RackState rack = rack_with_only({c.kind});
        c.setup(rack);
        const Render left_on = render({}, rack, {}, seconds, phrase);
        const ModuleKind kind = c.kind;
        const Render switched = render({}, rack,
                                       {edit_rack(1.0, [kind](RackState& r) { r.module(kind).enabled = false; }),
                                        edit_rack(4.0, [kind](RackState& r) { r.module(kind).enabled = true; })},
                                       seconds, phrase);
        const double reference = rms_db(left_on, 4.0, 5.0);
        const double again = rms_db(switched, 4.0, 5.0);
        std::printf("%-28s switched on again %7.1f dBFS RMS, left on %7.1f\n", c.name, again, reference);
        EXPECT_TRUE(again <= reference + 3.0 || again < -60.0) << again << " against " << reference;
    }
}

// Every kind of transition runs on the audio thread: none of them allocates or frees, and a
// custom response replaced while it plays is handed back to be freed elsewhere.
TEST(ChainTransitions, TransitionsAllocateNothing) {
    RackState rack = RackState::make_default();
    set(rack, ModuleKind::Cab, "model", 7.0f);
    PreparedChain chain(kRate, rack);
    chain.set_custom_ir(response(1));
    std::shared_ptr<CustomCabinet> next = prepare_custom_cabinet(response(3));
    std::shared_ptr<CustomCabinet> back;
    std::vector<float> l(kFrames), r(kFrames);
    std::size_t frame = 0;
    const auto play = [&](int blocks) {
        for (int b = 0; b < blocks; ++b) {
            for (std::size_t i = 0; i < kFrames; ++i, ++frame) l[i] = r[i] = sine(frame);
            chain.process(l, r);
        }
    };
    play(4);
    {
        testkit::ThreadAllocCounter counter;
        rack.module(ModuleKind::Delay).enabled = true;
        rack.module(ModuleKind::Drive).enabled = true;
        rack.module(ModuleKind::Cab).enabled = false;
        chain.apply_rack(rack);
        play(3);
        rack.module(ModuleKind::Cab).enabled = true;
        chain.apply_rack(rack);
        play(1);
        back = chain.install_custom(std::move(next));  // still playing: nothing comes back yet
        play(3);
        rack.set_control(ModuleKind::Amp, "model", 5.0f);  // its twin warms up on the new circuit
        rack.set_control(ModuleKind::Amp, "master", 6.0f);
        rack.set_control(ModuleKind::Delay, "mix", 0.9f);
        chain.apply_rack(rack);
        play(4);
        rack.set_control(ModuleKind::Amp, "model", 2.0f);  // the twin starts again on a newer one
        chain.apply_rack(rack);
        play(10);
        rack.set_control(ModuleKind::Amp, "model", 6.0f);  // waits for the crossfade to end
        chain.apply_rack(rack);
        play(16);
        rack.set_control(ModuleKind::Drive, "circuit", 2.0f);  // switched off while it switches
        rack.module(ModuleKind::Drive).enabled = false;
        chain.apply_rack(rack);
        play(12);
        chain.host_bypass = true;
        play(3);
        chain.host_bypass = false;
        play(3);
        rack.chain = domain::ChainOrder::from_kinds({ModuleKind::Amp, ModuleKind::Cab, ModuleKind::Delay});
        chain.apply_rack(rack);
        play(4);
        chain.reset();
        play(1);
        EXPECT_TRUE(counter.stats().clean())
            << counter.stats().allocations << " allocations, " << counter.stats().frees << " frees";
    }
    EXPECT_EQ(back, nullptr);
    // The next change hands back the response that faded out.
    back = chain.install_custom(nullptr);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->ir->samples, cab_ir::synthesize_ir(1, kRate));
}

}  // namespace
}  // namespace kestova::backend
