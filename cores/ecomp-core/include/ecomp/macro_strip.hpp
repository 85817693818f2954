// The macro strip's builders and its header row: optional icon, title, badge, subtitle and a
// set of selectable chips at the right edge. The strip's body is drawn by the rack editor.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ecomp/icon_ids.hpp"
#include "ecomp/theme.hpp"
#include "gui_core/ui.hpp"

namespace ecomp {

class MacroStripItem;
class OledScreen;
struct OledCanvas;

struct MacroStripChip {
    std::string label;
    std::string tooltip;  // empty: none
    bool selected = false;
};

// What a strip reported in its frame: the header chip clicked and the dial moved, if any.
struct MacroStripOutput {
    std::optional<std::size_t> chip;
    std::optional<std::size_t> item;  // the dial changed
    float value = 0.0f;               // its new position 0..1
    gui_core::Response response;      // the strip's frame
};

// One frame's description of a strip. The clamping setters change a field only for a finite
// argument.
class MacroStrip {
public:
    MacroStrip(gui_core::Id id, std::string title, Color32 accent)
        : id_(id), title_(std::move(title)), accent_(accent) {}
    // A strip with no title (only its dial row is drawn).
    MacroStrip(gui_core::Id id, Color32 accent) : id_(id), accent_(accent) {}

    MacroStrip& tint(Color32 c) {
        tint_ = c;
        return *this;
    }
    MacroStrip& chips(std::vector<MacroStripChip> c) {
        chips_ = std::move(c);
        return *this;
    }
    MacroStrip& badge(std::string b) {
        badge_ = std::move(b);
        return *this;
    }
    MacroStrip& subtitle(std::string s) {
        subtitle_ = std::move(s);
        return *this;
    }
    MacroStrip& lit(bool on) {
        lit_ = on;
        return *this;
    }
    MacroStrip& icon(icons::IconId id) {
        icon_ = id;
        return *this;
    }
    // Clamped to 28..48.
    MacroStrip& knob_size(float size);
    // Only when both are finite: width clamped to 120..320, height to 48..110.
    MacroStrip& cell_size(float width, float height);
    // Clamped to 0..1.
    MacroStrip& intensity(float value);

    std::optional<Color32> tint() const { return tint_; }
    gui_core::Id id() const { return id_; }
    const std::string& title() const { return title_; }
    const std::vector<MacroStripChip>& chips() const { return chips_; }
    const std::optional<std::string>& badge() const { return badge_; }
    const std::optional<std::string>& subtitle() const { return subtitle_; }
    Color32 accent() const { return accent_; }
    float intensity() const { return intensity_; }
    gui_core::Vec2 cell_size() const { return cell_size_; }
    float knob_size() const { return knob_size_; }
    bool lit() const { return lit_; }
    icons::IconId icon() const { return icon_; }
    // The whole strip across the available width: a frame tinted from the accent, the header, and
    // below it the screen (styled by `screen`, drawn by `draw`, lit, bright and glared by this
    // strip) beside the dial row, or above it when the width is under the cell width + 250.
    MacroStripOutput show(gui_core::Ui& area, const Theme& theme, std::span<const MacroStripItem> items,
                          const OledScreen& screen, gui_core::FunctionRef<void(OledCanvas&)> draw) const;

    // The names the dial row reads them by.
    float cell_height() const { return cell_size_.y; }
    float knob() const { return knob_size_; }

private:
    std::optional<Color32> tint_;
    gui_core::Id id_;
    std::string title_;
    std::vector<MacroStripChip> chips_;
    std::optional<std::string> badge_;
    std::optional<std::string> subtitle_;
    Color32 accent_;
    float intensity_ = 0.3f;
    gui_core::Vec2 cell_size_{196.0f, 68.0f};
    float knob_size_ = 36.0f;
    bool lit_ = false;
    icons::IconId icon_ = icons::kNoIcon;
};

// One macro dial of a strip.
class MacroStripItem {
public:
    // The value is clamped to 0..1; a value that is not a number becomes 0, since it would
    // otherwise reach the dial's painting and its value text.
    MacroStripItem(std::string label, float value);
    MacroStripItem& colour(Color32 c) {
        colour_ = c;
        return *this;
    }
    MacroStripItem& accent(Color32 c) { return colour(c); }
    MacroStripItem& detail(std::string d) {
        detail_ = std::move(d);
        return *this;
    }
    // Shown on hovering the item's dial; empty for none.
    MacroStripItem& tooltip(std::string t) {
        tooltip_ = std::move(t);
        return *this;
    }
    // Clamped to 0..1 (infinities clamp); not a number leaves the mark where it was.
    MacroStripItem& reference(float value);

    std::optional<Color32> colour() const { return colour_; }
    const std::string& label() const { return label_; }
    const std::string& detail() const { return detail_; }
    float value() const { return value_; }
    float reference() const { return reference_; }
    // The names the dial row reads them by.
    float reference_mark() const { return reference_; }
    std::optional<Color32> accent_color() const { return colour_; }
    std::optional<std::string_view> tooltip_text() const {
        return tooltip_.empty() ? std::nullopt : std::optional<std::string_view>(tooltip_);
    }

private:
    std::optional<Color32> colour_;
    std::string label_;
    std::string detail_;
    std::string tooltip_;
    float value_ = 0.0f;
    float reference_ = 0.5f;
};

namespace macro_strip {
// The header row; the index of the chip clicked this frame, if any.
std::optional<std::size_t> header(const MacroStrip& strip, gui_core::Ui& area, const Theme& theme);
// One (label width + 14) x 19 px pill; true when clicked (pointer or keyboard).
bool chip(gui_core::Ui& area, const MacroStripChip& chip, Color32 accent, bool dark, const Theme& theme);
}  // namespace macro_strip

}  // namespace ecomp
