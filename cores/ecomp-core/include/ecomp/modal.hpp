// The kit's one dialog container and the two-or-three-button question built on it.
//
// A dialog never closes itself: Modal::show reports in the frame of the Escape press, the
// close-button click or the scrim click that the user asked to close it, and the caller clears
// its own open flag. The caller shows the dialog only while that flag is set.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "ecomp/icon_ids.hpp"
#include "ecomp/kit_types.hpp"
#include "ecomp/state.hpp"
#include "gui_core/ui.hpp"

namespace ecomp {

struct ModalOutcome {
    gui_core::Rect panel_rect{};  // where the panel is on screen in this frame
    bool closed = false;          // the user asked to close it in this frame
};

// The sizes the dialog takes in a content area of aw × ah.
struct ModalSize {
    float width = 0.0f;
    float height = 0.0f;
    float body_width = 0.0f;
};

class Modal {
public:
    using Contents = std::function<void(gui_core::Ui&)>;

    Modal(gui_core::Id id, std::string_view title) : id_(id), title_(title) {}
    Modal& close_tooltip(std::string_view t) {
        close_tooltip_ = t;
        return *this;
    }
    Modal& subtitle(std::string_view s) {
        subtitle_ = s;
        return *this;
    }
    Modal& width(float w) {
        width_ = w;
        return *this;
    }
    Modal& height(float h) {
        height_ = h;
        return *this;
    }
    Modal& icon(icons::IconId i) {
        icon_ = i;
        return *this;
    }
    // Colour of the header tile; None shows no tile.
    Modal& tone(Tone t) {
        tone_ = t;
        return *this;
    }
    Modal& show_close(bool on) {
        show_close_ = on;
        return *this;
    }
    Modal& dismiss_on_scrim(bool on) {
        dismiss_on_scrim_ = on;
        return *this;
    }
    Modal& dismiss_on_escape(bool on) {
        dismiss_on_escape_ = on;
        return *this;
    }
    // The dialog is up from the first frame: it is measured in a discarded pass, so no frame
    // presents it unsized.
    Modal& measure_first(bool on) {
        measure_first_ = on;
        return *this;
    }

    gui_core::Id id() const { return id_; }

    // Called every frame while the dialog is open; the footer is optional.
    ModalOutcome show(gui_core::Context& ctx, const Contents& body, const Contents& footer = {}) const;

    // The requested sizes fitted to the content area.
    ModalSize fit(gui_core::Rect content_area) const;

    // The screen inset by 10 % on each side, at most 12 points horizontally and 8 vertically.
    static gui_core::Rect content_area(const gui_core::Context& ctx);
    static gui_core::Rect content_area_of(gui_core::Rect screen);
    static gui_core::Shadow shadow(bool dark);

private:
    void panel(gui_core::Ui& ui, const ModalSize& size, float footer_height, const Contents& body,
               const Contents& footer, bool& closed) const;

    gui_core::Id id_;
    std::string_view title_;
    std::string_view close_tooltip_;
    std::optional<std::string_view> subtitle_;
    std::optional<float> height_;
    float width_ = 420.0f;
    icons::IconId icon_ = icons::kNoIcon;
    Tone tone_ = Tone::Accent;
    bool show_close_ = true;
    bool dismiss_on_scrim_ = true;
    bool dismiss_on_escape_ = true;
    bool measure_first_ = false;
};

namespace modal {
// Whether a click that ended (or started) at this frame's pointer dismisses the dialog: the
// press must have started on the scrim, outside the panel, and end outside it too. The armed
// flag lives under the dialog's id + "scrim-armed".
bool scrim(gui_core::Context& ctx, gui_core::Id dialog_id, const gui_core::Response& scrim_response,
           gui_core::Rect panel_rect, gui_core::LayerId dialog_layer);
std::optional<bool> load_scrim_state(const gui_core::Context& ctx, gui_core::Id key);
}  // namespace modal

class ConfirmDialog {
public:
    ConfirmDialog(gui_core::Id id, std::string_view title, std::string_view message)
        : id_(id), title_(title), message_(message) {}
    ConfirmDialog& confirm(std::string_view label) {
        confirm_ = label;
        return *this;
    }
    ConfirmDialog& cancel(std::string_view label) {
        cancel_ = label;
        return *this;
    }
    // A third button at the left of the footer.
    ConfirmDialog& alternative(std::string_view label) {
        alternative_ = label;
        return *this;
    }
    // Neutral and Accent look alike; Danger makes the confirm button a danger button.
    ConfirmDialog& tone(Tone t) {
        tone_ = t;
        return *this;
    }
    ConfirmDialog& enter_cancels(bool on) {
        enter_cancels_ = on;
        return *this;
    }

    // Every frame while the question is pending; None until the user answers.
    ConfirmDecision show(gui_core::Context& ctx) const;

    // The header icon of a tone.
    static icons::IconId icon_for(Tone tone);

private:
    gui_core::Id id_;
    std::string_view title_;
    std::string_view message_;
    std::string_view confirm_ = "OK";
    std::string_view cancel_ = "Cancel";
    std::optional<std::string_view> alternative_;
    Tone tone_ = Tone::Neutral;
    bool enter_cancels_ = false;
};

}  // namespace ecomp
