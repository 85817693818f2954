// How the transition tests hear an edit: a steady 110 Hz tone at -10 dBFS through the chain, in
// 256-frame blocks at 48 kHz unless a case says otherwise, every edit applied at a block edge. A click or zipper shows
// as energy above 3 kHz that neither the sound before nor the sound after the edit carries; a drop-out as a stretch of
// the edit far under the level around it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "backend/chain/prepared.hpp"
#include "backend/modules/processor.hpp"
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

// The 110 Hz tone at a rate, of peak `level`, rising over its first 20 ms as a string picked
// softly does: a tone that starts on a corner carries a burst of highs, which a rig's delay would
// repeat into the edits made long after.
inline std::function<float(std::size_t)> tone(std::uint32_t rate, float level = kToneLevel) {
    return [rate, level](std::size_t frame) {
        const double onset = 0.02 * rate;
        const double at = static_cast<double>(frame);
        const double rise = at < onset ? 0.5 - 0.5 * std::cos(kPi * at / onset) : 1.0;
        return level * static_cast<float>(rise * std::sin(2.0 * kPi * 110.0 * at / rate));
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

// Loads a whole rig at once, as the rig list does.
inline Edit load(double at, const RackState& rig) {
    return {at, [rig](RackState& r, PreparedChain& c) {
                r = rig;
                c.apply_rack(r);
            }};
}

inline RackState factory(std::size_t index) { return *domain::builder::factory_rig(domain::FACTORY_RIG_NAMES[index]); }

inline RackState factory(std::string_view name) {
    const auto rig = domain::builder::factory_rig(name);
    EXPECT_TRUE(rig.has_value()) << name;
    return rig.value_or(RackState::make_default());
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

// Where the content above 3 kHz is looked for.
enum class Probe {
    Channels,  // the left and right channels
    Side,      // (left - right) / 2, where a width change is heard
    Left,      // each channel on its own, against its own steady state
    Right,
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

    Heard hear(Probe probe, const Window& w) const { return heard(probe == Probe::Side ? side_ : channels_, w); }

    static Heard heard(const testkit::HighBand& band, const Window& w) {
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

inline Heard hear(const Render& out, Probe probe, const Window& w) {
    if (probe == Probe::Left) return Bands::heard(testkit::HighBand({&out.left}, out.rate), w);
    if (probe == Probe::Right) return Bands::heard(testkit::HighBand({&out.right}, out.rate), w);
    return Bands(out).hear(probe, w);
}

// The longest stretch of the edit, in seconds, whose 1 ms RMS lies more than `depth` dB under the
// quieter steady state around it.
inline double longest_gap(const Render& out, const Window& w, double depth, double* steady_db = nullptr) {
    const double quieter = std::min(rms_db(out, w.from - 0.4, w.from), rms_db(out, w.settled(), w.settled() + 0.4));
    if (steady_db) *steady_db = quieter;
    double longest = 0.0, run = 0.0;
    for (double at = w.from; at + 0.001 <= w.to; at += 0.001) {
        run = rms_db(out, at, at + 0.001) < quieter - depth ? run + 0.001 : 0.0;
        longest = std::max(longest, run);
    }
    return longest;
}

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
    // Heard on the left and on the right channel each against its own steady state, instead of
    // through `probe`: a step in one channel's tap stands out there, under the other's level.
    bool each_channel = false;
};

// The edit's content above 3 kHz stays within 6 dB of the louder steady state around it (the
// tone before and after, each well clear of the edit), or under -60 dBFS.
inline void expect_no_click(const TransitionCase& c) {
    SCOPED_TRACE(c.name);
    const Window w{c.edit_from, c.edit_to, c.steady_seconds};
    const Render out = render(c.stream, c.rack, c.edits, w.end(), tone(c.stream.rate, c.level));
    const std::vector<Probe> probes = c.each_channel ? std::vector{Probe::Left, Probe::Right} : std::vector{c.probe};
    for (const Probe probe : probes) {
        const char* heard_in = probe == Probe::Left    ? "L"
                               : probe == Probe::Right ? "R"
                               : probe == Probe::Side  ? "S"
                                                       : "";
        const Heard h = hear(out, probe, w);
        std::printf("%-52s %1s %6u Hz %4zu  edit %7.1f dBFS  steady before %7.1f  after %7.1f\n", c.name.c_str(),
                    heard_in, c.stream.rate, c.stream.frames, h.edit, h.before, h.after);
        EXPECT_TRUE(h.clean()) << heard_in << " edit " << h.edit << " dBFS, steady " << h.before << " / " << h.after;
    }
    if (c.keeps_sounding) {
        const double quieter = std::min(rms_db(out, w.from - 0.4, w.from), rms_db(out, w.settled(), w.settled() + 0.4));
        double lowest = 0.0;
        for (double at = c.edit_from; at + 0.01 <= c.edit_to; at += 0.001)
            lowest = std::min(lowest, rms_db(out, at, at + 0.01));
        std::printf("%-52s lowest 10 ms %7.1f dBFS RMS, steady %7.1f\n", "", lowest, quieter);
        EXPECT_GE(lowest, quieter - 10.0) << "drops to " << lowest << " dBFS RMS against " << quieter;
    }
}

}  // namespace kestova::backend::transition
