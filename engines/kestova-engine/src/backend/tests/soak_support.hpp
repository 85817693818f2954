// What the soak tests share: a module of a kind at a rate, the extreme settings they run it
// through, and the name a case of kind and rate goes by.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "backend/modules/processor.hpp"
#include "fx_test_support.hpp"

namespace kestova::backend::soak {

inline std::unique_ptr<ModuleProcessor> build(domain::ModuleKind kind, float rate) {
    return modules::create_module(static_cast<std::uint8_t>(kind), rate, modules::kMaxBlock);
}

// Four extreme corners: every control at its minimum, at its maximum, and alternating.
inline std::vector<ModuleSettings> corners(domain::ModuleKind kind) {
    const ModuleDescriptor& d = fxtest::desc(kind);
    std::vector<ModuleSettings> out(4);
    for (std::size_t i = 0; i < d.controls.size(); ++i) {
        const float lo = d.controls[i].min, hi = d.controls[i].max;
        out[0].values[i] = lo;
        out[1].values[i] = hi;
        out[2].values[i] = i % 2 ? hi : lo;
        out[3].values[i] = i % 2 ? lo : hi;
    }
    return out;
}

inline std::string case_name(domain::ModuleKind kind, float rate) {
    return std::string(fxtest::desc(kind).id) + "_" + std::to_string(static_cast<int>(rate));
}

}  // namespace kestova::backend::soak
