// The editor thread on a test surface, running the real editor application over a real plug-in
// object: the first frame (compared with a golden) and the turns of an idle editor.
#include "platform/editor/surface_editor.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

#include "app/editor/editor_app.hpp"
#include "ecomp_testkit/golden_image.hpp"
#include "ecomp_testkit/harness.hpp"
#include "plugin/vst3/component.hpp"

namespace kestova::plugin::vst3::test {
namespace {

namespace fs = std::filesystem;
using platform::editor::FrameSurfaceDescriptor;
using platform::editor::SurfaceEditor;

struct Recorder {
    std::mutex m;
    std::condition_variable changed;
    std::vector<std::vector<std::uint32_t>> frames;
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint32_t> delays;
    // The editor reads the host's events once at the start of every turn, so the reads count turns.
    int turns = 0;
    int frames_this_turn = 0;
    int most_frames_in_a_turn = 0;

    static Recorder& of(void* c) { return *static_cast<Recorder*>(c); }
    FrameSurfaceDescriptor descriptor() {
        FrameSurfaceDescriptor d;
        d.context = this;
        d.present = [](void* c, const std::uint32_t* px, std::uint32_t w, std::uint32_t h) {
            auto& r = of(c);
            std::lock_guard<std::mutex> g(r.m);
            r.frames.emplace_back(px, px + std::size_t{w} * h);
            r.most_frames_in_a_turn = std::max(r.most_frames_in_a_turn, ++r.frames_this_turn);
            r.width = w;
            r.height = h;
            r.changed.notify_all();
        };
        d.read_events = [](void* c, void*, std::uint32_t) -> std::uint32_t {
            auto& r = of(c);
            std::lock_guard<std::mutex> g(r.m);
            ++r.turns;
            r.frames_this_turn = 0;
            r.changed.notify_all();
            return 0;
        };
        d.schedule_frame = [](void* c, std::uint32_t delay, std::uint32_t) -> std::uint8_t {
            auto& r = of(c);
            std::lock_guard<std::mutex> g(r.m);
            r.delays.push_back(delay);
            r.changed.notify_all();
            return 1;
        };
        d.set_cursor = [](void*, std::uint32_t) {};
        return d;
    }
};

class SurfaceEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        home_ = fs::temp_directory_path() / ("kestova-surface-editor-" + std::to_string(::getpid()));
        fs::remove_all(home_);
        fs::create_directories(home_);
        ::setenv("KESTOVA_DATA_HOME", home_.c_str(), 1);
        ::setenv("LANGUAGE", "en", 1);
        ASSERT_EQ(create_component(v3_component_iid, &component_), V3_OK);
    }
    void TearDown() override {
        auto** unknown = static_cast<v3_funknown**>(component_);
        (*unknown)->unref(component_);
        fs::remove_all(home_);
    }
    std::optional<SurfaceEditor> start(Recorder& r, std::uint32_t w, std::uint32_t h) {
        auto app = std::make_unique<app::editor::EditorApp>(testing::host_bridge(component_));
        return SurfaceEditor::spawn(std::move(app), r.descriptor(), w, h, 1.0f, 1);
    }
    fs::path home_;
    void* component_ = nullptr;
};

// Compared only here; scripts/update-goldens writes it again.
TEST_F(SurfaceEditorTest, FirstFrameAtTheDefaultSize) {
    Recorder r;
    auto editor = start(r, 1180, 760);
    ASSERT_TRUE(editor);
    {
        std::unique_lock<std::mutex> g(r.m);
        ASSERT_TRUE(r.changed.wait_for(g, std::chrono::seconds(120), [&] { return !r.frames.empty(); }));
    }
    editor->close_and_join();
    ecomp::testkit::Image image;
    image.width = r.width;
    image.height = r.height;
    image.rgba.resize(r.frames[0].size() * 4);
    std::memcpy(image.rgba.data(), r.frames[0].data(), image.rgba.size());
    for (std::size_t i = 3; i < image.rgba.size(); i += 4) ASSERT_EQ(image.rgba[i], 255) << "pixel " << i / 4;

    ecomp::testkit::expect_matches_golden(image, KESTOVA_TEST_DATA_DIR, "editor_first_frame_1180", KESTOVA_BUILD_DIR);
}

TEST_F(SurfaceEditorTest, EveryTurnDrawsAtMostOneFrameAndWaitsWithinTheHostsBounds) {
    Recorder r;
    auto editor = start(r, 940, 620);
    ASSERT_TRUE(editor);
    {
        std::unique_lock<std::mutex> g(r.m);
        ASSERT_TRUE(r.changed.wait_for(g, std::chrono::seconds(120), [&] { return r.turns >= 30; }));
    }
    editor->close_and_join();
    std::lock_guard<std::mutex> g(r.m);
    // A frame that took longer than a frame time goes straight on to the next turn without a wait,
    // so on a loaded machine there may be more frames than waits; never two frames in one turn.
    EXPECT_EQ(r.most_frames_in_a_turn, 1);
    EXPECT_GE(r.turns, 30);
    for (std::uint32_t d : r.delays) {
        EXPECT_GE(d, 1u);
        EXPECT_LE(d, 25u);
    }
    EXPECT_EQ(r.width, 940u);
    EXPECT_EQ(r.height, 620u);
}

}  // namespace
}  // namespace kestova::plugin::vst3::test
