// The signal-chain strip through headless frames: clicks, pips and double clicks, drags that
// drop, cancel or outlive a change of the chain, the dots under reduced motion, and the texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "ecomp/signal_chain.hpp"
#include "ecomp_testkit/harness.hpp"

namespace ecomp {
namespace {

using gui_core::AccessRole;
using gui_core::Id;
using gui_core::Key;
using gui_core::Pos2;
using testkit::Harness;

// What the strip reported, frame by frame.
struct Log {
    std::vector<std::uint64_t> clicked, toggled;
    std::vector<SignalChainMove> moved;
    void add(const SignalChainResponse& r) {
        if (r.clicked) clicked.push_back(*r.clicked);
        if (r.toggled) toggled.push_back(*r.toggled);
        if (r.moved) moved.push_back(*r.moved);
    }
};

SignalChainNode make_node(std::string_view title, std::uint64_t key, bool enabled = true) {
    return {title, "A module", key, {106, 212, 118, 255}, enabled, false};
}

struct Strip {
    Harness h;
    std::vector<SignalChainNode> nodes;
    Log log;
    bool live = false;
    float above = 0.0f;  // room above the strip: enough of it puts the strip below the window
    explicit Strip(std::vector<SignalChainNode> n, testkit::ThemeSetup theme = {}) : h(theme), nodes(std::move(n)) {
        h.set_ui([this](gui_core::Ui& ui) {
            ui.set_width(220.0f);
            if (above > 0.0f) ui.add_space(above);
            log.add(SignalChain(Id::make("ks-flow"))
                        .source_label("GUITAR IN")
                        .sink_label("STEREO OUT")
                        .empty_text("Empty chain")
                        .live(live)
                        .show(ui, nodes));
        });
        h.frames(2);
    }
    Pos2 centre(std::string_view name) const {
        const auto r = h.find(AccessRole::Button, name);
        EXPECT_TRUE(r) << name;
        return r ? gui_core::center(r->bounds) : Pos2{};
    }
    gui_core::Rect bounds(std::string_view name) const { return h.find(AccessRole::Button, name)->bounds; }
    // Press on a node and move in small steps, leaving the button down.
    void start_drag(std::string_view name, float dy) {
        const Pos2 at = centre(name);
        h.headless().move_pointer(at);
        h.frame();
        h.headless().press();
        h.frame();
        for (int i = 1; i <= 4; ++i) {
            h.headless().move_pointer({at.x, at.y + dy * static_cast<float>(i) / 4.0f});
            h.frame();
        }
    }
    void move_to(Pos2 p) {
        h.headless().move_pointer(p);
        h.frame();
    }
    void release() {
        h.headless().release();
        h.frame();
    }
};

std::vector<SignalChainNode> four() {
    return {make_node("Gate", 10), make_node("Drive", 11), make_node("Amp", 12), make_node("Cab", 13)};
}

TEST(SignalChain, ClickSelectsThePipTogglesAndADoubleClickTogglesOnItsSecondClick) {
    Strip s(four());
    s.h.click(AccessRole::Button, "Drive");
    EXPECT_EQ(s.log.clicked, (std::vector<std::uint64_t>{11}));
    EXPECT_TRUE(s.log.toggled.empty());

    s.log = {};
    s.h.click(AccessRole::Button, "Bypass AMP");
    EXPECT_EQ(s.log.toggled, (std::vector<std::uint64_t>{12}));
    EXPECT_TRUE(s.log.clicked.empty()) << "the pip's click is not also the node's";

    s.log = {};
    s.h.set_time(s.h.time() + 1.0);  // well apart from the pip's click
    s.h.double_click(AccessRole::Button, "Cab");
    EXPECT_EQ(s.log.clicked, (std::vector<std::uint64_t>{13}));
    EXPECT_EQ(s.log.toggled, (std::vector<std::uint64_t>{13}));
    EXPECT_TRUE(s.log.moved.empty());
}

TEST(SignalChain, ASingleNodeDroppedAnywhereReportsPositionZero) {
    for (float dy : {-60.0f, 40.0f, 200.0f}) {
        Strip s({make_node("Amp", 5)});
        s.h.drag(AccessRole::Button, "Amp", {0, dy});
        ASSERT_EQ(s.log.moved.size(), 1u) << dy;
        EXPECT_EQ(s.log.moved[0], (SignalChainMove{5, 0})) << dy;
        EXPECT_TRUE(s.log.clicked.empty());
    }
}

TEST(SignalChain, DropTargetsFollowTheMiddlesOfTheNodes) {
    Strip s(four());
    const float below_cab = s.bounds("Cab").max.y - 2.0f;
    const float above_gate = s.bounds("Gate").min.y + 2.0f;
    const Pos2 drive = s.centre("Drive");
    s.start_drag("Drive", 12.0f);
    s.move_to({drive.x, below_cab});
    s.release();
    ASSERT_EQ(s.log.moved.size(), 1u);
    EXPECT_EQ(s.log.moved[0], (SignalChainMove{11, 3}));

    s.log = {};
    s.start_drag("Drive", -12.0f);
    s.move_to({drive.x, above_gate});
    s.release();
    ASSERT_EQ(s.log.moved.size(), 1u);
    EXPECT_EQ(s.log.moved[0], (SignalChainMove{11, 0}));
}

// The floating pill of a drag is the only thing drawn at 118 × 22.
bool pill_shown(const Harness& h) {
    for (const auto& cs : h.last().output.shapes)
        if (const auto* r = std::get_if<gui_core::RectShape>(&cs.shape.v))
            if (gui_core::width(r->rect) == 118.0f && gui_core::height(r->rect) == 22.0f) return true;
    return false;
}

TEST(SignalChain, EscapeCancelsTheDragAndIsUsedUp) {
    Strip s(four());
    s.start_drag("Gate", 40.0f);
    EXPECT_TRUE(pill_shown(s.h));
    s.h.key(Key::Escape);
    EXPECT_EQ(s.h.late().escape, 0) << "the strip acted on it";
    EXPECT_FALSE(pill_shown(s.h));
    s.move_to(s.centre("Cab"));
    s.release();
    EXPECT_TRUE(s.log.moved.empty());
    EXPECT_TRUE(s.log.clicked.empty());
    // Without a drag, Escape is left for others.
    s.h.key(Key::Escape);
    EXPECT_EQ(s.h.late().escape, 1);
}

TEST(SignalChain, AButtonReleasedOutsideTheWindowEndsTheDrag) {
    Strip s(four());
    s.start_drag("Gate", 40.0f);
    s.h.release_pointer_gone();
    s.h.frame();
    EXPECT_FALSE(pill_shown(s.h));
    s.h.frames(2);
    EXPECT_TRUE(s.log.moved.empty());
}

TEST(SignalChain, AChainThatChangesMidDragMovesOnlyTheDraggedNode) {
    Strip s(four());
    const float below_cab = s.bounds("Cab").max.y - 2.0f;
    s.start_drag("Drive", 12.0f);
    // The gate is removed while Drive is held: Drive is now first, the amp where it was.
    s.nodes.erase(s.nodes.begin());
    s.h.frame();
    s.move_to({s.centre("Amp").x, below_cab});
    s.release();
    ASSERT_EQ(s.log.moved.size(), 1u);
    EXPECT_EQ(s.log.moved[0].key, 11u);
    EXPECT_EQ(s.log.moved[0].target, 2u);

    // The dragged node itself goes away: nothing is moved.
    s.log = {};
    s.start_drag("Drive", 12.0f);
    s.nodes.erase(s.nodes.begin());
    s.h.frame();
    s.release();
    EXPECT_TRUE(s.log.moved.empty());
}

TEST(SignalChain, ReducedMotionHoldsTheDotsAtTheirPhaseOffsets) {
    Strip s({make_node("Gate", 1), make_node("Drive", 2), make_node("Amp", 3, false)},
            testkit::ThemeSetup{true, true, true});
    s.live = true;
    s.h.frames(2);
    struct Connector {
        float top, bottom;
        std::vector<float> dots;
    };
    auto connectors = [&] {
        std::vector<Connector> out;
        for (const auto& cs : s.h.last().output.shapes) {
            if (const auto* l = std::get_if<gui_core::LineSegmentShape>(&cs.shape.v)) {
                if (l->a.x == l->b.x && l->stroke.width == 1.5f) out.push_back({l->a.y, l->b.y, {}});
            } else if (const auto* c = std::get_if<gui_core::CircleShape>(&cs.shape.v)) {
                if (c->radius == 3.4f && !out.empty()) out.back().dots.push_back(c->center.y);
            }
        }
        return out;
    };
    const auto before = connectors();
    // The source's connector and the two enabled nodes'; the bypassed amp's is still.
    ASSERT_EQ(before.size(), 3u);
    const float phases[3] = {0.0f, 0.0f, 0.08f};
    for (std::size_t i = 0; i < before.size(); ++i) {
        const Connector& c = before[i];
        const float h = c.bottom - c.top;
        EXPECT_FLOAT_EQ(h, 8.0f);
        ASSERT_EQ(c.dots.size(), 2u);
        // Down the connector on half points.
        const auto at = [&](float phase) { return c.top + std::round(2.0f * phase * h) / 2.0f; };
        EXPECT_NEAR(c.dots[0], at(phases[i]), 1e-4) << i;
        EXPECT_NEAR(c.dots[1], at(phases[i] + 0.5f), 1e-4) << i;
    }
    s.h.set_time(s.h.time() + 0.3);
    s.h.frame();
    const auto after = connectors();
    ASSERT_EQ(after.size(), 3u);
    for (std::size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i].dots, before[i].dots) << "dots stand still";
}

// A live dot moves about a sixth of a point a frame and steps on half points: at 60 frames a
// second many frames leave a connector's dots where they were, and the rest move them by a half.
TEST(SignalChain, LiveDotsStepOnHalfPoints) {
    Strip s({make_node("Gate", 1)});
    s.live = true;
    s.h.set_time_step(1.0 / 60.0);
    s.h.frames(2);
    auto dots = [&] {
        std::vector<float> out;
        for (const auto& cs : s.h.last().output.shapes)
            if (const auto* c = std::get_if<gui_core::CircleShape>(&cs.shape.v); c && c->radius == 3.4f)
                out.push_back(c->center.y);
        return out;
    };
    int still = 0, moved = 0;
    std::vector<float> before = dots();
    ASSERT_FALSE(before.empty());
    for (int i = 0; i < 30; ++i) {
        s.h.frame();
        const std::vector<float> after = dots();
        ASSERT_EQ(after.size(), before.size());
        bool any = false;
        for (std::size_t k = 0; k < after.size(); ++k) {
            const float step = std::fabs(after[k] - before[k]);
            // Along its connector by a half point, or wrapped round to its top.
            EXPECT_TRUE(step < 1e-4f || std::fabs(step - 0.5f) < 1e-4f || step > 6.0f) << step;
            any = any || step >= 1e-4f;
        }
        (any ? moved : still) += 1;
        before = after;
    }
    EXPECT_GT(still, 10);
    EXPECT_GT(moved, 5);
}

// Each live connector is a primitive of its own: as the dots step, only those small primitives
// change, and the nodes, pills and labels stay the meshes they were.
TEST(SignalChain, MovingDotsChangeOnlyTheirConnectorsPrimitives) {
    Strip s({make_node("Gate", 1), make_node("Drive", 2), make_node("Room", 3)});
    s.live = true;
    s.h.set_time_step(1.0 / 60.0);
    s.h.frames(2);
    const auto same = [](const gui_core::ClippedPrimitive& a, const gui_core::ClippedPrimitive& b) {
        const auto* ma = std::get_if<gui_core::Mesh>(&a.primitive);
        const auto* mb = std::get_if<gui_core::Mesh>(&b.primitive);
        return ma && mb && a.clip_rect == b.clip_rect && ma->indices == mb->indices &&
               ma->vertices.size() == mb->vertices.size() &&
               std::equal(ma->vertices.begin(), ma->vertices.end(), mb->vertices.begin(),
                          [](const gui_core::Vertex& x, const gui_core::Vertex& y) {
                              return x.pos == y.pos && x.uv == y.uv && x.color == y.color;
                          });
    };
    std::size_t changed = 0;
    std::vector<gui_core::ClippedPrimitive> before = s.h.last().frame.primitives;
    for (int i = 0; i < 20; ++i) {
        s.h.frame();
        const std::vector<gui_core::ClippedPrimitive>& after = s.h.last().frame.primitives;
        ASSERT_EQ(after.size(), before.size());
        for (std::size_t k = 0; k < after.size(); ++k) {
            if (same(before[k], after[k])) continue;
            ++changed;
            // A connector's dots and line, with their halo: never wider than the connector's column.
            EXPECT_LE(gui_core::width(after[k].clip_rect), 10.0f) << "frame " << i << " primitive " << k;
        }
        before = after;
    }
    EXPECT_GT(changed, 0u);
}

// The dots' clock asks for frames while the chain is live and some of it can be seen; a chain
// below the window's edge, as one scrolled out of its rail is, asks for none.
TEST(SignalChain, OnlyALiveChainInSightAsksForFrames) {
    struct Case {
        const char* what;
        bool live;
        float above;
        bool asks;
    };
    const Case cases[] = {
        {"live, shown", true, 0.0f, true},
        {"stopped", false, 0.0f, false},
        {"live, only its source and first connector in sight", true, 575.0f, true},
        {"live, below the window", true, 620.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Strip s({make_node("Gate", 1), make_node("Drive", 2), make_node("Amp", 3, false)});
        s.live = c.live;
        s.above = c.above;
        s.h.frames(3);
        EXPECT_EQ(s.h.last().output.repaint_delay < gui_core::kInfinity, c.asks)
            << "repaint delay " << s.h.last().output.repaint_delay;
    }
}

TEST(SignalChain, TheDotsTravelDownWhileLive) {
    EXPECT_EQ(signal_chain::dot_offsets(0.25f, false), (std::vector<float>{0.25f}));
    EXPECT_EQ(signal_chain::dot_offsets(0.75f, true), (std::vector<float>{0.75f, 0.25f}));
}

TEST(SignalChain, BypassedNodesAreShorterAndTheirTooltipOffersToEnable) {
    Strip s({make_node("Drive", 1), make_node("Amp", 2, false)});
    EXPECT_FLOAT_EQ(gui_core::height(s.bounds("Drive")), 22.0f);
    EXPECT_FLOAT_EQ(gui_core::height(s.bounds("Amp")), 18.0f);
    EXPECT_EQ(signal_chain::tooltip_text(s.nodes[0], true),
              "A module \xE2\x80\x94 Drag to reorder \xC2\xB7 Click dot to bypass");
    EXPECT_EQ(signal_chain::tooltip_text(s.nodes[1], false), "A module \xE2\x80\x94 Click dot to enable");
}

TEST(SignalChain, AnEmptyChainShowsItsTextAndNoCaption) {
    Strip s({});
    EXPECT_TRUE(s.h.find("Empty chain"));
    EXPECT_TRUE(s.h.find("GUITAR IN"));
    EXPECT_TRUE(s.h.find("STEREO OUT"));
    EXPECT_FALSE(s.h.find("A module"));
    Strip one({make_node("Amp", 2)});
    EXPECT_TRUE(one.h.find("AMP")) << "the caption names the first node when none is selected";
    EXPECT_TRUE(one.h.find("A module"));
}

TEST(SignalChain, TerminalPillWidthsAreClamped) {
    EXPECT_FLOAT_EQ(signal_chain::terminal_width("IN"), 76.0f);
    EXPECT_FLOAT_EQ(signal_chain::terminal_width("GUITAR IN"), 6.4f * 9 + 24);
    EXPECT_FLOAT_EQ(signal_chain::terminal_width("A VERY LONG OUTPUT NAME"), 112.0f);
}

}  // namespace
}  // namespace ecomp
