#pragma once
// What the rig session's changes mean to the host: gestures of begin, perform and end edits per
// parameter. Between frames one gesture a control opened itself (a fader's drag) may be
// left open, and so may the gestures of a drag that moves parameters without bracketing them (a
// macro dial turning several controls at once): one per parameter it moved, all ended together
// when the drag ends.

#include <cstdint>
#include <optional>
#include <vector>

#include "app/core/rig_session.hpp"
#include "domain/parameter/address.hpp"

namespace kestova::app::editor {

// Built on the application model's vocabulary.
using core::RigChange;

struct HostEdit {
    enum class Kind : std::uint16_t { Begin = 0, Perform = 1, End = 2 };
    Kind kind = Kind::Begin;
    std::uint16_t id = 0;
    float value = 0.0f;  // 0..1, perform only

    static HostEdit begin(std::uint16_t id) { return {Kind::Begin, id, 0.0f}; }
    static HostEdit perform(std::uint16_t id, float v) { return {Kind::Perform, id, v}; }
    static HostEdit end(std::uint16_t id) { return {Kind::End, id, 0.0f}; }
    friend bool operator==(const HostEdit&, const HostEdit&) = default;
};

// The gesture a parameter drag opened and has not closed yet.
struct PendingGesture {
    std::optional<std::uint16_t> open;
    // Set while a drag runs: value changes of parameters without a gesture of their own then open
    // one that stays open (held) until release_held.
    bool holding = false;
    std::vector<std::uint16_t> held;
};

// The edits for one value change of one parameter; a change of another parameter than the open
// gesture's ends that gesture first and gets a complete begin, perform, end of its own, or, while
// holding, a begin and perform whose end waits for release_held.
std::vector<HostEdit> edits_for_value(PendingGesture& pending, const domain::ParameterAddress& address, float value);

// Ends every held gesture, in the order they were opened.
std::vector<HostEdit> release_held(PendingGesture& pending);

// The edits one change of the rig session causes, updating the open gesture. A change of
// structure is no parameter's: it causes none.
std::vector<HostEdit> host_edits_for(PendingGesture& pending, const RigChange& change);

}  // namespace kestova::app::editor
