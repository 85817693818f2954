// How the transition tests hear an edit: a steady 110 Hz tone at -10 dBFS through the chain, in
// blocks at a rate, every edit applied at a block edge. A click or zipper shows as energy above
// 3 kHz that neither the sound before nor the sound after the edit carries; a drop-out as a
// stretch of the edit far under the level around it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "backend/chain/prepared.hpp"
#include "domain/factory_rigs.hpp"
#include "testkit/clicks.hpp"

namespace kestova::backend::transition {

using domain::ModuleKind;
using testkit::db;

inline constexpr std::uint32_t kRate = 48000;
inline constexpr std::size_t kFrames = 256;
inline constexpr double kPi = 3.14159265358979323846;
inline constexpr float kToneLevel = 0.31622777f;  // -10 dBFS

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
        return level * static_cast<float>(std::sin(2.0 * kPi * 110.0 * static_cast<double>(frame) / rate));
    };
}

// RMS of both channels in [from, to) seconds, dBFS.
inline double rms_db(const Render& r, double from, double to) {
    double sum = 0.0;
    std::size_t count = 0;
    const auto a = static_cast<std::size_t>(from * r.rate), b = static_cast<std::size_t>(to * r.rate);
    for (const auto* channel : {&r.left, &r.right}) {
        for (std::size_t i = a; i < b && i < channel->size(); ++i, ++count)
            sum += double((*channel)[i]) * (*channel)[i];
    }
    return db(std::sqrt(sum / static_cast<double>(std::max<std::size_t>(count, 1))));
}

inline Edit toggle(double at, std::function<void(RackState&)> change) {
    return {at, [change](RackState& r, PreparedChain& c) {
                change(r);
                c.apply_rack(r);
            }};
}

// Loads a whole rig at once, as the rig list does.
inline Edit load(double at, const RackState& rig) {
    return {at, [rig](RackState& r, PreparedChain& c) {
                r = rig;
                c.apply_rack(r);
            }};
}

inline RackState factory(std::size_t index) { return *domain::builder::factory_rig(domain::FACTORY_RIG_NAMES[index]); }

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

// Where the content above 3 kHz is looked for.
enum class Probe {
    Channels,  // the left and right channels
    Side,      // (left - right) / 2, where a width change is heard
};

// The seconds around an edit: [from, to) holds the edit and what it sets moving; the steady state
// before it is the 0.4 s up to `from`, the one after it `steady` seconds from 0.6 s after `to`.
struct Window {
    double from, to, steady = 0.4;
    double settled() const { return to + 0.6; }
    double end() const { return settled() + steady; }
};

// How an edit came out: its content above 3 kHz and the steady states', dBFS.
struct Heard {
    double edit, before, after;
    // The edit stays within 6 dB of the louder steady state around it, or under -60 dBFS.
    bool clean() const { return edit <= std::max(before, after) + 6.0 || edit < -60.0; }
    double over() const { return edit - std::max(before, after); }
};

// The content above 3 kHz of a render, filtered once, in the channels and in the side.
class Bands {
public:
    explicit Bands(const Render& out) : channels_({&out.left, &out.right}, out.rate), side_(side_of(out)) {}

    Heard hear(Probe probe, const Window& w) const {
        const testkit::HighBand& band = probe == Probe::Side ? side_ : channels_;
        return {band.peak_db(w.from, w.to), band.peak_db(w.from - 0.4, w.from), band.peak_db(w.settled(), w.end())};
    }

private:
    static testkit::HighBand side_of(const Render& out) {
        std::vector<float> side(out.left.size());
        for (std::size_t i = 0; i < side.size(); ++i) side[i] = (out.left[i] - out.right[i]) * 0.5f;
        return testkit::HighBand({&side}, out.rate);
    }

    testkit::HighBand channels_, side_;
};

inline Heard hear(const Render& out, Probe probe, const Window& w) { return Bands(out).hear(probe, w); }

// The longest stretch of the edit, in seconds, whose 1 ms RMS lies more than `depth` dB under the
// quieter steady state around it.
inline double longest_gap(const Render& out, const Window& w, double depth, double* steady_db = nullptr) {
    const double quieter = std::min(rms_db(out, w.from - 0.4, w.from), rms_db(out, w.settled(), w.end()));
    if (steady_db) *steady_db = quieter;
    double longest = 0.0, run = 0.0;
    for (double at = w.from; at + 0.001 <= w.to; at += 0.001) {
        run = rms_db(out, at, at + 0.001) < quieter - depth ? run + 0.001 : 0.0;
        longest = std::max(longest, run);
    }
    return longest;
}

}  // namespace kestova::backend::transition
