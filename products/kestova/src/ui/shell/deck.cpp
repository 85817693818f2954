/*
 * Draws the strip anew each frame from the frame's view and turns clicks into queued actions,
 * keeping no state of its own. Control runs from the panel to its contents, then to the row, which
 * picks the groups that fit and hands each a child area; the group bodies draw their controls and
 * push actions. Small helpers without drawing work out labels, colours, stepping targets and arc
 * points, so a group only combines their results. The order of layout calls matters, since each
 * group takes its space from what the earlier ones left.
 */
#include "ui/shell/deck.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

#include "ecomp/audition_bar.hpp"
#include "ecomp/button.hpp"
#include "ecomp/level_meter.hpp"
#include "ecomp/linear_light.hpp"
#include "ecomp/paint.hpp"
#include "ecomp/rules.hpp"
#include "ecomp/style.hpp"
#include "ecomp/tooltip.hpp"
#include "gui_core/containers.hpp"
#include "domain/number_text.hpp"
#include "ui/a11y/labels.hpp"

namespace kestova::ui::shell::deck {

using app::core::Action;
using gui_core::Align;
using gui_core::Color32;
using gui_core::Layout;
using gui_core::Rect;
using gui_core::Ui;
using shared::LooperCommand;
using shared::LooperState;

namespace {

constexpr Color32 kAmber{0xf5, 0x9e, 0x0b, 0xff};

ecomp::Button deck_button(std::string_view label) { return ecomp::Button(label).size(ecomp::SizeClass::Compact); }

void tooltip(gui_core::Response& r, std::string_view text) { ecomp::tooltip::widget_tooltip(r, text); }

bool icon_button(Ui& ui, ecomp::IconId icon, std::string_view tip) {
    return ecomp::IconButton(icon, tip).size(1).show(ui).clicked();
}

// Takes 13 % of the width still free, within 112 to 158 points: 1000 free points give 130. It must
// therefore be placed after the previous-rig button and before the next-rig one.
void name_plate(Ui& ui, const app::core::FrameView& view) {
    const ecomp::Theme theme = ecomp::theme::current(ui);
    const float w = std::clamp(0.13f * ui.available_width(), 112.0f, 158.0f);
    auto [rect, response] = ui.allocate_exact_size({w, 24.0f}, gui_core::Sense::hover());
    if (ui.is_rect_visible(rect)) {
        gui_core::Painter p = ui.painter_at(rect);
        const Color32 outline = view.unsaved ? ecomp::paint::scale_linear(kAmber, 0.7f) : theme.border;
        p.rect(rect, gui_core::CornerRadius::same(5), theme.background, gui_core::stroke(1.0f, outline));
        // The text gives up 14 points for side padding and, with unsaved changes, 11 more for the
        // dot: a 130-point plate leaves 116 or 105.
        const float room = std::max(w - 14.0f - (view.unsaved ? 11.0f : 0.0f), 24.0f);
        const auto text = ecomp::paint::fit_text(p, view.rig_name, gui_core::FontId::proportional(11.4f), room);
        const float cy = gui_core::center(rect).y;
        ecomp::paint::draw_text_layout(p, {rect.min.x + 7.0f, cy - text->size().y / 2}, text, theme.text);
        if (view.unsaved) p.circle_filled({rect.max.x - 11.0f, cy}, 2.8f, kAmber);
    }
    // Set outside the visibility check and with the full name, since the painted text is fitted to
    // the plate and may not show all of it.
    response.widget_info(
        [&] { return gui_core::WidgetInfo::labeled(gui_core::WidgetType::Label, true, std::string(view.rig_name)); });
    tooltip(response, view.rig_name);
}

// A missing target or one past the end of the list is ignored, so callers can pass a stepping
// target without checking it.
void load(const app::core::FrameView& view, std::optional<std::size_t> target, app::core::ActionQueue& queue) {
    if (!target || *target >= view.rig_list.size()) return;
    const app::core::RigEntry& e = view.rig_list[*target];
    queue.push(Action::LoadRig{e.name, e.bank});
}

// Spacing is set on the child area, so a group's tighter gaps don't change the 5-point gaps of the
// row around it.
template <class F>
void group(Ui& ui, float spacing, F&& f) {
    ui.with_layout(Layout::left_to_right(Align::Center), [&](Ui& g) {
        g.spacing_mut().item_spacing.x = spacing;
        f(g);
    });
}

}  // namespace

// Gates the looper's record and play commands, the take recorder and the demo riffs. Rig stepping,
// A/B comparison and tap tempo don't ask it and work without running audio.
bool live(const app::core::FrameView& view) { return view.engine_running && !view.audio_problem; }

StepTargets step_targets(const app::core::FrameView& view) {
    StepTargets t;
    const std::size_t n = view.rig_list.size();
    // Leaves all three targets unset. Going on would make n - 1 wrap around to a huge index and
    // divide by zero in the modulo.
    if (n == 0) return t;
    const auto bank = view.rig_bank();
    // The name alone doesn't identify a rig: the bank must match too, so equal names in two banks
    // stay apart. Without a known bank there is no current rig.
    if (bank) {
        for (std::size_t i = 0; i < n; ++i) {
            if (view.rig_list[i].name == view.rig_name && view.rig_list[i].bank == *bank) {
                t.current = i;
                break;
            }
        }
    }
    // Stepping wraps at both ends: in a list of three, position 0 has 2 before it and 2 has 0
    // after it. In a list of one both targets are that rig itself, so either button loads it
    // again.
    if (t.current) {
        t.previous = *t.current == 0 ? n - 1 : *t.current - 1;
        t.next = (*t.current + 1) % n;
    } else {
        // With no current rig, for example one that isn't in the list, previous starts from the
        // end and next from the beginning.
        t.previous = n - 1;
        t.next = 0;
    }
    return t;
}

std::string shortest_number(float value) {
    char buf[64];
    // Fixed format keeps exponents out of the labels. The buffer holds any float written this way:
    // the largest has 39 digits, and tiny ones stay below 64 characters too.
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    if (res.ec != std::errc()) return "0";
    return std::string(buf, res.ptr);
}

std::string one_decimal(float value) { return domain::fixed_text(value, 1); }

std::string tempo_label(float bpm) { return shortest_number(bpm) + " BPM"; }

// Seconds keep all their digits rather than one decimal, so the button's width changes during a
// take; the row measures its remaining space before placing the meters for that reason.
std::string record_label(bool recording, float seconds) {
    return recording ? "REC " + shortest_number(seconds) + "s" : std::string("REC");
}

// Only slot 1 is B; any other value reads as A. The copy tooltip makes the same choice, so the two
// texts agree on the active slot.
std::string_view ab_label(std::uint8_t slot) { return slot == 1 ? "A/B · B" : "A/B · A"; }

std::string_view copy_tooltip(std::uint8_t slot) {
    return slot == 1 ? "Copy Slot B into Slot A" : "Copy Slot A into Slot B";
}

LooperState looper_state(const app::core::FrameView& view) {
    // Checks the raw byte before any switch sees it. A value above 4 then behaves like an empty
    // looper: a click records, and undo and clear stay hidden.
    const auto raw = static_cast<std::uint8_t>(view.looper_state);
    return raw <= 4 ? view.looper_state : LooperState::Empty;
}

std::string transport_label(LooperState state, float length, std::uint8_t layers) {
    // No default label, so compilers that warn about unhandled enumerators point out a new state
    // here. Empty leaves the switch and shares the final return; the tooltip and colour functions
    // are built the same way.
    switch (state) {
        case LooperState::Recording: return "Rec " + one_decimal(length) + "s";
        case LooperState::Playing: return "Play " + one_decimal(length) + "s";
        case LooperState::Overdubbing: return "Dub L" + std::to_string(layers);
        case LooperState::Stopped: return "Stop " + one_decimal(length) + "s";
        case LooperState::Empty: break;
    }
    return "Loop";
}

// Tells what the next click on the ring will do, not what the looper is doing now. The ring sends
// the same command in every state, so these texts have to follow how the looper reacts to it.
std::string_view ring_tooltip(LooperState state) {
    switch (state) {
        case LooperState::Recording: return "Looper: Click to close loop & play";
        case LooperState::Playing: return "Looper: Click to overdub a layer";
        case LooperState::Overdubbing: return "Looper: Click to finish overdub";
        case LooperState::Stopped: return "Looper: Click to overdub";
        case LooperState::Empty: break;
    }
    return "Looper: Click to record a first loop";
}

Color32 ring_color(LooperState state) {
    switch (state) {
        case LooperState::Recording: return gui_core::rgb(0xf4, 0x3f, 0x5e);
        case LooperState::Playing: return gui_core::rgb(0x6a, 0xd4, 0x76);
        case LooperState::Overdubbing: return kAmber;
        case LooperState::Stopped: return gui_core::rgb(0x22, 0xd3, 0xee);
        case LooperState::Empty: break;
    }
    return gui_core::rgb(0x70, 0x70, 0x70);
}

std::vector<gui_core::Pos2> progress_arc(gui_core::Pos2 centre, float radius, float progress) {
    std::vector<gui_core::Pos2> points;
    // Written as a negated comparison so that a progress that is not a number also yields no
    // points; `progress <= 0.005f` would let it through.
    if (!(progress > 0.005f)) return points;
    const float p = std::min(progress, 1.0f);
    // The segment count follows the arc's length: a progress of 0.25 gives 8 segments and 9
    // points. At 0.05 the formula gives 2, raised to 4 so that a short arc still looks curved.
    const int n = std::clamp(static_cast<int>(std::ceil(32.0f * p)), 4, 32);
    // With y growing downwards, -π/2 is the top of the circle and increasing angles run clockwise.
    const float start = -std::numbers::pi_v<float> / 2.0f;
    const float sweep = 2.0f * std::numbers::pi_v<float> * p;
    points.reserve(static_cast<std::size_t>(n) + 1);
    for (int i = 0; i <= n; ++i) {
        const float a = start + sweep * static_cast<float>(i) / static_cast<float>(n);
        points.push_back({centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)});
    }
    return points;
}

