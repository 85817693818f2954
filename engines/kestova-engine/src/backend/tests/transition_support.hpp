// What the transition tests play and how they listen: a steady 110 Hz tone at -10 dBFS through a
// chain, 256-frame blocks at 48 kHz unless a case says otherwise, every edit applied at a block
// edge; a click or zipper shows as energy above 3 kHz that neither the sound before nor the sound
// after the edit carries.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "backend/chain/prepared.hpp"
#include "backend/modules/processor.hpp"
#include "test_support.hpp"
#include "testkit/clicks.hpp"

namespace kestova::backend::test {

inline constexpr std::uint32_t kTransitionRate = 48000;
inline constexpr std::size_t kTransitionFrames = 256;
inline constexpr float kToneLevel = 0.31622777f;  // -10 dBFS

// The rate and block size a render runs at.
struct Stream {
    std::uint32_t rate = kTransitionRate;
    std::size_t frames = kTransitionFrames;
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
    double rate = kTransitionRate;
};

// Renders `seconds` of input(frame) through a chain built from `rack`, applying the edits.
inline Render render(Stream stream, RackState rack, std::vector<Edit> edits, double seconds,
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

// The 110 Hz tone at a rate, of peak `level`.
inline std::function<float(std::size_t)> tone(std::uint32_t rate, float level = kToneLevel) {
    return [rate, level](std::size_t frame) {
        constexpr double kPi = 3.14159265358979323846;
        return level * static_cast<float>(std::sin(2.0 * kPi * 110.0 * static_cast<double>(frame) / rate));
    };
}

// An edit of the rack alone, handed over as the UI hands it.
inline Edit edit_rack(double at, std::function<void(RackState&)> change) {
    return {at, [change](RackState& r, PreparedChain& c) {
                change(r);
                c.apply_rack(r);
            }};
}

// `steps` edits of one control from `from` to `to`, evenly over `seconds` from `start`, each at a
// block edge.
inline std::vector<Edit> sweep(ModuleKind kind, const char* id, float from, float to, double start, double seconds,
                               int steps) {
    std::vector<Edit> edits;
    for (int s = 1; s <= steps; ++s) {
        const float value = from + (to - from) * static_cast<float>(s) / static_cast<float>(steps);
        edits.push_back(edit_rack(start + seconds * s / steps, [=](RackState& r) { r.set_control(kind, id, value); }));
    }
    return edits;
}

// The longest cycle of the modulation a rig plays (its chorus, phaser and tremolo), in seconds.
inline double modulation_cycle(const RackState& rig) {
    double longest = 0.0;
    for (const ModuleKind kind : {ModuleKind::Chorus, ModuleKind::Phaser, ModuleKind::Tremolo}) {
        const auto& settings = rig.module(kind);
        if (!settings.enabled) continue;
        const float rate = modules::read_control(settings, descriptor_of(static_cast<std::uint8_t>(kind)), "rate");
        if (rate > 0.0f) longest = std::max(longest, 1.0 / rate);
    }
    return longest;
}

struct TransitionCase {
    std::string name;
    RackState rack;
    std::vector<Edit> edits;
    double edit_from, edit_to;  // seconds holding the edit and what it sets moving
    Stream stream = {};
    float level = kToneLevel;
    // How long the steady state after the edit is taken over. A sound that swings with a slow
    // modulation (a chorus, a phaser) is steady only over its whole cycle: part of it is heard
    // brighter than the rest.
    double steady_seconds = 0.4;
};

// The edit's content above 3 kHz stays within 6 dB of the louder steady state around it (the
// tone before and after, each well clear of the edit), or under -60 dBFS, on every channel.
inline void expect_no_click(const TransitionCase& c) {
    SCOPED_TRACE(c.name);
    const double settle_after = c.edit_to + 0.6;
    const double steady_before = std::min(0.4, c.edit_from - 0.1);
    const Render out = render(c.stream, c.rack, c.edits, settle_after + c.steady_seconds, tone(c.stream.rate, c.level));
    for (const auto& [channel, samples] : {std::pair{"L", &out.left}, std::pair{"R", &out.right}}) {
        const testkit::HighBand band({samples}, out.rate);
        const double before = band.peak_db(c.edit_from - steady_before, c.edit_from);
        const double after = band.peak_db(settle_after, settle_after + c.steady_seconds);
        const double edit = band.peak_db(c.edit_from, c.edit_to);
        std::printf("%-52s %s %6u Hz %4zu  edit %7.1f dBFS  steady before %7.1f  after %7.1f\n", c.name.c_str(),
                    channel, c.stream.rate, c.stream.frames, edit, before, after);
        EXPECT_TRUE(edit <= std::max(before, after) + 6.0 || edit < -60.0)
            << channel << ": edit " << edit << " dBFS, steady " << before << " / " << after;
    }
}

}  // namespace kestova::backend::test
