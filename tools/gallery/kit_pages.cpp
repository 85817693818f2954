// The chrome, rows, macro and status pages, and the window frame.
#include "gallery/kit_pages.hpp"

#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "ecomp/icon_ids.hpp"
#include "ecomp/macro_strip.hpp"
#include "ecomp/paint.hpp"
#include "ecomp/rows.hpp"
#include "ecomp/rules.hpp"
#include "ecomp/status_bar.hpp"
#include "ecomp/style.hpp"
#include "ecomp/window_chrome.hpp"

namespace kestova::gallery {

namespace chrome = ecomp::window_chrome;
namespace paint = ecomp::paint;
using ecomp::Theme;
using gui_core::Align;
using gui_core::Color32;
using gui_core::FontFamily;
using gui_core::FontId;
using gui_core::Layout;
using gui_core::Painter;
using gui_core::Pos2;
using gui_core::Rect;
using gui_core::Ui;

namespace {

// Builds four pages of samples and a frame for a window that draws its own title bar. Each page
// starts with page_heading, which paints the background and returns the y where content begins,
// then works its way down from there. Painted pictures go straight to the root painter, while real
// widgets go through at, which gives them a child area with a fixed rectangle and its own id.
// Where a sample's height is not known beforehand, its closure stores the measured height for the
// next step down. window_frame uses at in the same way for its bar and its page.
const FontId kTag{10.0f, FontFamily::monospace()};

void kit_text_at(Painter& p, Pos2 pos, std::string_view text, const FontId& font, Color32 color) {
    paint::draw_text_layout(p, pos, paint::layout_text(p, text, font), color);
}

// The page background and its heading; returns the top of the content.
float page_heading(Ui& root, std::string_view title, std::string_view subtitle) {
    const Theme t = ecomp::theme::current(root);
    Painter& p = root.painter();
    const Rect page = root.max_rect();
    // Painted before the texts, because later shapes cover earlier ones.
    p.rect_filled(page, {}, t.background);
    kit_text_at(p, {page.min.x + 14, page.min.y + 10}, title, root.style()->font_of(gui_core::TextStyle::heading()),
                t.text);
    kit_text_at(p, {page.min.x + 110, page.min.y + 15}, subtitle, root.style()->font_of(gui_core::TextStyle::body()),
                t.muted);
    // The heading band is a fixed 44 high, whatever the fonts measure.
    return page.min.y + 44;
}

// A child area at a fixed rectangle with its own id.
template <class F>
void at(Ui& root, Rect r, std::string_view salt, F&& f) {
    gui_core::UiBuilder b;
    // The salt keeps the ids of sibling areas apart, so callers pass a different one for each area
    // under the same root.
    b.with_max_rect(r).with_layout(Layout::top_down(Align::Min)).with_id_salt(gui_core::Id::make(salt));
    // Callers read values that f sets by reference right after at returns, so f has to run inside
    // this call.
    root.allocate_new_ui(b, std::forward<F>(f));
}

// Adds an accessibility node for a button that is only painted and so has no widget to describe
// it. The id must differ from those of the other nodes in the frame.
void describe_button(gui_core::Context& ctx, gui_core::Id id, std::string_view name, Rect bounds) {
    ctx.accessibility_node(id, [&](gui_core::AccessNode& n) {
        n.role = gui_core::AccessRole::Button;
        n.name = std::string(name);
        n.bounds = bounds;
    });
}

// --- Chrome ---------------------------------------------------------------------------------

struct ChromeSample {
    const char* name;
    bool focused;
    bool maximised;
    // The pointer and focus state to picture, set by hand instead of read from input.
    chrome::CaptionState state;
};

void chrome_sample(Ui& root, Rect bar, const ChromeSample& s, const chrome::ChromeColors& colors, bool dark) {
    Painter& p = root.painter();
    chrome::title_bar_fill(p, bar, dark);
    p.rect_stroke(bar,
                  gui_core::CornerRadius::same(static_cast<std::uint8_t>(chrome::window_corner_radius(root.ctx()))),
                  {1.0f, colors.border});
    // Centres the button block in the bar's height, so the 40-high samples of chrome_page leave
    // (40 - kCaptionHeight) / 2 above and below it.
    const Pos2 block{bar.min.x + 12, bar.min.y + (gui_core::height(bar) - chrome::kCaptionHeight) / 2};
    chrome::paint_caption_buttons(p, block, colors, s.maximised, s.focused, s.state);
    kit_text_at(p, {block.x + chrome::kCaptionWidth + 14, bar.min.y + 11}, s.name,
                FontId{12.0f, FontFamily::proportional()}, s.focused ? colors.text : colors.muted);
    // The still pictures describe their buttons as the live ones do.
    const std::array<std::pair<chrome::CaptionKind, std::string_view>, 3> kinds{{
        {chrome::CaptionKind::Minimize, "Minimize"},
        {chrome::CaptionKind::Maximize, s.maximised ? "Restore" : "Maximize"},
        {chrome::CaptionKind::Close, "Close"},
    }};
    // The rectangles are worked out from the kit's pitch and radius, so the order of kinds must
    // match the painted buttons from left to right. For i = 2 the centre is block.x + 2 *
    // kButtonPitch + kButtonRadius.
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        const float cx = block.x + chrome::kButtonPitch * static_cast<float>(i) + chrome::kButtonRadius;
        const float cy = block.y + chrome::kCaptionHeight / 2;
        // The id chains the sample's name and the button's index, so two samples with the same
        // name would share ids. The described box is 20 wide and 26 high around the centre.
        describe_button(root.ctx(), gui_core::Id::make("chrome-sample").with(s.name).with(i), kinds[i].second,
                        {{cx - 10, cy - 13}, {cx + 10, cy + 13}});
    }
}

// Asks zone_at about each pixel and paints the answer, so the picture follows the real hit test.
// The tags come last, because the coloured zones would cover them.
void resize_zone_picture(Ui& root, Rect window, const Theme& t) {
    Painter& p = root.painter();
    p.rect(window, gui_core::CornerRadius::same(0), t.surface, {1.0f, t.border});
    // Every pixel of the window coloured by the zone it falls in, one run of a row at a time.
    const std::array<Color32, 8> tints{t.accent,  t.accent, t.success, t.success,
                                       t.warning, t.danger, t.danger,  t.warning};
    for (float y = window.min.y; y < window.max.y; y += 1.0f) {
        int run = -1;  // the zone of the run of pixels being collected, -1 for none
        float run_start = window.min.x;
        // The bound is inclusive to give one more step at window.max.x, where z is forced to
        // empty; that step closes a run that touches the right edge.
        for (float x = window.min.x; x <= window.max.x; x += 1.0f) {
            // The half offsets test the centre of the pixel, as its corner could fall right on the
            // border of a zone.
            const auto z = x < window.max.x ? chrome::zone_at(window, {x + 0.5f, y + 0.5f}) : std::nullopt;
            const int zone = z ? static_cast<int>(*z) : -1;
            // A change of zone ends the run. If pixels 0 to 6 are west and pixel 7 has no zone,
            // the step at 7 fills one rectangle from 0 to 7 and goes on with run = -1, which
            // paints nothing.
            if (zone != run || x >= window.max.x) {
                // run is the numeric value of a ResizeEdge and indexes tints, so the enum's values
                // must stay within 0 to 7.
                if (run >= 0)
                    p.rect_filled({{run_start, y}, {x, y + 1}}, {},
                                  paint::mix(t.surface, tints[static_cast<std::size_t>(run)], 0.55f));
                run = zone;
                run_start = x;
            }
        }
    }
    const FontId f{10.0f, FontFamily::monospace()};
    auto tag = [&](Pos2 pos, chrome::ResizeEdge e, const char* name) {
        char buf[32];
        // The number comes from hit_test_code itself, so a label shows the code in force and needs
        // no upkeep here.
        std::snprintf(buf, sizeof buf, "%s %d", name, chrome::hit_test_code(e));
        kit_text_at(p, pos, buf, f, t.text);
    };
    // Tags start at least 14 from the top and 16 from the left, past the 12 px corners and 7 px
    // edges that the page's caption names.
    tag({window.min.x + 16, window.min.y + 14}, chrome::ResizeEdge::NorthWest, "nw");
    tag({gui_core::center(window).x - 14, window.min.y + 14}, chrome::ResizeEdge::North, "n");
    tag({window.max.x - 56, window.min.y + 14}, chrome::ResizeEdge::NorthEast, "ne");
    tag({window.min.x + 16, gui_core::center(window).y - 6}, chrome::ResizeEdge::West, "w");
    tag({window.max.x - 48, gui_core::center(window).y - 6}, chrome::ResizeEdge::East, "e");
    tag({window.min.x + 16, window.max.y - 28}, chrome::ResizeEdge::SouthWest, "sw");
    tag({gui_core::center(window).x - 14, window.max.y - 28}, chrome::ResizeEdge::South, "s");
    tag({window.max.x - 56, window.max.y - 28}, chrome::ResizeEdge::SouthEast, "se");
}

}  // namespace