void push_riff_response(const RiffResponse& response, app::core::ActionQueue& queue) {
    if (response.toggled) queue.push(Action::ToggleDemoRiff{});
    if (response.chosen) {
        const std::size_t i = *response.chosen;
        // The range is checked before the value is narrowed to a byte, so 260 selects riff 0
        // instead of turning into 4. Anything past the fourth riff falls back to the first.
        queue.push(Action::SelectDemoRiff{static_cast<std::uint8_t>(i < 4 ? i : 0)});
    }
}

void show(Ui& root, const app::core::FrameView& view, const app::core::UiFlags& flags, app::core::ActionQueue& queue) {
    const ecomp::Theme theme = ecomp::theme::current(root);
    gui_core::Frame frame =
        gui_core::Frame::none().with_fill(theme.surface).with_inner_margin({kSideMargin, kSideMargin, 0.0f, 0.0f});
    // The panel's own separator is off because the contents draw their own line along the bottom
    // edge. The fixed height keeps the strip from growing with its controls.
    gui_core::TopBottomPanel::bottom(gui_core::Id::make("kestova-deck"))
        .exact_height(kHeight)
        .resizable(false)
        .show_separator_line(false)
        .frame(frame)
        .show_inside(root, [&](Ui& ui) { contents(ui, view, flags, queue); });
}

