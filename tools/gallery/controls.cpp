// The control pages: buttons, chips, meters, dials, segmented controls and tooltips. Every
// sample's label names its settings.
#include "gallery/controls.hpp"

#include <array>
#include <cmath>
#include <cstdio>
#include <limits>

#include "ecomp/button.hpp"
#include "ecomp/chip.hpp"
#include "ecomp/dial.hpp"
#include "ecomp/dial_strip.hpp"
#include "ecomp/level_meter.hpp"
#include "ecomp/segmented_control.hpp"
#include "ecomp/style.hpp"
#include "ecomp/tooltip.hpp"

namespace kestova::gallery {

namespace {

using ecomp::Button;
using ecomp::ButtonKind;
using ecomp::SizeClass;
using ecomp::Tone;
using gui_core::Ui;

// The values the pages' controls edit, kept between frames.
struct PageState {
    // One value per dial, in the order dials_page draws them. The NaN feeds the dial whose range
    // is a single value, 64 belongs to the 0 to 100 range, and the last one is shown disabled.
    std::array<float, 8> dials{0.35f, 0.0f, 0.25f, std::numeric_limits<float>::quiet_NaN(), 64.0f, 0.5f, 0.5f, 0.5f};
    // Shared by both strips: the strip of four edits the first four values, and the strip of eight
    // shows the same ones again.
    std::array<float, 8> strip{0.5f, 0.2f, 0.8f, 0.35f, 0.6f, 0.1f, 0.9f, 0.45f};
    // Matched by position with the labels in chips_page; the starting values agree with the "on"
    // and "off" in those labels.
    std::array<bool, 4> checks{true, false, true, false};
    // The selected index for each sample of segmented_page, in the same order, so a new sample
    // needs an entry here. The 99 lies outside its control's two segments on purpose of the sample
    // "selection outside".
    std::array<std::size_t, 6> segments{0, 1, 0, 2, 0, 99};
    // Lines waiting to be collected: report and add_report append to it, and take_reports empties
    // it.
    std::vector<std::string> reports;
};

PageState& state(gui_core::Context& ctx) {
    // The entry lives as long as the context; the UI thread is its only user.
    return *ctx.data_mut([](gui_core::IdTypeMap& m) {
        // The first call creates the entry with the defaults above; later calls find the same one
        // by its id and type. Every page and report goes through this one entry.
        return &m.get_temp_mut_or_default<PageState>(gui_core::Id::make("kestova-gallery-page-state"));
    });
}

// A pass that is going to be discarded leaves no line, so one click is not reported both by it and
// by the pass that takes its place.
void report(Ui& ui, std::string line) {
    if (ui.ctx().will_discard()) return;
    state(ui.ctx()).reports.push_back(std::move(line));
}

template <class F>
void row(Ui& ui, F&& f) {
    // Top-aligned, so a row grows downward to its tallest item.
    ui.allocate_ui_with_layout({ui.available_width(), 1.0f}, gui_core::Layout::left_to_right(gui_core::Align::Min),
                               [&](Ui& r) {
                                   // Set on the row's own Ui, so the spacing outside the row stays
                                   // as it was.
                                   r.spacing_mut().item_spacing.x = 8;
                                   f(r);
                               });
    ui.add_space(4);
}

// The names become part of the labels and so of the report lines; changing one changes the text
// that a reader of the reports sees.
constexpr std::array<std::pair<ButtonKind, const char*>, 5> kKinds{{{ButtonKind::Primary, "Primary"},
                                                                    {ButtonKind::Secondary, "Secondary"},
                                                                    {ButtonKind::Ghost, "Ghost"},
                                                                    {ButtonKind::DangerSubtle, "DangerSubtle"},
                                                                    {ButtonKind::Danger, "Danger"}}};
// Used by the buttons and the chips pages alike, so a size added here appears on both.
constexpr std::array<std::pair<SizeClass, const char*>, 4> kSizes{{{SizeClass::ByDensity, "ByDensity"},
                                                                   {SizeClass::Compact, "Compact"},
                                                                   {SizeClass::Regular, "Regular"},
                                                                   {SizeClass::Large, "Large"}}};

// The label is passed in because the text on the button cannot always serve: the icon-only buttons
// have an empty one.
void click_report(Ui& ui, const gui_core::Response& r, const std::string& label) {
    if (r.clicked()) report(ui, "button " + quoted(label) + " clicked");
}

void buttons_page(Ui& ui) {
    heading(ui, "text buttons: kind x selected x size class");
    // Five kinds, plain and selected, give ten rows of four sizes, so 40 buttons. A label reads
    // like "Ghost Compact selected", and the same string goes to the button and to its report.
    for (const auto& [kind, kind_name] : kKinds) {
        for (bool selected : {false, true}) {
            row(ui, [&](Ui& r) {
                for (const auto& [size, size_name] : kSizes) {
                    const std::string label = std::string(kind_name) + " " + size_name + (selected ? " selected" : "");
                    click_report(r, Button(label).kind(kind).size(size).selected(selected).show(r), label);
                }
            });
        }
    }
    heading(ui, "disabled, status dots, icons, widths");
    row(ui, [&](Ui& r) {
        // Clicks are not reported here, as the buttons are disabled.
        r.add_enabled_ui(false, [&](Ui& d) {
            d.spacing_mut().item_spacing.x = 8;
            for (const auto& [kind, kind_name] : kKinds)
                Button(std::string(kind_name) + " disabled").kind(kind).show(d);
        });
    });
    row(ui, [&](Ui& r) {
        const std::array<std::pair<Tone, const char*>, 5> tones{{{Tone::Neutral, "neutral"},
                                                                 {Tone::Accent, "accent"},
                                                                 {Tone::Success, "success"},
                                                                 {Tone::Warning, "warning"},
                                                                 {Tone::Danger, "danger"}}};
        for (const auto& [tone, name] : tones) {
            const std::string label = std::string("Ghost dot ") + name;
            click_report(r, Button(label).kind(ButtonKind::Ghost).status(tone).show(r), label);
        }
        // The one dot on a filled button, to be compared with the Ghost ones before it in the row.
        click_report(r, Button("Primary dot danger").kind(ButtonKind::Primary).status(Tone::Danger).show(r),
                     "Primary dot danger");
    });
    row(ui, [&](Ui& r) {
        for (const auto& [size, size_name] : kSizes) {
            // Without text the buttons would be alike in the reports, so the size's name is given
            // there instead.
            click_report(r, Button("").leading_icon(ecomp::icons::plus).size(size).show(r),
                         std::string("icon only ") + size_name);
        }
        click_report(r, Button("Leading icon").leading_icon(ecomp::icons::folder_open).kind(ButtonKind::Ghost).show(r),
                     "Leading icon");
        click_report(r, Button("Min width 200").min_width(200).show(r), "Min width 200");
        click_report(
            r,
            Button("Shortcut Ctrl+Down").shortcut({gui_core::Modifiers::ctrl_mod(), gui_core::Key::ArrowDown}).show(r),
            "Shortcut Ctrl+Down");
    });
    row(ui, [&](Ui& r) {
        // Alone in its row, because it takes the full width and would leave no room for a
        // neighbour.
        click_report(
            r, Button("Full width trailing icon").trailing_icon(ecomp::icons::chevron_down).fill_width(true).show(r),
            "Full width trailing icon");
    });
    heading(ui, "icon buttons: size 0-4, badges; tuner buttons");
    row(ui, [&](Ui& r) {
        // Indexed by the size in the loop below, so there must be as many badges as sizes. Size 0
        // has none and size 4 has the danger one.
        const std::array<Tone, 5> badges{Tone::None, Tone::Accent, Tone::Success, Tone::Warning, Tone::Danger};
        for (std::uint8_t size = 0; size <= 4; ++size) {
            for (ButtonKind kind : {ButtonKind::Ghost, ButtonKind::Secondary}) {
                // Serves as the button's label and as the name in the report. The longest text has
                // 29 characters, well within the buffer. The badge is printed as its enum's
                // number.
                char label[64];
                std::snprintf(label, sizeof label, "Icon size %u %s badge %u", unsigned(size),
                              kind == ButtonKind::Ghost ? "Ghost" : "Secondary", unsigned(badges[size]));
                click_report(
                    r, ecomp::IconButton(ecomp::icons::undo, label).size(size).kind(kind).badge(badges[size]).show(r),
                    label);
            }
        }
        r.add_space(16);
        // The report's name is asked of the button itself, so the lines below need not repeat it.
        const auto show = [&](ecomp::TunerButton b) { click_report(r, b.show(r), b.label_text()); };
        // The tuner samples go from no note at all to notes with cents below zero, above zero and
        // close to zero, the last one selected and larger.
        show(ecomp::TunerButton("Tuner").size(SizeClass::Compact).width(136).icon(ecomp::icons::tuning_fork));
        show(ecomp::TunerButton("Tuner")
                 .size(SizeClass::Compact)
                 .width(136)
                 .icon(ecomp::icons::tuning_fork)
                 .note("E2")
                 .cents(true, -3.4f));
        show(ecomp::TunerButton("Tuner")
                 .size(SizeClass::Compact)
                 .width(136)
                 .icon(ecomp::icons::tuning_fork)
                 .note("A2")
                 .cents(true, 7.0f));
        show(ecomp::TunerButton("Tuner")
                 .size(SizeClass::Regular)
                 .width(180)
                 .note("D3")
                 .cents(true, 0.5f)
                 .selected(true));
    });
}

void chips_page(Ui& ui) {
    // Only the checkboxes keep a value between frames; the chips take their settings afresh in
    // each one.
    PageState& s = state(ui.ctx());
    const ecomp::Theme t = ecomp::theme::current(ui);
    heading(ui, "chips: plain, selected, dot, icon, removable, passive, size classes");
    for (const auto& [size, size_name] : kSizes) {
        row(ui, [&](Ui& r) {
            // Gives the chip the row's size, so the lines below name only what differs. A click
            // and a removal are separate answers and are reported separately. A removed chip is
            // merely reported; it is drawn again in the next frame.
            const auto chip = [&](ecomp::Chip c, const std::string& label) {
                const ecomp::ChipResponse cr = c.size(size).show(r);
                if (cr.response.clicked()) report(r, "chip " + quoted(label) + " clicked");
                if (cr.removed) report(r, "chip " + quoted(label) + " removed");
            };
            // Starts with a space, so "Plain" becomes "Plain Compact". The size keeps the labels
            // of different rows apart.
            const std::string n = std::string(" ") + size_name;
            chip(ecomp::Chip("Plain" + n), "Plain" + n);
            chip(ecomp::Chip("Selected" + n).selected(true), "Selected" + n);
            chip(ecomp::Chip("Dot" + n).dot(t.success), "Dot" + n);
            chip(ecomp::Chip("Icon" + n).icon(ecomp::icons::tuning_fork), "Icon" + n);
            chip(ecomp::Chip("Removable" + n).removable("Remove"), "Removable" + n);
            chip(ecomp::Chip("Passive" + n).passive(true).selected(true), "Passive" + n);
        });
    }
    heading(ui, "checkboxes");
    row(ui, [&](Ui& r) {
        const std::array<const char*, 4> labels{"Peak guard", "Label shown off", "Tooltip only on", "Tooltip only off"};
        for (std::size_t i = 0; i < 4; ++i) {
            // A reference into the page state: the checkbox writes through it, so the report after
            // it names the new state and the next frame starts from it.
            bool& v = s.checks[i];
            // The first two show their label beside the box; for the last two it is hidden.
            if (ecomp::Checkbox(v, labels[i]).show_label(i < 2).show(r).changed())
                report(r, "checkbox " + quoted(labels[i]) + (v ? " on" : " off"));
        }
    });
    row(ui, [&](Ui& r) {
        r.add_enabled_ui(false, [&](Ui& d) {
            // A local is enough, because a disabled box cannot change it.
            bool v = true;
            ecomp::Checkbox(v, "Disabled on").show_label(true).show(d);
            ecomp::Chip("Disabled chip").show(d);
        });
    });
}

void meters_page(Ui& ui) {
    // The page keeps no state and reports nothing; its meters only show fixed values.
    heading(ui, "level meters: level and peak in dBFS");
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Sample {
        float level, peak;
        const char* label;
    };
    // Besides ordinary levels there are two peaks just below full scale, 0.01 dB apart, a meter
    // fed with NaN, and one whose level of -3 lies above its peak of -9. The vertical meters use
    // the same list.
    const Sample samples[] = {
        {-60, -60, "-60 dBFS"}, {-12, -0.06f, "-0.06 dBFS peak"}, {-12, -0.05f, "-0.05 dBFS peak"}, {0, 0, "0 dBFS"},
        {nan, nan, "NaN"},      {-3, -9, "level above peak"}};
    for (const Sample& s : samples)
        row(ui, [&](Ui& r) { ecomp::LevelMeter::from_db(s.level, s.peak).label(s.label).length(240).show(r); });
    row(ui, [&](Ui& r) {
        ecomp::LevelMeter::from_db(-8, -4)
            .marker(0.8f)
            .length(240)
            .thickness(20)
            .label("marker 0.8 thickness 20")
            .show(r);
    });
    row(ui, [&](Ui& r) { ecomp::LevelMeter::from_db(-20, -10).show(r); });  // reads "Level meter"
    heading(ui, "vertical");
    row(ui, [&](Ui& r) {
        // Short labels: a vertical meter is only 16 points wide.
        static constexpr const char* kShort[] = {"-60", "-.06", "-.05", "0", "NaN", "lvl"};
        // The short labels are matched by position. A sample added to the list needs one too, or
        // this loop would read past their end.
        for (std::size_t i = 0; i < std::size(samples); ++i) {
            r.add_space(10);
            ecomp::LevelMeter::from_db(samples[i].level, samples[i].peak)
                .vertical(true)
                .length(160)
                .label(kShort[i])
                .show(r);
        }
        // The thin variant, 6 points wide, with its marker near the end of the range.
        ecomp::LevelMeter::from_db(-6, -2).vertical(true).length(160).thickness(6).marker(0.95f).show(r);
    });
}

// The value comes by reference for a reason: show() edits it while the arguments of this call are
// evaluated, in an order the language leaves open, so a copy could still hold the old value.
void dial_report(Ui& ui, const gui_core::Response& r, std::string_view label, const float& v) {
    if (!r.changed()) return;
    char buf[32];
    // Four significant digits: 0.123456 is reported as 0.1235 and 64 as 64.
    std::snprintf(buf, sizeof buf, "%.4g", static_cast<double>(v));
    report(ui, "dial " + quoted(label) + " " + buf);
}

void dials_page(Ui& ui) {
    PageState& s = state(ui.ctx());
    heading(ui, "dials");
    row(ui, [&](Ui& r) {
        // The dials edit the page state directly through this pointer, so a turned dial keeps its
        // value in the next frame.
        float* d = s.dials.data();
        dial_report(r, ecomp::Dial(d[0], 0, 1).label("Gain").decimals(2).default_value(0.5f).show(r), "Gain", d[0]);
        dial_report(r,
                    ecomp::Dial(d[1], -12, 12)
                        .label("Bipolar dB")
                        .bipolar(true)
                        .decimals(1)
                        .suffix("dB")
                        .default_value(0)
                        .show(r),
                    "Bipolar dB", d[1]);
        // The limits are given in reverse, 1 down to 0, to show what the dial makes of them.
        dial_report(r, ecomp::Dial(d[2], 1, 0).label("Invalid range").decimals(2).show(r), "Invalid range", d[2]);
        // The range is one point and the stored value starts as NaN, so there is no span to place
        // it in.
        dial_report(r, ecomp::Dial(d[3], 2, 2).label("Single value").decimals(1).show(r), "Single value", d[3]);
        dial_report(r, ecomp::Dial(d[4], 0, 100).label("Size 64 percent").size(64).suffix("%").show(r),
                    "Size 64 percent", d[4]);
        dial_report(r, ecomp::Dial(d[5], 0, 1).label("Size 20").size(20).decimals(2).show(r), "Size 20", d[5]);
        // The caption gets 60 points of room, far less than its text needs.
        dial_report(
            r, ecomp::Dial(d[6], 0, 1).label("A caption far too long for its room").label_width(60).decimals(2).show(r),
            "A caption far too long for its room", d[6]);
        // Disabled, so there is no change to report.
        r.add_enabled_ui(false, [&](Ui& dis) { ecomp::Dial(d[7], 0, 1).label("Disabled").decimals(2).show(dis); });
    });
    const ecomp::Theme t = ecomp::theme::current(ui);
    static constexpr std::array<const char*, 8> kNames{"Tone", "Drive", "Space", "Motion",
                                                       "Body", "Air",   "Bite",  "Depth"};
    for (std::size_t n : {std::size_t{4}, std::size_t{8}}) {
        char title[32];
        // The title is also the source of the strip's id below. The count in it keeps the ids of
        // the two strips apart.
        std::snprintf(title, sizeof title, "dial strip of %zu", n);
        heading(ui, title);
        std::vector<ecomp::MacroStripItem> items;
        for (std::size_t i = 0; i < n; ++i) {
            // The strip of eight has less room for each item, so its names are cut to three
            // letters: "Motion" becomes "Mot", while "Air" stays whole.
            ecomp::MacroStripItem item(std::string(n == 4 ? kNames[i] : std::string_view(kNames[i]).substr(0, 3)),
                                       s.strip[i]);
            // Items 1, 3, 5 and so on carry an accent of their own; the others are left with the
            // strip's.
            if (i % 2 == 1) item.accent(gui_core::rgb(230, 150, 60));
            items.push_back(item);
        }
        const ecomp::MacroStrip strip(gui_core::Id::make(title), t.accent);
        // A fixed cell: 600 points over four items is about 150 for each, 400 over eight about 50.
        ui.allocate_ui_with_layout({n == 4 ? 600.0f : 400.0f, 110}, gui_core::Layout::top_down(gui_core::Align::Min),
                                   [&](Ui& cell) {
                                       // The items are built anew in each frame and hold only
                                       // copies, so the change must be written back to the page
                                       // state. Otherwise the dial would return to its old value
                                       // in the next frame.
                                       if (const auto changed = ecomp::DialStrip(strip, items).show(cell, t)) {
                                           s.strip[changed->index] = changed->value;
                                           char buf[64];
                                           std::snprintf(buf, sizeof buf, "strip %zu item %zu %.3f", n, changed->index,
                                                         static_cast<double>(changed->value));
                                           report(cell, buf);
                                       }
                                   });
    }
}

void segmented_page(Ui& ui) {
    PageState& s = state(ui.ctx());
    struct Sample {
        // Used as heading, as the source of the control's id and as the name in reports, so it
        // must differ between samples.
        const char* id;
        std::vector<ecomp::Segment> segments;
        SizeClass size;
        std::optional<float> width;
    };
    // The order has to match the stored selections: the starting ones are Light, Modules, 44.1
    // kHz, Drop C, Blue accent, and for the last sample none of its segments.
    const std::vector<Sample> samples{
        {"two segments", {{"Light"}, {"Dark"}}, SizeClass::ByDensity, std::nullopt},
        {"icons compact",
         {{"Rigs", ecomp::icons::save}, {"Modules", ecomp::icons::grid}},
         SizeClass::Compact,
         std::nullopt},
        {"disabled segment regular",
         {{"44.1 kHz"}, {"48 kHz", ecomp::icons::kNoIcon, false}, {"96 kHz"}},
         SizeClass::Regular,
         std::nullopt},
        {"large wide 420", {{"Standard E"}, {"Drop D"}, {"Drop C"}, {"7-Str B"}}, SizeClass::Large, 420.0f},
        {"narrow 150 cut", {{"Blue accent"}, {"Teal accent"}, {"Amber accent"}}, SizeClass::ByDensity, 150.0f},
        {"selection outside", {{"One"}, {"Two"}}, SizeClass::ByDensity, std::nullopt},
    };
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const Sample& smp = samples[i];
        heading(ui, smp.id);
        ecomp::SegmentedControl c(gui_core::Id::make(smp.id));
        c.size(smp.size);
        // Without a width the control is left to find its own.
        if (smp.width) c.width(*smp.width);
        // The control writes the new index into the page state before the report reads it. The
        // label is looked up only after a change, so the starting 99 is not used as an index.
        if (c.show(ui, s.segments[i], smp.segments).changed())
            report(ui, "segmented " + quoted(smp.id) + " " + quoted(smp.segments[s.segments[i]].label));
        ui.add_space(6);
    }
}

void tooltips_page(Ui& ui) {
    heading(ui, "tooltips: rest the pointer on a control");
    // Nothing here is reported, since the page is about resting the pointer and not about
    // clicking.
    row(ui, [&](Ui& r) {
        ecomp::IconButton(ecomp::icons::file_import, "Import rigs").show(r);
        ecomp::IconButton(ecomp::icons::file_export, "Export rigs").show(r);
        ecomp::IconButton(ecomp::icons::close, "").show(r);  // no tooltip
        ecomp::IconButton(
            ecomp::icons::chevron_up,
            "A long tooltip that wraps at the style's tooltip width instead of widening the popup without end, "
            "as every tooltip of the kit does")
            .show(r);
        r.add_enabled_ui(
            false, [&](Ui& d) { ecomp::IconButton(ecomp::icons::chevron_left, "Disabled previous rig").show(d); });
        // The escapes in the text are the two UTF-8 bytes of a middle dot. The space after each
        // pair also ends the escape, which would otherwise take in following letters that are hex
        // digits.
        ecomp::TunerButton("Tuner")
            .size(SizeClass::Compact)
            .width(136)
            .tooltip("Open Chromatic Guitar Tuner (Standard E \xC2\xB7 Drop D \xC2\xB7 Drop C \xC2\xB7 7-Str B)")
            .show(r);
        // This value and the dial's below are locals that start again in each frame, so a click or
        // a turn does not last.
        bool v = false;
        ecomp::Checkbox(v, "Checkbox tooltip").show(r);
        float d = 0.5f;
        ecomp::Dial(d, 0, 1).label("Caption cut to fit its room").label_width(50).show(r);
    });
}

}  // namespace

