// Edits inside the factory rigs, played as a guitarist plays them: a chorus's spread stepped or
// dragged, a delay's mode switched under a lead sound, one rig loaded over another. The held tone
// carries next to nothing above 3 kHz, so a step in a tap or a chirp of echoes stands out there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backend/chain/prepared.hpp"
#include "backend/modules/delay.hpp"
#include "domain/factory_rigs.hpp"
#include "test_support.hpp"
#include "transition_support.hpp"

namespace kestova::backend {
namespace {

using test::rack_with_only;
using namespace transition;
using transition::render;

RackState with_control(RackState r, ModuleKind kind, const char* id, float value) {
    EXPECT_TRUE(r.set_control(kind, id, value)) << id;
    return r;
}

// The two streams every case runs at: the common one and one at another rate and block size.
constexpr Stream kStreams[] = {{48000, 256}, {44100, 128}};

// The voices' spread moves every tap but the first along its sweep: stepped or dragged, in the rig
// and with the chorus alone, it glides there without a step or a zipper.
TEST(RigTransitions, ChorusSpreadStepsAndDragsWithoutAClick) {
    const double t = 1.0;
    const RackState rig = factory("80s Chorus Clean");
    RackState alone = rack_with_only({ModuleKind::Chorus});
    alone.module(ModuleKind::Chorus) = rig.module(ModuleKind::Chorus);
    struct Move {
        const char* name;
        float from, to;
        int steps;  // over 0.4 s, one every UI frame when more than one
    };
    const Move moves[] = {
        {"0.9 to 0.78", 0.9f, 0.78f, 1}, {"0.9 to 0.89", 0.9f, 0.89f, 1}, {"dragged 0 to 1", 0.0f, 1.0f, 24}};
    for (const Stream stream : kStreams) {
        for (const auto& [where, rack] : {std::pair{"80s Chorus Clean", rig}, std::pair{"chorus alone", alone}}) {
            for (const Move& m : moves) {
                const RackState start = with_control(rack, ModuleKind::Chorus, "spread", m.from);
                expect_no_click(
                    {.name = std::string(where) + ": spread " + m.name,
                     .rack = start,
                     .edits = m.steps == 1
                                  ? std::vector<Edit>{edit_rack(
                                        t, [m](RackState& r) { r.set_control(ModuleKind::Chorus, "spread", m.to); })}
                                  : sweep(ModuleKind::Chorus, "spread", m.from, m.to, t, 0.4, m.steps),
                     .edit_from = t,
                     .edit_to = t + 0.5,
                     .stream = stream,
                     .steady_seconds = std::max(0.4, modulation_cycle(start)),
                     .each_channel = true});
            }
        }
    }
}

// A lead rig's delay switched through its modes: the right tap moves between Ping-Pong's half time
// and the others' full time without sweeping the echoes it holds across the line.
TEST(RigTransitions, DelayModeSwitchesWithoutAClickInALeadRig) {
    const double t = 3.0;  // the repeats of the rig's first note have died away
    const RackState rig = factory("Singing Sustain Lead");
    for (const Stream stream : kStreams) {
        for (int from = 0; from < 4; ++from) {
            for (int to = 0; to < 4; ++to) {
                if (from == to) continue;
                const auto mode = static_cast<float>(to);
                expect_no_click(
                    {.name = "Singing Sustain Lead: delay mode " + std::to_string(from) + " to " + std::to_string(to),
                     .rack = with_control(rig, ModuleKind::Delay, "mode", static_cast<float>(from)),
                     .edits = {edit_rack(t, [mode](RackState& r) { r.set_control(ModuleKind::Delay, "mode", mode); })},
                     .edit_from = t,
                     .edit_to = t + 1.2,
                     .stream = stream,
                     .each_channel = true});
            }
        }
    }
}

// One rig loaded over another while a note is held: the old rig's echoes ring on or fade, but never
// sweep in pitch into the new rig's delay time, nor its chorus voices across their sweeps.
TEST(RigTransitions, RigChangeSweepsNoEchoIntoTheNewTime) {
    const double t = 3.0;  // the old rig's repeats have built up
    const std::pair<const char*, const char*> changes[] = {{"Post-Rock Swell", "Lo-Fi Bedroom Tape"},
                                                           {"Singing Sustain Lead", "80s Chorus Clean"},
                                                           {"80s Chorus Clean", "Funk Glass Squeeze"}};
    for (const auto& [from, to] : changes) {
        const RackState next = factory(to);
        expect_no_click({.name = std::string(from) + " to " + to,
                         .rack = factory(from),
                         .edits = {{t,
                                    [next](RackState& r, PreparedChain& c) {
                                        r = next;
                                        c.apply_rack(r);
                                    }}},
                         .edit_from = t,
                         .edit_to = t + 1.0,
                         .steady_seconds = std::max(0.4, modulation_cycle(next)),
                         .each_channel = true});
    }
}

// A hand on the time knob glides the delay's read position (the repeats bend as they would on a
// tape machine); a whole new rack takes the new time at once, crossfading from the old one.
TEST(RigTransitions, DelayTimeGlidesForAKnobAndMovesAtOnceForARig) {
    const RackState before = factory("Post-Rock Swell");
    const auto held = tone(kRate);
    std::size_t frame = 0;
    const auto play = [&](PreparedChain& chain, int blocks) {
        std::vector<float> l(kFrames), r(kFrames);
        for (int b = 0; b < blocks; ++b) {
            for (std::size_t i = 0; i < kFrames; ++i, ++frame) l[i] = r[i] = held(frame);
            chain.process(l, r);
        }
    };
    const auto delay = [](PreparedChain& chain) -> const modules::DelayModule& {
        return dynamic_cast<const modules::DelayModule&>(chain.processor(domain::to_index(ModuleKind::Delay)));
    };
    const RackState rig_after = factory("Lo-Fi Bedroom Tape");
    const float time = rig_after.control(ModuleKind::Delay, "time");
    struct Case {
        const char* name;
        RackState after;
        bool glides;
    };
    const Case cases[] = {{"time knob", with_control(before, ModuleKind::Delay, "time", time), true},
                          {"rig change", rig_after, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PreparedChain chain(kRate, before);
        play(chain, 100);
        chain.apply_rack(c.after);
        play(chain, 6);  // past the fade-out a change may wait for, within the glide's first time constant
        const float target = delay(chain).target_length();
        EXPECT_FLOAT_EQ(target, time * 0.001f * kRate);
        if (c.glides) {
            EXPECT_GT(delay(chain).current_length(), target + 0.05f * target);
        } else {
            EXPECT_FLOAT_EQ(delay(chain).current_length(), target);
        }
    }
}

}  // namespace
}  // namespace kestova::backend
