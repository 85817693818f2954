// The OLED screen, stomp switch and module screen pages.
#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "domain/rack_state.hpp"
#include "ecomp/oled_screen.hpp"
#include "ecomp/stomp_switch.hpp"
#include "ecomp/style.hpp"
#include "gallery/pages.hpp"
#include "ui/screens/screens.hpp"

namespace kestova::gallery {

namespace oled = ecomp::oled_screen;
namespace screens = kestova::ui::screens;
using gui_core::Color32;
using gui_core::Painter;
using gui_core::Pos2;
using gui_core::Rect;
using gui_core::Ui;

namespace {

// Draws three gallery pages of painters, stomp switches and module screens, reached through
// show_screen_page. Each page paints its background first, then places its samples by fixed
// offsets from the area it is given, so nothing measures the content or scrolls. The variant held
// here is the one piece of state kept between frames: set_screen_variant writes it and
// screens_page reads it, so it has to be set before the frame that should show it. The other two
// pages ignore it.
ScreenVariant g_variant = ScreenVariant::Lit;

// Takes exactly "#" and six hex digits. The end pointer check matters because from_chars stops
// quietly at the first bad character: "#12g456" parses as 0x12 without an error, yet ends early
// and so gets the fallback green, as does text of another length.
Color32 parse_colour(std::string_view text) {
    std::uint32_t v = 0;
    if (text.size() == 7 && text[0] == '#') {
        const auto r = std::from_chars(text.data() + 1, text.data() + 7, v, 16);
        if (r.ec == std::errc{} && r.ptr == text.data() + 7) return screens::rgb_hex(v);
    }
    return screens::rgb_hex(0x6ad476);
}

void caption(Painter& p, Pos2 at, std::string text, Color32 c) {
    p.text(at, gui_core::Align2::LeftTop, std::move(text), gui_core::FontId::proportional(12), c);
}

void background(Ui& ui, const ecomp::Theme& t) { ui.painter().rect_filled(ui.max_rect(), {}, t.background); }

// One panel of every painter: a curve with its area, a sharp zig-zag, glow spots, markers,
// three tubes at levels 0, 0.5 and 1, and the glass highlight of the frame.
void painter_panel(Painter& painter, Rect rect, bool lit, bool dark_theme) {
    ecomp::OledScreen s;
    s.accent = screens::rgb_hex(0x6ad476);
    s.glow = screens::rgb_hex(0x7dd3fc);
    s.height = gui_core::height(rect);
    s.lit = lit;
    s.grid = true;
    s.glare = true;
    s.highlight = true;
    // Everything inside is placed as a fraction of the canvas rectangle, so the same composition
    // fits a panel of another width. Brightness comes from c.lit, with weaker alphas for the dark
    // panel.
    s.paint_at(painter, rect, dark_theme, [](ecomp::OledCanvas& c) {
        const Rect d = c.rect;
        const float w = gui_core::width(d), h = gui_core::height(d);
        std::vector<Pos2> curve;
        for (int i = 0; i < 48; ++i) {
            // Dividing by 47, not 48, makes the last point land on u = 1, so the curve closes one
            // full sine period.
            const float u = static_cast<float>(i) / 47.0f;
            // The curve fills the left 30% of the width. Since y grows downwards, the sine is
            // subtracted: at u = 0.25 the point lies at 0.25 h, at u = 0.75 at 0.85 h.
            curve.push_back({d.min.x + u * 0.3f * w, d.min.y + h * (0.55f - 0.3f * std::sin(6.2831853f * u))});
        }
        oled::area_fill(c, curve, d.max.y, c.line, c.glow, c.lit ? 0.28f : 0.09f, 0.01f);
        oled::glow_line_gradient(c, curve, c.line, c.glow, 1.5f, c.lit ? 0.95f : 0.42f);
        std::vector<Pos2> zig;
        // Nine points from 0.34 w to 0.54 w, even ones high and odd ones low, which gives eight
        // steep strokes with sharp joins to the right of the curve.
        for (int i = 0; i < 9; ++i)
            zig.push_back(
                {d.min.x + (0.34f + 0.025f * static_cast<float>(i)) * w, d.min.y + h * (i % 2 ? 0.85f : 0.15f)});
        oled::glow_line(c, zig, c.line, 2.0f, c.lit ? 0.95f : 0.42f);
        oled::glow_spot(c, d.min.x + 0.62f * w, d.min.y + 0.3f * h, 0.22f * h, c.glow, 0.8f);
        oled::glow_spot(c, d.min.x + 0.62f * w, d.min.y + 0.75f * h, 0.14f * h, c.line, 0.5f);
        // Markers at 0.56, 0.61 and 0.66 of the width with sizes 1.6, 2.6 and 3.6; the middle one
        // takes the glow colour.
        for (int k = 0; k < 3; ++k)
            oled::glow_marker(c, d.min.x + (0.56f + 0.05f * static_cast<float>(k)) * w, d.min.y + 0.55f * h,
                              1.6f + static_cast<float>(k), k == 1 ? c.glow : c.line);
        const float levels[3] = {0.0f, 0.5f, 1.0f};
        for (int k = 0; k < 3; ++k)
            oled::glow_tube(c, d.min.x + (0.76f + 0.09f * static_cast<float>(k)) * w, d.max.y - 2.0f, 14.0f, 0.8f * h,
                            levels[k]);
    });
}

void oled_page(Ui& ui) {
    const ecomp::Theme t = ecomp::theme::current(ui);
    background(ui, t);
    Painter& p = ui.painter();
    const Rect area = ui.max_rect();
    // The 36 points are the left margin, the gap between the columns and the right margin, 12
    // each. An area 1180 wide gives columns of 572.
    const float col_w = (gui_core::width(area) - 36.0f) / 2.0f;
    int n = 0;
    for (bool dark_theme : {true, false}) {
        for (bool lit : {true, false}) {
            // n runs through the four combinations row by row: the dark theme fills the top row
            // and the light theme the bottom one, with lit on the left. A row takes 190 points: 20
            // of caption, 150 of panel and 20 of space.
            const float x = area.min.x + 12.0f + static_cast<float>(n % 2) * (col_w + 12.0f);
            const float y = area.min.y + 12.0f + static_cast<float>(n / 2) * 190.0f;
            caption(p, {x, y},
                    std::string(lit ? "Lit" : "Dark") + " panel \u00B7 " + (dark_theme ? "dark" : "light") + " theme",
                    t.muted);
            painter_panel(p, {{x, y + 20.0f}, {x + col_w, y + 170.0f}}, lit, dark_theme);
            ++n;
        }
    }
    // Highlights alone: a wide strip, a narrow one and one too narrow to show.
    float x = area.min.x + 12.0f;
    const float y = area.min.y + 12.0f + 2 * 190.0f;
    caption(p, {x, y}, "Top highlights: 300, 120 and 20 points wide", t.muted);
    for (float w : {300.0f, 120.0f, 20.0f}) {
        const Rect r{{x, y + 20.0f}, {x + w, y + 60.0f}};
        // The highlight is drawn over its own dark fill, because no panel is painted here to
        // provide one.
        p.rect_filled(r, gui_core::CornerRadius::same(7), screens::rgb_hex(0x090a0e));
        oled::top_highlight(p, r, screens::rgb_hex(0x6ad476), 0.45f);
        // Each strip starts 16 points after the previous one ends, so the offsets from the left
        // edge are 12, 328 and 464.
        x += w + 16.0f;
    }
}

void stomp_page(Ui& ui) {
    const ecomp::Theme t = ecomp::theme::current(ui);
    background(ui, t);
    struct Entry {
        const char* label;
        bool lit, pulse;
        float w, h;
    };
    static constexpr Entry kEntries[] = {
        {"On", true, false, 34, 22},       {"Off", false, false, 34, 22},      {"Tiny body", true, false, 12, 8},
        {"Breathing", true, true, 34, 22}, {"Pulse off", true, false, 34, 22},
    };
    const Rect area = ui.max_rect();
    Painter& p = ui.painter();
    float y = area.min.y + 16.0f;
    for (const Entry& e : kEntries) {
        caption(p, {area.min.x + 16.0f, y + 4.0f}, e.label, t.text);
        gui_core::UiBuilder b;
        b.max_rect = Rect{{area.min.x + 140.0f, y}, {area.min.x + 240.0f, y + 30.0f}};
        ui.allocate_new_ui(b, [&](Ui& cell) {
            // All rows share one base id, and the label is what tells them apart. Two entries with
            // the same label would get the same id.
            ecomp::StompSwitch(gui_core::Id::make("gallery-stomp").with(e.label), e.label)
                .color(screens::rgb_hex(0x6ad476))
                .size(e.w, e.h)
                .led_size(16, 4.4f)
                .pulse_period(2.2f)
                .lit(e.lit)
                .pulse(e.pulse)
                .pulse_allowed(true)
                .corner_radius(5)
                .show(cell);
        });
        y += 40.0f;
    }
}

void screens_page(Ui& ui) {
    const ecomp::Theme t = ecomp::theme::current(ui);
    background(ui, t);
    const domain::RackState rig = domain::RackState::make_default();
    const Rect area = ui.max_rect();
    Painter& p = ui.painter();
    const bool preview = g_variant == ScreenVariant::Preview;
    const float gap = 12.0f;
    // Four columns need five gaps, counting both margins: a width of 1180 leaves 280 per cell. The
    // preview keeps a fixed 110 by 35 cell whatever the window size.
    const float cell_w = preview ? 110.0f : (gui_core::width(area) - 5.0f * gap) / 4.0f;
    const float screen_h = preview ? 35.0f : 84.0f;

    // Lit: running with the thumbnails' meter values, the clock read straight from the frame time.
    screens::ScreenState lit_state = screens::preview_state(true);
    lit_state.running = true;
    // A loop of ten seconds: at 12.5 s the phase is 0.25 and the time a quarter turn, about 1.57.
    // fmod keeps the sign of its argument, so a negative clock is raised to 0 first to keep the
    // phase in [0, 1).
    lit_state.phase = static_cast<float>(std::fmod(std::max(ui.ctx().time(), 0.0), 10.0) / 10.0);
    lit_state.time = lit_state.phase * 6.2831853f;

    // k serves as the enum value, as the index into the rack's modules and as the grid position,
    // so the kinds must run from 0 without holes and the default rack must list its modules in the
    // same order.
    for (std::size_t k = 0; k < domain::MODULE_KIND_COUNT; ++k) {
        const auto kind = static_cast<domain::ModuleKind>(k);
        const domain::ModuleDescriptor& desc = domain::MODULE_CATALOGUE[kind];
        const float x = area.min.x + gap + static_cast<float>(k % 4) * (cell_w + gap);
        // The row pitch is 116 points for full screens and 67 for previews. Module 5 at full size
        // goes to column 1, row 1, which is 128 points below the top of the area.
        const float y = area.min.y + gap + static_cast<float>(k / 4) * (screen_h + 20.0f + gap);
        caption(p, {x, y}, std::string(desc.display_name), t.muted);
        const Rect r{{x, y + 18.0f}, {x + cell_w, y + 18.0f + screen_h}};
        const domain::ModuleSettings& settings = rig.modules[k];
        const Color32 colour = parse_colour(desc.colour);
        ecomp::OledScreen style;
        screens::ScreenState state;
        if (preview) {
            // Only the preview follows each module's own enabled flag; the other variants show all
            // modules lit or all dark.
            state = screens::preview_state(settings.enabled);
            style = screens::screen_style(kind, colour, settings.enabled, 84, 0.35f);
            // These overrides must follow screen_style, whose result replaces the whole style.
            style.padding = {4.0f, 3.0f};
            style.grid = false;
        } else {
            const bool lit = g_variant == ScreenVariant::Lit;
            state = lit ? lit_state : screens::ScreenState{};
            style = screens::screen_style(kind, colour, lit, 84, state.brightness);
        }
        // Clipping to the cell cuts off anything a module paints beyond its screen, which would
        // otherwise run into the neighbouring captions.
        Painter cell = p.with_clip_rect(r);
        style.paint_at(cell, r, t.dark, [&](ecomp::OledCanvas& canvas) {
            screens::ModuleScreenInput in = screens::screen_input(canvas, settings.values, state);
            screens::draw_module_screen(kind, in);
        });
    }
}

}  // namespace

void set_screen_variant(ScreenVariant v) { g_variant = v; }

// Names match exactly, including case. An unknown name gives nullopt, so the caller decides how to
// report it.
std::optional<ScreenVariant> screen_variant_from_name(std::string_view name) {
    if (name == "lit") return ScreenVariant::Lit;
    if (name == "dark") return ScreenVariant::Dark;
    if (name == "preview") return ScreenVariant::Preview;
    return std::nullopt;
}

void show_screen_page(Ui& root, Page page) {
    switch (page) {
        case Page::Oled: oled_page(root); break;
        case Page::Stomp: stomp_page(root); break;
        case Page::Screens: screens_page(root); break;
        // A page that belongs elsewhere draws nothing here, not even a background.
        default: break;
    }
}

}  // namespace kestova::gallery
