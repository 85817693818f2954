// How the kit's widgets describe themselves to the accessibility tree.
//
// One operation per widget kind. Each takes the widget's response (context, id, rectangle and the
// enabled state of the area it is drawn in) and the widget's own data, fills the widget's node
// when the tree is on for this frame, and returns whether it did. Call once per frame, after the
// widget was laid out and interacted with.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "gui_core/context.hpp"
#include "gui_core/id.hpp"

namespace ecomp {

namespace button {
bool accessibility_node(const gui_core::Response& r, std::string_view label, bool selected);
bool icon_accessibility_node(const gui_core::Response& r, std::string_view label, bool selected);
}  // namespace button

namespace tool_button {
bool accessibility_node(const gui_core::Response& r, std::string_view label, bool active);
}  // namespace tool_button

// The small buttons inside another widget: a search field's clear button, a secret field's
// show/hide button, a chip's remove button. The owner supplies the label.
namespace inline_button {
bool accessibility_node(const gui_core::Response& r, std::string_view label);
}  // namespace inline_button

namespace window_chrome {
bool accessibility_node(const gui_core::Response& r, std::string_view label);
}  // namespace window_chrome

namespace checkbox {
bool accessibility_node(const gui_core::Response& r, std::string_view label, bool checked);
}  // namespace checkbox

namespace segmented {
bool accessibility_node(const gui_core::Response& r, std::string_view label, bool segment_enabled, bool selected);
}  // namespace segmented

namespace select {
// Named by the selected option, else the placeholder, else the kit's "select.prompt" text in the
// active language.
bool accessibility_node(const gui_core::Response& r, std::optional<std::string_view> selected_label,
                        std::optional<std::string_view> placeholder);
bool option_accessibility_node(const gui_core::Response& r, std::string_view label, bool option_enabled, bool selected);
}  // namespace select

namespace chip {
// A display-only chip (one that takes no clicks) is a label; others are selectable.
bool accessibility_node(const gui_core::Response& r, std::string_view label, bool display_only, bool selected);
}  // namespace chip

namespace menu {
bool accessibility_node(const gui_core::Response& r, std::string_view text, std::optional<bool> checked);
}  // namespace menu

namespace dial {
// Announced by its value text when the label is empty.
bool accessibility_node(const gui_core::Response& r, std::string_view label, bool interactive, double value,
                        std::string_view value_text);
}  // namespace dial

namespace meter {
// "Level meter" when there is no label.
bool accessibility_node(const gui_core::Response& r, std::optional<std::string_view> label);
}  // namespace meter

namespace status_bar {
bool accessibility_node(const gui_core::Response& r, std::string_view text);
}  // namespace status_bar

namespace badge {
bool accessibility_node(const gui_core::Response& r, std::string_view text);
}  // namespace badge

namespace signal_chain {
bool accessibility_node(const gui_core::Response& r, std::string_view label, bool on);
}  // namespace signal_chain

namespace macro_strip {
bool header_accessibility_node(const gui_core::Response& r, std::string_view title, std::optional<bool> state);
}  // namespace macro_strip

namespace search_field {
struct Description {
    std::optional<std::string_view> label;  // the accessible label; the hint text when absent
    std::string_view hint;
    bool enabled = true;
    std::string_view text;
    std::string_view previous_text;
};
bool accessibility_node(const gui_core::Response& r, const Description& d);
}  // namespace search_field

// What a text field's status does to its node; the field decides which of its kinds is which.
enum class StatusEffect : std::uint8_t { None, Informational, Error };

namespace text_field {
// Sets the node's name to the label and its description and invalid mark from the status;
// a status without effect clears both.
bool describe_status(gui_core::Context& ctx, gui_core::Id field_id, std::string_view label, StatusEffect effect,
                     std::string_view message);
}  // namespace text_field

}  // namespace ecomp
