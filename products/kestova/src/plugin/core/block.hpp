#pragma once
// A block of the host's as every plug-in format hands it to the engine, in none of the formats'
// own types: the parameter values the host sent with it, as a span of id and value points, and
// the buffers it plays. A format's wrapper translates its queues and buses into these and the
// engine's block step (PluginEngine::play and flush) does the rest.

#include <array>
#include <cstddef>
#include <cstdint>

#include "domain/parameter/address.hpp"

namespace kestova::plugin::core {

// The value a host gave one parameter in a block: the last point of its queue there, normalised.
struct ParameterPoint {
    std::uint32_t id = 0;
    float value = 0.0f;
};

// The buffers of a block with samples. The two output channels hold `frames` samples each and do
// not overlap. The input's channels are read once before the chain plays in place on the output;
// a mono input gives one channel as both. With no input at all (both null) the chain plays what
// the output holds. An input the host sent but that cannot be read refuses a live block.
struct AudioBlock {
    const float* in_left = nullptr;
    const float* in_right = nullptr;
    bool input_unreadable = false;
    float* out_left = nullptr;
    float* out_right = nullptr;
    std::size_t frames = 0;
};

// What a block with samples did to the output.
struct BlockResult {
    // The input could not be read; the output was not written.
    bool refused = false;
    // Bit 0 the left channel, bit 1 the right one: set for a channel that holds only zeros.
    std::uint32_t silent_channels = 0;
};

// Parameter values the host sent while the engine lock was busy (a state being loaded, a new chain
// being built), kept for the next block that gets the lock. Only the block step touches them, and
// the host never runs two blocks at once, so they need no lock.
struct PendingChanges {
    std::array<float, domain::parameter::count> values{};
    std::array<bool, domain::parameter::count> marked{};
    bool any = false;
};

}  // namespace kestova::plugin::core
