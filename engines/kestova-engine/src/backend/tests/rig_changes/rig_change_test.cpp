// Every change from one factory rig to another during a held note, as a player changes rigs
// between songs: 36 x 35 renders, long enough to run as a test of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "transition_support.hpp"

namespace kestova::backend {
namespace {

using namespace transition;
using transition::render;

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
                ADD_FAILURE() << domain::FACTORY_RIG_NAMES[from] << " -> " << domain::FACTORY_RIG_NAMES[to]
                              << (probe == Probe::Side ? " (side)" : "") << ": edit " << h.edit << " dBFS, steady "
                              << h.before << " / " << h.after << " (" << h.over() << " dB over)";
            }
            if (!clean) ++clicks;
        }
    }
    std::printf("%d of %d rig changes click\n", clicks, changes);
}

}  // namespace
}  // namespace kestova::backend
