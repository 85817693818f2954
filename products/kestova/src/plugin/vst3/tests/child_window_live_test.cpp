// The real editor application in the plug-in's child window on an X server.
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <cmath>
#include <memory>
#include <mutex>
#include <numbers>
#include <optional>
#include <variant>
#include <vector>

#include "app/editor/editor_app.hpp"
#include "platform/editor/child_window_editor.hpp"
#include "platform/editor/run_loop.hpp"
#include "plugin/core/engine.hpp"
#include "plugin/vst3/component.hpp"
#include "testkit/alloc_counter.hpp"
#include "testkit/required.hpp"

#include <X11/Xlib.h>

#include "platform/editor/tests/parent_window.hpp"
#include "plugin/vst3/tests/hand_run_loop.hpp"

namespace kestova::plugin::vst3::test {
namespace {

using platform::editor::ChildWindowEditor;
namespace fs = std::filesystem;

// One block of a tone through the plug-in's chain, as the host's process plays it: the meters move.
void play_tone(core::PluginEngine& engine, std::uint64_t& at) {
    std::vector<float> left(256), right(256);
    for (std::size_t i = 0; i < left.size(); ++i, ++at)
        left[i] = right[i] =
            0.3f * std::sin(2.0f * std::numbers::pi_v<float> * 196.0f * static_cast<float>(at) / 48000.0f);
    (void)engine.play({}, true, core::AudioBlock{left.data(), right.data(), false, left.data(), right.data(), 256});
}

// The editor's clock, moved a tick's length before each turn: frames, deadlines and animations
// follow the turns, not the machine's speed.
class TickClock {
public:
    platform::editor::ChildClock source() const {
        return [now = now_] { return *now; };
    }
    void advance() { *now_ += std::chrono::nanoseconds(platform::editor::kChildTickNanoseconds); }

private:
    std::shared_ptr<std::chrono::steady_clock::time_point> now_ =
        std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::hours(1000));
};

// Far more turns than any wait below needs: a bound against a fault that never ends the wait.
constexpr int kTurnLimit = 20000;

class LiveChildWindowEditor : public platform::editor::test_x::ParentWindowTest {
protected:
    LiveChildWindowEditor() : ParentWindowTest(1180, 760) {}
    void SetUp() override {
        ParentWindowTest::SetUp();
        if (!set_up()) return;
        home_ = fs::temp_directory_path() / ("kestova-child-editor-" + std::to_string(::getpid()));
        fs::remove_all(home_);
        fs::create_directories(home_);
        ::setenv("KESTOVA_DATA_HOME", home_.c_str(), 1);
        ASSERT_EQ(create_component(v3_component_iid, &component_), V3_OK);
    }
    void TearDown() override {
        if (component_) (*static_cast<v3_funknown**>(component_))->unref(component_);
        ParentWindowTest::TearDown();
        fs::remove_all(home_);
    }
    // The real editor application of the plug-in object in a child of the test's window, turned
    // by hand on the test's clock.
    std::optional<ChildWindowEditor> attach() {
        auto app = std::make_unique<app::editor::EditorApp>(testing::host_bridge(component_));
        app_ = app.get();
        auto made = ChildWindowEditor::attach(parent_, 1180, 760, 1.0f, std::make_unique<HandRunLoop>(calls_),
                                              std::move(app), nullptr, clock_.source());
        if (!made.ok()) return std::nullopt;
        return std::move(made).value();
    }
    // One tick's length later: the window's connection, then the tick.
    void turn() {
        clock_.advance();
        calls_->turn();
    }
    // Turns until `done`, each turn after `before` (a block of audio, say); false if it never is.
    bool turn_until(const std::function<bool()>& done, const std::function<void()>& before = nullptr) {
        for (int i = 0; i < kTurnLimit && !done(); ++i) {
            if (before) before();
            turn();
        }
        return done();
    }
    bool window_viewable(ChildWindowEditor& ed) {
        bool viewable = false;
        EXPECT_TRUE(ed.with_window([&](platform::editor::ChildWindow& w) { viewable = w.viewable(); }));
        return viewable;
    }
    // Turns until the window has taken in the server's word that it is (or is no longer) viewable.
    bool turn_until_viewable(ChildWindowEditor& ed, bool viewable, const std::function<void()>& before = nullptr) {
        return turn_until(
            [&] {
                if (window_viewable(ed) == viewable) return true;
                calls_->wait_readable();
                return false;
            },
            before);
    }