void contents(Ui& ui, const app::core::FrameView& view, const app::core::UiFlags& flags,
              app::core::ActionQueue& queue) {
    // Width and area are read before the row is placed, because placing it uses up the available
    // space. The row's width thresholds therefore compare against the full content width, not what
    // is left.
    const float width = ui.available_width();
    const Rect area = ui.max_rect();
    ui.allocate_ui_with_layout({width, ui.available_height()}, Layout::left_to_right(Align::Center),
                               [&](Ui& r) { row(r, width, view, flags, queue); });
    const Color32 line = ecomp::paint::scale_linear(ecomp::theme::current(ui).border, 0.8f);
    // Reaches past the content by the side margin so the line spans the whole panel. Half a point
    // up puts the 1-point stroke just inside the bottom edge.
    ui.painter().hline(area.min.x - kSideMargin, area.max.x + kSideMargin, area.max.y - 0.5f,
                       gui_core::stroke(1.0f, line));
}

void row(Ui& ui, float width, const app::core::FrameView& view, const app::core::UiFlags& flags,
         app::core::ActionQueue& queue) {
    ui.spacing_mut().item_spacing.x = 5.0f;
    rig_stepper_frame(ui, view, queue);
    ecomp::separator::vertical(ui);
    ab_compare_frame(ui, view, queue);
    // Without the deck transport the row ends after the A/B group and, if wide enough, the meters:
    // no looper, recorder, riffs or tuner. The meters need no further space check here, as no
    // right group follows.
    if (!view.host.deck_transport) {
        if (width >= kMetersWidth) {
            ui.add_space(4.0f);
            meters(ui, view);
        }
        return;
    }
    // The thresholds rise, so groups appear one after the other: a width of 1000 shows the looper
    // and the recorder but no meters.
    if (width >= kLooperWidth) {
        ecomp::separator::vertical(ui);
        looper_frame(ui, view, queue);
    }
    if (width >= kRecorderWidth) {
        ecomp::separator::vertical(ui);
        recorder_and_tap_frame(ui, view, queue);
    }
    // Long labels (a take of many seconds, a looper with its undo and clear buttons) can leave the
    // row too short for everything: the meters then give way, so nothing is drawn over them.
    if (width >= kMetersWidth && ui.available_width() >= 4.0f + meters_width(ui) + kRightGroupWidth) {
        // This gap is the 4 points counted in the condition above. The right group needs 365
        // points, so the meters appear only if at least 369 points plus their own width are free;
        // a change to the gap must be made in both places.
        ui.add_space(4.0f);
        meters(ui, view);
    }
    // The groups on the left may have used up the whole row, so a negative remainder becomes zero.
    ui.allocate_ui_with_layout({std::max(ui.available_width(), 0.0f), ui.available_height()},
                               Layout::right_to_left(Align::Center),
                               [&](Ui& r) { right_group(r, view, flags, queue); });
}

