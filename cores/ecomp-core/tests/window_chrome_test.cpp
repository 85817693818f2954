// The borderless window's chrome: resize zones read from the output's cursor and commands, the
// caption buttons' paint, labels and commands, and the chrome's measures.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "ecomp/style.hpp"
#include "ecomp/window_chrome.hpp"
#include "ecomp_testkit/harness.hpp"
#include "kit_shapes.hpp"

namespace ecomp::window_chrome {
namespace {

using gui_core::AccessRole;
using gui_core::CursorIcon;
using gui_core::Pos2;
using gui_core::ResizeDirection;
using gui_core::ViewportCommand;
namespace vc = gui_core::viewport_command;

// Gathers commands over several frames, because a frame's output is replaced by the next one and
// an interaction may span more than one.
struct Collected {
    std::vector<ViewportCommand> commands;
};

// The callback keeps a reference to c, so the collector must outlive every frame the harness runs.
void collect(testkit::Harness& h, Collected& c) {
    h.on_frame([&c](const gui_core::HeadlessFrame& f, const testkit::LateProbe&) {
        for (const auto& cmd : f.output.platform_output.commands) c.commands.push_back(cmd);
    });
}

// Returns the direction of the first resize command and ignores the rest; nullopt means that no
// resize was requested.
std::optional<ResizeDirection> resize_of(const std::vector<ViewportCommand>& cmds) {
    for (const auto& c : cmds)
        if (const auto* r = std::get_if<vc::BeginResize>(&c)) return r->direction;
    return std::nullopt;
}

// --- Resize zones ---------------------------------------------------------------------------

struct ZoneCase {
    Pos2 pointer;
    // Empty for a pointer in the window's interior, where neither hovering nor pressing may start
    // a resize.
    std::optional<ResizeDirection> direction;
    CursorIcon cursor;
};

// Corners are tested before edges. The point (12, 12) lies within 12 px of the left and top, so it
// is north-west; (13, 5) is past the corner in x but within 7 px of the top, so it is north. From
// the far sides, 800 - 793 = 7 still hits east and 600 - 593 = 7 still hits south, while y = 8 at
// the top is already interior.
TEST(ResizeZones, TheZoneTableGivesCursorAndResizeDirection) {
    // An 800 x 600 window: corners 12 px deep on both edges, edges 7 px, boundaries included.
    const std::vector<ZoneCase> cases = {
        {{12, 12}, ResizeDirection::NorthWest, CursorIcon::ResizeNwSe},
        {{13, 5}, ResizeDirection::North, CursorIcon::ResizeVertical},
        {{400, 7}, ResizeDirection::North, CursorIcon::ResizeVertical},
        {{400, 8}, std::nullopt, CursorIcon::Default},
        {{400, 593}, ResizeDirection::South, CursorIcon::ResizeVertical},
        {{7, 300}, ResizeDirection::West, CursorIcon::ResizeHorizontal},
        {{8, 300}, std::nullopt, CursorIcon::Default},
        {{793, 300}, ResizeDirection::East, CursorIcon::ResizeHorizontal},
        {{788, 12}, ResizeDirection::NorthEast, CursorIcon::ResizeNeSw},
        {{788, 588}, ResizeDirection::SouthEast, CursorIcon::ResizeNwSe},
        {{12, 588}, ResizeDirection::SouthWest, CursorIcon::ResizeNeSw},
        {{400, 300}, std::nullopt, CursorIcon::Default},
    };
    for (const ZoneCase& zc : cases) {
        SCOPED_TRACE(testing::Message() << zc.pointer.x << "," << zc.pointer.y);
        // Each case gets its own harness and collector, so no pointer position, held button or
        // earlier command leaks into the next one.
        testkit::Harness h({}, {800, 600});
        Collected got;
        collect(h, got);
        h.set_ui([](gui_core::Ui& ui) { resize_handles(ui.ctx()); });
        h.move_to(zc.pointer);
        EXPECT_EQ(h.last().output.platform_output.cursor_icon, zc.cursor);
        // The zone, not the cursor, is what the window shell's hit test reads.
        EXPECT_EQ(h.last().output.platform_output.resize_zone, zc.direction);
        EXPECT_FALSE(resize_of(got.commands));  // hovering starts nothing
        // The press comes after the hover checks and takes effect in the frame run next, so any
        // resize found below was caused by the press. Interior points compare nullopt with
        // nullopt.
        h.headless().press();
        h.frame();
        EXPECT_EQ(resize_of(got.commands), zc.direction);
    }
}

// Opposite corners share a diagonal cursor, so swapping north-west and south-east would go
// unnoticed by the cursor alone. The code and the direction are unique to each edge and catch it.
TEST(ResizeZones, HitTestCodesAndCursorsAreKeptPerEdge) {
    struct Row {
        ResizeEdge edge;
        int code;
        CursorIcon cursor;
        ResizeDirection dir;
    };
    const Row rows[] = {
        {ResizeEdge::North, 12, CursorIcon::ResizeVertical, ResizeDirection::North},
        {ResizeEdge::South, 15, CursorIcon::ResizeVertical, ResizeDirection::South},
        {ResizeEdge::East, 11, CursorIcon::ResizeHorizontal, ResizeDirection::East},
        {ResizeEdge::West, 10, CursorIcon::ResizeHorizontal, ResizeDirection::West},
        {ResizeEdge::NorthEast, 14, CursorIcon::ResizeNeSw, ResizeDirection::NorthEast},
        {ResizeEdge::SouthEast, 17, CursorIcon::ResizeNwSe, ResizeDirection::SouthEast},
        {ResizeEdge::NorthWest, 13, CursorIcon::ResizeNwSe, ResizeDirection::NorthWest},
        {ResizeEdge::SouthWest, 16, CursorIcon::ResizeNeSw, ResizeDirection::SouthWest},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(hit_test_code(r.edge), r.code);
        EXPECT_EQ(cursor(r.edge), r.cursor);
        EXPECT_EQ(direction(r.edge), r.dir);
    }
}

// With a height of 20, y = 10 is within 12 px of both the top and the bottom, so both corners of a
// side match. The top must win; below 24 px, twice the corner depth, the two zones overlap.
TEST(ResizeZones, AWindowUnder24PxTallResolvesTopBeforeBottom) {
    EXPECT_EQ(zone_at({{0, 0}, {800, 20}}, {5, 10}), ResizeEdge::NorthWest);
    EXPECT_EQ(zone_at({{0, 0}, {800, 20}}, {795, 10}), ResizeEdge::NorthEast);
}

TEST(ResizeZones, MaximisedOrFullScreenWindowsHaveNoZones) {
    struct State {
        std::optional<bool> maximized, fullscreen;
    };
    // The flags are optional because a window may not report them. Either one being true is
    // enough, and the last case shows that an explicit "not maximised" does not cancel full
    // screen.
    for (const State s : {State{true, std::nullopt}, State{std::nullopt, true}, State{false, true}}) {
        testkit::Harness h({}, {800, 600});
        Collected got;
        collect(h, got);
        h.headless().viewport().maximized = s.maximized;
        h.headless().viewport().fullscreen = s.fullscreen;
        h.set_ui([](gui_core::Ui& ui) { resize_handles(ui.ctx()); });
        // This point would be the north-west corner in a normal window, so the default cursor and
        // the empty command list come from the window state and not from a miss.
        h.move_to({3, 3});
        EXPECT_EQ(h.last().output.platform_output.cursor_icon, CursorIcon::Default);
        h.headless().press();
        h.frame();
        EXPECT_TRUE(got.commands.empty());
    }
}

// The widget spans the whole window and senses drags, so the press at the top edge would start
// dragging it. resize_handles runs later in the same frame and has to end that drag, or the widget
// would move while the window is being resized.
TEST(ResizeZones, APressInAZoneStopsADragInProgress) {
    testkit::Harness h({}, {800, 600});
    const gui_core::Id dragged = gui_core::Id::make("dragged-widget");
    // Starts as true so that the test fails if the UI closure never runs.
    bool dragging_after = true;
    h.set_ui([&](gui_core::Ui& ui) {
        ui.interact({{0, 0}, {800, 600}}, dragged, gui_core::Sense::drag_sense());
        resize_handles(ui.ctx());
        dragging_after = ui.ctx().dragging_something();
    });
    h.move_to({400, 3});
    h.headless().press();
    h.frame();
    EXPECT_FALSE(dragging_after);
}

TEST(CaptionDrag, DragWindowAsksTheShellToFollowThePointer) {
    testkit::Harness h;
    Collected got;
    collect(h, got);
    h.set_ui([](gui_core::Ui& ui) { drag_window(ui.ctx()); });
    h.frame();
    // One call must give exactly one command; the assertion also guards the index used below.
    ASSERT_EQ(got.commands.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<vc::StartDrag>(got.commands[0]));
}

// --- Caption buttons ------------------------------------------------------------------------

struct CaptionRig {
    testkit::Harness h;
    Collected got;
    bool maximised = false;
    bool focused = true;
    int closes = 0;
    // The callbacks capture this rig and its collector by address, so it has to stay where it was
    // constructed and must not be copied or moved. The first frame is run here because the tests
    // look up button bounds straight away.
    explicit CaptionRig(bool max = false, bool focus = true) : maximised(max), focused(focus) {
        collect(h, got);
        h.set_ui([this](gui_core::Ui& ui) {
            // Closing is reported through the return value rather than a command, so it is counted
            // here and kept apart from the collected commands.
            if (caption_buttons(ui, colors(ui.ctx()), maximised, focused, CaptionLabels{})) ++closes;
        });
        h.frame();
    }
    // Dereferences the lookup without a check, so it may be used only for a label that is on
    // screen: "Maximize" or "Restore", depending on the window state.
    gui_core::Rect bounds(std::string_view name) { return h.find(AccessRole::Button, name)->bounds; }
    std::vector<gui_core::CircleShape> circles() { return test_shapes::of<gui_core::CircleShape>(h.last()); }
    // Recognises glyphs by their colour, as the stroke of line segments or the fill of paths, and
    // so skips other shapes. Each comparison adds 0 or 1 to the count.
    int glyph_shapes() {
        int n = 0;
        const gui_core::Color32 glyph{0, 0, 0, 145};
        for (const auto& l : test_shapes::of<gui_core::LineSegmentShape>(h.last())) n += l.stroke.color == glyph;
        for (const auto& p : test_shapes::of<gui_core::PathShape>(h.last())) n += p.fill == glyph;
        return n;
    }
};

TEST(CaptionButtons, ThreeCirclesInOrderWithTheirLabels) {
    CaptionRig r;
    const auto min = r.bounds("Minimize"), max = r.bounds("Maximize"), close = r.bounds("Close");
    EXPECT_FLOAT_EQ(gui_core::width(min), 20.0f);
    EXPECT_FLOAT_EQ(gui_core::height(min), 26.0f);
    // Buttons 20 px wide placed every 21 px leave a 1 px seam between neighbours. The total span
    // is 21 + 21 + 20 = 62, which is the 55 + 7 checked below.
    EXPECT_FLOAT_EQ(max.min.x - min.min.x, 21.0f);
    EXPECT_FLOAT_EQ(close.min.x - max.min.x, 21.0f);
    // The outer rectangles reach 3.5 px past the 55 px block on both sides.
    EXPECT_FLOAT_EQ(close.max.x - min.min.x, 55.0f + 7.0f);
    // Circles without a fill are outlines or rings and are left out. What remains is in paint
    // order, so the indices follow minimise, maximise, close.
    const std::vector<gui_core::Color32> fills = [&] {
        std::vector<gui_core::Color32> f;
        for (const auto& c : r.circles())
            if (c.fill.a != 0) f.push_back(c.fill);
        return f;
    }();
    ASSERT_EQ(fills.size(), 3u);
    EXPECT_EQ(fills[0], (gui_core::Color32{0xFE, 0xBC, 0x2E, 255}));
    EXPECT_EQ(fills[1], (gui_core::Color32{0x28, 0xC8, 0x40, 255}));
    EXPECT_EQ(fills[2], (gui_core::Color32{0xFF, 0x5F, 0x57, 255}));
    EXPECT_EQ(r.glyph_shapes(), 0);  // no pointer over the block
}

TEST(CaptionButtons, UnfocusedWindowIsGreyWithLighterOutlinesAndGlyphsOnHover) {
    for (bool focused : {true, false}) {
        CaptionRig r(false, focused);
        // The pointer is over Close only, yet all three glyphs are expected, because hovering
        // anywhere in the block reveals them together. In the unfocused round even the hovered
        // button keeps its grey fill.
        r.h.move_to(gui_core::center(r.bounds("Close")));
        int outlines = 0;
        for (const auto& c : r.circles()) {
            if (c.fill.a != 0 && !focused) {
                EXPECT_EQ(c.fill, (gui_core::Color32{0x55, 0x55, 0x5C, 255}));
            }
            // The stroke width identifies the outline, one per button, and tells it apart from
            // other stroked circles such as the focus ring with its width of 1.5.
            if (c.stroke.width == 0.75f) {
                ++outlines;
                EXPECT_EQ(c.stroke.color, (gui_core::Color32{0, 0, 0, static_cast<std::uint8_t>(focused ? 36 : 24)}));
            }
        }
        EXPECT_EQ(outlines, 3);
        EXPECT_EQ(r.glyph_shapes(), 5);  // minimise 1 line, maximise 2 triangles, close 2 lines
    }
}

TEST(CaptionButtons, TheSeamBetweenTwoButtonsHoversNoneYetShowsEveryGlyph) {
    CaptionRig r;
    // Half a pixel past the first button is the middle of the 1 px seam. The assertion that
    // follows confirms it has not reached the next button, without which the test would be
    // hovering Maximize.
    const float seam = r.bounds("Minimize").max.x + 0.5f;
    ASSERT_LT(seam, r.bounds("Maximize").min.x);
    r.h.move_to({seam, gui_core::center(r.bounds("Minimize")).y});
    EXPECT_EQ(r.glyph_shapes(), 5);
    // No button is hovered, so none shows its tooltip even after the delay.
    for (int i = 0; i < 60; ++i) r.h.frame();
    // The buttons draw their glyphs as lines and triangles, so any text shape in this harness can
    // only come from a tooltip.
    for (const auto& t : test_shapes::of<gui_core::TextShape>(r.h.last()))
        ADD_FAILURE() << "tooltip " << t.galley->text();
}

TEST(CaptionButtons, HoverShowsTheLabelAsATooltip) {
    CaptionRig r;
    r.h.move_to(gui_core::center(r.bounds("Minimize")));
    // The tooltip appears after a delay, so frames are run to let time pass. Comparing the whole
    // list also rules out a second label.
    for (int i = 0; i < 60; ++i) r.h.frame();
    std::vector<std::string> texts;
    for (const auto& t : test_shapes::of<gui_core::TextShape>(r.h.last())) texts.push_back(t.galley->text());
    EXPECT_EQ(texts, std::vector<std::string>{"Minimize"});
}

TEST(CaptionButtons, APressedButtonIsDrawnAt80Percent) {
    CaptionRig r;
    r.h.move_to(gui_core::center(r.bounds("Close")));
    r.h.headless().press();
    r.h.frame();
    bool found = false;
    // Every channel of the close colour is scaled by 0.8, alpha included: 255 gives 204, 95 gives
    // 76, 87 gives 69.6 rounded to 70, and the alpha 255 becomes 204.
    for (const auto& c : r.circles()) found |= c.fill == gui_core::Color32{204, 76, 70, 204};
    EXPECT_TRUE(found);
}

TEST(CaptionButtons, KeyboardFocusDrawsTheAccentRing) {
    CaptionRig r;
    r.h.focus(AccessRole::Button, "Maximize");
    r.h.frame();
    const gui_core::Color32 accent = r.h.ctx().style()->visuals.selection.bg_fill;
    int rings = 0;
    // Radius, width and colour must all match, since outlines are stroked circles too. The colour
    // is read from the live style, so the test follows the theme's accent.
    for (const auto& c : r.circles()) rings += c.radius == 5.5f && c.stroke.width == 1.5f && c.stroke.color == accent;
    EXPECT_EQ(rings, 1);
    // The pointer is elsewhere, so only the focused button shows its glyph, and the two shapes are
    // the triangles of Maximize. Keyboard focus does not reveal the whole block as hovering does.
    EXPECT_EQ(r.glyph_shapes(), 2);  // only the focused button's glyph
}

TEST(CaptionButtons, ClicksSendTheWindowCommands) {
    {
        // A new rig per block starts with an empty command list, so a size of 1 proves that one
        // activation sends one command.
        CaptionRig r;
        ASSERT_TRUE(r.h.click(AccessRole::Button, "Minimize"));
        ASSERT_EQ(r.got.commands.size(), 1u);
        ASSERT_TRUE(std::holds_alternative<vc::Minimized>(r.got.commands[0]));
        EXPECT_TRUE(std::get<vc::Minimized>(r.got.commands[0]).on);
    }
    {
        CaptionRig r;
        ASSERT_TRUE(r.h.click(AccessRole::Button, "Maximize"));
        ASSERT_EQ(r.got.commands.size(), 1u);
        EXPECT_TRUE(std::get<vc::Maximized>(r.got.commands.at(0)).on);
    }
    {
        CaptionRig r;
        r.h.focus(AccessRole::Button, "Maximize");
        // Enter on the focused button has to act exactly like a click, including sending its
        // command only once.
        r.h.key(gui_core::Key::Enter);
        ASSERT_EQ(r.got.commands.size(), 1u);
        EXPECT_TRUE(std::get<vc::Maximized>(r.got.commands.at(0)).on);
        EXPECT_FALSE(r.h.late().any());  // the activation key is used up
    }
}

TEST(CaptionButtons, MaximisedWindowOffersRestoreWithInwardTriangles) {
    CaptionRig r(true);
    // The label follows the window state, so the old name must be gone; a lookup by "Maximize"
    // would find nothing here.
    EXPECT_FALSE(r.h.find(AccessRole::Button, "Maximize"));
    const gui_core::Rect restore = r.bounds("Restore");
    const Pos2 c = gui_core::center(restore);
    r.h.move_to(c);
    std::vector<std::vector<Pos2>> triangles;
    for (const auto& p : test_shapes::of<gui_core::PathShape>(r.h.last()))
        if (p.closed) triangles.push_back(p.points);
    ASSERT_EQ(triangles.size(), 2u);
    // The expected points are offsets from the button's centre, and adding them to screen
    // positions in float can round, hence the small tolerance.
    auto near = [](Pos2 a, Pos2 b) { return std::abs(a.x - b.x) < 1e-4f && std::abs(a.y - b.y) < 1e-4f; };
    // The two triangles mirror each other through the centre: the first has a corner at (-0.55,
    // -2.45) and the second at (+0.55, +2.45).
    EXPECT_TRUE(near(triangles[0][0], {c.x - 0.55f, c.y - 2.45f}));
    EXPECT_TRUE(near(triangles[0][2], {c.x - 2.45f, c.y - 0.55f}));
    EXPECT_TRUE(near(triangles[1][0], {c.x + 0.55f, c.y + 2.45f}));
    ASSERT_TRUE(r.h.click(AccessRole::Button, "Restore"));
    ASSERT_EQ(r.got.commands.size(), 1u);
    // Restoring uses the same Maximized command as maximising, with the flag off.
    EXPECT_FALSE(std::get<vc::Maximized>(r.got.commands.at(0)).on);
}

TEST(CaptionButtons, CloseOnlyAnswersTrue) {
    CaptionRig r;
    ASSERT_TRUE(r.h.click(AccessRole::Button, "Close"));
    // The click may take several frames, but true must be returned in only one of them, or the
    // caller would close twice. No command is sent, which leaves the closing to the caller.
    EXPECT_EQ(r.closes, 1);
    EXPECT_TRUE(r.got.commands.empty());
}

// --- Measures and descriptions --------------------------------------------------------------

TEST(ChromeMeasures, TitleWidthIsTheTitlesPlusPaddingAndGaps) {
    testkit::Harness h;
    // The start values of -1 cannot be mistaken for a measured width, so the 0 expected for an
    // empty title list has to come from title_width itself.
    float width = -1, sum = 0, none = -1;
    const std::array<std::string_view, 4> titles{"File", "Rig", "View", "Help"};
    h.set_ui([&](gui_core::Ui& ui) {
        width = title_width(ui, titles);
        none = title_width(ui, {});
        const gui_core::FontId font = ui.style()->text_styles.at(gui_core::TextStyle::button());
        EXPECT_EQ(font.family, gui_core::FontFamily::named("ecomp-button"));
        // Reset on each run, because the closure may be called more than once and the sum would
        // otherwise grow with every call.
        sum = 0;
        for (auto t : titles) sum += ui.painter().layout_no_wrap(std::string(t), font, gui_core::kWhite)->width();
    });
    h.frame();
    // Guards the next check: if the font measured every title as zero wide, the comparison would
    // only be testing the constant.
    EXPECT_GT(sum, 40.0f);
    EXPECT_FLOAT_EQ(width, sum + 59.0f);
    EXPECT_EQ(none, 0.0f);
}

TEST(ChromeMeasures, BorderlessViewportSetsOnlyTitleTransparencyAndDecorations) {
    const gui_core::ViewportBuilder b = borderless_viewport("Kestova");
    EXPECT_EQ(b.title, "Kestova");
    EXPECT_EQ(b.transparent, false);
    EXPECT_EQ(b.decorations, false);
    // These fields stay unset so that the caller can fill them in; a value given here would
    // silently override the defaults for size, resizing or icon.
    EXPECT_FALSE(b.inner_size || b.min_inner_size || b.resizable || b.maximized || b.icon);
}

TEST(ChromeMeasures, ColoursComeFromTheStyleWhoeverBuiltIt) {
    testkit::Harness h({false});
    ChromeColors got;
    Theme installed;
    h.set_ui([&](gui_core::Ui& ui) {
        got = colors(ui.ctx());
        installed = theme::current(ui);
    });
    h.frame();
    // colors takes only a context and still has to agree with the installed theme, which shows
    // that the theme's colours can be recovered from the style.
    EXPECT_EQ(
        got, (ChromeColors{installed.background, installed.text, installed.muted, installed.accent, installed.border}));

    gui_core::Context plain;  // a style the kit never built
    const gui_core::Visuals& v = plain.style()->visuals;
    // With no kit theme present, the same five colours come from the general visuals: panel fill,
    // text, weak text, selection fill and the border of non-interactive widgets.
    EXPECT_EQ(colors(plain), (ChromeColors{v.panel_fill, v.text_color(), v.weak_text_color_or_default(),
                                           v.selection.bg_fill, v.widgets.noninteractive.bg_stroke.color}));
}

TEST(ChromeMeasures, BaseFillAndCornersAndWindowState) {
    testkit::Harness h;
    h.headless().viewport().maximized = true;
    // full begins as true so that the empty result proves it was overwritten. The viewport never
    // reports full screen, and that must come through as unknown, not as false.
    std::optional<bool> max, full = true;
    int radius = -1;
    h.set_ui([&](gui_core::Ui& ui) {
        title_bar_fill(ui.painter(), {{0, 0}, {100, 50}}, true);
        title_bar_fill(ui.painter(), {{0, 50}, {100, 100}}, false);
        const ViewportFlags s = window_state(ui.ctx());
        max = s.maximized;
        full = s.fullscreen;
        radius = window_corner_radius(ui.ctx());
    });
    h.frame();
    std::vector<gui_core::Color32> fills;
    for (const auto& r : test_shapes::of<gui_core::RectShape>(h.last())) {
        EXPECT_TRUE(r.corner_radius.is_zero());
        fills.push_back(r.fill);
    }
    // At least two, because the frame may hold other rectangles as well. The two fills are
    // therefore searched for by colour and not by position.
    ASSERT_GE(fills.size(), 2u);
    EXPECT_NE(std::find(fills.begin(), fills.end(), gui_core::Color32{0x0D, 0x0E, 0x12, 255}), fills.end());
    EXPECT_NE(std::find(fills.begin(), fills.end(), gui_core::Color32{0xF1, 0xF3, 0xF7, 255}), fills.end());
    EXPECT_EQ(max, true);
    EXPECT_EQ(full, std::nullopt);
    // The viewport was set to maximised above, so the window has no rounded corners and the radius
    // must be zero.
    EXPECT_EQ(radius, 0);
}

}  // namespace
}  // namespace ecomp::window_chrome
