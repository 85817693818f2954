// One module card of the rack page: a rounded frame in the module's colour with a header row
// (drag handle, stomp switch, title, the cabinet's IR button, reset and remove) and, while
// expanded, the module's animated screen and its controls. Every gesture becomes an action on
// the frame's queue; the card never changes the rack itself.
#pragma once

#include <optional>
#include <string_view>

#include "app/core/action.hpp"
#include "backend/chain/meters.hpp"
#include "domain/catalogue.hpp"
#include "domain/rack_state.hpp"
#include "gui_core/ui.hpp"

namespace kestova::ui::rack::card {

// What the page needs back from a card.
struct CardResult {
    gui_core::Response frame;   // its rectangle is the card's drop slot
    gui_core::Response handle;  // starts a card drag
    bool expand_toggled = false;
};

struct CardInput {
    domain::ModuleKind kind = domain::ModuleKind::Gate;
    const domain::ModuleSettings* settings = nullptr;
    const backend::ChainMeterValues* meters = nullptr;
    std::optional<std::string_view> custom_ir;  // the loaded impulse response's file stem
    bool selected = false;
    bool expanded = false;
    bool live = false;  // audio runs through the chain
};

CardResult show(gui_core::Ui& ui, const CardInput& in, app::core::ActionQueue& queue);

// Width of an option chip for a label of that many characters.
float option_chip_width(std::size_t characters);

// Cell flow: how many 72-point cells fit each row of the width (at least one per row).
std::size_t cells_per_row(float available_width);

}  // namespace kestova::ui::rack::card