// Defined by exclusion: a page added to the enum counts as a control page until it is named here,
// and needs a case in show_control_page to draw more than the background.
bool is_control_page(Page page) { return page != Page::Theme && page != Page::Text && page != Page::Icons; }

void show_control_page(Ui& root, Page page) {
    // Passes the theme in force on to a nested Ui, in which the whole page is then drawn.
    ecomp::theme::with_scoped_theme(root, ecomp::theme::current(root), [&](Ui& ui) {
        const ecomp::Theme t = ecomp::theme::current(ui);
        // Painted before the page, and over the full area rather than the inset one, so the
        // margins have the background colour too.
        ui.painter().rect_filled(ui.max_rect(), {}, t.background);
        gui_core::UiBuilder b;
        // Only the left and top edges move in: an area starting at 0,0 has its content start at
        // 12,10, while the right and bottom edges stay.
        b.max_rect = gui_core::Rect{{ui.max_rect().min.x + 12, ui.max_rect().min.y + 10}, ui.max_rect().max};
        ui.allocate_new_ui(b, [&](Ui& page_ui) {
            switch (page) {
                case Page::Buttons: buttons_page(page_ui); break;
                case Page::Chips: chips_page(page_ui); break;
                case Page::Meters: meters_page(page_ui); break;
                case Page::Dials: dials_page(page_ui); break;
                case Page::Segmented: segmented_page(page_ui); break;
                case Page::Tooltips: tooltips_page(page_ui); break;
                default: break;
            }
        });
    });
}

// The counterpart of report for callers outside these pages, which may hold a context and no Ui.
// It follows the same rule for discarded passes.
void add_report(gui_core::Context& ctx, std::string line) {
    if (ctx.will_discard()) return;
    state(ctx).reports.push_back(std::move(line));
}

std::vector<std::string> take_reports(gui_core::Context& ctx) {
    std::vector<std::string> out;
    // The swap leaves the stored list empty, so a line is handed out once. With nothing reported
    // the result is empty.
    out.swap(state(ctx).reports);
    return out;
}

// Puts quotes around the text and nothing more: a quote inside it is not escaped, so a reader of
// the reports must not count on that.
std::string quoted(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 2);
    out.push_back('"');
    out.append(s);
    out.push_back('"');
    return out;
}

void heading(Ui& ui, const char* text) {
    // The theme is read on each call, so headings follow a change of theme at the next frame.
    const ecomp::Theme t = ecomp::theme::current(ui);
    ui.label_with(text, gui_core::FontId::monospace(11), t.muted, false);
}

}  // namespace kestova::gallery
