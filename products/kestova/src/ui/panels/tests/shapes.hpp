// What a headless frame painted, nested shape lists flattened, and the text of painted labels.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "gui_core/headless.hpp"

namespace kestova::ui::panels::test_shapes {

// Depth first, so shapes keep their paint order. The result is appended to out without clearing
// it, which lets of() collect several top-level shapes in one vector.
inline void flatten(const gui_core::Shape& s, std::vector<gui_core::Shape>& out) {
    if (const auto* list = std::get_if<std::vector<gui_core::Shape>>(&s.v)) {
        for (const auto& inner : *list) flatten(inner, out);
    } else {
        out.push_back(s);
    }
}

// T has to be one of the alternatives of the shape variant, or std::get_if does not compile. The
// matches are returned as copies.
template <class T>
std::vector<T> of(const gui_core::HeadlessFrame& f) {
    std::vector<gui_core::Shape> all;
    for (const auto& cs : f.output.shapes) flatten(cs.shape, all);
    std::vector<T> out;
    for (const auto& s : all)
        if (const auto* t = std::get_if<T>(&s.v)) out.push_back(*t);
    return out;
}

// The painted text shapes whose text is exactly `text`.
inline std::vector<gui_core::TextShape> texts(const gui_core::HeadlessFrame& f, const std::string& text) {
    std::vector<gui_core::TextShape> out;
    for (const auto& t : of<gui_core::TextShape>(f))
        if (t.galley && t.galley->text() == text) out.push_back(t);
    return out;
}

// An override wins over the layout's own colour, and the fallback is last. For text with several
// sections only the first one's colour is reported.
inline gui_core::Color32 color_of(const gui_core::TextShape& t) {
    if (t.override_text_color) return *t.override_text_color;
    if (t.galley && !t.galley->job.sections.empty()) return t.galley->job.sections.front().format.color;
    return t.fallback_color;
}

}  // namespace kestova::ui::panels::test_shapes
