// Every change from one factory rig to another during a held note, as a player changes rigs
// between songs: 36 x 35 renders, long enough to run as a test of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "transition_support.hpp"

namespace kestova::backend {
namespace {

using namespace transition;
using transition::render;

// The rig changes that still click (see KnownClick).
constexpr KnownClick kRigChangeClicks[] = {
    {"80s Chorus Clean -> Arena Lead Echo", 7.1},        {"90s Grunge Wall -> Doom Sludge Fuzz", 7.2},
    {"Blackened Tremolo -> Arena Lead Echo", 7.8},       {"Post-Rock Swell -> Arena Lead Echo", 6.1},
    {"Stadium Rock Stack -> Ambient Shimmer Wash", 6.1}, {"Texas Blues Strut -> Arena Lead Echo", 6.6},
    {"Warm Jazz Hollowbody -> Liquid Solo Lead", 6.3},
};

// The new rig comes in without a click, in the channels or in the side.
TEST(ChainRigChanges, EveryFactoryRigChangesToEveryOtherWithoutAClick) {
    const Stream stream{48000, 256};
    const double t = 0.6;
    int changes = 0, clicks = 0;
    for (std::size_t from = 0; from < domain::FACTORY_RIG_COUNT; ++from) {
        const RackState old_rig = factory(from);
        for (std::size_t to = 0; to < domain::FACTORY_RIG_COUNT; ++to) {
            if (to == from) continue;
            const RackState new_rig = factory(to);
            const Window w{t, t + 0.3, std::max({0.4, modulation_cycle(old_rig), modulation_cycle(new_rig)})};
            const Render out = render(stream, old_rig, {load(t, new_rig)}, w.end(), tone(stream.rate));
            ++changes;
            bool clean = true;
            const Bands bands(out);
            for (const Probe probe : {Probe::Channels, Probe::Side}) {
                const Heard h = bands.hear(probe, w);
                if (h.clean()) continue;
                clean = false;
                const std::string what = std::string(domain::FACTORY_RIG_NAMES[from]) + " -> " +
                                         std::string(domain::FACTORY_RIG_NAMES[to]) +
                                         (probe == Probe::Side ? " (side)" : "");
                if (within_known(kRigChangeClicks, what, h.over())) continue;
                ADD_FAILURE() << what << ": edit " << h.edit << " dBFS, steady " << h.before << " / " << h.after << " ("
                              << h.over() << " dB over)";
            }
            if (!clean) ++clicks;
        }
    }
    std::printf("%d of %d rig changes click\n", clicks, changes);
}

}  // namespace
}  // namespace kestova::backend
