// The dialogs page: a modal with and without a footer, confirm dialogs with two and three
// buttons, and the product's four dialog shells with stand-in bodies; one open at a time, the
// two-button confirm first.
#pragma once

#include "gui_core/ui.hpp"

namespace kestova::gallery {

void dialogs_page(gui_core::Ui& ui);

}  // namespace kestova::gallery
