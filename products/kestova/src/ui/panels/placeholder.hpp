// A framed box with a caption, holding the place of a panel that is not drawn yet.
#pragma once

#include <string_view>

#include "gui_core/ui.hpp"

namespace kestova::ui::panels {

void placeholder(gui_core::Ui& ui, std::string_view caption, float height);

}  // namespace kestova::ui::panels
