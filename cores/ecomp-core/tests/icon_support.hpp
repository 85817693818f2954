// Shared helpers of the icon tests: painting into a recorded frame.
#pragma once

#include <functional>
#include <vector>

#include "ecomp/icons.hpp"
#include "gui_core/context.hpp"
#include "gui_core/painter.hpp"

namespace icon_test {

// The shapes a painter records in one frame, in paint order. Frames keep nothing of an
// earlier frame's shapes, so one context serves every call.
inline std::vector<gui_core::Shape> record(const std::function<void(gui_core::Painter&)>& paint) {
    static gui_core::Context ctx;
    gui_core::RawInput input;
    input.screen_rect = gui_core::Rect{{0, 0}, {200, 200}};
    input.time = 0.0;
    auto out = ctx.run(input, [&](gui_core::Context& c) {
        gui_core::Painter p = c.layer_painter(gui_core::LayerId::background());
        paint(p);
    });
    std::vector<gui_core::Shape> shapes;
    for (auto& s : out.shapes) shapes.push_back(std::move(s.shape));
    return shapes;
}

// The shapes of one primitive call on a canvas with the given scale and colour, origin (0, 0).
inline std::vector<gui_core::Shape> record_on_canvas(float scale, gui_core::Color32 colour,
                                                     const std::function<void(const ecomp::icons::IconCanvas&)>& draw) {
    return record([&](gui_core::Painter& p) {
        gui_core::Stroke stroke{scale * ecomp::icons::kLineWidth, colour};
        if (colour == gui_core::kTransparent) stroke = {};
        const ecomp::icons::IconCanvas canvas{p, {0, 0}, stroke, scale, colour};
        draw(canvas);
    });
}

}  // namespace icon_test
