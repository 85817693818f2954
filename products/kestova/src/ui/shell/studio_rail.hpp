// The studio rail: the output section with the master strip on top and, under it, the signal
// flow from "GUITAR IN" to "STEREO OUT", where a module is selected, switched and reordered.
// Drawn dimmed while the whole rig is bypassed.
#pragma once

#include <span>

#include "app/action.hpp"
#include "app/frame_view.hpp"
#include "app/ui_flags.hpp"
#include "gui_core/ui.hpp"
#include "ui/shell/flow_nodes.hpp"

namespace kestova::ui::shell {

void studio_rail_frame(gui_core::Ui& ui, const app::FrameView& view, app::UiFlags& flags, app::ActionQueue& queue);
void studio_rail(gui_core::Ui& ui, float width, float height, const app::FrameView& view, app::UiFlags& flags,
                 app::ActionQueue& queue);
void signal_flow(gui_core::Ui& ui, float width, const app::FrameView& view, app::UiFlags& flags,
                 app::ActionQueue& queue);

// The kit's chain strip over the nodes, with the rail's labels, colours and sizes; the dots on
// the connectors travel only while `live`.
FlowResult show_flow_strip(gui_core::Ui& ui, std::span<const FlowNode> nodes, bool live);

}  // namespace kestova::ui::shell