void chrome_page(Ui& root) {
    const Theme t = ecomp::theme::current(root);
    float y =
        page_heading(root, "Chrome", "caption buttons in every state \u00B7 resize zones \u00B7 menu title widths");
    const Rect page = root.max_rect();
    const chrome::ChromeColors colors = chrome::colors(root.ctx());
    using K = chrome::CaptionKind;
    // As the sample names show, the last three values of a state are the button under the pointer,
    // the pressed button and the one with keyboard focus. The pressed sample sets the first two
    // together, since a press happens under the pointer.
    const ChromeSample samples[] = {
        {"Focused", true, false, {}},
        {"Unfocused", false, false, {}},
        {"Hovered", true, false, {true, K::Maximize, std::nullopt, std::nullopt}},
        {"Unfocused, hovered", false, false, {true, K::Close, std::nullopt, std::nullopt}},
        {"Pressed", true, false, {true, K::Close, K::Close, std::nullopt}},
        {"Keyboard focus", true, false, {false, std::nullopt, std::nullopt, K::Minimize}},
        {"Maximised", true, true, {}},
        {"Maximised, hovered", true, true, {true, K::Maximize, std::nullopt, std::nullopt}},
    };
    const float x0 = page.min.x + 14, w = 270, h = 40;
    for (std::size_t i = 0; i < std::size(samples); ++i) {
        // Two columns, filled row by row: sample 5 goes to column 1 of row 2, at x0 + 284 and y +
        // 100.
        const float x = x0 + static_cast<float>(i % 2) * (w + 14);
        const float yy = y + static_cast<float>(i / 2) * (h + 10);
        chrome_sample(root, {{x, yy}, {x + w, yy + h}}, samples[i], colors, t.dark);
    }

    // The live buttons are the window's own title bar (--window): their ids are fixed, so one
    // set per window.
    const float live_y = y + 4 * (h + 10) - 36;
    // Menu titles and their measured width.
    const float my = live_y + 16 + h + 20;
    // The four sample rows end at y + 190 and my comes out at y + 240, so the titles start 50
    // below them.
    const std::array<std::string_view, 4> titles{"File", "Rig", "View", "Help"};
    const float tw = chrome::title_width(root, titles);
    const FontId button = root.style()->font_of(gui_core::TextStyle::button());
    float mx = x0;
    Painter& p = root.painter();
    // The outline has the width that title_width reports, while the fills inside it are placed
    // from the measured texts, so a mismatch between the two can be seen.
    p.rect_stroke({{x0, my}, {x0 + tw, my + 26}}, gui_core::CornerRadius::same(4), {1.0f, t.border});
    for (std::string_view s : titles) {
        const float tx = paint::text_width(p, s, button);
        // Each fill reaches 7 past its text on both sides, with 1 between fills, so the four end
        // at the sum of the text widths + 4 * 15 - 1, that is sum + 59.
        p.rect_filled({{mx, my + 3}, {mx + tx + 14, my + 23}}, gui_core::CornerRadius::same(4), t.subtle);
        kit_text_at(p, {mx + 7, my + 5}, s, button, t.text);
        mx += tx + 15;
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "title_width = %.1f", tw);
    kit_text_at(p, {x0 + tw + 12, my + 7}, buf, kTag, t.muted);

    // Resize zones of a small window, to scale.
    const float zx = x0 + 2 * w + 40;
    kit_text_at(p, {zx, y}, "resize zones (corner 12 px, edge 7 px, hit-test codes)", kTag, t.muted);
    // At most 300 wide and 200 high; on a narrower page the right side stops 14 short of the
    // page's edge.
    resize_zone_picture(root, {{zx, y + 18}, {std::min(page.max.x - 14, zx + 300), y + 18 + 200}}, t);
}

