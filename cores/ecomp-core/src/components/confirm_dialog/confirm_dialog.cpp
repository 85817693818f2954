// One question in a modal dialog, answered by a button, Enter or Escape; robust against
// discarded passes (a click is acted on once, in the kept pass of its frame).
#include "../kit/support.hpp"
#include "ecomp/button.hpp"
#include "ecomp/modal.hpp"
#include "ecomp/style.hpp"

namespace ecomp {

using gui_core::Ui;

// Shows the message and up to three answer buttons in a modal and turns the user's reaction into
// one ConfirmDecision. The footer callback runs as part of modal.show and writes a clicked
// button's answer straight into the local decision. Only when no button has answered are the
// modal's own closing and then the Enter key looked at. The result goes through settle_decision,
// together with the frame number and the discard flag, before the caller receives it.
icons::IconId ConfirmDialog::icon_for(Tone tone) {
    switch (tone) {
        case Tone::Success: return icons::check;
        case Tone::Warning: return icons::warning;
        case Tone::Danger: return icons::alert;
        default: return icons::info;
    }
}

ConfirmDecision ConfirmDialog::show(gui_core::Context& ctx) const {
    ConfirmDecision decision = ConfirmDecision::None;
    // The modal is given one of four tones, so anything but Danger, Warning or Success becomes
    // Accent here. The icon is still picked from the unmapped tone_.
    const Tone tone = tone_ == Tone::Danger || tone_ == Tone::Warning || tone_ == Tone::Success ? tone_ : Tone::Accent;
    const Modal modal = Modal(id_, title_)
                            .close_tooltip(cancel_)
                            .width(420.0f)
                            .icon(icon_for(tone_))
                            .tone(tone)
                            .show_close(true)
                            .dismiss_on_scrim(true)
                            .dismiss_on_escape(true)
                            .measure_first(false);
    const auto body = [&](Ui& ui) {
        const Theme theme = theme::current(ui);
        ui.set_width(ui.available_width());
        ui.label_with(message_, gui_core::FontId::proportional(13.0f), paint::mix(theme.text, theme.muted, 0.35f),
                      true);
    };
    const auto footer = [&](Ui& ui) {
        // The third answer exists only when the caller set it, and it is laid out before the
        // right-to-left group claims the remaining width.
        if (alternative_) {
            if (Button(*alternative_).kind(ButtonKind::Ghost).size(SizeClass::Regular).show(ui).clicked())
                decision = ConfirmDecision::Alternative;
        }
        // Laid out from the right edge, so the button added first, confirm, stands outermost and
        // cancel stands to its left.
        ui.with_layout(gui_core::Layout::right_to_left(gui_core::Align::Center), [&](Ui& right) {
            right.spacing_mut().item_spacing.x = 8.0f;
            const ButtonKind kind = tone_ == Tone::Danger ? ButtonKind::Danger : ButtonKind::Primary;
            if (Button(confirm_).kind(kind).size(SizeClass::Regular).show(right).clicked())
                decision = ConfirmDecision::Confirm;
            if (Button(cancel_).kind(ButtonKind::Secondary).size(SizeClass::Regular).show(right).clicked())
                decision = ConfirmDecision::Cancel;
        });
    };
    const ModalOutcome outcome = modal.show(ctx, body, footer);

    // Enter answers the dialog, and is used up every frame it is shown so that nothing behind
    // the dialog acts on it.
    const int enter =
        ctx.input_mut([](gui_core::InputState& in) { return in.count_and_consume_key({}, gui_core::Key::Enter); });
    // A click outranks the rest, and a closed modal outranks Enter: closing and pressing Enter in
    // one frame gives Cancel.
    if (decision == ConfirmDecision::None) {
        if (outcome.closed) decision = ConfirmDecision::Cancel;
        else if (enter > 0) decision = enter_cancels_ ? ConfirmDecision::Cancel : ConfirmDecision::Confirm;
    }
    return confirm_dialog::settle_decision(ctx, id_.with(salt::kConfirmDecision), ctx.frame_nr(), decision,
                                           ctx.will_discard());
}

}  // namespace ecomp
