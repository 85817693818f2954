/*
 * Builds, repairs and edits the rig value, taking ranges and defaults from MODULE_CATALOGUE.
 * Control edits go through the descriptor's clamp, while chain edits work directly on the fixed
 * kinds array and its length and keep the kinds in it distinct. Adding or removing a module also
 * sets its enabled flag, so the chain and the flag change together there. ChainOrder::position is
 * the one search that the membership test and the chain edits rest on.
 */
#include "domain/rack_state.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace kestova::domain {

ModuleSettings ModuleSettings::defaults(const ModuleDescriptor& descriptor) {
    ModuleSettings s;
    // The second bound keeps the index inside the fixed values array, whatever number of controls
    // a descriptor lists.
    for (std::size_t i = 0; i < descriptor.controls.size() && i < MAX_MODULE_CONTROLS; ++i) {
        s.values[i] = descriptor.controls[i].default_value;
    }
    s.enabled = descriptor.on_by_default;
    return s;
}

void ModuleSettings::clamp_to(const ModuleDescriptor& descriptor) {
    for (std::size_t i = 0; i < descriptor.controls.size() && i < MAX_MODULE_CONTROLS; ++i) {
        values[i] = descriptor.controls[i].clamp(values[i]);
    }
}

ChainOrder ChainOrder::full() {
    ChainOrder c;
    c.kinds = ALL_MODULE_KINDS;
    c.length = static_cast<std::uint8_t>(MODULE_KIND_COUNT);
    return c;
}

ChainOrder ChainOrder::from_kinds(std::span<const ModuleKind> list) {
    ChainOrder c;
    for (const ModuleKind k : list) {
        if (c.length == MODULE_KIND_COUNT) break;
        // contains sees only the entries stored so far, because length grows with each store. The
        // list amp, gate, amp therefore gives amp, gate with length 2.
        if (c.contains(k)) continue;
        c.kinds[c.length++] = k;
    }
    return c;
}

bool ChainOrder::contains(ModuleKind kind) const { return position(kind).has_value(); }

std::optional<std::size_t> ChainOrder::position(ModuleKind kind) const {
    const auto s = as_slice();
    const auto it = std::find(s.begin(), s.end(), kind);
    if (it == s.end()) return std::nullopt;
    return static_cast<std::size_t>(it - s.begin());
}

std::vector<ModuleKind> ChainOrder::absent_kinds() const {
    std::vector<ModuleKind> out;
    for (const ModuleKind k : ALL_MODULE_KINDS) {
        if (!contains(k)) out.push_back(k);
    }
    return out;
}

