// The footswitch: LED size, breathing, eases under reduced motion, and the key that activates it.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <tuple>

#include "ecomp/stomp_switch.hpp"
#include "ecomp_testkit/harness.hpp"

namespace ecomp {
namespace {

using gui_core::Color32;
using gui_core::Rect;
using testkit::Harness;
using testkit::ThemeSetup;

// Draws the footswitch in a headless harness and judges it from what a frame leaves behind: the
// painted shapes and the accessibility record labelled "Gate power". The switch is built anew in
// each frame from an Options value that the UI closure holds by reference, so a test changes the
// switch by editing that value between frames. The LED is found again by its geometry, and its
// fill is collected over timed frames to tell breathing from a steady light.
constexpr Color32 kAccent{0x6a, 0xd4, 0x76, 255};

struct Options {
    bool lit = true, pulse = true, pulse_allowed = true;
    float width = 34, height = 22;
};

StompSwitch make(const Options& o) {
    return StompSwitch(gui_core::Id::make("ks-stomp"), "Gate power")
        .color(kAccent)
        .size(o.width, o.height)
        .led_size(16, 4.4f)
        .pulse_period(2.2f)
        .lit(o.lit)
        .pulse(o.pulse)
        .pulse_allowed(o.pulse_allowed)
        .corner_radius(5);
}

// The fill of the LED bar: the filled rectangle of exactly the LED's size at the body's centre.
std::optional<Color32> led_fill(const gui_core::HeadlessFrame& f, Rect body, gui_core::Vec2 led) {
    for (const auto& cs : f.output.shapes) {
        const auto* r = std::get_if<gui_core::RectShape>(&cs.shape.v);
        // The body is built with a corner radius of 5, so asking for 2 keeps the body's own
        // rectangle from passing as the LED.
        if (!r || r->corner_radius != gui_core::CornerRadius::same(2)) continue;
        // Sizes and centres come out of float layout arithmetic, hence a tolerance instead of
        // equality.
        if (std::abs(gui_core::width(r->rect) - led.x) < 1e-3f && std::abs(gui_core::height(r->rect) - led.y) < 1e-3f &&
            gui_core::distance(gui_core::center(r->rect), gui_core::center(body)) < 1e-3f)
            return r->fill;
    }
    return std::nullopt;
}

TEST(StompSwitchLed, TinyBodyStillGetsTheSmallestLed) {
    EXPECT_EQ(stomp_switch::led_size({12, 8}, {16, 4.4f}), (gui_core::Vec2{4, 2}));
    EXPECT_EQ(stomp_switch::led_size({6, 3}, {16, 4.4f}), (gui_core::Vec2{4, 2}));
    EXPECT_EQ(stomp_switch::led_size({34, 22}, {16, 4.4f}), (gui_core::Vec2{16, 4.4f}));
    // The expected sizes fit a margin of 8 in width and 6 in height: 20 - 8 = 12 and 9 - 6 = 3. A
    // 6 by 3 body would go negative, so the 4 by 2 minimum applies, and a 34 by 22 body has room
    // for the full request.
    EXPECT_EQ(stomp_switch::led_size({20, 9}, {16, 4.4f}), (gui_core::Vec2{12, 3}));

    Harness h;
    Options o;
    o.width = 12;
    o.height = 8;
    h.set_ui([&](gui_core::Ui& ui) { make(o).show(ui); });
    h.frame();
    const auto rec = h.find(gui_core::AccessRole::Button, "Gate power");
    ASSERT_TRUE(rec);
    // The painted bar has to agree with the size calculation checked above.
    EXPECT_TRUE(led_fill(h.last(), rec->bounds, {4, 2}).has_value());
}

// The LED colours over a few frames a third of a breathing period apart.
std::set<std::tuple<int, int, int, int>> led_colours(Harness& h, const Options& o, int frames) {
    std::set<std::tuple<int, int, int, int>> out;
    // The closure stays installed after this function returns and refers to the caller's options,
    // so these must outlive any later frame of the harness.
    h.set_ui([&](gui_core::Ui& ui) { make(o).show(ui); });
    // With a period of 2.2 s, five frames 0.7 s apart span more than one full breath and land on
    // different phases.
    h.set_time_step(0.7);
    for (int i = 0; i < frames; ++i) {
        h.frame();
        const auto rec = h.find(gui_core::AccessRole::Button, "Gate power");
        const auto c = led_fill(h.last(), rec->bounds, {16, 4.4f});
        // A frame without a matching LED adds nothing, so an LED that is never found gives an
        // empty set, not a single colour.
        if (c) out.insert({c->r, c->g, c->b, c->a});
    }
    return out;
}

TEST(StompSwitchBreathing, BreathesWhileLivePulseIsAllowedOnly) {
    Harness h;
    Options o;
    led_colours(h, o, 4);  // let the on state ease in
    EXPECT_GT(led_colours(h, o, 5).size(), 1u);

    // Pointers to members let one loop clear a single condition per turn while the other two stay
    // true.
    for (auto clear : {&Options::pulse, &Options::pulse_allowed, &Options::lit}) {
        Harness s;
        Options still;
        led_colours(s, still, 4);
        still.*clear = false;
        // These two frames let the change settle, so that a remaining ease is not counted as
        // breathing.
        led_colours(s, still, 2);
        EXPECT_EQ(led_colours(s, still, 5).size(), 1u);
    }
}

TEST(StompSwitchBreathing, ReducedMotionStopsBreathingAndJumpsTheEases) {
    ThemeSetup theme;
    theme.reduced_motion = true;
    Harness h(theme);
    Options o;
    o.lit = false;
    // One unlit frame gives the switch an off state to leave; the jump to full colour is then a
    // real transition.
    led_colours(h, o, 1);
    o.lit = true;
    h.set_ui([&](gui_core::Ui& ui) { make(o).show(ui); });
    h.frame();
    const auto rec = h.find(gui_core::AccessRole::Button, "Gate power");
    // Fully on in the very frame the switch was lit: the LED is the accent.
    EXPECT_EQ(led_fill(h.last(), rec->bounds, {16, 4.4f}), kAccent);
    // The options still ask for the pulse and allow it, so only reduced motion can be holding the
    // colour steady.
    EXPECT_EQ(led_colours(h, o, 5).size(), 1u);
}

TEST(StompSwitchBreathing, OffSwitchShowsTheBorderColour) {
    Harness h;
    Options o;
    o.lit = false;
    h.set_ui([&](gui_core::Ui& ui) { make(o).show(ui); });
    h.frame();
    h.frame();
    const auto rec = h.find(gui_core::AccessRole::Button, "Gate power");
    const Theme t = Theme::default_theme();
    EXPECT_EQ(led_fill(h.last(), rec->bounds, {16, 4.4f}), t.border);
}

TEST(StompSwitchKeys, SpaceOnTheFocusedSwitchActsOnceAndIsUsedUp) {
    for (gui_core::Key key : {gui_core::Key::Space, gui_core::Key::Enter}) {
        Harness h;
        Options o;
        int clicks = 0;
        h.set_ui([&](gui_core::Ui& ui) {
            if (make(o).show(ui).clicked()) {
                ++clicks;
                // The caller owns the lit state: the switch only reports the click and the closure
                // flips the flag.
                o.lit = !o.lit;
            }
        });
        h.frame();
        ASSERT_TRUE(h.focus(gui_core::AccessRole::Button, "Gate power"));
        h.key(key);
        EXPECT_EQ(clicks, 1);
        EXPECT_FALSE(o.lit);
        EXPECT_FALSE(h.late().any()) << h.late().text();
        h.frame();  // the next frame shows the caller's new state
        const auto rec = h.find(gui_core::AccessRole::Button, "Gate power");
        ASSERT_TRUE(rec);
        EXPECT_FALSE(rec->toggled == gui_core::Toggled::True);
    }
}

TEST(StompSwitchKeys, PointerClickToggles) {
    Harness h;
    Options o;
    int clicks = 0;
    h.set_ui([&](gui_core::Ui& ui) {
        // The options are left alone here; only the reported click counts.
        if (make(o).show(ui).clicked()) ++clicks;
    });
    h.frame();
    ASSERT_TRUE(h.click(gui_core::AccessRole::Button, "Gate power"));
    EXPECT_EQ(clicks, 1);
}

}  // namespace
}  // namespace ecomp
