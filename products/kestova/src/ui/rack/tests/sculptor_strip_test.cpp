// The Tone Sculptor strip through headless frames: when its screen's clock asks for frames.
#include "ui/rack/sculptor/strip.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "ecomp_testkit/harness.hpp"
#include "ui/testkit/view_fixture.hpp"

namespace kestova::ui::rack::sculptor {
namespace {

// The screen animates while the engine runs and the screen can be seen; scrolled below the
// window's edge, as it is at the top of a rack scrolled down, it asks for no frame at all.
TEST(SculptorStrip, OnlyAScreenInSightAsksForFrames) {
    struct Case {
        const char* what;
        bool running;
        float above;
        bool asks;
    };
    const Case cases[] = {
        {"running, shown", true, 0.0f, true},
        {"engine stopped", false, 0.0f, false},
        {"running, below the window", true, 800.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ecomp::testkit::Harness h({}, {944.0f, 600.0f});
        testkit::ViewFixture f;
        f.engine_running = c.running;
        h.set_ui([&](gui_core::Ui& ui) {
            if (c.above > 0.0f) ui.add_space(c.above);
            app::core::ActionQueue q;
            show(ui, f.view(), q);
        });
        h.frames(40);  // past the strip's own transitions
        EXPECT_EQ(h.last().output.repaint_delay < gui_core::kInfinity, c.asks)
            << "repaint delay " << h.last().output.repaint_delay;
    }
}

// The screen's curve moves every frame while the engine runs, the tubes only with the amp's
// meter, in steps: frames that move the curve alone change one primitive, so a renderer keeps
// the tubes' layer; a meter that takes a step changes the tubes' own primitive as well.
TEST(SculptorStrip, TheTubesAreDrawnAgainOnlyWhenTheAmpsMeterTakesAStep) {
    ecomp::testkit::Harness h({}, {944.0f, 600.0f});
    // Frames further apart than the screen's thirtieth of a second: each takes the meters anew.
    h.set_time_step(0.05);
    testkit::ViewFixture f;
    f.engine_running = true;
    f.meters.input_db = -12.0f;  // above the amp's share of the screen's brightness
    f.meters.amp_meter = 0.5f;
    h.set_ui([&](gui_core::Ui& ui) {
        app::core::ActionQueue q;
        show(ui, f.view(), q);
    });
    h.frames(40);
    const auto changed_between = [&](const std::vector<gui_core::ClippedPrimitive>& before) {
        const std::vector<gui_core::ClippedPrimitive>& after = h.last().frame.primitives;
        EXPECT_EQ(before.size(), after.size());
        int n = 0;
        for (std::size_t i = 0; i < std::min(before.size(), after.size()); ++i) {
            const auto& a = std::get<gui_core::Mesh>(before[i].primitive).vertices;
            const auto& b = std::get<gui_core::Mesh>(after[i].primitive).vertices;
            const bool same =
                before[i].clip_rect == after[i].clip_rect && a.size() == b.size() &&
                std::equal(a.begin(), a.end(), b.begin(), [](const gui_core::Vertex& x, const gui_core::Vertex& y) {
                    return x.pos == y.pos && x.uv == y.uv && x.color == y.color;
                });
            n += same ? 0 : 1;
        }
        return n;
    };
    for (const float amp : {0.5f, 0.51f}) {  // within one step
        SCOPED_TRACE(amp);
        f.meters.amp_meter = amp;
        const std::vector<gui_core::ClippedPrimitive> before = h.last().frame.primitives;
        h.frame();
        EXPECT_EQ(changed_between(before), 1);
    }
    f.meters.amp_meter = 0.9f;
    const std::vector<gui_core::ClippedPrimitive> before = h.last().frame.primitives;
    h.frame();
    EXPECT_EQ(changed_between(before), 2);
}

}  // namespace
}  // namespace kestova::ui::rack::sculptor
