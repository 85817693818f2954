#include "app/editor/host_edits.hpp"

#include <algorithm>
#include <cmath>

namespace kestova::app::editor {
namespace {

using domain::ParameterAddress;
using domain::ParameterKind;

std::optional<std::uint16_t> id_of(const ParameterAddress& address) {
    const auto id = ParameterAddress::to_id(address);
    if (!id) return std::nullopt;
    return static_cast<std::uint16_t>(*id);
}

ParameterAddress simple(ParameterKind kind) { return ParameterAddress{kind, 0, 0}; }

std::vector<HostEdit> value_change(PendingGesture& pending, const ParameterAddress& address, float plain) {
    return edits_for_value(pending, address, ParameterAddress::plain_to_normalized(address, plain));
}

}  // namespace

ParameterAddress address_of(const ParamTarget& target) {
    const auto module = static_cast<std::uint8_t>(target.kind);
    switch (target.tag) {
        case ParamTarget::ModuleSwitch: return {ParameterKind::ModuleEnabled, module, 0};
        case ParamTarget::ModuleControl:
            // An index past any module's controls has no id, which to_id reports.
            return {ParameterKind::ModuleControl, module,
                    static_cast<std::uint8_t>(std::min<std::uint64_t>(target.control_index, 255))};
        case ParamTarget::MasterLevel: return simple(ParameterKind::MasterLevel);
        case ParamTarget::MasterLimiter: return simple(ParameterKind::PeakGuard);
        case ParamTarget::Tempo: return simple(ParameterKind::Tempo);
        default: return simple(ParameterKind::Bypass);
    }
}

std::vector<HostEdit> edits_for_value(PendingGesture& pending, const ParameterAddress& address, float value) {
    const auto id = id_of(address);
    if (!id) return {};
    const float v = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
    if (pending.open == id || std::find(pending.held.begin(), pending.held.end(), *id) != pending.held.end())
        return {HostEdit::perform(*id, v)};
    std::vector<HostEdit> edits;
    if (pending.open) edits.push_back(HostEdit::end(*pending.open));
    pending.open.reset();
    edits.push_back(HostEdit::begin(*id));
    edits.push_back(HostEdit::perform(*id, v));
    if (pending.holding) pending.held.push_back(*id);
    else edits.push_back(HostEdit::end(*id));
    return edits;
}

std::vector<HostEdit> release_held(PendingGesture& pending) {
    std::vector<HostEdit> edits;
    for (const std::uint16_t id : pending.held) edits.push_back(HostEdit::end(id));
    pending.held.clear();
    return edits;
}

std::vector<HostEdit> actions_to_host_edits(PendingGesture& pending, const Action& action) {
    if (const auto* a = action.get_if<Action::SetModuleEnabled>()) {
        return value_change(pending, {ParameterKind::ModuleEnabled, static_cast<std::uint8_t>(a->kind), 0},
                            a->enabled ? 1.0f : 0.0f);
    }
    if (const auto* a = action.get_if<Action::SetParameter>()) {
        if (a->control_index > 255) return {};
        return value_change(pending,
                            {ParameterKind::ModuleControl, static_cast<std::uint8_t>(a->kind),
                             static_cast<std::uint8_t>(a->control_index)},
                            a->value);
    }
    if (const auto* a = action.get_if<Action::SetMasterLevel>())
        return value_change(pending, simple(ParameterKind::MasterLevel), a->level_db);
    if (const auto* a = action.get_if<Action::SetPeakGuard>())
        return value_change(pending, simple(ParameterKind::PeakGuard), a->on ? 1.0f : 0.0f);
    if (const auto* a = action.get_if<Action::SetTempo>())
        return value_change(pending, simple(ParameterKind::Tempo), a->tempo_bpm);
    if (const auto* a = action.get_if<Action::BeginParameterGesture>()) {
        if (a->target.tag == ParamTarget::ModuleControl && a->target.control_index > 255) return {};
        const auto id = id_of(address_of(a->target));
        if (!id || pending.open == id) return {};
        std::vector<HostEdit> edits;
        if (pending.open) edits.push_back(HostEdit::end(*pending.open));
        edits.push_back(HostEdit::begin(*id));
        pending.open = id;
        return edits;
    }
    if (const auto* a = action.get_if<Action::EndParameterGesture>()) {
        if (a->target.tag == ParamTarget::ModuleControl && a->target.control_index > 255) return {};
        const auto id = id_of(address_of(a->target));
        if (!id || pending.open != id) return {};
        pending.open.reset();
        return {HostEdit::end(*id)};
    }
    return {};
}

}  // namespace kestova::app::editor