// The first item added sits at the right edge, so the riffs are outermost. The tuner comes last
// and absorbs a lack of space, since its width is limited to what is left.
void right_group(Ui& ui, const app::core::FrameView& view, const app::core::UiFlags& flags,
                 app::core::ActionQueue& queue) {
    // The right group's width constant counts three gaps of this size; changing one without the
    // other makes the row's check for the meters wrong.
    ui.spacing_mut().item_spacing.x = 4.0f;
    demo_riffs(ui, view, queue);
    ecomp::separator::vertical(ui);
    tuner_button(ui, view, flags, queue);
}

void rig_stepper_frame(Ui& ui, const app::core::FrameView& view, app::core::ActionQueue& queue) {
    group(ui, 2.0f, [&](Ui& g) { rig_stepper(g, view, queue); });
}
void ab_compare_frame(Ui& ui, const app::core::FrameView& view, app::core::ActionQueue& queue) {
    group(ui, 3.0f, [&](Ui& g) { ab_compare(g, view, queue); });
}
void looper_frame(Ui& ui, const app::core::FrameView& view, app::core::ActionQueue& queue) {
    group(ui, 3.0f, [&](Ui& g) { looper(g, view, queue); });
}
void recorder_and_tap_frame(Ui& ui, const app::core::FrameView& view, app::core::ActionQueue& queue) {
    group(ui, 3.0f, [&](Ui& g) { recorder_and_tap(g, view, queue); });
}

// Both clicks are noted while drawing and acted on once the whole stepper is laid out. Targets
// come from this frame's list, the same one the load step indexes.
void rig_stepper(Ui& ui, const app::core::FrameView& view, app::core::ActionQueue& queue) {
    const StepTargets t = step_targets(view);
    const bool any = !view.rig_list.empty();
    bool previous = false;
    bool next = false;
    ui.add_enabled_ui(any, [&](Ui& u) { previous = icon_button(u, ecomp::icons::chevron_left, "Previous rig"); });
    name_plate(ui, view);
    ui.add_enabled_ui(any, [&](Ui& u) { next = icon_button(u, ecomp::icons::chevron_right, "Next rig"); });
    if (previous) load(view, t.previous, queue);
    if (next) load(view, t.next, queue);
}

void ab_compare(Ui& ui, const app::core::FrameView& view, app::core::ActionQueue& queue) {
    // Slot B is marked twice, by the warning tone and the selected look; slot A gets the success
    // tone. Neither pushed action names a slot, while the copy tooltip spells out the direction.
    const bool b = view.compare_slot == 1;
    gui_core::Response ab = deck_button(ab_label(view.compare_slot))
                                .kind(ecomp::ButtonKind::Ghost)
                                .status(b ? ecomp::Tone::Warning : ecomp::Tone::Success)
                                .selected(b)
                                .show(ui);
    tooltip(ab, "Toggle instant A/B guitar rig comparison");
    gui_core::Response copy =
        deck_button("Copy").leading_icon(ecomp::icons::clone).kind(ecomp::ButtonKind::Ghost).show(ui);
    tooltip(copy, copy_tooltip(view.compare_slot));
    if (ab.clicked()) queue.push(Action::ToggleCompareAB{});
    if (copy.clicked()) queue.push(Action::CopyToOtherSlot{});
}

