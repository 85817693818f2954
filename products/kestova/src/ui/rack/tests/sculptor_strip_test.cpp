// The Tone Sculptor strip through headless frames: when its screen's clock asks for frames.
#include "ui/rack/sculptor/strip.hpp"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace kestova::ui::rack::sculptor
