/*
 * Runs one pass of the window and collects what the user asked for in a local queue, handed to the
 * caller at the end. The bars are placed before the central layout because they take their space
 * from the same root and the layout fills what remains. Dialogs follow, then the shortcuts, which
 * read the flags as the drawing left them. A request to open the settings or the about box is
 * queued, not written to its flag here.
 */
#include "ui/shell/shell.hpp"

#include "ecomp/i18n.hpp"
#include "ecomp/status_bar.hpp"
#include "ecomp/style.hpp"
#include "ecomp/window_chrome.hpp"
#include "ui/dialogs/about.hpp"
#include "ui/dialogs/confirm.hpp"
#include "ui/dialogs/save_rig.hpp"
#include "ui/dialogs/shells.hpp"
#include "ui/panels/tuner_body.hpp"
#include "ui/menus/menu_bar.hpp"
#include "ui/panels/settings/body.hpp"
#include "ui/shell/layout.hpp"
#include "ui/shell/slots.hpp"
#include "ui/shell/title_bar.hpp"

namespace kestova::ui::shell {
namespace {

using app::core::Action;
using gui_core::Key;
using gui_core::Modifiers;

// Numbers the rig's origin for the save dialog: 0 factory, 1 user, 2 unsaved. Any value outside
// the listed cases also ends as 2.
std::uint8_t rig_state(const app::core::FrameView& view) {
    switch (view.rig_source) {
        case app::core::RigSource::Factory: return 0;
        case app::core::RigSource::User: return 1;
        case app::core::RigSource::Unsaved: break;
    }
    return 2;
}

}  // namespace

void keyboard_shortcuts(gui_core::Context& ctx, const app::core::UiHostPolicy& host, bool undo_available,
                        bool redo_available, const app::core::UiFlags& flags, app::core::ActionQueue& queue) {
    // Returns before any key is consumed, so an open dialog or popup can still receive them.
    if (flags.audio_settings_open || flags.about_open || flags.save_dialog_open || !flags.pending_dialog.is_none() ||
        !host.window_shortcuts || ctx.any_popup_open())
        return;
    const Modifiers ctrl = Modifiers::command_mod();
    const Modifiers ctrl_shift = ctrl.plus(Modifiers::shift_mod());
    ctx.input_mut([&](gui_core::InputState& in) {
        if (!flags.text_field_focused) {
            // The combination with Shift is settled before plain Ctrl+Z is tried, and undo is not
            // looked for once redo has matched. A matched key is consumed even when there is
            // nothing to redo or undo; the press then has no effect and does not turn into the
            // other action.
            const bool redo = in.consume_key(ctrl_shift, Key::Z) || in.consume_key(ctrl, Key::Y);
            const bool undo = !redo && in.consume_key(ctrl, Key::Z);
            if (redo && redo_available) queue.push(Action::Redo{});
            else if (undo && undo_available) queue.push(Action::Undo{});
            if (in.consume_key(Modifiers::none(), Key::Space)) queue.push(Action::ToggleBypass{});
        }
        // Outside the text-field test, so the settings can be opened while typing; a comma without
        // the modifier is left to the field.
        if (in.consume_key(ctrl, Key::Comma)) queue.push(Action::SetAudioSettingsOpen{true});
    });
}

std::vector<Action> show(gui_core::Ui& root, const app::core::FrameView& view, app::core::UiFlags& flags) {
    app::core::ActionQueue queue;
    gui_core::Context& ctx = root.ctx();
    const ecomp::Theme theme = ecomp::theme::current(root);
    // Painted before the title bar's contents, which would otherwise be covered by the fill.
    ecomp::window_chrome::title_bar_fill(root.painter(), ctx.screen_rect(), theme.dark);
    ecomp::window_chrome::resize_handles(ctx);

    const bool zh = ecomp::i18n::chinese_active(ctx);
    const auto titles = menus::menu_titles(zh);
    TitleBarInputs in;
    in.colors = ecomp::window_chrome::colors(ctx);
    in.window_buttons = view.host.window_buttons;
    // Measured from the titles in the active language, so the room for the menu follows a change
    // of language.
    in.menu_width = ecomp::window_chrome::title_width(root, titles);
    const TitleBarResult bar = title_bar(root, in, view, flags, queue);
    if (bar.logo_clicked) queue.push(Action::SetAboutOpen{true});
    // A close click counts just where the host lets this window draw its own buttons, and it
    // queues a request instead of ending anything here.
    if (view.host.window_buttons && bar.close_clicked) queue.push(Action::RequestQuit{});

    show_deck(root, view, flags, queue);

    ecomp::StatusBar status;
    status.message = view.status_line;
    status.summary = view.audio_status;
    status.id = gui_core::Id::make("kestova-statusbar");
    status.flag = true;
    ecomp::status_bar::show(status, root);

    layout::show(root, view, flags, queue);

    // The tuner's body is an argument and so is built on every pass, whether or not the modal is
    // open.
    dialogs::tuner_modal(ctx, flags, view.host, panels::tuner::tuner_body(view, flags.tuner_reference), queue);
    // Its body is made only while it shows: a closed dialog costs nothing per frame.
    if (flags.about_open)
        dialogs::about_modal(ctx, true, dialogs::about_body(view.presets_folder, view.host, queue), queue);
    const panels::settings::BodyInputs settings{view.host,   view.requested_audio, view.devices,
                                                view.stream, view.theme_choice,    queue};
    // The settings body is passed as a callback over the inputs above, which live until this
    // function returns.
    dialogs::settings_dialog(
        ctx, flags.audio_settings_open, view.host, [&](gui_core::Ui& body) { panels::settings::show(body, settings); },
        queue);
    dialogs::save_rig_dialog(ctx, {view.rig_name, view.rig_list, view.rack, rig_state(view), view.unsaved}, flags,
                             queue);
    dialogs::confirm(ctx, flags.pending_dialog, queue);

    // Comes last so that text_field_focused, cleared and refilled during the layout, is current,
    // and so that shortcut actions queue behind those of the controls.
    keyboard_shortcuts(ctx, view.host, view.undo_available, view.redo_available, flags, queue);
    return queue.take();
}

}  // namespace kestova::ui::shell
