// The studio rail: the output section with the master strip on top and, under it, the signal
// flow from "GUITAR IN" to "STEREO OUT", where a module is selected, switched and reordered.
// Drawn dimmed while the whole rig is bypassed.
#pragma once

#include <span>

#include "app/core/action.hpp"
#include "app/core/frame_view.hpp"
#include "app/core/ui_flags.hpp"
#include "gui_core/ui.hpp"
#include "ui/shell/flow_nodes.hpp"

namespace kestova::ui::shell {

void studio_rail_frame(gui_core::Ui& ui, const app::core::FrameView& view, app::core::UiFlags& flags,
                       app::core::ActionQueue& queue);
void studio_rail(gui_core::Ui& ui, float width, float height, const app::core::FrameView& view,
                 app::core::UiFlags& flags, app::core::ActionQueue& queue);
void signal_flow(gui_core::Ui& ui, float width, const app::core::FrameView& view, app::core::UiFlags& flags,
                 app::core::ActionQueue& queue);

// The kit's chain strip over the nodes, with the rail's labels, colours and sizes; the dots on
// the connectors travel only while `live`.
FlowResult show_flow_strip(gui_core::Ui& ui, std::span<const FlowNode> nodes, bool live);

}  // namespace kestova::ui::shell
