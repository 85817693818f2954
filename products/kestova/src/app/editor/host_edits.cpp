/*
 * Turns value changes and gesture brackets into ordered begin, perform and end edits for the host.
 * Both routes for values meet in edits_for_id, and PendingGesture carries the state between calls:
 * at most one open gesture, plus the held ones. Callers must pass the same PendingGesture each
 * time and call release_held after a holding drag, or its gestures never end.
 */
#include "app/editor/host_edits.hpp"

#include <algorithm>
#include <cmath>

namespace kestova::app::editor {
namespace {

using domain::ParameterAddress;

// The value edits of one parameter; see edits_for_value.
std::vector<HostEdit> edits_for_id(PendingGesture& pending, std::uint16_t id, float value) {
    // NaN is tested first because clamp would let it through: 1.7 becomes 1, -0.2 becomes 0 and
    // NaN becomes 0.
    const float v = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
    if (pending.open == id || std::find(pending.held.begin(), pending.held.end(), id) != pending.held.end())
        return {HostEdit::perform(id, v)};
    std::vector<HostEdit> edits;
    // With 3 open, a change of 5 gives end 3, begin 5, perform 5 and, unless holding, end 5.
    if (pending.open) edits.push_back(HostEdit::end(*pending.open));
    pending.open.reset();
    edits.push_back(HostEdit::begin(id));
    edits.push_back(HostEdit::perform(id, v));
    if (pending.holding) pending.held.push_back(id);
    else edits.push_back(HostEdit::end(id));
    return edits;
}

}  // namespace

std::vector<HostEdit> edits_for_value(PendingGesture& pending, const ParameterAddress& address, float value) {
    const auto id = ParameterAddress::to_id(address);
    if (!id) return {};
    return edits_for_id(pending, static_cast<std::uint16_t>(*id), value);
}

std::vector<HostEdit> release_held(PendingGesture& pending) {
    std::vector<HostEdit> edits;
    for (const std::uint16_t id : pending.held) edits.push_back(HostEdit::end(id));
    pending.held.clear();
    return edits;
}

std::vector<HostEdit> host_edits_for(PendingGesture& pending, const RigChange& change) {
    switch (change.kind) {
        case RigChange::Kind::Value: return edits_for_id(pending, change.id, change.value);
        case RigChange::Kind::BeginGesture: {
            if (pending.open == change.id) return {};
            std::vector<HostEdit> edits;
            if (pending.open) edits.push_back(HostEdit::end(*pending.open));
            edits.push_back(HostEdit::begin(change.id));
            pending.open = change.id;
            return edits;
        }
        case RigChange::Kind::EndGesture:
            // The gesture may already be closed by a change of another parameter; its late end
            // must not reach the host a second time.
            if (pending.open != change.id) return {};
            pending.open.reset();
            return {HostEdit::end(change.id)};
        case RigChange::Kind::Structure: break;
    }
    return {};
}

}  // namespace kestova::app::editor
