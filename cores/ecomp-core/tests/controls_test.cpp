// Segmented control behaviour, and the shapes and rects of buttons, meters, tuner button and
// tooltips.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "ecomp/button.hpp"
#include "ecomp/chip.hpp"
#include "ecomp/dial.hpp"
#include "ecomp/level_meter.hpp"
#include "ecomp/linear_light.hpp"
#include "ecomp/segmented_control.hpp"
#include "ecomp/style.hpp"
#include "ecomp_testkit/harness.hpp"

namespace ecomp {
namespace {

using gui_core::Key;
using testkit::Harness;

// --- Segmented control ------------------------------------------------------------------

struct SegRig {
    Harness h;
    std::vector<Segment> segs;
    // Owned here and passed by reference: the control writes a new choice into it, and a test may
    // set it between frames.
    std::size_t selection;
    std::optional<float> width;
    int changes = 0;
    // The callback captures this, so a rig must not be moved once built. One frame is run at once
    // so that the segments can be found by name.
    explicit SegRig(std::vector<Segment> s, std::size_t sel = 0, testkit::ThemeSetup theme = {})
        : h(theme), segs(std::move(s)), selection(sel) {
        h.set_ui([this](gui_core::Ui& ui) {
            SegmentedControl c(gui_core::Id::make("seg-test"));
            if (width) c.width(*width);
            if (c.show(ui, selection, segs).changed()) ++changes;
        });
        h.frame();
    }
    // The id comes from the last frame's records, so the segment must have been drawn by then.
    void focus(std::string_view name) { h.focus_id(h.find(name)->id); }
};

TEST(Segmented, StepsWrapSkipDisabledAndStartFromTheFocusedSegment) {
    SegRig r({{"One"}, {"Two", icons::kNoIcon, false}, {"Three"}, {"Four"}}, 0);
    r.focus("Four");  // focus on Four while One is selected: steps start from Four
    r.h.key(Key::ArrowRight);
    EXPECT_EQ(r.selection, 0u);  // wraps to the first enabled
    // The wrap also moved the focus to One, so this step starts there and not from Four.
    r.h.key(Key::ArrowRight);
    EXPECT_EQ(r.selection, 2u);  // Two is disabled
    r.h.key(Key::ArrowLeft);
    EXPECT_EQ(r.selection, 0u);
    r.h.key(Key::ArrowLeft);
    EXPECT_EQ(r.selection, 3u);
    r.h.key(Key::Home);
    EXPECT_EQ(r.selection, 0u);
    r.h.key(Key::End);
    EXPECT_EQ(r.selection, 3u);
    EXPECT_EQ(r.changes, 5);  // the first step wrapped onto the selected segment
    r.h.key(Key::ArrowUp);    // not handled
    EXPECT_EQ(r.selection, 3u);
}

TEST(Segmented, ReclickingTheSelectedSegmentIsNoChange) {
    SegRig r({{"One"}, {"Two"}}, 1);
    r.h.click(gui_core::AccessRole::RadioButton, "Two");
    EXPECT_EQ(r.changes, 0);
    r.h.click(gui_core::AccessRole::RadioButton, "One");
    EXPECT_EQ(r.changes, 1);
    EXPECT_EQ(r.selection, 0u);
}

// The pill is looked for by its exact fill among the painted rects, so one that is still fading in
// does not match.
bool has_pill(const gui_core::HeadlessFrame& f, Color32 pill) {
    for (const auto& cs : f.output.shapes)
        if (const auto* rs = std::get_if<gui_core::RectShape>(&cs.shape.v); rs && rs->fill == pill) return true;
    return false;
}

TEST(Segmented, SelectionOutsideTheListShowsNoPillAndNothingSelected) {
    SegRig r({{"One"}, {"Two"}}, 7, {.dark = false});
    // Built from the same setup as the rig's own, so that its colours match the painted ones
    // exactly.
    const Theme theme = Theme::from_choice(testkit::ThemeSetup{.dark = false}.choice(), r.h.ctx());
    EXPECT_FALSE(has_pill(r.h.last(), theme.raised));
    for (const auto& n : r.h.records()) EXPECT_NE(n.toggled, gui_core::Toggled::True) << n.name.value_or("");
    r.h.click(gui_core::AccessRole::RadioButton, "Two");
    EXPECT_EQ(r.selection, 1u);
    r.h.frames(30);
    EXPECT_TRUE(has_pill(r.h.last(), theme.raised));
}

TEST(Segmented, ProportionalWidthsAndEllipsisCuts) {
    SegRig r({{"A"}, {"A much longer label"}});
    const float wa = gui_core::width(r.h.find("A")->bounds);
    const float wb = gui_core::width(r.h.find("A much longer label")->bounds);
    // 4 is the track's padding, which is the whole width of an empty one. With it added, the room
    // for the segments is exactly doubled, so both widths double in proportion.
    r.width = (wa + wb) * 2.0f + 4.0f;
    r.h.frame();
    EXPECT_NEAR(gui_core::width(r.h.find("A")->bounds), 2 * wa, 0.01f);
    EXPECT_NEAR(gui_core::width(r.h.find("A much longer label")->bounds), 2 * wb, 0.01f);
    // Too narrow for both labels, so a painted text has to end with an ellipsis.
    r.width = 80.0f;
    r.h.frame();
    bool cut = false;
    for (const auto& cs : r.h.last().output.shapes)
        if (const auto* ts = std::get_if<gui_core::TextShape>(&cs.shape.v))
            cut |= ts->galley->text().ends_with("\xE2\x80\xA6");
    EXPECT_TRUE(cut);
}

TEST(Segmented, PillFadesUnlessMotionIsReduced) {
    for (bool reduced : {false, true}) {
        SegRig r({{"One"}, {"Two"}}, 0, {.reduced_motion = reduced});
        r.h.frames(20);
        r.selection = 1;
        r.h.frame();
        // The new pill is at full opacity in its first frame only when motion is reduced.
        const Theme theme = Theme::from_choice(testkit::ThemeSetup{.reduced_motion = reduced}.choice(), r.h.ctx());
        // The default setup fills the pill with this mix, where the light theme used raised alone.
        const Color32 pill = paint::mix(theme.raised, theme.subtle, 0.65f);
        const gui_core::Rect two = r.h.find("Two")->bounds;
        // Fill and rect must both match, since the pill left behind on One may still be painted in
        // this frame.
        bool full = false;
        for (const auto& cs : r.h.last().output.shapes)
            if (const auto* rs = std::get_if<gui_core::RectShape>(&cs.shape.v);
                rs && rs->fill == pill && rs->rect == two)
                full = true;
        EXPECT_EQ(full, reduced);
    }
}

// --- Buttons ----------------------------------------------------------------------------

gui_core::Rect button_rect(Harness& h, std::string_view name) { return h.find(name)->bounds; }

TEST(ButtonShapes, WidthRules) {
    testkit::ThemeSetup compact;
    compact.comfortable = false;
    Harness h(compact);
    h.set_ui([](gui_core::Ui& ui) {
        // An id other than kNoIcon makes room for an icon, and with an empty label the button is
        // icon and padding.
        Button("").leading_icon(icons::kNoIcon - 1).size(SizeClass::Compact).show(ui);
        Button("Wide").min_width(200).show(ui);
        Button("Dense").show(ui);
        Button("Large").size(SizeClass::Large).show(ui);
        Button("Full").fill_width(true).show(ui);
    });
    h.frame();
    // The first button has an empty name, so it is reached by its place in drawing order.
    const auto recs = h.records();
    ASSERT_GE(recs.size(), 5u);
    EXPECT_EQ(gui_core::width(recs[0].bounds), 32.0f);  // icon only, Compact: 14 + 2 × 9
    EXPECT_EQ(gui_core::height(recs[0].bounds), 24.0f);
    EXPECT_EQ(gui_core::width(button_rect(h, "Wide")), 200.0f);
    EXPECT_EQ(gui_core::height(button_rect(h, "Dense")), 24.0f);  // by density, compact theme
    EXPECT_EQ(gui_core::height(button_rect(h, "Large")), 34.0f);
    EXPECT_EQ(gui_core::width(button_rect(h, "Full")), 800.0f);
}

// Copies in painting order, which the meter tests rely on to tell the zones apart.
std::vector<gui_core::RectShape> rects_in(const gui_core::HeadlessFrame& f) {
    std::vector<gui_core::RectShape> out;
    for (const auto& cs : f.output.shapes)
        if (const auto* rs = std::get_if<gui_core::RectShape>(&cs.shape.v)) out.push_back(*rs);
    return out;
}

TEST(ButtonShapes, DisabledPrimaryHasNoShadowNorPressedTintAndIdleGhostNoFill) {
    Harness h;
    bool disabled = true;
    h.set_ui([&](gui_core::Ui& ui) {
        // disabled is captured by reference, so the same button can be enabled later in the test.
        ui.add_enabled_ui(!disabled, [](gui_core::Ui& inner) { Button("Go").kind(ButtonKind::Primary).show(inner); });
    });
    h.frame();
    const auto node = h.find("Go");
    ASSERT_TRUE(node);
    // The pointer arrives one frame before the press, so that an enabled button would be hovered
    // and then held.
    h.headless().move_pointer(gui_core::center(node->bounds));
    h.frame();
    h.headless().press();
    h.frame();
    for (const auto& r : rects_in(h.last())) EXPECT_EQ(r.blur_width, 0.0f) << "no shadow when disabled";
    const Theme theme = theme::context_theme(h.ctx());
    // The fill that a press would give, built with the paint code's own functions, to be absent
    // from the frame in which the button is held.
    const Color32 pressed =
        paint::tint_toward(paint::button_colors(theme, ButtonKind::Primary, false).hover_fill, true, 0.08f);
    for (const auto& r : rects_in(h.last())) EXPECT_NE(r.fill, pressed);
    h.headless().release();
    h.frame();

    // Enabled, the same button casts its shadow.
    disabled = false;
    h.frame();
    // Shows that the check above can fail: with no shadow in either state it would hold for
    // nothing.
    bool shadow = false;
    for (const auto& r : rects_in(h.last())) shadow |= r.blur_width > 0.0f;
    EXPECT_TRUE(shadow);

    Harness g;
    g.set_ui([](gui_core::Ui& ui) { Button("Quiet").kind(ButtonKind::Ghost).show(ui); });
    g.frames(2);
    EXPECT_TRUE(rects_in(g.last()).empty());
}

TEST(ButtonShapes, IconButtonSizesAndBadgeInset) {
    Harness h;
    h.set_ui([](gui_core::Ui& ui) {
        IconButton(icons::search, "s1").size(1).show(ui);
        IconButton(icons::search, "s3").size(3).show(ui);
        IconButton(icons::search, "s4").size(4).badge(Tone::Danger).show(ui);
    });
    h.frame();
    EXPECT_EQ(gui_core::size(h.find("s1")->bounds), (gui_core::Vec2{24, 24}));
    EXPECT_EQ(gui_core::size(h.find("s3")->bounds), (gui_core::Vec2{30, 26}));
    const auto body = h.find("s4")->bounds;
    EXPECT_EQ(gui_core::size(body), (gui_core::Vec2{34, 34}));
    const Theme theme = theme::context_theme(h.ctx());
    bool badge = false;
    // The badge is recognised by its radius of 2.75. Its centre lies at least 4 inside the top and
    // right edges, so the dot stays 1.25 within the button.
    for (const auto& cs : h.last().output.shapes)
        if (const auto* c = std::get_if<gui_core::CircleShape>(&cs.shape.v); c && c->radius == 2.75f) {
            badge = true;
            EXPECT_EQ(c->fill, theme.danger);
            EXPECT_LE(c->center.x, body.max.x - 4.0f);
            EXPECT_GE(c->center.y, body.min.y + 4.0f);
        }
    EXPECT_TRUE(badge);
    EXPECT_EQ(icon_button_metrics(4, theme).radius, 7.0f);
    EXPECT_EQ(icon_button_metrics(3, theme).radius, 6.0f);
}

TEST(ButtonShapes, ShortcutLabelUsesTheKeySymbol) {
    EXPECT_EQ(button::shortcut_label({gui_core::Modifiers::ctrl_mod(), Key::ArrowDown}), "Ctrl+\xE2\x86\x93");
}

TEST(TunerButton, ReadingTextsToneAndWidthClamp) {
    struct Case {
        bool reading;
        float cents;
        const char* text;
        Tone tone;
    };
    // Cents are rounded and signed, so -3.4 reads -3. Within the tolerance of 6 the tone is
    // Success, 7 lies outside it, and with no reading the tone stays Neutral.
    const Case cases[] = {
        {false, 0, "Tuner \xC2\xB7 --", Tone::Neutral},
        {true, -3.4f, "Tuner \xC2\xB7 E2 -3\xC2\xA2", Tone::Success},
        {true, 7.0f, "Tuner \xC2\xB7 E2 +7\xC2\xA2", Tone::Warning},
    };
    for (const Case& c : cases) {
        TunerButton b("Tuner");
        b.tolerance(6);
        if (c.reading) b.note("E2").cents(true, c.cents);
        EXPECT_EQ(b.label_text(), c.text);
        EXPECT_EQ(b.tone(), c.tone);
    }
    EXPECT_EQ(TunerButton("T").width(20).button_width(), 84.0f);
    EXPECT_EQ(TunerButton("T").width(1000).button_width(), 260.0f);
    // The NaN call does not disturb the width set before it.
    EXPECT_EQ(TunerButton("T").width(136).width(std::nanf("")).button_width(), 136.0f);
    // An infinite offset is left out of the reading and the note stands alone.
    EXPECT_EQ(TunerButton("T").note("A").cents(true, std::numeric_limits<float>::infinity()).reading_text(), "A");
}

// --- Level meter ------------------------------------------------------------------------

TEST(LevelMeter, MappingAndClipLamp) {
    // The scale runs from -60 dB at 0 to 0 dB at 1, and NaN counts as silence.
    EXPECT_EQ(LevelMeter::from_db(-60, -60).peak(), 0.0f);
    EXPECT_EQ(LevelMeter::from_db(std::nanf(""), std::nanf("")).level(), 0.0f);
    EXPECT_EQ(LevelMeter::from_db(0, 0).level(), 1.0f);
    EXPECT_EQ(LevelMeter::from_db(-6, -12).level(), LevelMeter::from_db(-6, -12).peak());  // never above the peak
    // The clip level itself, -0.05 dB, already counts as clipping.
    EXPECT_TRUE(LevelMeter::from_db(-10, -0.05f).clip());
    EXPECT_FALSE(LevelMeter::from_db(-10, -0.06f).clip());
    EXPECT_EQ(LevelMeter::from_db(0, 0).thickness(40).bar_thickness(), 28.0f);
    EXPECT_EQ(LevelMeter::from_db(0, 0).thickness(2).bar_thickness(), 6.0f);
}

TEST(LevelMeter, AHeldClipLightsTheLampBelowTheClipLevel) {
    for (bool held : {true, false}) {
        Harness h;
        Theme theme;
        h.set_ui([&](gui_core::Ui& ui) {
            // Copied out of the UI so that the lamp's colour can be compared after the frame.
            theme = ecomp::theme::current(ui);
            LevelMeter::from_db(-30, -20).clip(held).length(100).show(ui);
        });
        h.frame();
        int lamps = 0;
        // At -20 dB the bar stays out of the danger zone, so a rect in that colour is the lamp;
        // the run without a held clip bears this out with 0.
        for (const auto& r : rects_in(h.last())) lamps += r.fill == theme.danger;
        EXPECT_EQ(lamps, held ? 1 : 0) << held;
    }
    EXPECT_FALSE(LevelMeter::from_db(0, 0).clip(false).clip());  // a held flag that is off also wins
}

TEST(LevelMeter, ZonesAt08And095) {
    const Theme theme = Theme::default_theme();
    struct Case {
        float v;
        int zones;
    };
    // The values 0.8 and 0.95 are inputs; the zones change at 0.72 and 0.9. So 0.8 gives 0 to 72
    // and 72 to 80, 0.95 gives 0 to 72, 72 to 90 and 90 to 95, and 0.001 is too short to be drawn.
    for (const Case c : {Case{0.8f, 2}, Case{0.95f, 3}, Case{0.5f, 1}, Case{0.001f, 0}}) {
        Harness h;
        std::vector<gui_core::RectShape> zones;
        h.set_ui([&](gui_core::Ui& ui) {
            // Painted straight onto a bar 100 wide, so x reads as a percentage of the value range.
            gui_core::Painter p = ui.painter();
            level_meter::paint_zones_horizontal(p, {{0, 0}, {100, 10}}, c.v, 1.0f, theme);
        });
        h.frame();
        zones = rects_in(h.last());
        ASSERT_EQ(zones.size(), static_cast<std::size_t>(c.zones)) << c.v;
        if (c.zones >= 2) {
            EXPECT_NEAR(zones[0].rect.max.x, 72.0f, 1e-3f);
            EXPECT_EQ(zones[1].fill, theme.warning);
            EXPECT_NEAR(zones[1].rect.max.x, std::min(c.v, 0.9f) * 100.0f, 1e-3f);
        }
        if (c.zones == 3) {
            EXPECT_EQ(zones[2].fill, theme.danger);
            EXPECT_NEAR(zones[2].rect.min.x, 90.0f, 1e-3f);
        }
    }
}

TEST(LevelMeter, SizesAndTheUnlabelledName) {
    Harness h;
    h.set_ui([](gui_core::Ui& ui) {
        LevelMeter::from_db(-12, -6).show(ui);
        LevelMeter::from_db(-12, -6).vertical(true).thickness(6).label("In").show(ui);
    });
    h.frame();
    const auto recs = h.records();
    ASSERT_EQ(recs.size(), 2u);
    // A meter without a label falls back to a general name, so its record is not nameless.
    EXPECT_EQ(recs[0].name, "Level meter");
    EXPECT_EQ(recs[0].role, gui_core::AccessRole::ProgressIndicator);
    EXPECT_EQ(gui_core::size(recs[0].bounds), (gui_core::Vec2{160, 14}));
    EXPECT_EQ(gui_core::size(recs[1].bounds), (gui_core::Vec2{16, 176}));
}

TEST(LinearLight, ScalesInLinearLight) {
    EXPECT_EQ(paint::scale_linear(gui_core::kWhite, 1.0f), gui_core::kWhite);
    // Alpha is scaled as well, so factor 0 leaves nothing of the colour.
    EXPECT_EQ(paint::scale_linear(gui_core::kWhite, 0.0f), gui_core::kTransparent);
    // Half of white in linear light is brighter than half the stored byte.
    const Color32 half = paint::scale_linear(gui_core::kWhite, 0.5f);
    // Alpha is scaled directly, 127.5 rounded up, while red goes through the curve: 255 × (1.055 ×
    // 0.5^(1/2.4) - 0.055) is about 187.52, which gives 188.
    EXPECT_EQ(half.a, 128);
    EXPECT_EQ(half.r, 188);
}

// Each channel against the sRGB formulas in double precision, for every byte and factors in
// steps of a thousandth: the nearest byte to the scaled light, or either neighbour where that
// light lies within a hair of halfway between two.
TEST(LinearLight, EachChannelIsTheNearestByteToTheScaledLight) {
    const auto decode = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    const auto encode = [](double v) { return v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055; };
    int wrong = 0;
    for (int step = 0; step <= 1000; ++step) {
        const float f = static_cast<float>(step) / 1000.0f;
        for (int byte = 0; byte < 256; ++byte) {
            const auto b = static_cast<std::uint8_t>(byte);
            // Red and blue carry the same byte and green none, so a channel treated differently or
            // leaking into another shows at once.
            const Color32 got = paint::scale_linear(Color32{b, 0, b, 255}, f);
            // f is used after rounding to float, as the call under test gets it, so both sides
            // scale by the same factor.
            const double exact = 255.0 * encode(decode(byte / 255.0) * f);
            const double nearest = std::round(exact);
            // Just beside a halfway point a small rounding difference may tip the byte either way,
            // so within 0.001 of it both neighbours pass. The 0.51 below is half a step plus a
            // little slack.
            const bool tie = std::abs(exact - std::floor(exact) - 0.5) < 1e-3;
            const bool right = got.r == nearest || (tie && std::abs(got.r - exact) < 0.51);
            // The count goes up before it is compared, so it covers all mismatches while the first
            // five are printed.
            if (!right && ++wrong <= 5)
                ADD_FAILURE() << "byte " << byte << " at " << f << ": " << int(got.r) << ", exact " << exact;
            if (got.b != got.r || got.g != 0) ADD_FAILURE() << "byte " << byte << " at " << f << ": channels differ";
        }
    }
    EXPECT_EQ(wrong, 0);
}

// --- Tooltips ---------------------------------------------------------------------------

TEST(Tooltips, ShownOnRestingHoverNeverOnADisabledWidget) {
    for (bool enabled : {true, false}) {
        Harness h;
        bool open = false;
        h.set_ui([&](gui_core::Ui& ui) {
            ui.add_enabled_ui(enabled, [&](gui_core::Ui& inner) {
                // Overwritten in each frame, so it tells the state of the last one.
                open = IconButton(icons::search, "Import rigs").show(inner).is_tooltip_open();
            });
        });
        h.frame();
        h.hover(gui_core::AccessRole::Button, "Import rigs");
        // Half a second per frame, so three frames make the pointer rest for 1.5 s and outlast the
        // delay before a tooltip.
        h.set_time_step(0.5);
        h.frames(3);
        EXPECT_EQ(open, enabled);
    }
}

TEST(Tooltips, ALongTextWrapsAtTheStyleWidth) {
    // 1000 wide, so that the style's tooltip width and not the window's edge forces the wrap.
    Harness h({}, {1000, 600});
    std::string long_text;
    for (int i = 0; i < 30; ++i) long_text += "wrapping words ";
    h.set_ui([&](gui_core::Ui& ui) { IconButton(icons::search, long_text).show(ui); });
    h.frame();
    h.hover(gui_core::AccessRole::Button, long_text);
    h.set_time_step(0.5);
    h.frames(3);
    const float max_w = h.ctx().style()->spacing.tooltip_width;
    // The galley keeps the whole text, and its lines are in rows, so a wrapped tooltip is still
    // found by comparing the full string.
    bool found = false;
    for (const auto& cs : h.last().output.shapes)
        if (const auto* ts = std::get_if<gui_core::TextShape>(&cs.shape.v); ts && ts->galley->text() == long_text) {
            found = true;
            EXPECT_GT(ts->galley->rows.size(), 1u);
            EXPECT_LE(ts->galley->width(), max_w + 0.5f);
        }
    EXPECT_TRUE(found);
}

TEST(Tooltips, ACutDialCaptionShowsInFullOnHover) {
    Harness h;
    float v = 0.5f;
    bool open = false;
    const std::string caption = "A caption far too long for its room";
    h.set_ui([&](gui_core::Ui& ui) { open = Dial(v, 0, 1).label(caption).label_width(50).show(ui).is_tooltip_open(); });
    h.frame();
    bool cut = false;
    for (const auto& cs : h.last().output.shapes)
        if (const auto* ts = std::get_if<gui_core::TextShape>(&cs.shape.v))
            cut |= ts->galley->text().ends_with("\xE2\x80\xA6");
    EXPECT_TRUE(cut);
    // The record still carries the full caption, although the painted one is cut.
    h.hover(gui_core::AccessRole::Slider, caption);
    h.set_time_step(0.5);
    h.frames(3);
    EXPECT_TRUE(open);
}

TEST(Segmented, EmptyListDrawsOnlyTheTrack) {
    SegRig r({});
    const auto rects = [&] {
        std::vector<gui_core::RectShape> out;
        for (const auto& cs : r.h.last().output.shapes)
            if (const auto* rs = std::get_if<gui_core::RectShape>(&cs.shape.v)) out.push_back(*rs);
        return out;
    }();
    ASSERT_EQ(rects.size(), 1u);
    // The width is the padding at both ends and nothing between.
    EXPECT_EQ(gui_core::width(rects[0].rect), 4.0f);
    EXPECT_EQ(r.changes, 0);
}

TEST(Checkbox, TogglesOncePerClickAndIsNarrowWithoutItsLabel) {
    Harness h;
    bool on = false;
    int changes = 0;
    h.set_ui([&](gui_core::Ui& ui) {
        if (Checkbox(on, "Peak guard").show(ui).changed()) ++changes;
        bool other = true;
        Checkbox(other, "Shown label").show_label(true).show(ui);
    });
    h.frame();
    // The undrawn label remains the record's name, so the box can still be found by it.
    EXPECT_EQ(gui_core::width(h.find("Peak guard")->bounds), 32.0f);
    EXPECT_GT(gui_core::width(h.find("Shown label")->bounds), 40.0f);
    EXPECT_EQ(h.find("Peak guard")->toggled, gui_core::Toggled::False);
    h.click(gui_core::AccessRole::CheckBox, "Peak guard");
    EXPECT_TRUE(on);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(h.find("Peak guard")->toggled, gui_core::Toggled::True);
}

TEST(Chip, RemoveClickReportsRemovedNotClicked) {
    Harness h;
    ChipResponse last;
    // Gathered over frames with |=, because a click is reported in the frame where it happens and
    // last is overwritten by the next.
    bool removed = false, clicked = false;
    h.set_ui([&](gui_core::Ui& ui) {
        last = Chip("Drive").removable("Remove").show(ui);
        removed |= last.removed;
        clicked |= last.response.clicked();
    });
    h.frame();
    h.click(gui_core::AccessRole::Button, "Remove");
    EXPECT_TRUE(removed);
    EXPECT_FALSE(clicked);
}

TEST(Chip, PassiveChipIsALabelWithoutFocus) {
    Harness h;
    h.set_ui([](gui_core::Ui& ui) { Chip("E2 (82 Hz)").passive(true).selected(true).show(ui); });
    h.frame();
    const auto n = h.find("E2 (82 Hz)");
    ASSERT_TRUE(n);
    EXPECT_EQ(n->role, gui_core::AccessRole::Label);
    // Tab goes to the first widget that takes focus; with just a passive chip there is none, so
    // the focus stays empty.
    h.headless().key(Key::Tab);
    h.frame();
    EXPECT_EQ(h.ctx().focused(), std::nullopt);
}

}  // namespace
}  // namespace ecomp