void looper(Ui& ui, const app::core::FrameView& view, app::core::ActionQueue& queue) {
    // The checked state is used from here on instead of the view's raw one, so ring, label and
    // buttons agree within the frame.
    const LooperState state = looper_state(view);
    const bool is_live = live(view);
    const Color32 c = ring_color(state);

    auto [rect, ring] = ui.allocate_exact_size({24.0f, 24.0f}, gui_core::Sense::click_sense());
    if (ui.is_rect_visible(rect)) {
        gui_core::Painter p = ui.painter_at(rect);
        const gui_core::Pos2 centre = gui_core::center(rect);
        // A faint full circle lies under the coloured arc, so the ring can be seen even when there
        // is no progress to draw.
        p.circle_stroke(centre, 8.0f, gui_core::stroke(1.6f, gui_core::from_rgba_premultiplied(24, 24, 24, 24)));
        std::vector<gui_core::Pos2> arc = progress_arc(centre, 8.0f, view.looper_progress);
        if (!arc.empty()) p.line(std::move(arc), gui_core::stroke(1.9f, c));
        p.circle_filled(centre, state == LooperState::Recording ? 3.8f : 2.8f, c);
    }
    ring.widget_info(a11y::looper_record_info(ring.enabled));
    tooltip(ring, ring_tooltip(state));
    // The ring isn't disabled without live audio: it still takes the click and uses up the
    // activation keys, but sends no command. The transport button next to it is disabled instead.
    if (ring.clicked()) {
        ecomp::paint::consume_activation_keys(ui, ring);
        if (is_live) queue.push(Action::SendLooperCommand{LooperCommand::RecordOrOverdub});
    }

    // A stopped loop isn't highlighted, although it still exists and keeps its undo and clear
    // buttons.
    const bool selected =
        state == LooperState::Recording || state == LooperState::Playing || state == LooperState::Overdubbing;
    const std::string label = transport_label(state, view.looper_length, view.looper_layers);
    bool transport = false;
    ui.add_enabled_ui(is_live, [&](Ui& u) {
        gui_core::Response r = deck_button(label).kind(ecomp::ButtonKind::Ghost).selected(selected).show(u);
        tooltip(r, "Play / Stop guitar looper");
        transport = r.clicked();
    });
    if (transport) {
        // With no loop there is nothing to play, so the button does what the ring does and starts
        // recording instead of sending a play or stop command.
        if (state == LooperState::Empty) {
            queue.push(Action::SendLooperCommand{LooperCommand::RecordOrOverdub});
            return;
        }
        queue.push(Action::SendLooperCommand{LooperCommand::PlayOrStop});
    }
    // Undo and clear appear only once the looper holds or records something. This makes the group
    // wider, which the row allows for by measuring what is left afterwards.
    if (state == LooperState::Empty) return;
    if (icon_button(ui, ecomp::icons::undo, "Undo last looper overdub"))
        queue.push(Action::SendLooperCommand{LooperCommand::Undo});
    if (icon_button(ui, ecomp::icons::close, "Clear guitar loop"))
        queue.push(Action::SendLooperCommand{LooperCommand::Clear});
}

// While recording, the button's kind, tone and selected look all change together with its label.
// Only this button depends on live audio; the tempo button stays usable, and its label shows the
// rack's tempo rather than the last tap.
void recorder_and_tap(Ui& ui, const app::core::FrameView& view, app::core::ActionQueue& queue) {
    const std::string rec = record_label(view.recording, view.recording_seconds);
    bool record = false;
    ui.add_enabled_ui(live(view), [&](Ui& u) {
        gui_core::Response r = deck_button(rec)
                                   .kind(view.recording ? ecomp::ButtonKind::Secondary : ecomp::ButtonKind::Ghost)
                                   .status(view.recording ? ecomp::Tone::Danger : ecomp::Tone::Neutral)
                                   .selected(view.recording)
                                   .show(u);
        tooltip(r, "Record stereo WAV take into Kestova recordings folder");
        record = r.clicked();
    });
    if (record) queue.push(Action::ToggleRecording{});
    const std::string tempo = tempo_label(view.rack.tempo_bpm);
    gui_core::Response tap =
        deck_button(tempo).leading_icon(ecomp::icons::metronome).kind(ecomp::ButtonKind::Ghost).show(ui);
    tooltip(tap, "Tap rhythmically to set Delay / Tremolo / Phaser BPM");
    if (tap.clicked()) queue.push(Action::TapTempo{});
}

