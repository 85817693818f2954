// The widget descriptions handed to the accessibility tree.
#include "ecomp/a11y.hpp"

#include <string>

#include "ecomp/texts.hpp"

namespace ecomp {

using gui_core::AccessNode;
using gui_core::Response;
using gui_core::WidgetInfo;
using gui_core::WidgetType;

namespace {

// Shared last step of the widget descriptions in this file. The result is whatever the context's
// node call returns, so callers can pass it straight on.
bool describe(const Response& r, const WidgetInfo& info) {
    gui_core::Context ctx = r.ctx;
    const gui_core::Rect bounds = r.rect;
    return ctx.accessibility_node(r.id, [&](AccessNode& n) {
        gui_core::fill_access_node(n, info);
        // Set after the record is written into the node, so the response's rectangle stands
        // whatever the fill did to the bounds.
        n.bounds = bounds;
    });
}

// Copies the label into the record, which therefore doesn't depend on the caller's view staying
// alive. An absent `selected` means the widget has no on/off state, which differs from false,
// meaning it has one and is off.
WidgetInfo info(WidgetType type, bool enabled, std::string_view label, std::optional<bool> selected = std::nullopt) {
    WidgetInfo w;
    w.typ = type;
    w.enabled = enabled;
    w.label = std::string(label);
    w.selected = selected;
    return w;
}

// Selected widgets say so; the others carry no toggled state at all.
std::optional<bool> only_when(bool on) { return on ? std::optional<bool>(true) : std::nullopt; }

// The description is made only while the tree is on, so a frame without it builds no labels.
bool describe(const Response& r, WidgetType type, bool enabled, std::string_view label,
              std::optional<bool> selected = std::nullopt) {
    if (!r.ctx.accessibility_enabled()) return false;
    return describe(r, info(type, enabled, label, selected));
}

}  // namespace

namespace button {
// An unselected button passes through only_when and reports no state, so a plain push button isn't
// presented as a toggle that is off.
bool accessibility_node(const Response& r, std::string_view label, bool selected) {
    return describe(r, WidgetType::Button, r.enabled, label, only_when(selected));
}
bool icon_accessibility_node(const Response& r, std::string_view label, bool selected) {
    return describe(r, WidgetType::Button, r.enabled, label, only_when(selected));
}
}  // namespace button

namespace tool_button {
bool accessibility_node(const Response& r, std::string_view label, bool active) {
    return describe(r, WidgetType::Button, r.enabled, label, only_when(active));
}
}  // namespace tool_button

namespace inline_button {
bool accessibility_node(const Response& r, std::string_view label) {
    return describe(r, WidgetType::Button, r.enabled, label);
}
}  // namespace inline_button

namespace window_chrome {
bool accessibility_node(const Response& r, std::string_view label) {
    // Reported as enabled whatever the response says.
    return describe(r, WidgetType::Button, true, label);
}
}  // namespace window_chrome

namespace checkbox {
bool accessibility_node(const Response& r, std::string_view label, bool checked) {
    // The bool goes in directly, not through only_when, so an unticked box reports false instead
    // of dropping its state.
    return describe(r, WidgetType::Checkbox, r.enabled, label, checked);
}
}  // namespace checkbox

namespace segmented {
bool accessibility_node(const Response& r, std::string_view label, bool segment_enabled, bool selected) {
    // Both flags must hold: an enabled segment in a disabled control is still reported as
    // disabled.
    return describe(r, WidgetType::RadioButton, r.enabled && segment_enabled, label, selected);
}
}  // namespace segmented

namespace select {
bool accessibility_node(const Response& r, std::optional<std::string_view> selected_label,
                        std::optional<std::string_view> placeholder) {
    // Presence decides here, not content: a selected label that is present but empty still wins
    // over the placeholder. The translated prompt is looked up only when both are absent.
    std::string_view label;
    if (selected_label) label = *selected_label;
    else if (placeholder) label = *placeholder;
    else label = Translator::for_context(r.ctx).text("select.prompt");
    return describe(r, WidgetType::ComboBox, r.enabled, label);
}
bool option_accessibility_node(const Response& r, std::string_view label, bool option_enabled, bool selected) {
    // Enabled follows the option's own flag alone; the response's flag isn't consulted.
    return describe(r, WidgetType::SelectableLabel, option_enabled, label, selected);
}
}  // namespace select

namespace chip {
bool accessibility_node(const Response& r, std::string_view label, bool display_only, bool selected) {
    // A display-only chip becomes a plain label, and `selected` is dropped because a label has
    // nothing to select.
    if (display_only) return describe(r, WidgetType::Label, r.enabled, label);
    return describe(r, WidgetType::SelectableLabel, r.enabled, label, selected);
}
}  // namespace chip

namespace menu {
// The optional is forwarded untouched: absent for an entry without a check mark, false for one
// that is unchecked.
bool accessibility_node(const Response& r, std::string_view text, std::optional<bool> checked) {
    return describe(r, WidgetType::Button, r.enabled, text, checked);
}
}  // namespace menu

namespace dial {
bool accessibility_node(const Response& r, std::string_view label, bool interactive, double value,
                        std::string_view value_text) {
    // The name must not be empty, so an unlabelled dial is named by its value text: label "" with
    // "50%" gives "50%", while label "Gain" gives "Gain" and leaves the value text unused. The
    // number is added separately because info has no parameter for it.
    WidgetInfo w = info(WidgetType::Slider, r.enabled && interactive, label.empty() ? value_text : label);
    w.value = value;
    return describe(r, w);
}
}  // namespace dial

namespace meter {
bool accessibility_node(const Response& r, std::optional<std::string_view> label) {
    // An absent label and an empty one both fall back to the fixed name; the null test comes first
    // so that the optional is never read while empty.
    return describe(r, info(WidgetType::ProgressIndicator, true,
                            label && !label->empty() ? *label : std::string_view("Level meter")));
}
}  // namespace meter

namespace status_bar {
bool accessibility_node(const Response& r, std::string_view text) { return describe(r, WidgetType::Label, true, text); }
}  // namespace status_bar

namespace badge {
bool accessibility_node(const Response& r, std::string_view text) {
    return describe(r, WidgetType::Label, r.enabled, text);
}
}  // namespace badge

namespace signal_chain {
bool accessibility_node(const Response& r, std::string_view label, bool on) {
    return describe(r, WidgetType::Button, true, label, on);
}
}  // namespace signal_chain

namespace macro_strip {
bool header_accessibility_node(const Response& r, std::string_view title, std::optional<bool> state) {
    return describe(r, WidgetType::Button, true, title, state);
}
}  // namespace macro_strip

namespace search_field {
bool accessibility_node(const Response& r, const Description& d) {
    // The hint names the field when there is no label, and is also stored as the hint below.
    WidgetInfo w = info(WidgetType::TextEdit, d.enabled, d.label ? *d.label : d.hint);
    w.current_text_value = std::string(d.text);
    // The previous text is set only when an edit happened: "ab" to "abc" records "ab", while an
    // unchanged "abc" leaves it unset.
    if (d.previous_text != d.text) w.prev_text_value = std::string(d.previous_text);
    w.hint_text = std::string(d.hint);
    return describe(r, w);
}
}  // namespace search_field

namespace text_field {
// Works on the field's node by id and writes only the name, the invalid flag and the description,
// leaving the node's other properties to whoever filled them.
bool describe_status(gui_core::Context& ctx, gui_core::Id field_id, std::string_view label, StatusEffect effect,
                     std::string_view message) {
    return ctx.accessibility_node(field_id, [&](AccessNode& n) {
        n.name = std::string(label);
        // Both are cleared first, so an effect that is neither informational nor an error leaves
        // no earlier message or invalid mark on the node.
        n.invalid = false;
        n.description.reset();
        if (effect == StatusEffect::Informational) {
            n.description = std::string(message);
        } else if (effect == StatusEffect::Error) {
            // Only an error marks the field invalid; an informational message is attached as a
            // description alone.
            n.invalid = true;
            n.description = std::string(message);
        }
    });
}
}  // namespace text_field

}  // namespace ecomp
