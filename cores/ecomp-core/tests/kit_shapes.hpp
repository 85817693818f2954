// Shapes of a headless frame, nested lists flattened, for tests that assert on what was painted.
#pragma once

#include <variant>
#include <vector>

#include "gui_core/headless.hpp"

namespace ecomp::test_shapes {

inline void flatten(const gui_core::Shape& s, std::vector<gui_core::Shape>& out) {
    if (const auto* list = std::get_if<std::vector<gui_core::Shape>>(&s.v)) {
        for (const auto& inner : *list) flatten(inner, out);
    } else {
        out.push_back(s);
    }
}

inline std::vector<gui_core::Shape> all(const gui_core::HeadlessFrame& f) {
    std::vector<gui_core::Shape> out;
    for (const auto& cs : f.output.shapes) flatten(cs.shape, out);
    return out;
}

template <class T>
std::vector<T> of(const gui_core::HeadlessFrame& f) {
    std::vector<T> out;
    for (const auto& s : all(f))
        if (const auto* t = std::get_if<T>(&s.v)) out.push_back(*t);
    return out;
}

}  // namespace ecomp::test_shapes
