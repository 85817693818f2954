/*
 * Draws the strip from the rack's state and the chain's meter values, and reports edits only
 * through the action queue. show_strip measures the width once, lets wide_form choose between
 * columns and stacked rows, then draws the meters and read-outs below. Each control edits a local
 * copy of a rack value, and its response and the edited copy then go through push_control. Nothing
 * is kept here between frames: the next one starts again from the rack it is given.
 */
#include "ui/panels/master.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "ecomp/chip.hpp"
#include "ecomp/dial.hpp"
#include "ecomp/i18n.hpp"
#include "ecomp/level_meter.hpp"
#include "ecomp/rows.hpp"
#include "ui/panels/master/values.hpp"
#include "ui/widgets/master_control.hpp"

namespace kestova::ui::panels::master {
namespace {

using app::core::Action;
using app::core::ParamTarget;
using gui_core::Ui;

// Shared by the knob and the stacked control, so the level has the same range in both forms.
constexpr float kLevelMin = -24.0f, kLevelMax = 12.0f;
constexpr float kTempoMin = 40.0f, kTempoMax = 260.0f, kTempoDefault = 120.0f;
// Stops the two columns from drifting apart in a wide strip; the width left over becomes the
// indent.
constexpr float kMaxColumn = 168.0f;
constexpr float kKnobSize = 52.0f;

struct Texts {
    std::string_view level, tempo, guard, reduction, peak;
};

// The values are listed in the order of the fields. All five have the same type, so a swapped pair
// would still compile and show the wrong label. The views refer to string literals and stay valid
// after the call.
Texts texts(const gui_core::Context& ctx) {
    if (ecomp::i18n::chinese_active(ctx)) return {"电平", "速度", "峰值保护", "增益衰减", "峰值"};
    return {"Level", "Tempo", "Peak guard", "Gain reduction", "Peak"};
}

ControlEvents events(const gui_core::Response& r) { return {r.drag_started(), r.changed(), r.drag_stopped()}; }

void push_level(const gui_core::Response& r, float db, app::core::ActionQueue& queue) {
    push_control(events(r), ParamTarget::master_level(), Action::SetMasterLevel{db}, queue);
}

// The control works in tenths but the action carries whole beats: an edit to 119.6 pushes 120.
void push_tempo(const gui_core::Response& r, float bpm, app::core::ActionQueue& queue) {
    push_control(events(r), ParamTarget::tempo(), Action::SetTempo{rounded_tempo(bpm)}, queue);
}

void peak_guard(Ui& ui, const domain::RackState& rack, std::string_view label, app::core::ActionQueue& queue) {
    // The checkbox flips this copy, not the rack. A click is a single change, so it pushes one
    // action without a gesture around it.
    bool on = rack.master_limiter;
    if (ecomp::Checkbox(on, label).show_label(true).show(ui).changed()) queue.push(Action::SetPeakGuard{on});
}

void stacked(Ui& ui, float w, const domain::RackState& rack, const Texts& t, app::core::ActionQueue& queue) {
    std::optional<float> width;
    // A width that is not a number leaves the control's width unset, since std::max would pass the
    // NaN on. A real width is raised to at least 96, so 80 becomes 96.
    if (!std::isnan(w)) width = std::max(w, 96.0f);

    float level = rack.master_level_db;
    widgets::MasterControlSpec l;
    l.default_value = 0.0f;
    l.width = width;
    l.id_salt = gui_core::Id::make("master-level");
    // The spec keeps a pointer to the local, which must outlive the call below; push_level then
    // reads the edited value from it.
    l.value = &level;
    l.label = t.level;
    l.suffix = "dB";
    l.decimals = 1;
    l.minimum = kLevelMin;
    l.maximum = kLevelMax;
    l.is_signed = true;
    const gui_core::Response level_response = widgets::master_control(ui, l);
    push_level(level_response, level, queue);

    float tempo = rack.tempo_bpm;
    widgets::MasterControlSpec s;
    s.default_value = kTempoDefault;
    s.width = width;
    // Differs from the level's salt, so the two controls, which are built from the same widget,
    // don't share an id.
    s.id_salt = gui_core::Id::make("master-tempo");
    s.value = &tempo;
    s.label = t.tempo;
    s.suffix = "BPM";
    s.decimals = 1;
    s.minimum = kTempoMin;
    s.maximum = kTempoMax;
    const gui_core::Response tempo_response = widgets::master_control(ui, s);
    push_tempo(tempo_response, tempo, queue);

    peak_guard(ui, rack, t.guard, queue);
}

// Rounded to the nearest 1/32 px, so the columns sit on the same sub-pixel grid at every width.
float snap(float x) { return std::round(x * 32.0f) / 32.0f; }

void columns(Ui& ui, float w, const domain::RackState& rack, const Texts& t, app::core::ActionQueue& queue) {
    const float spacing = ui.spacing().item_spacing.x;
    // With a spacing of 8, a width of 260 gives columns of 126 and no indent. A width of 400 would
    // give 196, so the cap holds them at 168 and the indent is (400 - 336 - 8) / 2 = 28.
    const float column = std::min((w - spacing) / 2.0f, kMaxColumn);
    const float indent = snap(std::max((w - 2.0f * column - spacing) / 2.0f, 0.0f));
    ui.horizontal([&](Ui& row) {
        // The row must use the same spacing as the sums above, or the columns would not be
        // centred.
        row.spacing_mut().item_spacing.x = spacing;
        row.add_space(indent);
        row.allocate_ui_with_layout({column, 0.0f}, gui_core::Layout::top_down(gui_core::Align::Center), [&](Ui& c) {
            // Holds the column at its full width even if the knob is narrower, so the second
            // column starts where it was calculated.
            c.set_min_width(column);
            float level = rack.master_level_db;
            const gui_core::Response r = ecomp::Dial(level, kLevelMin, kLevelMax)
                                             .size(kKnobSize)
                                             .label(t.level)
                                             .suffix(" dB")
                                             .decimals(1)
                                             .default_value(0.0f)
                                             .bipolar(true)
                                             .id_salt(gui_core::Id::make("master-level-knob"))
                                             .show(c);
            push_level(r, level, queue);
        });
        row.allocate_ui_with_layout({column, 0.0f}, gui_core::Layout::top_down(gui_core::Align::Min), [&](Ui& c) {
            c.set_min_width(column);
            c.add_space(12.0f);
            peak_guard(c, rack, t.guard, queue);
        });
    });
}

void meters(Ui& ui, float w, const backend::ChainMeterValues& m) {
    // Without a usable width the bars are 160 long. Otherwise they are 38 shorter than the strip,
    // within limits: 260 gives 222, 80 gives the minimum of 64, and from 678 on they stay at 640.
    const float length = std::isnan(w) ? 160.0f : std::clamp(w - 38.0f, 64.0f, 640.0f);
    ui.vertical([&](Ui& col) {
        if (!std::isnan(w)) col.set_width(w);
        ecomp::LevelMeter::from_db(m.output_db, m.output_peak_db)
            .clip(m.clip)
            .label("OUT")
            .length(length)
            .thickness(8.0f)
            .show(col);
        col.add_space(3.0f);
        // The input has no peak value of its own here, so its level is passed for both.
        ecomp::LevelMeter::from_db(m.input_db, m.input_db).label("IN ").length(length).thickness(8.0f).show(col);
    });
}

}  // namespace

void show_strip(Ui& ui, const domain::RackState& rack, const backend::ChainMeterValues& m,
                app::core::ActionQueue& queue) {
    const float w = ui.available_width();
    const Texts t = texts(ui.ctx());
    // A width that is not a number fails the test and gets the stacked form, which can do without
    // one.
    if (wide_form(w)) columns(ui, w, rack, t, queue);
    else stacked(ui, w, rack, t, queue);
    ui.add_space(6.0f);
    meters(ui, w, m);
    ui.add_space(6.0f);
    ecomp::panel::value_row(ui, t.reduction, gain_reduction_text(m.gain_reduction_db), true, true);
    ecomp::panel::value_row(ui, t.peak, peak_text(m.output_peak_db), true, false);
}

}  // namespace kestova::ui::panels::master
