#pragma once

#include <cstdint>

#include "domain/rack_state.hpp"

namespace kestova::backend::test {

using domain::ModuleKind;
using domain::RackState;

// A rack with every module switched off (chain still 0..15).
inline RackState silent_rack() {
    RackState r = RackState::make_default();
    for (auto& m : r.modules) m.enabled = false;
    return r;
}

inline RackState rack_with_only(std::initializer_list<ModuleKind> kinds) {
    RackState r = silent_rack();
    for (ModuleKind k : kinds) r.module(k).enabled = true;
    return r;
}

}  // namespace kestova::backend::test
