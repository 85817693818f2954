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
#include <string>
#include <vector>

#include "backend/cabinet/cab_ir.hpp"
#include "backend/chain/prepared.hpp"
#include "domain/factory_rigs.hpp"
#include "test_support.hpp"
#include "testkit/alloc_counter.hpp"
#include "testkit/clicks.hpp"

namespace kestova::backend {
namespace {

using test::ModuleKind;
using test::rack_with_only;
using testkit::db;

constexpr std::uint32_t kRate = 48000;
constexpr std::size_t kFrames = 256;
constexpr double kPi = 3.14159265358979323846;

// The rate and block size a render runs at.
struct Stream {
    std::uint32_t rate = kRate;
    std::size_t frames = kFrames;
};

// An edit made between two blocks: before the block that starts nearest `at` seconds, the rack is
// changed and handed over.
struct Edit {
    double at;
    std::function<void(RackState&, PreparedChain&)> change;
};

// The two channels of a render.
struct Render {
    std::vector<float> left, right;
    double rate = kRate;
};

// Renders `seconds` of input(frame) through a chain built from `rack`, applying the edits.
Render render(Stream stream, RackState rack, std::vector<Edit> edits, double seconds,
              const std::function<float(std::size_t)>& input) {
    PreparedChain chain(stream.rate, rack);
    const auto block_of = [&](double at) {
        return static_cast<std::size_t>(std::llround(at * stream.rate / static_cast<double>(stream.frames)));
    };
    const std::size_t blocks = block_of(seconds);
    Render out;
    out.rate = stream.rate;
    out.left.resize(blocks * stream.frames);
    out.right.resize(blocks * stream.frames);
    std::size_t next = 0;
    std::stable_sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.at < b.at; });
    for (std::size_t b = 0; b < blocks; ++b) {
        for (; next < edits.size() && block_of(edits[next].at) == b; ++next) edits[next].change(rack, chain);
        float* l = out.left.data() + b * stream.frames;
        float* r = out.right.data() + b * stream.frames;
        for (std::size_t i = 0; i < stream.frames; ++i) l[i] = r[i] = input(b * stream.frames + i);
        chain.process(std::span<float>(l, stream.frames), std::span<float>(r, stream.frames));
    }
    return out;
}

constexpr float kToneLevel = 0.31622777f;  // -10 dBFS

// The 110 Hz tone at a rate, of peak `level`.
std::function<float(std::size_t)> tone(std::uint32_t rate, float level = kToneLevel) {
    return [rate, level](std::size_t frame) {
        return level * static_cast<float>(std::sin(2.0 * kPi * 110.0 * static_cast<double>(frame) / rate));
    };
}

float sine(std::size_t frame) { return tone(kRate)(frame); }

// RMS of both channels in [from, to) seconds, dBFS.
double rms_db(const Render& r, double from, double to) {
    double sum = 0.0;
    std::size_t count = 0;
    const auto a = static_cast<std::size_t>(from * r.rate), b = static_cast<std::size_t>(to * r.rate);
    for (const auto* channel : {&r.left, &r.right}) {
        for (std::size_t i = a; i < b && i < channel->size(); ++i, ++count)
            sum += double((*channel)[i]) * (*channel)[i];
    }
    return db(std::sqrt(sum / static_cast<double>(std::max<std::size_t>(count, 1))));
}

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

// `steps` edits of one control from `from` to `to`, evenly over `seconds` from `start`, each at a
// block edge.
std::vector<Edit> sweep(ModuleKind kind, const char* id, float from, float to, double start, double seconds,
                        int steps) {
    std::vector<Edit> edits;
    for (int s = 1; s <= steps; ++s) {
        const float value = from + (to - from) * static_cast<float>(s) / static_cast<float>(steps);
        edits.push_back({start + seconds * s / steps, [=](RackState& r, PreparedChain& c) {
                             r.set_control(kind, id, value);
                             c.apply_rack(r);
                         }});
    }
    return edits;
}

Edit toggle(double at, std::function<void(RackState&)> change) {
    return {at, [change](RackState& r, PreparedChain& c) {
                change(r);
                c.apply_rack(r);
            }};
}

