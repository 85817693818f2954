// The dialogs page. The buttons behind the dialogs open each one; a dialog that reports a
// close or a decision is closed by the page in the same frame, as the application does.
#include "gallery/dialogs_page.hpp"

#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <variant>

#include "app/core/action.hpp"
#include "app/core/ui_flags.hpp"
#include "ecomp/button.hpp"
#include "ecomp/modal.hpp"
#include "ecomp/style.hpp"
#include "gallery/controls.hpp"
#include "ui/dialogs/shells.hpp"

namespace kestova::gallery {

namespace {

using gui_core::Id;
using gui_core::Ui;

// Draws a column of opener buttons and then the one dialog that is open, with the choice kept in
// the context's memory between frames. A clicked button replaces the choice before show_dialog
// runs, so the new dialog appears in the same pass. Each dialog's result then goes through
// modal_outcome, confirm_outcome or apply, which add a report and close the dialog. State is
// changed only in passes that will be kept, so a discarded pass can be repeated from the same
// starting point.
enum class Open : std::uint8_t {
    None,
    Modal,
    ModalWithFooter,
    Confirm,
    ConfirmThree,
    Tuner,
    About,
    Settings,
    SaveRig,
};

// The two rectangles serve only the plain modals: last_panel is the panel of the latest kept pass,
// reported_panel the one last named in a report. Both are empty until a modal has been drawn.
struct DialogsState {
    Open open = Open::Confirm;
    std::optional<gui_core::Rect> last_panel, reported_panel;
};

// Forgetting both rectangles makes the next modal settle and report its panel afresh, even if it
// lands exactly where the previous one was.
void close(DialogsState& s) {
    s.open = Open::None;
    s.last_panel.reset();
    s.reported_panel.reset();
}

// The first call creates the entry with its defaults, which is why the two-button confirm is open
// when the page is first shown.
DialogsState& dialogs_state(gui_core::Context& ctx) {
    // The entry lives as long as the context; the UI thread is its only user.
    return *ctx.data_mut([](gui_core::IdTypeMap& m) {
        return &m.get_temp_mut_or_default<DialogsState>(Id::make("kestova-gallery-dialogs-state"));
    });
}

// %g drops trailing zeros and keeps six significant digits: 480 gives "480", 12.5 gives "12.5" and
// 1234.567 gives "1234.57". Even a negative number with an exponent fits well inside 32
// characters.
std::string dialog_number(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
    return buf;
}

// Gives the two corners, not a position and a size: a panel 480 wide and 300 high at 10, 20 reads
// "10 20 490 320".
std::string dialog_rect_text(const gui_core::Rect& r) {
    return dialog_number(r.min.x) + " " + dialog_number(r.min.y) + " " + dialog_number(r.max.x) + " " +
           dialog_number(r.max.y);
}

// A stand-in for a body the window shell fills.
void stub_body(Ui& ui, const char* what) {
    const ecomp::Theme t = ecomp::theme::current(ui);
    ui.label_with(what, gui_core::FontId::proportional(13.0f), t.text, true);
    ui.label_with("Stand-in body: the window shell fills this dialog.", gui_core::FontId::proportional(12.0f), t.muted,
                  true);
}

void modal_outcome(gui_core::Context& ctx, DialogsState& s, std::string_view title, const ecomp::ModalOutcome& o) {
    // A close is reported with the panel of this pass, settled or not. The return matters: the
    // last line of the function would otherwise store a panel again after close() has cleared it.
    if (o.closed) {
        add_report(ctx, "modal \"" + std::string(title) + "\" closed, panel " + dialog_rect_text(o.panel_rect));
        if (!ctx.will_discard()) close(s);
        return;
    }
    // The panel once it has settled: the first frame of a dialog only measures it.
    const bool settled = s.last_panel && *s.last_panel == o.panel_rect;
    // Take a modal that keeps one rectangle R. In the first pass last_panel is empty, so nothing
    // is reported; in the second it equals R and R is reported; from the third on reported_panel
    // equals R too and the modal stays quiet. If the panel then changes to Q, one pass goes by
    // before Q is reported.
    if (settled && !(s.reported_panel && *s.reported_panel == o.panel_rect)) {
        add_report(ctx, "modal \"" + std::string(title) + "\" panel " + dialog_rect_text(o.panel_rect));
        // add_report drops its line in a discarded pass, so marking the panel as reported there
        // would lose the report for good.
        if (!ctx.will_discard()) s.reported_panel = o.panel_rect;
    }
    // Stored after the comparison above; stored before it, every panel would look settled at once.
    if (!ctx.will_discard()) s.last_panel = o.panel_rect;
}

// None means the user has not decided yet, and the dialog stays open. Any other decision is
// reported by its enum number and closes the dialog.
void confirm_outcome(gui_core::Context& ctx, DialogsState& s, std::string_view title, ecomp::ConfirmDecision d) {
    if (d == ecomp::ConfirmDecision::None) return;
    add_report(ctx, "confirm \"" + std::string(title) + "\" decision " + std::to_string(static_cast<int>(d)));
    if (!ctx.will_discard()) close(s);
}

// The shells push their close as an action; the page applies it at once.
void apply(gui_core::Context& ctx, DialogsState& s, app::core::ActionQueue& q, std::string_view name) {
    // Taking the actions out of the queue leaves nothing behind for a second reading.
    for (const app::core::Action& a : q.take()) {
        const bool closes = std::visit(
            [](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                // The test has to be made at compile time, because v.open is compiled only for
                // these four action types. An action that asks for a dialog to open yields false,
                // as does any other kind of action, and neither closes anything.
                if constexpr (std::is_same_v<T, app::core::Action::SetTunerOpen> ||
                              std::is_same_v<T, app::core::Action::SetAboutOpen> ||
                              std::is_same_v<T, app::core::Action::SetAudioSettingsOpen> ||
                              std::is_same_v<T, app::core::Action::SetSaveRigDialogOpen>)
                    return !v.open;
                return false;
            },
            a.value);
        if (closes) {
            add_report(ctx, "dialog \"" + std::string(name) + "\" closed");
            if (!ctx.will_discard()) close(s);
        }
    }
}

void show_dialog(gui_core::Context& ctx, DialogsState& s) {
    switch (s.open) {
        case Open::None: break;
        case Open::Modal: {
            // One string serves as both the dialog's title and its name in the reports, so the two
            // cannot drift apart.
            const char* title = "Modal without footer";
            const auto o = ecomp::Modal(Id::make("ks-gallery-modal"), title)
                               .subtitle("Header, scrolling body, no footer")
                               .close_tooltip("Close")
                               .icon(ecomp::icons::layers)
                               .show(ctx, [](Ui& b) { stub_body(b, "A plain body."); });
            modal_outcome(ctx, s, title, o);
            break;
        }
        case Open::ModalWithFooter: {
            const char* title = "Modal with footer";
            // The footer's callback only notes the click; the dialog is closed once show() has
            // returned and its outcome has been handled.
            bool done = false;
            const auto o =
                ecomp::Modal(Id::make("ks-gallery-modal-footer"), title)
                    .subtitle("The footer's height is measured and kept")
                    .close_tooltip("Close")
                    .tone(ecomp::Tone::Success)
                    .icon(ecomp::icons::check)
                    .width(480)
                    .show(
                        ctx, [](Ui& b) { stub_body(b, "A body above a footer."); },
                        [&](Ui& f) {
                            f.with_layout(gui_core::Layout::right_to_left(gui_core::Align::Center), [&](Ui& right) {
                                if (ecomp::Button("Done").kind(ecomp::ButtonKind::Primary).show(right).clicked())
                                    done = true;
                            });
                        });
            modal_outcome(ctx, s, title, o);
            // Comes after modal_outcome, which stores the panel. In the opposite order, that panel
            // would be left in the state after close() and the next modal could count as settled
            // too early.
            if (done) {
                add_report(ctx, "modal \"Modal with footer\" done");
                if (!ctx.will_discard()) close(s);
            }
            break;
        }
        case Open::Confirm: {
            const char* title = "Remove Overdrive from the chain?";
            confirm_outcome(ctx, s, title,
                            ecomp::ConfirmDialog(Id::make("kestova-confirm"), title,
                                                 "Its settings are kept and it can be added again from the list.")
                                .confirm("Remove")
                                .cancel("Keep")
                                .show(ctx));
            break;
        }
        case Open::ConfirmThree: {
            const char* title = "Save changes to this rig?";
            confirm_outcome(ctx, s, title,
                            ecomp::ConfirmDialog(Id::make("kestova-confirm-three"), title,
                                                 "Your changes to the rig will be lost if you don't save them.")
                                .confirm("Save")
                                .cancel("Cancel")
                                .alternative("Don't save")
                                .tone(ecomp::Tone::Danger)
                                .show(ctx));
            break;
        }
        case Open::Tuner: {
            // The flags are rebuilt each pass with the tuner open, since the page's own state
            // decides what is shown. The shell's wish to close comes back through the queue and is
            // applied just below.
            app::core::UiFlags flags;
            flags.tuner_open = true;
            app::core::ActionQueue q;
            ui::dialogs::tuner_modal(
                ctx, flags, app::core::kStandaloneUiPolicy, [](Ui& b) { stub_body(b, "Tuner readout"); }, q);
            apply(ctx, s, q, "Tuner");
            break;
        }
        case Open::About: {
            app::core::ActionQueue q;
            ui::dialogs::about_modal(
                ctx, true, [](Ui& b) { stub_body(b, "About text and rows"); }, q);
            apply(ctx, s, q, "About");
            break;
        }
        case Open::Settings: {
            app::core::ActionQueue q;
            ui::dialogs::settings_dialog(
                ctx, true, app::core::kStandaloneUiPolicy, [](Ui& b) { stub_body(b, "Audio, appearance, language"); },
                q);
            apply(ctx, s, q, "Settings");
            break;
        }
        case Open::SaveRig: {
            app::core::UiFlags flags;
            flags.save_dialog_open = true;
            app::core::ActionQueue q;
            ui::dialogs::save_rig_dialog(
                ctx, flags, 2, [](Ui& b) { stub_body(b, "Rig name, summary, buttons"); }, q);
            apply(ctx, s, q, "Save rig");
            break;
        }
    }
}

}  // namespace

void dialogs_page(Ui& ui) {
    DialogsState& s = dialogs_state(ui.ctx());
    const ecomp::Theme t = ecomp::theme::current(ui);
    ui.label_with("dialogs: one open at a time; a close or a decision closes it", gui_core::FontId::monospace(11),
                  t.muted, true);
    // Holds every value of Open but None. A new dialog needs an entry here and a case in
    // show_dialog.
    static constexpr std::array<std::pair<Open, const char*>, 8> kOpeners{{
        {Open::Modal, "Open modal"},
        {Open::ModalWithFooter, "Open modal with footer"},
        {Open::Confirm, "Open confirm"},
        {Open::ConfirmThree, "Open confirm with three buttons"},
        {Open::Tuner, "Open tuner"},
        {Open::About, "Open About"},
        {Open::Settings, "Open settings"},
        {Open::SaveRig, "Open save rig"},
    }};
    for (const auto& [which, label] : kOpeners) {
        // The button is drawn before will_discard() is asked, so it appears in discarded passes
        // too, but a click there changes nothing.
        if (ecomp::Button(label).kind(ecomp::ButtonKind::Secondary).show(ui).clicked() && !ui.ctx().will_discard()) {
            // close() also sets open to None, so it must run before the new choice is stored.
            close(s);
            s.open = which;
        }
        ui.add_space(2);
    }
    show_dialog(ui.ctx(), s);
}

}  // namespace kestova::gallery
