// The rack fader and the knob cell through headless frames: gesture brackets, double click,
// switched-off modules, and the page's guard for a drag whose control disappears.
#include "ui/widgets/fader.hpp"

#include <gtest/gtest.h>

#include "ui/testkit/frame_cycle.hpp"
#include "ui/widgets/gesture_guard.hpp"

namespace kestova::ui::widgets {
namespace {

using app::core::Action;
using domain::ModuleKind;
using gui_core::AccessRole;

enum class Shown { Fader, Knob, Nothing };

struct Rig {
    ecomp::testkit::Harness h;
    testkit::FrameCycle cycle{h};
    ModuleKind kind = ModuleKind::Boost;
    std::size_t index = 0;  // the boost's gain, the catalogue's fader
    float value;
    bool interactive = true;
    Shown shown = Shown::Fader;

    const domain::ControlDescriptor& d() const { return domain::MODULE_CATALOGUE[kind].controls[index]; }

    explicit Rig(Shown what = Shown::Fader) : shown(what) {
        if (what == Shown::Knob) kind = ModuleKind::Drive;
        value = d().min;
        cycle.set_show([this](gui_core::Ui& ui, app::core::UiFlags&) {
            app::core::ActionQueue q;
            if (shown == Shown::Fader) fader(ui, kind, index, d(), value, interactive, q);
            if (shown == Shown::Knob) knob_cell(ui, kind, index, d(), value, interactive, q);
            gesture_guard::finish(ui.ctx(), q);  // what the page does after its cards
            // The application applies the last set value before the next frame.
            for (const Action& a : q.actions())
                if (const auto* s = a.get_if<Action::SetParameter>()) value = s->value;
            return q.take();
        });
        h.frame();
    }
    std::optional<gui_core::AccessNode> control() const {
        for (const auto& n : h.records())
            if (n.role == AccessRole::Slider && n.name && n.name->starts_with(d().label)) return n;
        return std::nullopt;
    }
    // Every frame's actions joined, one frame per line group.
    std::string all() const {
        std::string out;
        for (const auto& f : cycle.history()) out += testkit::actions_text(f);
        return out;
    }
    int count(std::string_view name) const {
        int n = 0;
        for (const auto& f : cycle.history())
            for (const auto& a : f) n += testkit::action_text(a).starts_with(name);
        return n;
    }
};

TEST(Fader, OneTrackHeightUpSpansTheRangeInOneGesture) {
    Rig r;
    const auto c = r.control();
    ASSERT_TRUE(c);
    r.h.drag_from(gui_core::center(c->bounds), {0.0f, -42.0f});
    EXPECT_EQ(r.count("BeginParameterGesture"), 1) << r.all();
    EXPECT_EQ(r.count("EndParameterGesture"), 1) << r.all();
    EXPECT_GE(r.count("SetParameter"), 1);
    EXPECT_FLOAT_EQ(r.value, r.d().max);
    // The begin comes before the first set, the end after the last.
    const std::string all = r.all();
    EXPECT_LT(all.find("BeginParameterGesture"), all.find("SetParameter"));
    EXPECT_GT(all.find("EndParameterGesture"), all.rfind("SetParameter"));
}

TEST(Fader, ShiftDragIsFine) {
    Rig r;
    r.h.drag_from(gui_core::center(r.control()->bounds), {0.0f, -42.0f}, gui_core::Modifiers::shift_mod());
    EXPECT_NEAR(r.d().to_normalized(r.value), 0.084f, 1e-3);
}

TEST(Fader, DoubleClickRestoresTheDefaultAndAClickChangesNothing) {
    Rig r;
    const gui_core::Pos2 at = gui_core::center(r.control()->bounds);
    r.h.click_at(at);
    EXPECT_EQ(r.count("SetParameter"), 0) << r.all();
    r.h.set_time(r.h.time() + 2.0);  // so the single click does not pair with the next one
    r.h.double_click_at(at);
    EXPECT_EQ(r.count("SetParameter"), 1) << r.all();
    EXPECT_FLOAT_EQ(r.value, r.d().clamp(r.d().default_value));
    EXPECT_EQ(r.count("BeginParameterGesture"), 0);
}

TEST(Fader, SwitchedOffModulesPushNothing) {
    for (Shown what : {Shown::Fader, Shown::Knob}) {
        Rig r(what);
        r.interactive = false;
        r.h.frame();
        const auto c = r.control();
        ASSERT_TRUE(c);
        r.h.drag_from(gui_core::center(c->bounds), {0.0f, -30.0f});
        r.h.double_click_at(gui_core::center(c->bounds));
        EXPECT_EQ(r.all(), "");
    }
}

TEST(KnobCell, DragIsOneGestureWithBeginAndSetInTheFirstFrame) {
    Rig r(Shown::Knob);
    const auto c = r.control();
    ASSERT_TRUE(c);
    r.h.drag_from(gui_core::center(c->bounds), {0.0f, -40.0f});
    EXPECT_EQ(r.count("BeginParameterGesture"), 1) << r.all();
    EXPECT_EQ(r.count("EndParameterGesture"), 1) << r.all();
    EXPECT_GE(r.count("SetParameter"), 1);
    bool begin_frame_sets = false;
    for (const auto& f : r.cycle.history()) {
        const std::string t = testkit::actions_text(f);
        if (t.find("BeginParameterGesture") != std::string::npos)
            begin_frame_sets = t.find("SetParameter") != std::string::npos;
    }
    EXPECT_TRUE(begin_frame_sets) << r.all();
}

// A drag in progress whose control goes away: switched off, or not drawn at all (removed or
// collapsed). The frame in which that happens ends the gesture, exactly once.
TEST(GestureGuard, AVanishedControlStillEndsItsGesture) {
    struct Case {
        const char* what;
        Shown control;
        bool switch_off;  // else stop drawing it
    };
    const Case cases[] = {
        {"knob, module switched off", Shown::Knob, true},
        {"knob, module removed", Shown::Knob, false},
        {"fader, module switched off", Shown::Fader, true},
        {"fader, card collapsed", Shown::Fader, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig r(c.control);
        const auto ctl = r.control();
        ASSERT_TRUE(ctl);
        auto& hl = r.h.headless();
        hl.move_pointer(gui_core::center(ctl->bounds));
        r.h.frame();
        hl.press();
        r.h.frame();
        for (int i = 1; i <= 3; ++i) {
            hl.move_pointer(gui_core::center(ctl->bounds) + gui_core::Vec2{0.0f, -8.0f * static_cast<float>(i)});
            r.h.frame();
        }
        ASSERT_EQ(r.count("BeginParameterGesture"), 1) << r.all();
        ASSERT_EQ(r.count("EndParameterGesture"), 0) << r.all();

        if (c.switch_off) r.interactive = false;
        else r.shown = Shown::Nothing;
        hl.move_pointer(gui_core::center(ctl->bounds) + gui_core::Vec2{0.0f, -40.0f});
        r.h.frame();
        ASSERT_FALSE(r.cycle.applied().empty());
        EXPECT_EQ(testkit::action_text(r.cycle.applied().back()),
                  "EndParameterGesture module-control " + std::string(domain::module_kind_id(r.kind)) + " 0");
        hl.release();
        r.h.frame();
        r.h.frame();
        EXPECT_EQ(r.count("EndParameterGesture"), 1) << r.all();
    }
}

}  // namespace
}  // namespace kestova::ui::widgets