// --- Rows -----------------------------------------------------------------------------------

void rows_page(Ui& root) {
    const Theme t = ecomp::theme::current(root);
    const float top =
        page_heading(root, "Rows", "settings rows at 359, 360 and 560 px \u00B7 value rows \u00B7 section headers");
    const Rect page = root.max_rect();
    struct RowSample {
        float width;
        float stacking;
        ecomp::icons::IconId icon;
    };
    // The first two samples differ by one pixel and lie on either side of the limit: 359 is below
    // 360, and 360 is not.
    const RowSample samples[] = {
        {359, 360, ecomp::icons::settings},
        {360, 360, ecomp::icons::settings},
        {359, 360, ecomp::icons::kNoIcon},
        {560, 560, ecomp::icons::kNoIcon},
    };
    float y = top;
    const float x0 = page.min.x + 14;
    for (std::size_t i = 0; i < std::size(samples); ++i) {
        const RowSample& s = samples[i];
        char tag[64];
        // The text is also the area's id salt, so it has to differ between samples. The two 359 px
        // rows are told apart only by the icon suffix.
        std::snprintf(tag, sizeof tag, "%.0f px, stacks below %.0f%s", s.width, s.stacking,
                      s.icon == ecomp::icons::kNoIcon ? "" : ", icon");
        kit_text_at(root.painter(), {x0, y}, tag, kTag, t.muted);
        // The 120 is room to lay out in, not the final height; used receives what the row really
        // took.
        const Rect r{{x0, y + 14}, {x0 + s.width, y + 14 + 120}};
        float used = 0;
        at(root, r, tag, [&](Ui& area) {
            ecomp::SettingsRow row;
            row.theme = t;
            row.icon = s.icon;
            row.label = "Input device";
            row.description = "The interface your guitar is plugged into";
            row.stacking_width = s.stacking;
            // The closure borrows t, so the row must not outlive this function.
            row.control = [&](Ui& c) {
                const auto [rect, resp] = c.allocate_exact_size({120, 26}, gui_core::Sense::click_sense());
                c.painter().rect(rect, gui_core::CornerRadius::same(6), t.surface, {1.0f, t.border});
                kit_text_at(c.painter(), {rect.min.x + 8, rect.min.y + 6}, "USB Audio",
                            FontId{12.0f, FontFamily::proportional()}, t.text);
                // The combo box is a painted picture that senses clicks, so its role and name have
                // to be supplied by hand.
                resp.widget_info([&] {
                    return gui_core::WidgetInfo::labeled(gui_core::WidgetType::ComboBox, true, "Input device");
                });
            };
            ecomp::settings_row::show(area, row);
            ecomp::settings_row::separator(area);
            // Measured after the separator, so that its height counts too.
            used = gui_core::height(area.min_rect());
        });
        // The row's width, so the stacking can be judged against it.
        root.painter().rect_stroke({r.min, {r.max.x, r.min.y + used}}, {},
                                   {1.0f, paint::mix(t.background, t.border, 0.6f)}, gui_core::StrokeKind::Outside);
        // 14 for the tag above and 16 of gap below: a row measured at 60 moves y by 90.
        y += 14 + used + 16;
    }

    // Value rows and section headers in the right column.
    const float rx = x0 + 600, rw = page.max.x - 14 - rx;
    float ry = top;
    for (bool comfortable : {false, true}) {
        // A copy, so that switching the density leaves t as it was for the rest of the page.
        Theme vt = t;
        vt.comfortable = comfortable;
        kit_text_at(root.painter(), {rx, ry}, comfortable ? "value rows, comfortable" : "value rows, compact", kTag,
                    t.muted);
        float used = 0;
        at(root, {{rx, ry + 14}, {rx + rw, ry + 14 + 100}}, comfortable ? "values-comfortable" : "values-compact",
           [&](Ui& area) {
               // value_row takes no theme argument, so the altered theme has to be put in scope
               // around the calls.
               ecomp::theme::with_theme_tag(area, vt, [&](Ui& inner) {
                   ecomp::panel::value_row(inner, "Sample rate", "48 000 Hz", false, true);
                   ecomp::panel::value_row(inner, "Latency", "5.33 ms", true, false);
               });
               used = gui_core::height(area.min_rect());
           });
        ry += 14 + used + 16;
    }
    struct HeaderSample {
        const char* tag;
        ecomp::SectionHeader header;
    };
    // The first two headers carry letters outside ASCII, ß and é, in their first text; the last
    // leaves out both optional texts and the icon.
    const HeaderSample headers[] = {
        {"section header", {"straße", "Where the rack sends its sound", "Output", ecomp::icons::settings, true, false}},
        {"prominent",
         {"Einstellungen \u00B7 \u00E9t\u00E9", "Audio, appearance and language", "Settings", ecomp::icons::settings,
          true, true}},
        {"plain, no kicker", {std::nullopt, std::nullopt, "Signal flow", ecomp::icons::kNoIcon, false, false}},
    };
    // hs.tag serves as caption and as id salt, so the tags must be distinct.
    for (const HeaderSample& hs : headers) {
        kit_text_at(root.painter(), {rx, ry}, hs.tag, kTag, t.muted);
        float used = 0;
        at(root, {{rx, ry + 14}, {rx + rw, ry + 14 + 120}}, hs.tag, [&](Ui& area) {
            ecomp::panel::section_header(area, hs.header);
            used = gui_core::height(area.min_rect());
        });
        ry += 14 + used + 18;
    }
}

