// The kit's dropdown: a button showing the chosen option (or a placeholder) that opens a popup
// listing the options, optionally headed by a search field that filters them. The arrow keys
// move the selection itself while the popup is open.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ecomp/icon_ids.hpp"
#include "ecomp/kit_types.hpp"
#include "gui_core/ui.hpp"

namespace ecomp {

struct SelectOption {
    std::optional<std::string_view> secondary;  // second line, also searched
    std::string_view label;
    icons::IconId icon = icons::kNoIcon;
    bool enabled = true;
};

class Select {
public:
    explicit Select(gui_core::Id id) : id_(id) {}
    Select& width(float w) {
        width_ = w;
        return *this;
    }
    Select& popup_width(float w) {
        popup_width_ = w;
        return *this;
    }
    Select& placeholder(std::string_view p) {
        placeholder_ = p;
        return *this;
    }
    // A search field over the caller's query, emptied each time the popup opens.
    Select& search(std::string& query, std::string_view hint) {
        query_ = &query;
        search_hint_ = hint;
        return *this;
    }
    Select& empty_text(std::string_view t) {
        empty_text_ = t;
        return *this;
    }
    Select& clear_label(std::string_view t) {
        clear_label_ = t;
        return *this;
    }
    Select& size(SizeClass s) {
        size_ = s;
        return *this;
    }
    Select& default_icon(icons::IconId i) {
        default_icon_ = i;
        return *this;
    }

    // The index is clamped to the list; a clamped index is written back and reported as a change.
    gui_core::Response show(gui_core::Ui& ui, std::size_t& selected, std::span<const SelectOption> options) const;
    // Marked changed when a click in the list or an arrow key changed the selection this frame.
    gui_core::Response ui(gui_core::Ui& ui, std::optional<std::size_t>& selection,
                          std::span<const SelectOption> options) const;

private:
    bool popup_body(gui_core::Ui& ui, gui_core::Id widget_id, float popup_width, bool opening,
                    std::optional<std::size_t>& selection, std::span<const SelectOption> options) const;

    gui_core::Id id_;
    std::optional<float> width_, popup_width_;
    std::optional<std::string_view> placeholder_, empty_text_, clear_label_;
    std::string* query_ = nullptr;
    std::string_view search_hint_;
    SizeClass size_ = SizeClass::ByDensity;
    icons::IconId default_icon_ = icons::kNoIcon;
};

namespace select {

struct Match {
    std::size_t index = 0;  // in the caller's list
    const SelectOption* option = nullptr;
};

// The query trimmed of white space and lower-cased.
std::string match_key(std::string_view query);
bool option_matches(const SelectOption& option, std::string_view key);
std::vector<Match> filter_options(std::span<const SelectOption> options, std::string_view key);
// The selection after one arrow step over the enabled matches; none when no match is enabled.
std::optional<std::size_t> step_target(std::span<const Match> matches, std::optional<std::size_t> selection, int step);
// Reads one arrow press (only when some match is enabled) and moves the selection; true on a change.
bool step_selection(gui_core::Context& ctx, std::span<const Match> matches, std::optional<std::size_t>& selection);
// The rows in their scroll area (at most 256 points tall); true when the selection changed.
bool options_scroll(gui_core::Ui& ui, gui_core::Id select_id, gui_core::Id popup_id, std::span<const Match> matches,
                    std::optional<std::size_t>& selection, const Theme& theme);
float row_height(const SelectOption& option);

}  // namespace select
}  // namespace ecomp
