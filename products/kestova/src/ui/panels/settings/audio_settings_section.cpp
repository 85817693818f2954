/*
 * Draws the audio rows of the settings dialog and turns a user's change into an action on the
 * queue. Each row is rebuilt from the request, the device lists and the running stream: a helper
 * makes options and a selected index from them, lets the widget edit that local index, and returns
 * a value only when the widget reports a change. The section function maps that value to a table
 * entry or a device name and pushes it. Nothing here writes to the request, so a pick outlasts the
 * frame only if the caller passes in an updated one.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "ecomp/i18n.hpp"
#include "ecomp/icons.hpp"
#include "ecomp/rows.hpp"
#include "ecomp/segmented_control.hpp"
#include "ecomp/select.hpp"
#include "ecomp/style.hpp"
#include "gui_core/containers.hpp"
#include "ui/panels/settings/body.hpp"
#include "ui/panels/settings/choices.hpp"

namespace kestova::ui::panels::settings {

using app::core::Action;
using gui_core::Align;
using gui_core::Layout;
using gui_core::Ui;

namespace {

constexpr float kDropdownWidth = 268.0f;

// No name stays no name, which is how the two device actions carry the system default.
std::optional<app::core::ActionText> action_name(std::optional<std::string> name) {
    if (!name) return std::nullopt;
    return app::core::ActionText(std::move(*name));
}

// The system default first, then one option per device in list order; returns the chosen
// device when the user picked another option this frame.
struct DeviceRow {
    // The views own nothing, so their text must outlive the device_row call; the literals that
    // audio_section passes do.
    std::string_view id;
    ecomp::icons::IconId icon;
    std::string_view label;
    std::string_view default_label;
};

// The outer optional tells whether the user changed the row, the inner one which device was
// picked. An empty inner value means the system default, so flattening the two would make "default
// chosen" look like "no change".
std::optional<std::optional<std::string>> device_row(Ui& ui, const DeviceRow& d,
                                                     const std::optional<std::string>& requested,
                                                     const std::vector<std::string>& devices) {
    std::vector<ecomp::SelectOption> options;
    options.reserve(devices.size() + 1);
    // This entry takes index 0, so devices[i] sits at i + 1, the numbering that device_index and
    // device_for_index share.
    options.push_back({"Follow the OS", d.default_label});
    for (const std::string& name : devices) options.push_back({std::nullopt, name});
    std::size_t selected = device_index(requested, devices);
    bool changed = false;
    row(ui, {d.icon, d.label, std::nullopt, [&](Ui& c) {
                 // Clamped to 72..268: 400 available gives 268, 150 gives 150, and 40 gives 72,
                 // more than the space left.
                 const float w = std::max(std::min(c.available_width(), kDropdownWidth), 72.0f);
                 changed = ecomp::Select(gui_core::Id::make(d.id))
                               .width(w)
                               .placeholder("System default")
                               .default_icon(d.icon)
                               .show(c, selected, options)
                               .changed();
             }});
    if (!changed) return std::nullopt;
    // The result is a name, not a position: when two devices share a name, picking the second
    // requests the same string, and device_index then selects the first.
    return device_for_index(selected, devices);
}

// A segmented row over labels; the chosen index when the user changed it this frame. A segment
// with a refusal text is disabled and shows the text as its tooltip.
std::optional<std::size_t> segment_row(Ui& ui, ecomp::icons::IconId icon, std::string_view label, std::string_view hint,
                                       std::string_view id, const std::vector<std::string>& labels,
                                       std::size_t selected, const std::vector<std::string>& refused = {}) {
    std::vector<ecomp::Segment> segments;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        // refused may be shorter than labels, as for the Buffer row, which passes none; a segment
        // past its end stays enabled.
        const bool refuses = i < refused.size() && !refused[i].empty();
        // The tooltip is a view into refused. The temporary list audio_section passes lives until
        // segment_row has returned, which covers the drawing.
        segments.push_back({labels[i], ecomp::icons::kNoIcon, !refuses, refuses ? refused[i] : std::string_view{}});
    }
    // Stacked, the control spans its own row. On one line, a control as wide as the row would
    // leave the label no room at all, so there it keeps its natural width beside the label.
    const bool one_line = ui.available_width() >= kHintedRowWidth;
    bool changed = false;
    row(ui, {icon, label, hint, [&](Ui& c) {
                 ecomp::SegmentedControl control(gui_core::Id::make(id));
                 // These rows always have a hint, so row() stacks them below kHintedRowWidth, the
                 // limit one_line tests too. If the two differed, a control beside its label could
                 // take the whole row.
                 if (!one_line) control.width(std::max(c.available_width(), 0.0f));
                 changed = control.show(c, selected, segments).changed();
             }});
    // An index past the labels counts as no change, so callers can index kRates and kBuffers with
    // the result without a check of their own.
    if (!changed || selected >= labels.size()) return std::nullopt;
    return selected;
}

// Per offered rate, why the chosen devices' format check refuses it ("" when both take it). The
// selected rate is never refused here: it is chosen already, and a device busy with the running
// stream cannot be asked about it.
std::vector<std::string> rate_refusals(const storage::AudioSettings& requested, const shared::DeviceLists& devices) {
    using shared::RateRefusals;
    std::vector<std::string> out(kRates.size());
    const auto add = [&](const RateRefusals& table, const std::optional<std::string>& device, std::string_view kind) {
        // With no device named, the lookup uses the entry kept for the system default, so that
        // entry counts only while the default is requested.
        const auto found = table.find(device.value_or(""));
        if (found == table.end()) return;
        const std::string who = device ? "\u201C" + *device + "\u201D" : "The system default " + std::string(kind);
        for (const auto& r : found->second) {
            const auto at = std::find(kRates.begin(), kRates.end(), r.rate);
            // A refusal of a rate that is not offered, such as 22050, has no segment to disable
            // and is dropped.
            if (at == kRates.end() || r.rate == requested.sample_rate) continue;
            std::string& text = out[static_cast<std::size_t>(at - kRates.begin())];
            // Both devices can refuse the same rate; the reasons then take one line each, the
            // input's first because its table is added first.
            if (!text.empty()) text += "\n";
            text += who + " refuses " + std::to_string(r.rate) + " Hz: " + r.reason;
        }
    };
    add(devices.input_refusals, requested.input, "input");
    add(devices.output_refusals, requested.output, "output");
    return out;
}

void status_line(Ui& ui, std::string_view text) {
    const ecomp::Theme theme = ecomp::theme::current(ui);
    gui_core::Frame::none()
        .with_fill(theme.background)
        .with_corner_radius(gui_core::CornerRadius::same(7))
        .with_inner_margin({10.0f, 10.0f, 6.0f, 6.0f})
        .show(ui, [&](Ui& frame) {
            frame.set_width(frame.available_width());
            frame.horizontal([&](Ui& line) {
                const auto [square, resp] = line.allocate_exact_size({13.0f, 13.0f}, gui_core::Sense::hover());
                // The square is allocated even when it is out of view, so the text keeps its place
                // and only the painting is skipped.
                if (line.is_rect_visible(square))
                    ecomp::icons::paint_icon(ecomp::icons::waveform, line.painter(), square, theme.accent_strong);
                line.label_with(text, gui_core::FontId::proportional(11.0f), theme.muted, true);
            });
        });
}

void hosted_row(Ui& ui) {
    const bool zh = ecomp::i18n::chinese_active(ui.ctx());
    const ecomp::Theme theme = ecomp::theme::current(ui);
    row(ui, {ecomp::icons::plug, zh ? "音频引擎" : "Audio engine",
             zh ? "由宿主软件统一管理。设备、采样率与缓冲大小跟随宿主。"
                : "Managed by the host application. Device, sample rate and buffer size follow the host.",
             [&](Ui& c) {
                 c.label_with(zh ? "由宿主管理" : "Host-managed", gui_core::FontId::proportional(12.0f), theme.text,
                              false);
             }});
}

}  // namespace

void audio_section(Ui& ui, const app::core::UiHostPolicy& host, const storage::AudioSettings& requested,
                   const shared::DeviceLists& devices, app::core::ActionQueue& queue,
                   const app::core::StreamInfo* stream) {
    ui.spacing_mut().item_spacing.y = 8.0f;
    ui.set_width(ui.available_width());
    // Hosted, the function returns before it reads the request, the devices or the stream, and the
    // queue stays untouched.
    if (!host.audio_devices) {
        hosted_row(ui);
        return;
    }

    if (auto input = device_row(ui, {"audio-input", ecomp::icons::jack_plug, "Input", "System default input"},
                                requested.input, devices.inputs))
        queue.push(Action::SetInputDevice{action_name(std::move(*input))});
    ecomp::settings_row::separator(ui);
    if (auto output = device_row(ui, {"audio-output", ecomp::icons::speaker, "Output", "System default output"},
                                 requested.output, devices.outputs))
        queue.push(Action::SetOutputDevice{action_name(std::move(*output))});
    ecomp::settings_row::separator(ui);
    if (auto i = segment_row(ui, ecomp::icons::activity, "Sample rate", "Audio interface clock.", "audio-rate",
                             rate_choices(), rate_index(requested.sample_rate), rate_refusals(requested, devices)))
        queue.push(Action::SetSampleRate{kRates[*i]});
    ecomp::settings_row::separator(ui);
    const storage::AudioSettings buffer = shown_buffer(requested, stream);
    // A size the device chose outside the offered ones leaves the request selected.
    const bool offered = std::find(kBuffers.begin(), kBuffers.end(), buffer.buffer_frames) != kBuffers.end();
    if (auto i = segment_row(ui, ecomp::icons::speedometer, "Buffer", buffer_hint(buffer), "audio-buffer",
                             buffer_choices(), buffer_index(offered ? buffer.buffer_frames : requested.buffer_frames)))
        queue.push(Action::SetBufferFrames{kBuffers[*i]});

    if (stream) status_line(ui, status_text(requested, *stream));
}

}  // namespace kestova::ui::panels::settings