// --- Macro strip header and rules -----------------------------------------------------------

void macro_page(Ui& root) {
    const Theme t = ecomp::theme::current(root);
    const float top = page_heading(
        root, "Macro", "strip headers at 360 and 361 px \u00B7 chips \u00B7 fading rules \u00B7 separators");
    const Rect page = root.max_rect();
    const float x0 = page.min.x + 14;
    float y = top;
    struct HeaderSample {
        float width;
        bool chips;
        bool badge;
    };
    // The first pair is alike but for one pixel of width, so a visible difference between them is
    // the header changing its layout between 360 and 361.
    for (const HeaderSample s : {HeaderSample{360, false, true}, HeaderSample{361, false, true},
                                 HeaderSample{700, true, true}, HeaderSample{520, true, false}}) {
        char tag[48];
        // Width and chips alone make up this text, which is also the area's salt and part of the
        // strip's id. Two samples equal in both would clash, even with different badges.
        std::snprintf(tag, sizeof tag, "%.0f px%s", s.width, s.chips ? ", chips" : "");
        kit_text_at(root.painter(), {x0, y}, tag, kTag, t.muted);
        // The strip has a fixed height of 40, so y moves on by 14 + 40 + 14 = 68 without
        // measuring.
        const Rect r{{x0, y + 14}, {x0 + s.width, y + 14 + 40}};
        // Drawn outside r, so the frame takes nothing from the width being shown.
        root.painter().rect_stroke(r, {}, {1.0f, paint::mix(t.background, t.border, 0.5f)},
                                   gui_core::StrokeKind::Outside);
        at(root, r, tag, [&](Ui& area) {
            ecomp::MacroStrip strip(gui_core::Id::make("gallery-strip").with(tag), "Tone sculptor", t.accent);
            strip.icon(ecomp::icons::settings).subtitle("Four macros shape the whole rack at once");
            if (s.badge) strip.badge("Live");
            if (s.chips)
                strip.chips({{"Clean", "Load the clean reference rig", false},
                             {"Crunch", "Load the crunch reference rig", true},
                             {"Lead", "", false},
                             {"Ambient", "", false}});
            ecomp::macro_strip::header(strip, area, t);
        });
        y += 14 + 40 + 14;
    }

    // Fading rules: the widths where the inset changes, and nothing at 4 px.
    kit_text_at(root.painter(), {x0, y}, "fading rules 30, 200, 12, 4 px; narrow 200 px; opacity 1 and 0.72", kTag,
                t.muted);
    y += 20;
    float rx = x0;
    // rx moves by the width plus 24, so the rules start at 0, 54, 278 and 314 from x0, and the
    // narrow one follows at 342.
    for (float w : {30.0f, 200.0f, 12.0f, 4.0f}) {
        const Rect r{{rx, y}, {rx + w, y + 4}};
        // A plain line of the full width under each rule shows how far its rectangle reaches,
        // since the rule itself fades.
        root.painter().rect_filled({{rx, y + 6}, {rx + w, y + 7}}, {}, t.subtle);
        ecomp::card::fading_rule(root.painter(), r, t.accent, 1.0f);
        rx += w + 24;
    }
    ecomp::card::fading_rule_narrow(root.painter(), {{rx, y}, {rx + 200, y + 4}}, t.accent, 0.72f);
    y += 24;

    kit_text_at(root.painter(), {x0, y}, "vertical separators between groups", kTag, t.muted);
    at(root, {{x0, y + 16}, {x0 + 500, y + 16 + 30}}, "separators", [&](Ui& area) {
        area.horizontal([&](Ui& row) {
            for (const char* g : {"Tuner", "Tap", "Bypass", "Record"}) {
                row.label_with(g, FontId{12.0f, FontFamily::proportional()}, t.text, false);
                // A separator follows each group, the last one included.
                ecomp::separator::vertical(row);
            }
        });
    });
}

