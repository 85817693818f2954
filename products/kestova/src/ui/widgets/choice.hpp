// The module card's choice row: the control's label and a segmented control of its labels.
#pragma once

#include <cstddef>
#include <span>

#include "domain/catalogue.hpp"
#include "ecomp/segmented_control.hpp"
#include "gui_core/ui.hpp"

namespace kestova::ui::widgets {

// Changed in the frame the selection changed; the card pushes the action.
gui_core::Response choice(gui_core::Ui& ui, const domain::ControlDescriptor& descriptor, domain::ModuleKind kind,
                          std::size_t index, std::size_t& selection, std::span<const ecomp::Segment> segments);

}  // namespace kestova::ui::widgets
