#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "domain/rack_state.hpp"

namespace kestova::domain {

// Equal as values and bit for bit in every control slot (so -0 against 0 would show).
inline ::testing::AssertionResult same_rack(const RackState& a, const RackState& b) {
    if (!(a == b)) return ::testing::AssertionFailure() << "racks differ";
    for (std::size_t k = 0; k < MODULE_KIND_COUNT; ++k) {
        if (std::memcmp(a.modules[k].values.data(), b.modules[k].values.data(), sizeof a.modules[k].values) != 0) {
            return ::testing::AssertionFailure() << "value bits differ in module " << k;
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace kestova::domain
