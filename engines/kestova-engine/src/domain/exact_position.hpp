#pragma once
// From a 0..1 position back to a value so that the value's position is that position again.
//
// A host keeps the rig as positions (its parameters, the plug-in's state record) and compares what
// it reads back with what it wrote; the rack keeps values. The inverse of a mapping computed in
// single precision lands a unit or so in the last place beside the value a position was made from,
// and that value's position can then differ from the one the host holds: a state given back would
// be written again with one value moved. So the estimate is walked over its neighbours until one
// maps onto the position exactly.
//
// Pure, any thread (the audio thread too): no allocation, a bounded number of steps.

#include <cmath>

namespace kestova::domain {

// Neighbours tried on either side of an estimate; the inverse of every mapping here is a few units
// in the last place from exact at most.
inline constexpr int kExactPositionSteps = 16;

// `estimate` is the inverse of `position_of` at `position` and lies in lo..hi, on which
// `position_of` never falls as the value rises. The nearest value to the estimate, towards the
// position, that maps onto it exactly; the estimate itself when it already does, or when no value
// within the steps does (a position no value of the range maps onto, such as one a host made up).
template <class PositionOf>
float value_at_exact_position(float estimate, float position, float lo, float hi, PositionOf position_of) {
    const float first = position_of(estimate);
    if (first == position || !std::isfinite(position)) return estimate;
    const bool rising = first < position;
    const float towards = rising ? hi : lo;
    float value = estimate;
    for (int step = 0; step < kExactPositionSteps && value != towards; ++step) {
        value = std::nextafter(value, towards);
        const float at = position_of(value);
        if (at == position) return value;
        // Passed over it: no value lies exactly there.
        if ((at < position) != rising) break;
    }
    return estimate;
}

}  // namespace kestova::domain
