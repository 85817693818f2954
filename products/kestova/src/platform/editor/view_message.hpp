#pragma once
// What the view sends to an attached editor.

#include <cstdint>

namespace kestova::platform::editor {

struct EditorViewMessage {
    enum class Kind : std::uint8_t { Resize, Scale, Focus, Close };
    Kind kind = Kind::Close;
    std::uint32_t width = 0;  // physical pixels, resize only
    std::uint32_t height = 0;
    float scale = 1.0f;    // scale only
    bool focused = false;  // focus only

    static EditorViewMessage resize(std::uint32_t w, std::uint32_t h) { return {Kind::Resize, w, h, 1.0f, false}; }
    static EditorViewMessage scale_to(float s) { return {Kind::Scale, 0, 0, s, false}; }
    static EditorViewMessage focus(bool gained) { return {Kind::Focus, 0, 0, 1.0f, gained}; }
    static EditorViewMessage close() { return {}; }
};

}  // namespace kestova::platform::editor
