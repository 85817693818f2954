// A framed section of a dialog body: a rounded, outlined panel in the theme's colours with the
// caller's content inside. Keeps no state.
#pragma once

#include <optional>
#include <type_traits>
#include <utility>

#include "ecomp/style.hpp"
#include "ecomp/theme.hpp"
#include "gui_core/containers.hpp"
#include "gui_core/ui.hpp"

namespace kestova::ui::widgets {

// The section's fill and outline in a theme: dark, the surface mixed 0.28 toward the background;
// light, the surface itself. The outline is the border made fainter (0.8 dark, 0.92 light) in
// linear light, alpha included.
gui_core::Frame section_frame_style(const ecomp::Theme& theme);

// Runs the content once, inside the frame; the frame grows to fit it.
template <class F>
auto section_frame(gui_core::Ui& area, F&& content) {
    const gui_core::Frame frame = section_frame_style(ecomp::theme::current(area));
    using R = std::invoke_result_t<F&, gui_core::Ui&>;
    if constexpr (std::is_void_v<R>) {
        return frame.show(area, [&](gui_core::Ui& inner) { content(inner); });
    } else {
        std::optional<R> result;
        gui_core::InnerResponse<void> shown =
            frame.show(area, [&](gui_core::Ui& inner) { result.emplace(content(inner)); });
        return gui_core::InnerResponse<R>{std::move(*result), shown.response};
    }
}

}  // namespace kestova::ui::widgets
