// Settings blocks for the pitch, modulation and space module tests.
#pragma once

#include <cmath>
#include <cstdint>
#include <string_view>
#include <vector>

#include "backend/rack_access.hpp"
#include "domain/catalogue.hpp"

namespace kestova::backend::fxtest {

inline const ModuleDescriptor& desc(domain::ModuleKind kind) { return domain::MODULE_CATALOGUE[kind]; }

// The catalogue defaults of a kind, with any number of (id, value) overrides.
struct Settings {
    explicit Settings(domain::ModuleKind kind) : descriptor(&desc(kind)) {
        const auto controls = descriptor->controls;
        for (std::size_t i = 0; i < controls.size(); ++i) values.values[i] = controls[i].default_value;
    }
    Settings& set(std::string_view id, float value) {
        const auto index = descriptor->control_index(id);
        if (index) values.values[*index] = value;
        return *this;
    }
    const ModuleDescriptor* descriptor;
    ModuleSettings values;
};

inline std::vector<float> sine(double hz, double amplitude, double rate, std::size_t n) {
    std::vector<float> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        out[i] = static_cast<float>(amplitude * std::sin(2.0 * M_PI * hz * static_cast<double>(i) / rate));
    }
    return out;
}

}  // namespace kestova::backend::fxtest