// Where the content above 3 kHz is looked for.
enum class Probe {
    Channels,  // the left and right channels
    Side,      // (left - right) / 2, where a width change is heard
};

struct TransitionCase {
    std::string name;
    RackState rack;
    std::vector<Edit> edits;
    double edit_from, edit_to;  // seconds holding the edit and what it sets moving
    Stream stream = {};
    Probe probe = Probe::Channels;
    // The sound never drops out meanwhile: no 10 ms of the edit lie 10 dB under the quieter
    // steady state. (A change the chain fades out and in again is heard as a short gap.)
    bool keeps_sounding = false;
    float level = kToneLevel;
    // How long the steady state after the edit is taken over. A sound that swings with a slow
    // modulation (a chorus, a phaser) is steady only over its whole cycle: part of it is heard
    // brighter than the rest.
    double steady_seconds = 0.4;
};

RackState with(RackState r, const std::function<void(RackState&)>& change) {
    change(r);
    return r;
}

// The edit's content above 3 kHz stays within 6 dB of the louder steady state around it (the
// tone before and after, each well clear of the edit), or under -60 dBFS.
void expect_no_click(const TransitionCase& c) {
    SCOPED_TRACE(c.name);
    const double settle_after = c.edit_to + 0.6;
    const Render out = render(c.stream, c.rack, c.edits, settle_after + c.steady_seconds, tone(c.stream.rate, c.level));
    std::vector<float> side;
    if (c.probe == Probe::Side) {
        side.resize(out.left.size());
        for (std::size_t i = 0; i < side.size(); ++i) side[i] = (out.left[i] - out.right[i]) * 0.5f;
    }
    const testkit::HighBand band = c.probe == Probe::Side ? testkit::HighBand({&side}, out.rate)
                                                          : testkit::HighBand({&out.left, &out.right}, out.rate);
    const double before = band.peak_db(c.edit_from - 0.4, c.edit_from);
    const double after = band.peak_db(settle_after, settle_after + c.steady_seconds);
    const double edit = band.peak_db(c.edit_from, c.edit_to);
    std::printf("%-40s %6u Hz %4zu  edit %7.1f dBFS  steady before %7.1f  after %7.1f\n", c.name.c_str(), c.stream.rate,
                c.stream.frames, edit, before, after);
    EXPECT_TRUE(edit <= std::max(before, after) + 6.0 || edit < -60.0)
        << "edit " << edit << " dBFS, steady " << before << " / " << after;
    if (c.keeps_sounding) {
        const double quieter =
            std::min(rms_db(out, c.edit_from - 0.4, c.edit_from), rms_db(out, settle_after, settle_after + 0.4));
        double lowest = 0.0;
        for (double at = c.edit_from; at + 0.01 <= c.edit_to; at += 0.001)
            lowest = std::min(lowest, rms_db(out, at, at + 0.01));
        std::printf("%-40s lowest 10 ms %7.1f dBFS RMS, steady %7.1f\n", "", lowest, quieter);
        EXPECT_GE(lowest, quieter - 10.0) << "drops to " << lowest << " dBFS RMS against " << quieter;
    }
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
                     .edits = {toggle(t, on(ModuleKind::Boost))},
                     .edit_from = t,
                     .edit_to = t + 0.3,
                     .level = 0.1f});
    cases.push_back(
        {"Cabinet IR off", rack_with_only({ModuleKind::Cab}), {toggle(t, off(ModuleKind::Cab))}, t, t + 0.3});
    cases.push_back(
        {"Stereo Delay off", rack_with_only({ModuleKind::Delay}), {toggle(t, off(ModuleKind::Delay))}, t, t + 0.3});
    // Modules that delay what they play come in without a step once their lines reach it, and a
    // pitch shift without a gap while its window fills.
    cases.push_back(
        {"Dimension Chorus on", RackState::make_default(), {toggle(t, on(ModuleKind::Chorus))}, t, t + 0.3});
    RackState chorus = rack_with_only({ModuleKind::Chorus});
    chorus.module(ModuleKind::Chorus).enabled = false;
    cases.push_back({"Dimension Chorus on alone", chorus, {toggle(t, on(ModuleKind::Chorus))}, t, t + 0.3});
    cases.push_back({"Drop Pitch on",
                     RackState::make_default(),
                     {toggle(t, on(ModuleKind::Pitch))},
                     t,
                     t + 0.3,
                     {},
                     Probe::Channels,
                     true});
    // The first echoes of a note held through the switch, and the repeats they feed.
    cases.push_back({"Stereo Delay on during a held note",
                     RackState::make_default(),
                     {toggle(t, on(ModuleKind::Delay))},
                     t,
                     t + 1.6});
    cases.push_back({"Stereo Delay Tape to Digital",
                     rack_with_only({ModuleKind::Delay}),
                     {toggle(t, control(ModuleKind::Delay, "mode", 0.0f))},
                     t,
                     t + 1.2});
    cases.push_back({"Studio Reverb Shimmer on",
                     rack_with_only({ModuleKind::Reverb}),
                     {toggle(t, control(ModuleKind::Reverb, "space", 3.0f))},
                     t,
                     t + 0.6});
    cases.push_back({"Studio Reverb width 0.8 to 0.5",
                     rack_with_only({ModuleKind::Reverb}),
                     {toggle(t, control(ModuleKind::Reverb, "width", 0.5f))},
                     t,
                     t + 0.3,
                     {},
                     Probe::Side});
    cases.push_back({"Analog Phaser feedback 0.48 to 0.6",
                     rack_with_only({ModuleKind::Phaser}),
                     {toggle(t, control(ModuleKind::Phaser, "feedback", 0.6f))},
                     t,
                     t + 0.3});
    RackState phaser = rack_with_only({ModuleKind::Phaser});
    set(phaser, ModuleKind::Phaser, "feedback", 0.0f);
    cases.push_back({"Analog Phaser feedback 0 to 0.9",
                     phaser,
                     {toggle(t, control(ModuleKind::Phaser, "feedback", 0.9f))},
                     t,
                     t + 0.3});
    cases.push_back(
        {"rack bypass on", RackState::make_default(), {toggle(t, [](RackState& r) { r.bypass = true; })}, t, t + 0.3});
    cases.push_back({"rack bypass off",
                     with(RackState::make_default(), [](RackState& r) { r.bypass = true; }),
                     {toggle(t, [](RackState& r) { r.bypass = false; })},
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
                     {toggle(t, [](RackState& r) { r.set_control(ModuleKind::Cab, "model", 0.0f); })},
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
                     {toggle(t, [](RackState& r) { r.set_control(ModuleKind::Amp, "model", 0.0f); })},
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

// The longest cycle of the modulation a rig plays (its chorus, phaser and tremolo), in seconds.
double modulation_cycle(const RackState& rig) {
    double longest = 0.0;
    for (const ModuleKind kind : {ModuleKind::Chorus, ModuleKind::Phaser, ModuleKind::Tremolo}) {
        const auto& settings = rig.module(kind);
        if (!settings.enabled) continue;
        const float rate = modules::read_control(settings, descriptor_of(static_cast<std::uint8_t>(kind)), "rate");
        if (rate > 0.0f) longest = std::max(longest, 1.0 / rate);
    }
    return longest;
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
                                       {toggle(1.0, [kind](RackState& r) { r.module(kind).enabled = false; }),
                                        toggle(4.0, [kind](RackState& r) { r.module(kind).enabled = true; })},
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
        rack.module(ModuleKind::Cab).enabled = false;
        chain.apply_rack(rack);
        play(3);
        rack.module(ModuleKind::Cab).enabled = true;
        chain.apply_rack(rack);
        play(1);
        back = chain.install_custom(std::move(next));  // still playing: nothing comes back yet
        play(3);
        rack.set_control(ModuleKind::Amp, "model", 5.0f);  // fades out, changes, fades in
        rack.set_control(ModuleKind::Amp, "master", 6.0f);
        rack.set_control(ModuleKind::Delay, "mix", 0.9f);
        chain.apply_rack(rack);
        play(4);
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
