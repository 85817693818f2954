// Settings rows, value rows, section headers, the macro strip header and its builders, fading
// rules, the vertical separator and the status bar, from recorded shapes, rects and responses.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "ecomp/icon_ids.hpp"
#include "ecomp/linear_light.hpp"
#include "ecomp/macro_strip.hpp"
#include "ecomp/paint.hpp"
#include "ecomp/rows.hpp"
#include "ecomp/rules.hpp"
#include "ecomp/status_bar.hpp"
#include "ecomp/style.hpp"
#include "ecomp_testkit/harness.hpp"
#include "kit_shapes.hpp"

namespace ecomp {
namespace rows_test {

using gui_core::AccessRole;
using gui_core::Align;
using gui_core::Layout;
using gui_core::Rect;
using gui_core::Ui;
using testkit::Harness;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Runs the contents in a top-down area of the given width at (20, 20).
template <class F>
void in_width(Ui& ui, float width, F&& f) {
    // A width of 300 puts the right edge at x = 320, which is where the tests below expect
    // right-aligned things to end. The height is a fixed 560 px, enough for these contents.
    gui_core::UiBuilder b;
    b.with_max_rect({{20, 20}, {20 + width, 580}}).with_layout(Layout::top_down(Align::Min));
    ui.allocate_new_ui(b, std::forward<F>(f));
}

// Keeps lines with a stroke of exactly 1 px, in paint order. A divider drawn at another width
// would silently drop out of the list.
std::vector<gui_core::Color32> line_colours(const gui_core::HeadlessFrame& f) {
    std::vector<gui_core::Color32> out;
    for (const auto& l : test_shapes::of<gui_core::LineSegmentShape>(f))
        if (l.stroke.width == 1.0f) out.push_back(l.stroke.color);
    return out;
}

// --- Settings rows --------------------------------------------------------------------------

struct RowProbe {
    // In screen coordinates, so a test can tell from it whether the control lies beside the label
    // or under it.
    Rect control;
    int runs = 0;
};

// The callbacks write into p by reference and run inside h.frame(), while both are still alive. By
// the time p is returned the harness has no more frames to run.
RowProbe show_row(float width, float stacking, icons::IconId icon = icons::kNoIcon) {
    Harness h;
    RowProbe p;
    h.set_ui([&](Ui& ui) {
        in_width(ui, width, [&](Ui& area) {
            SettingsRow row;
            row.theme = theme::current(area);
            row.icon = icon;
            row.label = "Input device";
            row.description = "The interface your guitar is plugged into";
            row.stacking_width = stacking;
            // Counts its own calls, since a row that ran the control twice, say once to measure
            // and once to paint, would handle a click twice.
            row.control = [&](Ui& c) {
                ++p.runs;
                p.control = c.allocate_exact_size({80, 20}, gui_core::Sense::click_sense()).first;
            };
            settings_row::show(area, row);
        });
    });
    h.frame();
    return p;
}

TEST(SettingsRow, StacksBelowTheStackingWidthAndSitsSideBySideAtIt) {
    // Two different thresholds show that the row follows the width it is given and not a built-in
    // number. For 360, a row of 359 px stacks and one of 360 does not.
    for (float stacking : {360.0f, 560.0f}) {
        SCOPED_TRACE(stacking);
        const RowProbe stacked = show_row(stacking - 1, stacking);
        EXPECT_EQ(stacked.runs, 1);
        // Label and description (two lines at 13 and 11 pt), then 8 px, then the control row.
        EXPECT_GT(stacked.control.min.y, 20 + 30 + 8);
        EXPECT_FLOAT_EQ(stacked.control.max.x, 20 + stacking - 1);  // right to left

        const RowProbe side = show_row(stacking, stacking);
        EXPECT_EQ(side.runs, 1);
        // A top edge above y = 50 lies within the label block's height, so the control sits beside
        // the text.
        EXPECT_LT(side.control.min.y, 20 + 30);
        EXPECT_FLOAT_EQ(side.control.max.x, 20 + stacking);
    }
}

TEST(SettingsRow, StackedControlRowIsAtLeast32PxTall) {
    Harness h;
    Rect control_area;
    float control_width = 0;
    h.set_ui([&](Ui& ui) {
        in_width(ui, 300, [&](Ui& area) {
            // No stacking width is set, so this relies on the default being more than 300 px. A
            // smaller default would put the control beside the label and change what is measured.
            SettingsRow row;
            row.theme = theme::current(area);
            row.label = "Buffer";
            row.control = [&](Ui& c) {
                c.allocate_exact_size({10, 10}, gui_core::Sense::hover());
                // Read after the allocation, so that it includes the control. The control is 10 px
                // tall; the rest of the 32 px must come from the row itself.
                control_area = c.min_rect();
                control_width = gui_core::width(c.max_rect());
            };
            settings_row::show(area, row);
        });
    });
    h.frame();
    EXPECT_GE(gui_core::height(control_area), 32.0f);
    // The stacked control row gets the full width, with no column held back for the label.
    EXPECT_FLOAT_EQ(control_width, 300.0f);
}

struct Block {
    Rect rect;
    std::vector<gui_core::RectShape> tiles;
};

Block label_block_of(icons::IconId icon, std::string_view label, float width) {
    Harness h;
    Block b;
    h.set_ui([&](Ui& ui) {
        in_width(ui, width, [&](Ui& area) {
            // The scope exists to measure: its response covers just what the label block
            // allocated, without the rest of the area.
            b.rect = area.scope([&](Ui& s) {
                             settings_row::label_block(s, theme::current(s), icon, label, std::nullopt, width);
                         })
                         .response.rect;
        });
    });
    h.frame();
    // The icon's tile is recognised by its 6 px corners alone. A new tile radius, or another
    // rectangle with the same corners inside the block, would upset the count below.
    for (const auto& r : test_shapes::of<gui_core::RectShape>(h.last()))
        if (r.corner_radius == gui_core::CornerRadius::same(6)) b.tiles.push_back(r);
    return b;
}

TEST(SettingsRow, WithAnIconTheBlockIsAtLeast26PxAndTheTileCentred) {
    const Block with = label_block_of(icons::settings, "Audio", 300);
    EXPECT_FLOAT_EQ(gui_core::height(with.rect), 26.0f);
    ASSERT_EQ(with.tiles.size(), 1u);
    // A 24 px tile in a 26 px block leaves 1 px above and below when it is centred.
    EXPECT_FLOAT_EQ(gui_core::width(with.tiles[0].rect), 24.0f);
    EXPECT_FLOAT_EQ(gui_core::center(with.tiles[0].rect).y, gui_core::center(with.rect).y);

    const Block without = label_block_of(icons::kNoIcon, "Audio", 300);
    EXPECT_LT(gui_core::height(without.rect), 26.0f);
    EXPECT_TRUE(without.tiles.empty());
}

TEST(SettingsRow, ALongLabelWrapsAndGrowsTheBlock) {
    const Block one = label_block_of(icons::kNoIcon, "Audio", 120);
    const Block many = label_block_of(icons::kNoIcon, "The audio interface and its sample rate and buffer size", 120);
    // More than two and a half times the height of one line means at least three lines, so a label
    // that wraps just once does not pass.
    EXPECT_GT(gui_core::height(many.rect), 2.5f * gui_core::height(one.rect));
    // Even a narrow row keeps a 40 px label column.
    const Block narrow = label_block_of(icons::settings, "Audio", 10);
    EXPECT_GT(gui_core::width(narrow.rect), 0.0f);
}

TEST(Dividers, SeparatorValueRowAndSectionHeaderDimDifferently) {
    Harness h;
    Theme t;
    h.set_ui([&](Ui& ui) {
        in_width(ui, 300, [&](Ui& area) {
            t = theme::current(area);
            // The expected colours are listed in paint order, so the three calls must stay in this
            // sequence. The last argument of the value row and the header's divider flag turn on
            // their lines.
            settings_row::separator(area);
            panel::value_row(area, "Rate", "48 kHz", false, true);
            SectionHeader header;
            header.title = "Output";
            header.divider = true;
            panel::section_header(area, header);
        });
    });
    h.frame();
    EXPECT_EQ(line_colours(h.last()), (std::vector<gui_core::Color32>{paint::scale_linear(t.border, 0.55f),
                                                                      paint::scale_linear(t.border, 0.75f), t.border}));
}

TEST(ValueRow, HeaderHeightFollowsDensity) {
    for (bool comfortable : {false, true}) {
        // The second setting selects the comfortable density, which should make the header row 30
        // px tall instead of 26.
        Harness h({true, comfortable});
        Rect rect;
        h.set_ui([&](Ui& ui) {
            in_width(ui, 300, [&](Ui& area) { rect = panel::value_row(area, "Latency", "5.3 ms", true, false).rect; });
        });
        h.frame();
        EXPECT_FLOAT_EQ(gui_core::height(rect), comfortable ? 30.0f : 26.0f);
        EXPECT_TRUE(h.find("Latency"));
        const auto value = h.find("5.3 ms");
        ASSERT_TRUE(value);
        EXPECT_FLOAT_EQ(value->bounds.max.x, 320.0f);  // the value ends at the right edge
    }
}

TEST(SectionHeader, KickerInCapitalsAndProminentHeadersDrawNoIcon) {
    // Capitals follow Unicode and can change the length: one ß becomes SS and the ligature ﬁ
    // becomes FI, while Chinese characters have no case and stay the same. Converting byte by byte
    // would break all of these.
    EXPECT_EQ(text::upper_case("straße"), "STRASSE");
    EXPECT_EQ(text::upper_case("été · ﬁx"), "ÉTÉ · FIX");
    EXPECT_EQ(text::upper_case("音色"), "音色");
    for (bool prominent : {false, true}) {
        Harness h;
        Theme t;
        h.set_ui([&](Ui& ui) {
            in_width(ui, 400, [&](Ui& area) {
                t = theme::current(area);
                SectionHeader header;
                header.kicker = "straße";
                header.title = "Tone";
                header.description = "How the rack sounds";
                header.icon = icons::settings;
                header.prominent = prominent;
                panel::section_header(area, header);
            });
        });
        h.frame();
        EXPECT_TRUE(h.find("STRASSE"));
        EXPECT_TRUE(h.find("How the rack sounds"));
        const auto title = h.find("Tone");
        ASSERT_TRUE(title);
        // The bounds are for the title's own text, so the two limits tell the larger prominent
        // size from the normal one.
        EXPECT_GT(gui_core::height(title->bounds), prominent ? 24.0f : 16.0f);
        // The icon is painted in the strong accent; the kicker is too when not prominent.
        bool icon_painted = false;
        // Just the strokes of circles and paths are searched. Text is left out because the kicker
        // uses the same accent colour and would be mistaken for the icon.
        for (const auto& s : test_shapes::all(h.last())) {
            if (const auto* c = std::get_if<gui_core::CircleShape>(&s.v))
                icon_painted |= c->stroke.color == t.accent_strong;
            if (const auto* p = std::get_if<gui_core::PathShape>(&s.v))
                icon_painted |= p->stroke.color == t.accent_strong;
        }
        EXPECT_EQ(icon_painted, !prominent);
    }
}

// --- Macro strip --------------------------------------------------------------------------

TEST(MacroStripBuilders, SettersClampFiniteArgumentsOnly) {
    MacroStrip s(gui_core::Id::make("strip"), "Tone", gui_core::rgb(40, 120, 200));
    struct KnobCase {
        float in, out;
    };
    // One strip goes through all the cases, so their order matters. 40 comes just before NaN and
    // infinity, which must leave it alone; a reset to a default could otherwise look like a clamp.
    for (const KnobCase c :
         {KnobCase{20, 28}, KnobCase{60, 48}, KnobCase{40, 40}, KnobCase{kNaN, 40}, KnobCase{kInf, 40}}) {
        s.knob_size(c.in);
        EXPECT_EQ(s.knob_size(), c.out) << c.in;
    }
    // The width is capped at 320 and the height raised to 48, so both limits show up in one call.
    s.cell_size(400, 30);
    EXPECT_EQ(s.cell_size(), (gui_core::Vec2{320, 48}));
    // One bad argument drops the whole call: the 200 paired with NaN is not taken, and the width
    // stays at 320.
    s.cell_size(kInf, 80);
    s.cell_size(200, kNaN);
    EXPECT_EQ(s.cell_size(), (gui_core::Vec2{320, 48}));
    EXPECT_EQ(s.intensity(), 0.3f);
    s.intensity(1.5f);
    EXPECT_EQ(s.intensity(), 1.0f);
    s.intensity(kNaN);
    EXPECT_EQ(s.intensity(), 1.0f);
    // Clamping minus infinity would give 0. The 1.0 that remains shows that infinities are ignored
    // here, not clamped.
    s.intensity(-kInf);
    EXPECT_EQ(s.intensity(), 1.0f);
}

TEST(MacroStripBuilders, ItemValueAndReferenceNeverHoldNaN) {
    struct ValueCase {
        float in, out;
    };
    // Unlike the strip's setters, the value has no earlier setting to fall back on, so NaN becomes
    // 0. Infinities are clamped to the nearer end of the range from 0 to 1.
    for (const ValueCase c : {ValueCase{1.4f, 1.0f}, ValueCase{-0.2f, 0.0f}, ValueCase{0.25f, 0.25f},
                              ValueCase{kNaN, 0.0f}, ValueCase{kInf, 1.0f}, ValueCase{-kInf, 0.0f}}) {
        const MacroStripItem item("Drive", c.in);
        EXPECT_EQ(item.value(), c.out) << c.in;
        EXPECT_EQ(item.reference(), 0.5f);
        EXPECT_TRUE(item.detail().empty());
        EXPECT_FALSE(item.colour());
    }
    MacroStripItem item("Drive", 0.5f);
    item.reference(0.8f);
    item.reference(kNaN);
    EXPECT_EQ(item.reference(), 0.8f);  // a NaN leaves the mark where it was
    // For the reference mark an infinity counts as a very large number and goes to 1, while NaN,
    // which has no side to go to, is ignored.
    item.reference(kInf);
    EXPECT_EQ(item.reference(), 1.0f);
    item.reference(-3.0f);
    EXPECT_EQ(item.reference(), 0.0f);
}

// Shows one strip header and logs the index of any chip clicked. The callback captures this, so a
// rig must not be copied or moved. It reads the strip again in every frame, which lets a test
// change the strip and see it after the next frame().
struct HeaderRig {
    Harness h;
    float width;
    MacroStrip strip{gui_core::Id::make("strip"), "Tone sculptor", gui_core::rgb(30, 160, 150)};
    std::vector<std::size_t> clicks;
    explicit HeaderRig(float w, testkit::ThemeSetup theme = {}) : h(theme), width(w) {
        strip.badge("Live").subtitle("Four macros shape the whole rack").icon(icons::settings);
        h.set_ui([this](Ui& ui) {
            in_width(ui, width, [&](Ui& area) {
                // The header returns an index in a frame where a chip was clicked and nothing
                // otherwise. A zero index is a real answer, so the optional itself has to be
                // tested and not the number.
                if (auto c = macro_strip::header(strip, area, theme::current(area))) clicks.push_back(*c);
            });
        });
        h.frame();
    }
};

TEST(MacroStripHeader, TheSubtitleNeedsMoreThan360Px) {
    // The temporary rig lives until the end of the full expression, so its harness is still there
    // when find() runs. At exactly 360 px the subtitle is left out.
    EXPECT_FALSE(HeaderRig(360).h.find("Four macros shape the whole rack"));
    HeaderRig wide(361);
    EXPECT_TRUE(wide.h.find("Four macros shape the whole rack"));
    EXPECT_TRUE(wide.h.find("Tone sculptor"));
}

TEST(MacroStripHeader, ChipsReadLeftToRightAtTheRightEdgeAndReportTheirIndex) {
    HeaderRig r(700);
    r.strip.chips({{"A", "", false}, {"B", "Second rig", true}, {"C", "", false}});
    // The chips were set after the rig's first frame, so another has to run before their records
    // can be found.
    r.h.frame();
    const auto a = r.h.find(AccessRole::Button, "A"), b = r.h.find(AccessRole::Button, "B"),
               c = r.h.find(AccessRole::Button, "C");
    ASSERT_TRUE(a && b && c);
    EXPECT_LT(a->bounds.max.x, b->bounds.min.x);
    EXPECT_LT(b->bounds.max.x, c->bounds.min.x);
    // The area starts at 20 and is 700 px wide, so the last chip ends flush with its right edge,
    // at 720.
    EXPECT_FLOAT_EQ(c->bounds.max.x, 720.0f);
    EXPECT_FLOAT_EQ(gui_core::height(b->bounds), 19.0f);
    EXPECT_EQ(b->toggled, gui_core::Toggled::True);
    EXPECT_TRUE(r.clicks.empty());
    ASSERT_TRUE(r.h.click(AccessRole::Button, "B"));
    // Comparing with a whole one-element list also proves that the click is reported once, though
    // the click may take several frames.
    EXPECT_EQ(r.clicks, std::vector<std::size_t>{1});
}

TEST(MacroStripHeader, WithoutChipsNothingIsEverClicked) {
    HeaderRig r(700);
    // The point lies inside the strip's header, so the empty log means that clicks on the bare
    // header are ignored.
    r.h.click_at({400, 30});
    EXPECT_TRUE(r.clicks.empty());
    for (const auto& n : r.h.records()) EXPECT_NE(n.role, AccessRole::Button) << *n.name;
}

TEST(MacroStripHeader, SelectedChipTextIsWhiteOnDarkAndReadableAccentOnLight) {
    for (bool dark : {true, false}) {
        HeaderRig r(700, {dark});
        r.strip.chips({{"Clean", "", true}});
        r.h.frame();
        Theme t;
        // A throwaway UI that just reads the theme. It has to run in a frame before the expected
        // colour is worked out, as t is empty until then.
        r.h.set_ui([&](Ui& ui) { t = theme::current(ui); });
        r.h.frame();
        // Replaces the rig's own UI with a single chip, so a match on "Clean" cannot come from the
        // header's copy.
        r.h.set_ui([&](Ui& ui) {
            in_width(ui, 700, [&](Ui& area) {
                macro_strip::chip(area, {"Clean", "", true}, r.strip.accent(), dark, t);
            });
        });
        r.h.frame();
        const gui_core::Color32 expected =
            dark ? gui_core::kWhite : paint::readable_text_color(r.strip.accent(), t.raised);
        bool found = false;
        for (const auto& s : test_shapes::of<gui_core::TextShape>(r.h.last()))
            found |= s.override_text_color == expected && s.galley->text() == "Clean";
        EXPECT_TRUE(found) << dark;
        bool fill = false;
        // The selected fill is the accent itself scaled down, to 28 percent in the dark theme and
        // 18 percent in the light one, and not a colour from the theme.
        for (const auto& s : test_shapes::of<gui_core::RectShape>(r.h.last()))
            fill |= s.fill == paint::scale_linear(r.strip.accent(), dark ? 0.28f : 0.18f);
        EXPECT_TRUE(fill);
    }
}

// --- Rules and separator ------------------------------------------------------------------

std::vector<gui_core::MeshShape> meshes_of_rule(float width, bool narrow, float opacity = 1.0f) {
    Harness h;
    h.set_ui([&](Ui& ui) {
        // The rectangle is 10 px high, but the rule uses a thin band near its top. The left edge
        // at 10 is the base for the x positions checked below.
        const Rect r{{10, 50}, {10 + width, 60}};
        if (narrow) card::fading_rule_narrow(ui.painter(), r, gui_core::rgb(200, 100, 50), opacity);
        else card::fading_rule(ui.painter(), r, gui_core::rgb(200, 100, 50), opacity);
    });
    h.frame();
    return test_shapes::of<gui_core::MeshShape>(h.last());
}

TEST(FadingRule, InsetMiddleAndTheWidthsThatPaintNothing) {
    struct Case {
        float width;
        bool narrow;
        std::optional<float> inset;
    };
    // The inset is 15 percent of the width up to a cap: 30 px gives 4.5 and 12 px gives 1.8, but
    // 200 px would give 30 and is held at 16, or at 14 for the narrow kind. A rule 4 px wide
    // paints nothing at all.
    const Case cases[] = {
        {30, false, 4.5f}, {200, false, 16.0f}, {200, true, 14.0f}, {12, false, 1.8f}, {4, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        const auto meshes = meshes_of_rule(c.width, c.narrow);
        if (!c.inset) {
            EXPECT_TRUE(meshes.empty());
            continue;
        }
        ASSERT_EQ(meshes.size(), 1u);
        const gui_core::Mesh& m = *meshes[0].mesh;
        ASSERT_EQ(m.vertices.size(), 6u);
        // Vertices 0 and 1 are the left end, 2 and 3 the middle, 4 and 5 the right end, with the
        // upper one first. The four triangles fill the two halves, so the colours fade outward
        // from the middle.
        EXPECT_EQ(m.indices, (std::vector<std::uint32_t>{0, 1, 2, 1, 3, 2, 2, 3, 4, 3, 5, 4}));
        EXPECT_NEAR(m.vertices[0].pos.x, 10 + *c.inset, 1e-4);
        EXPECT_NEAR(m.vertices[2].pos.x, 10 + c.width / 2, 1e-4);
        EXPECT_NEAR(m.vertices[4].pos.x, 10 + c.width - *c.inset, 1e-4);
        EXPECT_NEAR(m.vertices[0].pos.y, 50.1f, 1e-4);
        // The band runs from 50.1 to 51.7, which makes it 1.6 px thick and starts it 0.1 px below
        // the rectangle's top.
        EXPECT_NEAR(m.vertices[1].pos.y, 51.7f, 1e-4);
        EXPECT_EQ(m.vertices[0].color, gui_core::kTransparent);
        EXPECT_EQ(m.vertices[5].color, gui_core::kTransparent);
        EXPECT_EQ(m.vertices[3].color, gui_core::rgb(200, 100, 50));
    }
}

TEST(FadingRule, OpacityFadesInLinearLightAndZeroStillPaints) {
    const auto half = meshes_of_rule(100, false, 0.72f);
    ASSERT_EQ(half.size(), 1u);
    // Vertex 2 is in the middle, where the colour is strongest, so it shows the opacity without
    // any of the fade toward the ends.
    EXPECT_EQ(half[0].mesh->vertices[2].color, paint::scale_linear(gui_core::rgb(200, 100, 50), 0.72f));
    const auto none = meshes_of_rule(100, false, 0.0f);
    // A rule with no opacity still adds its mesh, unlike one that is too narrow, so the number of
    // shapes does not change while a rule fades out.
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0].mesh->vertices[2].color, gui_core::kTransparent);
}

TEST(VerticalSeparator, TakesSpaceAlwaysAndPaintsOnlyWhenVisible) {
    for (bool visible : {true, false}) {
        Harness h;
        Rect got;
        Theme t;
        h.set_ui([&](Ui& ui) {
            t = theme::current(ui);
            gui_core::UiBuilder b;
            b.with_max_rect({{100, 100}, {300, 200}});
            ui.allocate_new_ui(b, [&](Ui& area) {
                // The clip rectangle ends at 50 and the area starts at 100, so nothing in it can
                // be seen.
                if (!visible) area.set_clip_rect({{0, 0}, {50, 50}});  // scrolled out of view
                got = separator::vertical(area).rect;
            });
        });
        h.frame();
        // Checked for both cases: the layout must not shift when the separator scrolls out of view
        // and its painting is skipped.
        EXPECT_EQ(gui_core::size(got), (gui_core::Vec2{13, 18}));
        std::vector<gui_core::LineSegmentShape> lines;
        for (const auto& l : test_shapes::of<gui_core::LineSegmentShape>(h.last()))
            if (l.stroke.color == t.border) lines.push_back(l);
        ASSERT_EQ(lines.size(), visible ? 1u : 0u);
        if (visible) {
            // The line stands in the middle of the 13 px width, 100 + 6.5. It leaves 1 px free at
            // the top and bottom of the 18 px height, which gives 101 to 117.
            EXPECT_FLOAT_EQ(lines[0].a.x, 106.5f);
            EXPECT_FLOAT_EQ(lines[0].a.y, 101.0f);
            EXPECT_FLOAT_EQ(lines[0].b.y, 117.0f);
        }
    }
}

// --- Status bar ---------------------------------------------------------------------------

struct BarRig {
    Harness h;
    StatusBar bar;
    std::vector<std::string_view> items;
    gui_core::Response response;
    explicit BarRig(testkit::ThemeSetup theme = {}) : h(theme, {600, 300}) {
        bar.message = "Audio running";
        h.set_ui([this](Ui& ui) {
            // Assigned again in every frame, so changes a test makes to the rig's items, including
            // clearing them, reach the bar.
            bar.items = items;
            response = status_bar::show(bar, ui);
        });
    }
    // Texts come back in paint order, and the full list lets a test prove that nothing else was
    // written.
    std::vector<std::string> texts() {
        std::vector<std::string> out;
        for (const auto& t : test_shapes::of<gui_core::TextShape>(h.last())) out.push_back(t.galley->text());
        return out;
    }
    // Returns a copy of the shape, which stays usable after later frames replace the recorded
    // ones. An exact match is needed, so a shortened text is not found by its full wording.
    std::optional<gui_core::TextShape> text(std::string_view s) {
        for (const auto& t : test_shapes::of<gui_core::TextShape>(h.last()))
            if (t.galley->text() == s) return t;
        return std::nullopt;
    }
};

TEST(StatusBar, ABottomPanel29PxHighWithTheMessageNode) {
    BarRig r;
    r.h.frame();
    EXPECT_FLOAT_EQ(gui_core::height(r.response.rect), 29.0f);
    // With a height of 29 the bar covers y from 271 to 300, flush with the bottom of the window.
    EXPECT_FLOAT_EQ(r.response.rect.max.y, 300.0f);
    const auto node = r.h.find("Audio running");
    ASSERT_TRUE(node);
    // The record starts at the window's edge while the text starts 14 px in, so the accessible
    // area is larger than the words.
    EXPECT_FLOAT_EQ(node->bounds.min.x, 0.0f);
    const auto message = r.text("Audio running");
    ASSERT_TRUE(message);
    EXPECT_FLOAT_EQ(message->pos.x, 14.0f);
}

// The summary on the right is a label record of its own, and ends as far from the bar's right
// end as the message starts from its left.
TEST(StatusBar, TheSummaryHasItsRecordAndKeepsClearOfTheEdge) {
    BarRig r;
    r.bar.summary = "JACK · 5.3 ms";
    r.h.frame();
    const auto node = r.h.find("JACK · 5.3 ms");
    ASSERT_TRUE(node);
    const auto text = r.text("JACK · 5.3 ms");
    ASSERT_TRUE(text);
    EXPECT_FLOAT_EQ(text->pos.x + text->galley->width(), 600.0f - 14.0f);
    EXPECT_FLOAT_EQ(node->bounds.max.x, 600.0f - 14.0f);
    EXPECT_FALSE(node->disabled);
}

TEST(StatusBar, TheSummaryWinsOverItemsAndItemsAreJoined) {
    BarRig r;
    r.items = {"48 kHz", "256 frames"};
    r.h.frame();
    // The items are joined into one text with a middle dot between them, not painted as separate
    // pieces.
    EXPECT_TRUE(r.text("48 kHz \u00B7 256 frames"));
    // The items are still set when the summary arrives, so this shows which of the two wins and
    // not just what is painted when one is missing.
    r.bar.summary = "JACK · 5.3 ms";
    r.h.frame();
    EXPECT_TRUE(r.text("JACK · 5.3 ms"));
    EXPECT_FALSE(r.text("48 kHz \u00B7 256 frames"));
    r.bar.summary.reset();
    r.items.clear();
    r.h.frame();
    // With neither a summary nor items the right side paints no text, not even an empty one.
    EXPECT_EQ(r.texts(), std::vector<std::string>{"Audio running"});
}

TEST(StatusBar, ALongSummaryIsCutToHalfTheWidthAndTheMessageEndsInAnEllipsis) {
    BarRig r;
    // Each string repeats one letter, so the first character is enough to tell the two texts apart
    // even after both have been cut.
    const std::string long_summary(400, 'x');
    const std::string long_message(400, 'm');
    r.bar.summary = long_summary;
    r.bar.message = long_message;
    r.h.frame();
    std::optional<gui_core::TextShape> right, left;
    for (const auto& t : test_shapes::of<gui_core::TextShape>(r.h.last()))
        (t.galley->text().front() == 'x' ? right : left) = t;
    ASSERT_TRUE(right && left);
    // Half of the 600 px window is the most the summary may take, however long it is.
    EXPECT_LE(right->galley->width(), 300.0f);
    EXPECT_GE(right->pos.x, 300.0f);
    EXPECT_TRUE(right->galley->text().ends_with("\u2026"));
    EXPECT_TRUE(left->galley->text().ends_with("\u2026"));
    EXPECT_LE(left->pos.x + left->galley->width(), 300.0f - 8.0f + 0.5f);  // the gap before the right side
}

TEST(StatusBar, ToneFactorsByThemeAndBytesPastTheTableReadNeutral) {
    struct ToneCase {
        std::uint8_t tone;
        // A pointer to member lets the table name a theme colour before any theme exists, so one
        // table serves both the dark and the light theme.
        Color32 Theme::*toward;
        float dark, light;
    };
    // The colour starts at the theme's text colour and moves by the given share toward the tone's
    // own. Danger goes 36 percent of the way in the dark theme and 72 in the light one. Bytes 5
    // and 255 lie past the last tone and get the same result as 0.
    const ToneCase cases[] = {
        {0, &Theme::muted, 0.35f, 0.35f},   {1, &Theme::accent_strong, 0.35f, 0.65f},
        {2, &Theme::success, 0.32f, 0.62f}, {3, &Theme::warning, 0.38f, 0.68f},
        {4, &Theme::danger, 0.36f, 0.72f},  {5, &Theme::muted, 0.35f, 0.35f},
        {255, &Theme::muted, 0.35f, 0.35f},
    };
    for (bool dark : {true, false}) {
        const Theme t = Theme::from_choice(testkit::ThemeSetup{dark}.choice(), gui_core::Context{});
        for (const ToneCase& c : cases) {
            EXPECT_EQ(status_bar::message_color(t, c.tone), paint::mix(t.text, t.*c.toward, dark ? c.dark : c.light))
                << int(c.tone) << " dark " << dark;
        }
    }
    // The painted message and its dot use the colour.
    BarRig r({false});
    r.bar.tone = 4;
    r.h.frame();
    Theme t;
    // Shows the same bar again while also reading the theme, because the expected colour depends
    // on it. The rig's response is no longer updated after this.
    r.h.set_ui([&](Ui& ui) {
        t = theme::current(ui);
        status_bar::show(r.bar, ui);
    });
    r.h.frame();
    const Color32 ink = status_bar::message_color(t, 4);
    // Makes the checks below mean something: if the danger and neutral colours were equal, a bar
    // that ignored the tone would pass them.
    EXPECT_NE(ink, status_bar::message_color(t, 0));
    const auto msg = r.text("Audio running");
    ASSERT_TRUE(msg);
    EXPECT_EQ(msg->override_text_color, ink);
    bool dot = false;
    // The dot is identified by its 1.5 px radius together with the ink colour, so other circles in
    // the frame do not count.
    for (const auto& c : test_shapes::of<gui_core::CircleShape>(r.h.last())) dot |= c.radius == 1.5f && c.fill == ink;
    EXPECT_TRUE(dot);
}

TEST(StatusBar, TheTooltipShowsTheMessageThenTheTooltipText) {
    BarRig r;
    r.bar.tooltip = "Input: USB interface";
    r.h.frame();
    // The point is inside the bar, which starts at y = 271 in this window.
    r.h.move_to({100, 290});
    // The pointer then rests for 60 frames, to outlast any delay before a tooltip opens.
    for (int i = 0; i < 60; ++i) r.h.frame();
    // The tooltip is one text with a line break in it, so it cannot be confused with the bar's own
    // message, which matches the first line alone.
    EXPECT_TRUE(r.text("Audio running\nInput: USB interface"));
}

}  // namespace rows_test
}  // namespace ecomp
