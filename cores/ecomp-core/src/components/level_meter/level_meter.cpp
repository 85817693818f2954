// The level meter: sizes, zones, ticks, marker, clip lamp and label.
#include "ecomp/level_meter.hpp"

#include <algorithm>
#include <cmath>

#include "../kit/support.hpp"
#include "ecomp/a11y.hpp"
#include "ecomp/linear_light.hpp"
#include "ecomp/paint.hpp"
#include "ecomp/style.hpp"

namespace ecomp {

using gui_core::Color32;
using gui_core::Rect;

namespace {

// Turns decibel readings into fractions and paints them as a segmented bar with a clip lamp. The
// scale is linear in decibels from -60 to 0, so -15 dB gives 0.75, and a non-finite reading gives
// 0. The zone logic is written once in paint_zones; the horizontal and vertical wrappers only
// supply the function that places a span of fractions in the bar. show allocates what size
// returns, so the offsets in both must be changed together.
float db_to_fraction(float db) {
    if (!std::isfinite(db) || db <= -60.0f) return 0.0f;
    return std::clamp((db + 60.0f) / 60.0f, 0.0f, 1.0f);
}

// The limits are those of the zones below, -16.8 dB and -6 dB on this scale, so the marker matches
// the bar around it.
Color32 marker_color(const Theme& theme, float m) {
    return m >= 0.9f ? theme.danger : m >= 0.72f ? theme.warning : theme.success;
}

struct Zone {
    float from, to;
    // A pointer to a Theme member lets the zone table name a colour before it is known which theme
    // supplies it.
    Color32 Theme::*color;
};

template <class Place>
void paint_zones(gui_core::Painter& p, float length, float v, float opacity, const Theme& theme, Place&& place) {
    // Written as a negated comparison so that NaN is rejected too.
    if (!(v > 0.002f) || length <= 1.0f) return;
    const Zone zones[3] = {
        {0.0f, 0.72f, &Theme::success}, {0.72f, 0.9f, &Theme::warning}, {0.9f, 1.0f, &Theme::danger}};
    for (const Zone& z : zones) {
        // A zone is drawn only once the value has passed its start: 0.8 fills success to 0.72 and
        // warning from there to 0.8, with no danger part.
        if (z.from > 0.0f && !(v > z.from)) continue;
        const float to = std::min(v, z.to);
        p.rect_filled(place(z.from, to), detail::radius(1), paint::scale_linear(theme.*z.color, opacity));
    }
}

}  // namespace

namespace level_meter {
void paint_zones_horizontal(gui_core::Painter& p, Rect inner, float v, float opacity, const Theme& theme) {
    const float len = gui_core::width(inner);
    paint_zones(p, len, v, opacity, theme, [&](float a, float b) {
        return Rect{{inner.min.x + a * len, inner.min.y}, {inner.min.x + b * len, inner.max.y}};
    });
}
void paint_zones_vertical(gui_core::Painter& p, Rect inner, float v, float opacity, const Theme& theme) {
    const float len = gui_core::height(inner);
    paint_zones(p, len, v, opacity, theme, [&](float a, float b) {
        // Screen y grows downward, so the higher fraction b gives the top edge and the bar rises
        // from the bottom.
        return Rect{{inner.min.x, inner.max.y - b * len}, {inner.max.x, inner.max.y - a * len}};
    });
}
}  // namespace level_meter

namespace {
// The label beside a horizontal meter; a vertical meter writes its label under the bar instead.
paint::TextLayout side_label(const gui_core::Painter& painter, std::optional<std::string_view> label, bool vertical) {
    // A null layout stands for no side label, and callers then reserve no width for one.
    if (!label || vertical) return nullptr;
    return paint::layout_text(painter, *label, gui_core::FontId::proportional(10.5f));
}
}  // namespace

LevelMeter LevelMeter::from_db(float level_db, float peak_db) {
    LevelMeter m;
    m.peak_ = db_to_fraction(peak_db);
    // The level is capped at the peak, so the bright bar cannot extend past the dim peak bar
    // beneath it.
    m.level_ = std::min(db_to_fraction(level_db), m.peak_);
    // Clipping is judged on the raw decibels, since the fraction stops at 1 and could not tell
    // full scale from anything above it.
    m.clip_ = peak_db >= -0.05f;
    return m;
}

// A vertical meter adds 16 points under the bar for its label, a horizontal one the text's width
// plus an 8-point gap in front. The minimum cross size applies even when the bar itself is
// thinner.
gui_core::Vec2 LevelMeter::size(const gui_core::Painter& painter) const {
    if (vertical_) return {std::max(thickness_, 16.0f), length_ + (label_ ? 16.0f : 0.0f)};
    const paint::TextLayout label = side_label(painter, label_, vertical_);
    return {(label ? label->width() + 8.0f : 0.0f) + length_, std::max(thickness_, 14.0f)};
}

LevelMeter& LevelMeter::thickness(float t) {
    // A non-finite thickness is ignored and the earlier one stays.
    if (std::isfinite(t)) thickness_ = std::clamp(t, 6.0f, 28.0f);
    return *this;
}

gui_core::Response LevelMeter::show(gui_core::Ui& ui) const {
    const Theme theme = ecomp::theme::current(ui);
    const Color32 track = paint::mix(theme.background, theme.text, 0.1f);
    const Color32 track_border = paint::mix(track, theme.muted, 0.26f);
    const Color32 tick = gui_core::gamma_multiply(track, 0.55f);
    const Color32 halo = gui_core::gamma_multiply(theme.danger, 0.32f);
    const float th = thickness_;

    const paint::TextLayout label = side_label(ui.painter(), label_, vertical_);
    const float wl = label ? label->width() : 0.0f;
    auto [m, response] = ui.allocate_exact_size(size(ui.painter()), gui_core::Sense::hover());
    meter::accessibility_node(response, label_);
    // The accessibility node is already set at this point, so a meter scrolled out of view still
    // has one.
    if (!ui.is_rect_visible(m)) return response;
    // The bar moves with the signal: apart from the still shapes around it (its clip lamp's halo
    // reaches 1.5 points past the meter).
    gui_core::Painter p = paint::live_part(ui.painter(), gui_core::expand(m, 2.0f));
    const auto r2 = detail::radius(2), r3 = detail::radius(3);
    const gui_core::Stroke border = gui_core::stroke(1.0f, track_border);

    if (vertical_) {
        const float cx = gui_core::center(m).x;
        const float x0 = cx - th / 2, x1 = cx + th / 2;
        const float top = m.min.y, bottom = m.min.y + length_;
        if (clip_) p.rect_filled({{x0 - 1.5f, top - 1.5f}, {x1 + 1.5f, top + 6.5f}}, r3, halo);
        p.rect_filled({{x0, top}, {x1, top + 5.0f}}, r2, clip_ ? theme.danger : track);
        // The track starts 7 points down, after the 5-point lamp and a 2-point gap. On a very
        // short meter the start moves up so that the track keeps 8 points of height.
        const Rect tr{{x0, std::min(top + 7.0f, bottom - 8.0f)}, {x1, bottom}};
        p.rect(tr, r3, track, border, gui_core::StrokeKind::Inside);
        const Rect inner = gui_core::shrink(tr, 1.5f);
        // Order matters: the dim peak bar goes first, and the full-strength level bar is painted
        // over its lower part.
        level_meter::paint_zones_vertical(p, inner, peak_, 0.34f, theme);
        level_meter::paint_zones_vertical(p, inner, level_, 1.0f, theme);
        // Lines in the tick colour every 7 points, drawn after the bars so that they cut them into
        // segments.
        for (float y = inner.max.y - 7.0f; y > inner.min.y + 2.0f; y -= 7.0f)
            p.hline(inner.min.x, inner.max.x, y, gui_core::stroke(1.0f, tick));
        if (marker_ && *marker_ > 0.01f) {
            const float y = inner.max.y - *marker_ * gui_core::height(inner);
            p.hline(inner.min.x, inner.max.x, y, gui_core::stroke(1.5f, marker_color(theme, *marker_)));
        }
        // Centred 6 points above the lower edge, within the extra 16 points that size added for
        // the label.
        if (label_)
            p.text({cx, m.max.y - 6.0f}, gui_core::Align2::CenterCenter, std::string(*label_),
                   gui_core::FontId::proportional(10.0f), theme.muted);
        return response;
    }

    const float cy = gui_core::center(m).y;
    if (label) paint::draw_text_layout(p, {m.min.x, cy - label->size().y / 2}, label, theme.muted);
    const float x0 = m.min.x + (label_ ? wl + 8.0f : 0.0f);
    const float y0 = cy - th / 2, y1 = cy + th / 2;
    // The last 7 points of the length are kept for the lamp and its gap: at length 100 the track
    // takes 93 points and the lamp runs from 95 to 100. The track itself is at least 8 points
    // wide.
    const Rect tr{{x0, y0}, {std::max(x0 + 8.0f, x0 + length_ - 7.0f), y1}};
    p.rect(tr, r3, track, border, gui_core::StrokeKind::Inside);
    const Rect inner = gui_core::shrink(tr, 1.5f);
    level_meter::paint_zones_horizontal(p, inner, peak_, 0.34f, theme);
    level_meter::paint_zones_horizontal(p, inner, level_, 1.0f, theme);
    for (float x = inner.min.x + 7.0f; x < inner.max.x - 2.0f; x += 7.0f)
        p.vline(x, inner.min.y, inner.max.y, gui_core::stroke(1.0f, tick));
    if (marker_) {
        const float x = inner.min.x + *marker_ * gui_core::width(inner);
        p.vline(x, inner.min.y, inner.max.y, gui_core::stroke(1.5f, marker_color(theme, *marker_)));
    }
    const float end = x0 + length_;
    // The halo goes under the lamp and reaches 1.5 points past it, which the expanded painter area
    // above leaves room for.
    if (clip_) p.rect_filled({{end - 6.5f, y0 - 1.5f}, {end + 1.5f, y1 + 1.5f}}, r3, halo);
    p.rect_filled({{end - 5.0f, y0}, {end, y1}}, r2, clip_ ? theme.danger : track);
    return response;
}

}  // namespace ecomp