// --- Status bar -----------------------------------------------------------------------------

void status_page(Ui& root) {
    const Theme t = ecomp::theme::current(root);
    float y =
        page_heading(root, "Status", "five tones \u00B7 summary or items \u00B7 an overlong summary, cut to half");
    const Rect page = root.max_rect();
    // The 28 leaves a margin of 14 on both sides.
    const float x0 = page.min.x + 14, w = gui_core::width(page) - 28;
    // Static storage, so a view of the items stays valid after this function returns.
    static constexpr std::array<std::string_view, 2> kItems{"48 kHz", "256 frames"};
    struct BarSample {
        const char* name;
        std::uint8_t tone;
        const char* message;
        std::optional<std::string_view> summary;
        bool items;
    };
    // Declared before bars, which holds a view of it, and alive until the function returns.
    const std::string overlong =
        "JACK \u00B7 system:capture_1 \u2192 Kestova \u2192 system:playback_1, system:playback_2 \u00B7 "
        "48 000 Hz \u00B7 256 frames \u00B7 5.33 ms round trip \u00B7 no xruns since start";
    // Each bar has a summary, items or neither. The tones run from 0 to 4 in order, and 9 tries a
    // number beyond them.
    const BarSample bars[] = {
        {"neutral", 0, "Rig loaded: Zaravad Uvivoz Avedo", std::string_view("JACK \u00B7 5.3 ms"), false},
        {"accent", 1, "Recording to take-03.wav", std::nullopt, true},
        {"success", 2, "Rig saved", std::nullopt, true},
        {"warning", 3, "Input is clipping: lower the interface gain", std::nullopt, false},
        {"danger", 4, "Audio stopped: the device was unplugged", std::string_view("no device"), false},
        {"tone 9 reads neutral", 9, "An unknown tone reads as neutral", std::nullopt, false},
        {"overlong summary", 0, "Audio running", std::string_view(overlong), false},
    };
    for (const BarSample& b : bars) {
        kit_text_at(root.painter(), {x0, y}, b.name, kTag, t.muted);
        const Rect r{{x0, y + 14}, {x0 + w, y + 14 + ecomp::status_bar::kHeight}};
        root.painter().rect(r, {}, t.surface, {1.0f, t.border});
        at(root, r, b.name, [&](Ui& area) {
            ecomp::StatusBar bar;
            bar.message = b.message;
            bar.summary = b.summary;
            if (b.items) bar.items = kItems;
            bar.tone = b.tone;
            // The name makes both the area's salt and the bar's id, so names must be unique.
            bar.id = gui_core::Id::make("gallery-status").with(b.name);
            ecomp::status_bar::show_items(bar, area, t);
        });
        y += 14 + ecomp::status_bar::kHeight + 10;
    }
    // The real thing at the window's bottom edge.
    ecomp::StatusBar bar;
    // This bar sets the tooltip and the flag, which the samples above leave at their defaults, and
    // is given root instead of a child area.
    bar.message = "Starting audio";
    bar.summary = "JACK \u00B7 48 kHz \u00B7 256 frames";
    bar.tooltip = "The audio engine starts with the window";
    bar.flag = true;
    ecomp::status_bar::show(bar, root);
}