bool ChainOrder::eq(const ChainOrder& other) const {
    const auto a = as_slice();
    const auto b = other.as_slice();
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

RackState::RackState() {
    for (const auto& d : MODULE_CATALOGUE) modules[to_index(d.kind)] = ModuleSettings::defaults(d);
    chain = ChainOrder::full();
}

RackState RackState::make_default() { return RackState(); }

void RackState::sanitize() {
    // Later repeats of a kind are dropped; the survivors keep their relative order.
    const ChainOrder before = chain;
    // as_slice caps the length, so a stored length above MODULE_KIND_COUNT is repaired here as
    // well as repeated kinds.
    chain = ChainOrder::from_kinds(before.as_slice());

    for (const auto& d : MODULE_CATALOGUE) modules[to_index(d.kind)].clamp_to(d);
    sanitize_master();
}

void RackState::sanitize_master() {
    // std::clamp would pass a NaN through, since every comparison with NaN is false, so this test
    // must come first. It also sends infinities to 0 dB, while a finite 30 dB is limited to 12.
    if (!std::isfinite(master_level_db)) {
        master_level_db = 0.0f;
    } else {
        master_level_db = std::clamp(master_level_db, MASTER_LEVEL_MIN_DB, MASTER_LEVEL_MAX_DB);
    }
    if (!std::isfinite(tempo_bpm)) {
        tempo_bpm = DEFAULT_TEMPO_BPM;
    } else {
        tempo_bpm = std::clamp(tempo_bpm, TEMPO_MIN_BPM, TEMPO_MAX_BPM);
    }
}

bool RackState::set_control(ModuleKind kind, std::string_view control_id, float value) {
    const auto index = MODULE_CATALOGUE[kind].control_index(control_id);
    if (!index) return false;
    return set_control_at(kind, *index, value);
}

bool RackState::set_control_at(ModuleKind kind, std::size_t control_index, float value) {
    const auto& d = MODULE_CATALOGUE[kind];
    if (control_index >= d.controls.size() || control_index >= MAX_MODULE_CONTROLS) return false;
    module(kind).values[control_index] = d.controls[control_index].clamp(value);
    return true;
}

float RackState::control(ModuleKind kind, std::string_view control_id) const {
    const auto& d = MODULE_CATALOGUE[kind];
    const auto index = d.control_index(control_id);
    if (!index) {
        throw std::logic_error(std::string(d.id) + " declares no control " + std::string(control_id));
    }
    return module(kind).values[*index];
}

void RackState::reset_module(ModuleKind kind) {
    ModuleSettings& m = module(kind);
    const bool enabled = m.enabled;
    // The defaults carry the catalogue's on-by-default flag, so the current flag is saved before
    // this assignment and put back after it.
    m = ModuleSettings::defaults(MODULE_CATALOGUE[kind]);
    m.enabled = enabled;
}

bool RackState::add_module(ModuleKind kind) {
    if (chain.contains(kind)) {
        // The return value reports only whether the chain grew; a module already in the chain may
        // still be switched on here.
        module(kind).enabled = true;
        return false;
    }
    const std::size_t n = chain.len();
    if (n >= MODULE_KIND_COUNT) return false;
    chain.kinds[n] = kind;
    chain.length = static_cast<std::uint8_t>(n + 1);
    module(kind).enabled = true;
    return true;
}

bool RackState::remove_module(ModuleKind kind) {
    const auto pos = chain.position(kind);
    if (!pos) return false;
    const std::size_t n = chain.len();
    // Closes the gap by shifting later entries one place left; the ranges may overlap because the
    // destination starts before the source. Removing position 1 from gate, comp, amp, cab leaves
    // gate, amp, cab.
    std::copy(chain.kinds.begin() + static_cast<std::ptrdiff_t>(*pos) + 1,
              chain.kinds.begin() + static_cast<std::ptrdiff_t>(n),
              chain.kinds.begin() + static_cast<std::ptrdiff_t>(*pos));
    // The slot past the new end keeps its old kind, which is why equality looks only at entries
    // within the length.
    chain.length = static_cast<std::uint8_t>(n - 1);
    module(kind).enabled = false;
    return true;
}

bool RackState::move_module(ModuleKind kind, std::size_t position) {
    const auto from = chain.position(kind);
    if (!from) return false;
    // The kind was found, so the chain has at least one entry and the subtraction cannot wrap.
    const std::size_t target = std::min(position, chain.len() - 1);
    if (target == *from) return false;
    auto* k = chain.kinds.data();
    if (target < *from) {
        // Moving left shifts the entries between one place right: in gate, comp, pitch, boost,
        // moving boost to 1 gives gate, boost, comp, pitch.
        std::rotate(k + target, k + *from, k + *from + 1);
    } else {
        // Moving right shifts them one place left: in the same chain, moving comp to 3 gives gate,
        // pitch, boost, comp.
        std::rotate(k + *from, k + *from + 1, k + target + 1);
    }
    return true;
}

bool RackState::swap_modules(ModuleKind a, ModuleKind b) {
    if (a == b) return false;
    const auto pa = chain.position(a);
    const auto pb = chain.position(b);
    if (!pa || !pb) return false;
    std::swap(chain.kinds[*pa], chain.kinds[*pb]);
    return true;
}

std::size_t RackState::active_module_count() const {
    std::size_t n = 0;
    // Walks the chain and not the modules array, so a module that is enabled but absent from the
    // chain does not count.
    for (const ModuleKind k : chain.as_slice()) n += module(k).enabled ? 1 : 0;
    return n;
}

std::string_view rig_bank_tag(RigBank bank) { return bank == RigBank::Factory ? "factory" : "user"; }

std::optional<RigBank> rig_bank_from_tag(std::string_view tag) {
    if (tag == "factory") return RigBank::Factory;
    if (tag == "user") return RigBank::User;
    return std::nullopt;
}

namespace display {
std::string bullet_line(std::string_view text, bool marked) {
    if (text.empty() || !marked) return std::string(text);
    std::string out = "\u2022 ";
    out += text;
    return out;
}
}  // namespace display

}  // namespace kestova::domain
