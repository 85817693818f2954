/*
 * Draws the tuner readout: a dial with a gliding needle, the note line, the reference tuning
 * selector and the string chips. show_readout turns a reading into a Readout through prepare, and
 * show lays out the parts from top to bottom. The readout decides colours and texts at once, while
 * only the needle's angle is animated over frames. The caller owns the reference index, which the
 * selector may change before the chips are drawn in the same frame.
 */
#include "ui/panels/tuner.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "ecomp/chip.hpp"
#include "ecomp/paint.hpp"
#include "ecomp/rows.hpp"
#include "ecomp/segmented_control.hpp"
#include "ecomp/style.hpp"
#include "ui/theme/palette.hpp"

namespace kestova::ui::panels::tuner {
namespace {

using gui_core::Color32;
using gui_core::Pos2;
using gui_core::Rect;
using gui_core::Ui;

// Dial positions run from -1 to 1 and map to 79.2 degrees either side of straight up.
constexpr float kSpan = 0.44f * std::numbers::pi_v<float>;
constexpr float kScreenHeight = 66.0f;
constexpr float kNeedleSeconds = 0.09f;
constexpr Color32 kIdleNeedle{0x82, 0x8a, 0x9a, 0xff};

// Equal premultiplied channels make a translucent white: 0x30 is white at about 19 % opacity.
Color32 grey(std::uint8_t v) { return gui_core::from_rgba_premultiplied(v, v, v, v); }

// For text on the theme's surface, hence readable_on. The dial has a dark screen in both themes
// and uses the state colours directly.
Color32 text_color(const ecomp::Theme& theme, DisplayState state) {
    switch (state) {
        case DisplayState::InTune: return theme::palette::readable_on(kInTune, theme.surface);
        case DisplayState::OutOfTune: return theme::palette::readable_on(kOutOfTune, theme.surface);
        case DisplayState::Listening: break;
    }
    return theme.muted;
}

void dial(gui_core::Painter& p, const ecomp::Theme& theme, Rect screen, const Readout& r, float needle_cents) {
    const bool reading = r.frequency.has_value();
    const bool tuned = r.state == DisplayState::InTune;
    const gui_core::CornerRadius corners = gui_core::CornerRadius::same(8);
    p.rect_filled(screen, corners, theme.dark ? gui_core::rgb(0x08, 0x0a, 0x11) : gui_core::rgb(0x0f, 0x12, 0x1c));
    const Color32 outline = reading ? gui_core::gamma_multiply(tuned ? kInTune : kOutOfTune, theme.dark ? 0.36f : 0.46f)
                                    : (theme.dark ? gui_core::rgb(0x22, 0x27, 0x34) : gui_core::rgb(0x32, 0x38, 0x48));
    p.rect_stroke(screen, corners, gui_core::stroke(1.0f, outline));

    const float width = screen.max.x - screen.min.x;
    const float radius = dial_radius(width);
    const Pos2 centre{gui_core::center(screen).x, screen.max.y - 8.0f};

    // The ticks stand at -50, -25, 0, 25 and 50 cents, on the same scale as the needle.
    for (float x : {-1.0f, -0.5f, 0.0f, 0.5f, 1.0f}) {
        const bool middle = x == 0.0f;
        const Color32 c = middle ? (tuned ? kInTune : grey(0x82)) : grey(0x30);
        p.line_segment(dial_point(centre, radius + 3.5f, x), dial_point(centre, radius + (middle ? 8.5f : 5.5f), x),
                       gui_core::stroke(middle ? 1.6f : 1.0f, c));
    }
    for (const Zone& z : kZones) {
        const Color32 c = gui_core::gamma_multiply(z.color, zone_opacity(r.state, z.start));
        if (c.a == 0) continue;
        std::vector<Pos2> arc;
        arc.reserve(8);
        // Eight points make seven equal steps, so the first and last fall on the zone's two ends.
        for (int i = 0; i < 8; ++i) arc.push_back(dial_point(centre, radius, z.start + (z.end - z.start) * i / 7.0f));
        p.line(std::move(arc), gui_core::stroke(3.8f, c));
    }

    // 25 cents give position 0.5, which is 39.6 degrees. The angle comes from the animated cents
    // but the colour from the current readout, so the colour changes before the needle arrives.
    const Pos2 tip = dial_point(centre, radius - 2.0f, needle_cents / 50.0f);
    const Color32 needle = reading ? (tuned ? kInTune : kOutOfTune) : kIdleNeedle;
    // The wide glow goes first so that the thin needle is painted over it.
    if (reading) p.line_segment(centre, tip, gui_core::stroke(5.4f, gui_core::gamma_multiply(needle, 0.3f)));
    p.line_segment(centre, tip, gui_core::stroke(2.2f, needle));
    p.circle_filled(centre, 4.0f, needle);
}

void note_row(Ui& ui, float width, const ecomp::Theme& theme, const Readout& r, Color32 text) {
    ui.horizontal([&](Ui& row) {
        row.spacing_mut().item_spacing.x = 0.0f;
        row.label_with(r.note, gui_core::FontId::proportional(28.0f), text, false);
        row.add_space(8.0f);
        const gui_core::FontId mono = gui_core::FontId::monospace(11.5f);
        std::string line = r.detail;
        if (r.in_tune) {
            const auto measured = ecomp::paint::layout_text(row.painter(), *r.in_tune, mono);
            // The in-tune text replaces the detail only if it fits the panel width, taken as at
            // least 20 px; otherwise the detail stays.
            if (measured->width() <= std::max(width, 20.0f)) line = *r.in_tune;
        }
        row.label_with(std::move(line), mono, theme.muted, false);
    });
}

void reference_tuning(Ui& ui, float width, std::uint8_t& reference) {
    std::vector<ecomp::Segment> segments;
    for (const Tuning& t : tunings()) segments.push_back({t.label});
    // The control edits a copy, and reference is written only after a change to an existing
    // segment. An index out of range therefore stays as it is until the user picks a tuning.
    std::size_t selection = reference;
    if (ecomp::SegmentedControl(gui_core::Id::make("guitar-tuning-ref"))
            .width(std::max(width, 0.0f))
            .show(ui, selection, segments)
            .changed() &&
        selection < segments.size())
        reference = static_cast<std::uint8_t>(selection);
}

// The chips flow left to right and wrap onto a new line, 4 px apart both ways.
void strings(Ui& ui, float width, const Readout& r, std::uint8_t reference) {
    const auto all = tunings();
    // An index past the end uses the last tuning. The list must not be empty, since size() - 1
    // would wrap around.
    const Tuning& t = all[std::min<std::size_t>(reference, all.size() - 1)];
    // Without a frequency this stays empty and compares unequal to every k below, so no chip is
    // selected.
    const std::optional<std::size_t> nearest = r.frequency ? nearest_string(t.strings, *r.frequency) : std::nullopt;
    std::vector<std::string> labels;
    std::vector<float> widths;
    for (const TuningString& s : t.strings) {
        labels.push_back(chip_label(s));
        // As wide as the kit draws a chip without icon, dot or remove button.
        widths.push_back(
            ecomp::paint::layout_text(ui.painter(), labels.back(), gui_core::FontId::proportional(12))->width() +
            20.0f);
    }
    const float room = std::max(width, 0.0f);
    ui.scope([&](Ui& col) {
        col.spacing_mut().item_spacing.y = 4.0f;
        std::size_t i = 0;
        while (i < labels.size()) {
            // Each line takes its first chip even if that is wider than the room, so the loop
            // always advances. With room 150 and chips of 60 px, two fit (60 + 4 + 60 = 124) and a
            // third would need 188.
            std::size_t end = i + 1;
            float used = widths[i];
            while (end < labels.size() && used + 4.0f + widths[end] <= room) used += 4.0f + widths[end++];
            col.horizontal([&](Ui& row) {
                row.spacing_mut().item_spacing.x = 4.0f;
                for (std::size_t k = i; k < end; ++k) ecomp::Chip(labels[k]).selected(nearest == k).show(row);
            });
            i = end;
        }
    });
}

}  // namespace

// Only the zone's left edge counts, not its middle or its extent. When out of tune, a start of
// -0.4 is not below the limit and stays at 0.3, while -0.1 gives 0.85.
float zone_opacity(DisplayState state, float start) {
    switch (state) {
        case DisplayState::InTune: return std::fabs(start) < 0.14f ? 0.98f : 0.3f;
        case DisplayState::OutOfTune: return std::fabs(start) < 0.4f ? 0.85f : 0.3f;
        case DisplayState::Listening: break;
    }
    return 0.3f;
}

// Screen y grows downwards, so the cosine is subtracted and x = 0 points straight up. With radius
// 50, x = 1 lies about 49.1 px right of the centre and 9.4 px above it.
Pos2 dial_point(Pos2 centre, float radius, float x) {
    const float a = x * kSpan;
    return {centre.x + radius * std::sin(a), centre.y - radius * std::cos(a)};
}

void show(Ui& ui, const Readout& r, std::uint8_t& reference) {
    // Measured once: a long line further up must not widen what follows it.
    const float width = ui.available_width();
    const ecomp::Theme theme = ecomp::theme::current(ui);
    const Color32 text = text_color(theme, r.state);
    // The context keeps the animated value under this id between frames, so the id has to stay the
    // same for the needle to glide.
    const float needle =
        ui.ctx().animate_value_with_time(ui.id().with("ks-tuner-needle-cents"), r.target_cents, kNeedleSeconds);

    auto [screen, response] = ui.allocate_exact_size({screen_width(width), kScreenHeight}, gui_core::Sense::hover());
    response.widget_info(
        [&] { return gui_core::WidgetInfo::labeled(gui_core::WidgetType::Label, true, "Tuner needle " + r.detail); });
    // Painting is skipped when the screen is out of view, but its space is already allocated and
    // the animation has been advanced. The painter clips to the screen.
    if (ui.is_rect_visible(screen)) {
        gui_core::Painter p = ui.painter_at(screen);
        dial(p, theme, screen, r, needle);
    }
    ui.add_space(6.0f);
    note_row(ui, width, theme, r, text);
    ui.add_space(8.0f);
    // Runs before strings so that a newly picked tuning shows its chips in this frame.
    reference_tuning(ui, width, reference);
    ui.add_space(6.0f);
    strings(ui, width, r, reference);
}

void show_readout(Ui& ui, const std::optional<pitch_core::TunerReading>& reading, std::uint8_t& reference,
                  bool listening, bool header) {
    if (header) {
        ecomp::SectionHeader h;
        h.title = "Guitar Tuner";
        ecomp::panel::section_header(ui, h);
        ui.add_space(6.0f);
    }
    show(ui, prepare(reading, listening), reference);
}

}  // namespace kestova::ui::panels::tuner
