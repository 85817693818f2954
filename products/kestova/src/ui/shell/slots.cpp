/*
 * Connects the layout's panes to the code that draws them. The left rail, rack page, studio rail
 * and deck are plain forwards, while the main pane adds its own margins and, when the view reports
 * an audio problem, an alert above the rack page. The alert remembers a dismissal in the context's
 * temporary data, not in the UI flags.
 */
#include "ui/shell/slots.hpp"

#include <algorithm>
#include <string>

#include "ecomp/button.hpp"
#include "ecomp/paint.hpp"
#include "ecomp/style.hpp"
#include "gui_core/containers.hpp"
#include "ui/rack/page/page.hpp"
#include "ui/rails/left_rail.hpp"
#include "ui/shell/deck.hpp"
#include "ui/shell/studio_rail.hpp"

namespace kestova::ui::shell {

void show_left_rail(gui_core::Ui& area, const app::core::FrameView& view, app::core::UiFlags& flags,
                    app::core::ActionQueue& queue) {
    rails::show_left_rail(area, view, flags, queue);
}

void show_rack_area(gui_core::Ui& area, const app::core::FrameView& view, app::core::UiFlags& flags, bool rail_hidden,
                    app::core::ActionQueue& queue) {
    // Without the studio rail the page carries the output section itself.
    rack::page::show(area, view, flags, rail_hidden, queue);
}

void show_studio_rail(gui_core::Ui& area, const app::core::FrameView& view, app::core::UiFlags& flags,
                      app::core::ActionQueue& queue) {
    studio_rail_frame(area, view, flags, queue);
}

void show_deck(gui_core::Ui& root, const app::core::FrameView& view, app::core::UiFlags& flags,
               app::core::ActionQueue& queue) {
    deck::show(root, view, flags, queue);
}

void main_pane_frame(gui_core::Ui& area, const app::core::FrameView& view, app::core::UiFlags& flags,
                     app::core::ActionQueue& queue, bool rail_hidden) {
    // Measured before the frame is opened, because inside it the margins are already taken off.
    const float w1 = std::max(area.available_width(), 240.0f);
    const float h1 = std::max(area.available_height(), 200.0f);
    gui_core::Frame::none().with_inner_margin({12.0f, 12.0f, 10.0f, 10.0f}).show(area, [&](gui_core::Ui& inner) {
        // The 24 and 20 are the left plus right and top plus bottom margins. An area 800 wide
        // gives contents of 776; one of 210 is first raised to 240 and gives 216, so it may reach
        // past the area.
        inner.set_min_size({std::max(w1 - 24.0f, 200.0f), std::max(h1 - 20.0f, 160.0f)});
        // A problem with an empty text shows no alert, as there would be nothing to read.
        if (view.audio_problem && !view.audio_problem->empty())
            audio_alert(inner, *view.audio_problem, flags.audio_settings_open, queue);
        // Drawn after the alert in the same column, so the page moves down while the alert is
        // visible and back up once it is dismissed.
        show_rack_area(inner, view, flags, rail_hidden, queue);
    });
}

void audio_alert(gui_core::Ui& area, std::string_view error_text, bool settings_open, app::core::ActionQueue& queue) {
    const gui_core::Id id = gui_core::Id::make("kestova-audio-alert");
    // An owned copy, since the text may be stored below and must then outlast the view it came
    // from.
    const std::string text(error_text);
    const auto dismissed = area.ctx().data([&](const gui_core::IdTypeMap& d) { return d.get_temp<std::string>(id); });
    // The text itself is the mark of dismissal: another error differs from it and shows again,
    // while the same error stays hidden as long as the stored text remains. Returning here also
    // leaves out the buttons and the spacing below.
    if (dismissed && *dismissed == text) return;

    const ecomp::Theme theme = ecomp::theme::current(area);
    gui_core::Frame::none()
        .with_fill(ecomp::paint::mix(theme.surface, theme.danger, 0.12f))
        .with_stroke({1.0f, theme.danger})
        .with_corner_radius(gui_core::CornerRadius::same(8))
        .with_inner_margin(gui_core::Margin::symmetric(12.0f, 8.0f))
        .show(area, [&](gui_core::Ui& inner) {
            inner.horizontal([&](gui_core::Ui& row) {
                row.vertical([&](gui_core::Ui& texts) {
                    texts.label("Audio is not available");
                    texts.label(text);
                });
                // The check at the top has already passed, so the alert is still drawn in this
                // pass and disappears in the next.
                if (ecomp::Button("Dismiss").kind(ecomp::ButtonKind::Ghost).show(row).clicked())
                    row.ctx().data_mut([&](gui_core::IdTypeMap& d) { d.insert_temp(id, text); });
            });
        });
    // This row lies outside the coloured frame but belongs to the alert, so dismissing the message
    // removes the restart button too.
    area.horizontal([&](gui_core::Ui& row) {
        if (ecomp::Button("Restart audio").kind(ecomp::ButtonKind::Primary).show(row).clicked())
            queue.push(app::core::Action::RestartAudio{});
        // With the settings already open the button is not drawn at all, because the test stops
        // before show is called.
        if (!settings_open && ecomp::Button("Open settings").kind(ecomp::ButtonKind::Ghost).show(row).clicked())
            queue.push(app::core::Action::SetAudioSettingsOpen{true});
    });
    area.add_space(8.0f);
}

}  // namespace kestova::ui::shell