    fs::path home_;
    void* component_ = nullptr;
    std::shared_ptr<HandRunLoop::Calls> calls_ = std::make_shared<HandRunLoop::Calls>();
    TickClock clock_;
    app::editor::EditorApp* app_ = nullptr;
};

// The editor on a real plug-in object playing a tone, whose rig animates with nothing touched, in
// a child window under Xvfb: a frame on every tick while it plays, not one while the host's
// top-level window is unmapped, drawn again when mapped.
TEST_F(LiveChildWindowEditor, DrawsNothingWhileItsHostsWindowIsUnmapped) {
    auto ed = attach();
    ASSERT_TRUE(ed);
    core::PluginEngine& engine = testing::host_bridge(component_)->engine();
    std::uint64_t at = 0;
    const auto play = [&] { play_tone(engine, at); };
    // Settled in (the first frames lay out, the user rigs' listing answers), every tick with
    // audio draws: the meters move.
    ASSERT_TRUE(turn_until([&] { return ed->frames_drawn() >= 5 && !app_->worker_pending(); }, play));
    const auto drawn = ed->frames_drawn();
    for (int i = 0; i < 10; ++i) {
        play();
        turn();
    }
    EXPECT_EQ(ed->frames_drawn(), drawn + 10);

    XUnmapWindow(d_, parent_);
    XSync(d_, False);
    ASSERT_TRUE(turn_until_viewable(*ed, false, play));
    const auto frames = ed->frames_drawn();
    const auto ticks = ed->ticks();
    for (int i = 0; i < 30; ++i) {
        play();
        turn();
    }
    EXPECT_EQ(ed->ticks(), ticks + 30);
    EXPECT_EQ(ed->frames_drawn(), frames);

    XMapWindow(d_, parent_);
    XSync(d_, False);
    ASSERT_TRUE(turn_until_viewable(*ed, true, play));
    EXPECT_TRUE(turn_until([&] { return ed->frames_drawn() > frames; }, play));
    ed->detach();
}

// A plug-in that hears nothing: once the editor has drawn what it shows, its ticks draw no new
// frame and each costs the check of the plug-in's state alone, without one allocation.
TEST_F(LiveChildWindowEditor, ASilentPluginsEditorDrawsNothingNewAndItsIdleTicksAllocateNothing) {
    auto ed = attach();
    ASSERT_TRUE(ed);
    // Until the editor has settled: twenty turns in a row without a frame (the first frames lay
    // out, fonts come in, the user rigs' listing answers, transitions end).
    int still = 0;
    for (int i = 0; i < kTurnLimit && still < 20; ++i) {
        const auto before = ed->frames_drawn();
        turn();
        still = ed->frames_drawn() == before && before > 0 ? still + 1 : 0;
    }
    ASSERT_EQ(still, 20);
    const auto frames = ed->frames_drawn();
    const auto ticks = ed->ticks();
    testkit::AllocStats idle;
    for (int i = 0; i < 60; ++i) {
        clock_.advance();
        testkit::ThreadAllocCounter counter;
        calls_->turn();
        idle.allocations += counter.stats().allocations;
        idle.frees += counter.stats().frees;
    }
    EXPECT_EQ(ed->ticks(), ticks + 60);
    EXPECT_EQ(ed->frames_drawn(), frames);
    EXPECT_TRUE(idle.clean()) << idle.allocations << " allocations, " << idle.frees << " frees";
    ed->detach();
}

}  // namespace
}  // namespace kestova::plugin::vst3::test
