// The real editor application in the plug-in's child window on an X server.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <variant>

#include "app/editor/editor_app.hpp"
#include "platform/editor/child_window_editor.hpp"
#include "plugin/vst3/run_loop.hpp"
#include "plugin/vst3/tests/host_run_loop.hpp"
#include "platform/editor/tests/child_x_server.hpp"
#include "plugin/vst3/component.hpp"
#include "testkit/required.hpp"

#include <X11/Xlib.h>

namespace kestova::plugin::vst3::test {
namespace {

using namespace std::chrono_literals;
using platform::editor::ChildWindowEditor;
using platform::editor::test_x::XServer;
namespace fs = std::filesystem;

class LiveChildWindowEditor : public ::testing::Test {
protected:
    void SetUp() override {
        if (!XServer::get().ok()) KESTOVA_COMPONENT_MISSING("x11", "Xvfb (package xvfb) did not start");
        d_ = XOpenDisplay(nullptr);
        ASSERT_NE(d_, nullptr);
        parent_ = XCreateSimpleWindow(d_, DefaultRootWindow(d_), 0, 0, 400, 300, 0, 0, 0x808080);
        XMapWindow(d_, parent_);
        XSync(d_, False);
    }
    void TearDown() override {
        if (d_) XCloseDisplay(d_);
    }
    void serve(std::chrono::milliseconds t) { loop_.run_until(std::chrono::steady_clock::now() + t); }

    Display* d_ = nullptr;
    Window parent_ = 0;
    HostRunLoop loop_;
};

// The editor on a real plug-in object, whose rig animates with nothing touched, in a child window
// under Xvfb: not one frame while the host's top-level window is unmapped, drawn again when mapped.
TEST_F(LiveChildWindowEditor, DrawsNothingWhileItsHostsWindowIsUnmapped) {
    const fs::path home = fs::temp_directory_path() / ("kestova-child-editor-" + std::to_string(::getpid()));
    fs::remove_all(home);
    fs::create_directories(home);
    ::setenv("KESTOVA_DATA_HOME", home.c_str(), 1);
    void* component = nullptr;
    ASSERT_EQ(create_component(v3_component_iid, &component), V3_OK);
    XResizeWindow(d_, parent_, 1180, 760);
    {
        auto app = std::make_unique<app::editor::EditorApp>(testing::host_bridge(component));
        auto made =
            ChildWindowEditor::attach(parent_, 1180, 760, 1.0f, window_run_loop(loop_.interface()), std::move(app));
        ASSERT_TRUE(made.ok());
        auto& ed = made.value();
        auto serve_until = [&](const std::function<bool()>& done) {
            for (const auto end = std::chrono::steady_clock::now() + 120s;
                 !done() && std::chrono::steady_clock::now() < end;)
                serve(16ms);
            return done();
        };
        // Live: frames keep coming while nothing is touched.
        ASSERT_TRUE(serve_until([&] { return ed.frames_drawn() >= 5; }));

        XUnmapWindow(d_, parent_);
        XSync(d_, False);
        const auto seen = ed.ticks() + 3;
        ASSERT_TRUE(serve_until([&] { return ed.ticks() >= seen; }));
        const auto frames = ed.frames_drawn();
        const auto later = ed.ticks() + 20;
        ASSERT_TRUE(serve_until([&] { return ed.ticks() >= later; }));
        EXPECT_EQ(ed.frames_drawn(), frames);

        XMapWindow(d_, parent_);
        XSync(d_, False);
        EXPECT_TRUE(serve_until([&] { return ed.frames_drawn() > frames; }));
        ed.detach();
    }
    (*static_cast<v3_funknown**>(component))->unref(component);
    fs::remove_all(home);
}

}  // namespace
}  // namespace kestova::plugin::vst3::test