// --- The window's frame ---------------------------------------------------------------------

bool window_frame(Ui& root, std::string_view title, const std::function<void(Ui&)>& page) {
    const Theme t = ecomp::theme::current(root);
    const Rect all = root.max_rect();
    // Fills the whole window and not just the bar, so the page area has a base colour as well.
    chrome::title_bar_fill(root.painter(), all, t.dark);
    const Rect bar_rect{all.min, {all.max.x, all.min.y + kWindowTitleBarHeight}};
    // Set inside the title bar's closure and acted on at the end, once the page has been drawn.
    bool close = false;
    at(root, bar_rect, "gallery-title-bar", [&](Ui& bar) {
        // Registered over the full bar before the caption buttons. They are added later and lie on
        // top, so a click on a button goes to the button and not to the drag region.
        const gui_core::Response drag =
            bar.interact(bar_rect, gui_core::Id::make("gallery-title-drag"), gui_core::Sense::click_and_drag());
        bar.horizontal_layout(Layout::left_to_right(Align::Center), [&](Ui& row) {
            row.set_min_height(kWindowTitleBarHeight);
            row.add_space(6);
            const auto state = chrome::window_state(row.ctx());
            // Where the platform reports no state, the window counts as not maximised and as
            // focused.
            close = chrome::caption_buttons(row, chrome::colors(row.ctx()), state.maximized.value_or(false),
                                            row.ctx().input().viewport.focused.value_or(true), chrome::CaptionLabels{});
            row.add_space(10);
            row.label_with(std::string(title), FontId{12.5f, FontFamily::proportional()}, t.text, false);
        });
        // A press on the bar outside the buttons moves the window; a double click maximises.
        if (drag.double_clicked()) {
            bar.ctx().send_viewport_cmd(
                gui_core::viewport_command::Maximized{!chrome::window_state(bar.ctx()).maximized.value_or(false)});
        } else if (drag.hovered() && bar.ctx().input().pointer.primary_pressed()) {
            // In the frame of the press itself, so the shell takes the pointer from where it went down.
            bar.ctx().stop_dragging();
            chrome::drag_window(bar.ctx());
        }
        // Half a unit up puts the line on the bar's last pixel row: a bar from 0 to 34 gets it
        // between 33 and 34.
        bar.painter().hline(all.min.x, all.max.x, bar_rect.max.y - 0.5f, {1.0f, t.border});
    });
    // The page runs in a child area, so its max_rect starts below the bar and the page functions
    // need not know about the frame.
    at(root, {{all.min.x, bar_rect.max.y}, all.max}, "gallery-page", [&](Ui& area) { page(area); });
    // Last, so the zones win over whatever the page drew at the edges.
    chrome::resize_handles(root.ctx());
    // Sent once the whole frame is built; the caller learns of it through the result as well.
    if (close) root.ctx().send_viewport_cmd(gui_core::viewport_command::Close{});
    return close;
}

}  // namespace kestova::gallery
