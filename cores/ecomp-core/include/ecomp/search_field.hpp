// The kit's one-line search input: magnifier, the caller's query edited in place, a clear
// button while there is text, an optional shortcut badge, and Escape handled in two steps
// (clear, then give up focus) except while an input method is composing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ecomp/kit_types.hpp"
#include "gui_core/ui.hpp"

namespace ecomp {

struct SearchFieldResponse {
    gui_core::Response response;  // the text input's; changed when the text changed, clearing included
    bool cleared = false;         // Escape or the clear button emptied the query this frame
};

class SearchField {
public:
    // The id is the field's own widget id, used as given, so an owner (a select popup) can
    // focus its input: the input is id + "input".
    SearchField(gui_core::Id id, std::string& query) : id_(id), query_(query) {}
    SearchField& width(float w) {
        width_ = w;
        return *this;
    }
    SearchField& hint(std::string_view h) {
        hint_ = h;
        return *this;
    }
    SearchField& clear_label(std::string_view l) {
        clear_label_ = l;
        return *this;
    }
    SearchField& label(std::string_view l) {
        label_ = l;
        return *this;
    }
    SearchField& shortcut_hint(std::string_view s) {
        shortcut_ = s;
        return *this;
    }
    SearchField& size(SizeClass s) {
        size_ = s;
        return *this;
    }

    SearchFieldResponse show(gui_core::Ui& ui) const;

private:
    gui_core::Id id_;
    std::string& query_;
    std::optional<float> width_;
    std::string_view hint_;
    std::string_view clear_label_ = "Clear search";
    std::optional<std::string_view> label_;
    std::optional<std::string_view> shortcut_;
    SizeClass size_ = SizeClass::ByDensity;
};

namespace search_field {
gui_core::Id input_id(gui_core::Id field_id);
// (field id + "input") + "ime-composition".
gui_core::Id composition_key(gui_core::Id field_id);
// The field width W in a region with `available` points.
float field_width(float available, std::optional<float> desired);
// The text area inside the field for a right reserve.
gui_core::Rect text_rect(gui_core::Rect field, float reserve);
// Empties the query with an undo point in the input's edit state, so Ctrl+Z brings it back.
void clear_query(gui_core::Context& ctx, gui_core::Id input_id, std::string& query);
}  // namespace search_field

}  // namespace ecomp