namespace {
ecomp::LevelMeter in_meter(const backend::ChainMeterValues& m) {
    // The same reading serves as level and peak, so the input shows no separate peak, unlike the
    // output meter.
    return ecomp::LevelMeter::from_db(m.input_db, m.input_db).label("IN").length(40.0f).thickness(5.0f);
}
ecomp::LevelMeter out_meter(const backend::ChainMeterValues& m) {
    return ecomp::LevelMeter::from_db(m.output_db, m.output_peak_db)
        .clip(m.clip)
        .label("OUT")
        .length(40.0f)
        .thickness(5.0f);
}
}  // namespace

// Measures the same two builders that draw the meters, with default readings, so a change of label
// or length reaches both. Call it with the area the meters will be drawn in, because the gap
// between them comes from its spacing.
float meters_width(const Ui& ui) {
    const backend::ChainMeterValues m;
    return in_meter(m).size(ui.painter()).x + ui.spacing().item_spacing.x + out_meter(m).size(ui.painter()).x;
}

void meters(Ui& ui, const app::core::FrameView& view) {
    in_meter(view.meters).show(ui);
    out_meter(view.meters).show(ui);
}

void demo_riffs(Ui& ui, const app::core::FrameView& view, app::core::ActionQueue& queue) {
    // The choices keep the order of the riff table, since the chosen position becomes the riff
    // number in the action. A fifth riff needs an entry here and a wider range in the response
    // handling.
    static constexpr ecomp::AuditionChoice kChoices[] = {{kRiffs[0].label, kRiffs[0].description},
                                                         {kRiffs[1].label, kRiffs[1].description},
                                                         {kRiffs[2].label, kRiffs[2].description},
                                                         {kRiffs[3].label, kRiffs[3].description}};
    // Declared outside the closure so the bar's result can be read after the enabled area closes.
    ecomp::AuditionBarResponse shown;
    ui.add_enabled_ui(live(view), [&](Ui& u) {
        shown = ecomp::AuditionBar("ks-demo-riff")
                    .choices(kChoices)
                    .labels("Demo", "Stop")
                    .tooltip("Audition a built-in electric guitar DI riff through the live rig")
                    .selected(view.demo_riff)
                    .button_width(kRiffButtonWidth)
                    .width(kRiffSelectWidth)
                    .popup_width(196.0f)
                    .size(ecomp::SizeClass::Compact)
                    .active(view.demo_riff_playing)
                    .inline_layout(true)
                    .show(u);
    });
    push_riff_response({shown.action_clicked, shown.chosen}, queue);
}

void tuner_button(Ui& ui, const app::core::FrameView& view, const app::core::UiFlags& flags,
                  app::core::ActionQueue& queue) {
    ecomp::TunerButton button("Tuner");
    button.icon(ecomp::icons::tuning_fork)
        .width(std::min(kTunerWidth, ui.available_width()))
        .selected(flags.tuner_open)
        .size(ecomp::SizeClass::Compact)
        .tooltip("Open Chromatic Guitar Tuner (Standard E · Drop D · Drop C · 7-Str B)");
    // Lives until the button has been shown, so the note's text stays valid even if the button
    // keeps only a view of it.
    std::string note;
    if (view.tuner_reading) {
        note = view.tuner_reading->note_label();
        const float cents = view.tuner_reading->cents;
        // In tune means within 4 cents either way: -4 counts, 4.5 doesn't. Without a reading the
        // button is marked as not in tune and gets no note or cents.
        button.note(note).cents(true, cents).in_tune(std::fabs(cents) <= 4.0f ? ecomp::InTune::Yes : ecomp::InTune::No);
    } else {
        button.in_tune(ecomp::InTune::No);
    }
    // Pushes the wanted state rather than a toggle, so handling the same action twice wouldn't
    // close the tuner again.
    if (button.show(ui).clicked()) queue.push(Action::SetTunerOpen{!flags.tuner_open});
}

}  // namespace kestova::ui::shell::deck
