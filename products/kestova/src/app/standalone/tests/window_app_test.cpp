// The application object with its GUI context over the headless harness, a scripted engine and a
// temporary data directory: the frame cycle applies a frame's actions once, the close guard, the
// window title, the product palette from the first frame, the accessibility dump and the order
// in which the object ends.
#include "app/standalone/window_app.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string_view>
#include <thread>

#include "quiet_engine.hpp"
#include "ui/a11y/ui_dump.hpp"
#include "ecomp/style.hpp"
#include "ecomp_testkit/harness.hpp"
#include "storage/settings_store.hpp"
#include "testkit/wait.hpp"

namespace fs = std::filesystem;

namespace kestova::app::standalone {
namespace {

using gui_core::AccessRole;
using gui_core::Key;

// What ended and what was saved, in order, from the window's thread and the settings writer's.
class EndLog {
public:
    void add(std::string entry) {
        std::lock_guard<std::mutex> g(m_);
        entries_.push_back(std::move(entry));
        changed_.notify_all();
    }
    std::vector<std::string> entries() const {
        std::lock_guard<std::mutex> g(m_);
        return entries_;
    }
    // Waits (within the generous test limit) until the entry is there.
    void wait_for(std::string_view entry) {
        std::unique_lock<std::mutex> g(m_);
        changed_.wait_for(g, testkit::kGenerousWait,
                          [&] { return std::find(entries_.begin(), entries_.end(), entry) != entries_.end(); });
    }

private:
    mutable std::mutex m_;
    std::condition_variable changed_;
    std::vector<std::string> entries_;
};

// An engine that never runs; it counts its starts and notes when it ends.
class IdleEngine : public test::QuietEngine {
public:
    IdleEngine(std::shared_ptr<EndLog> log, std::shared_ptr<int> starts)
        : log_(std::move(log)), starts_(std::move(starts)) {}
    ~IdleEngine() override { log_->add("engine"); }
    void start(const storage::AudioSettings&, const domain::RackState&, shared::StatusNotice&) override { ++*starts_; }

private:
    std::shared_ptr<EndLog> log_;
    std::shared_ptr<int> starts_;
};

// What a running engine reports, set by the test between frames.
struct Playing {
    backend::ChainMeterValues meters;
    std::optional<std::string> error;
};

// An engine that runs a stream on "system" and reports the test's meters and stream error.
class PlayingEngine : public IdleEngine {
public:
    PlayingEngine(std::shared_ptr<EndLog> log, std::shared_ptr<int> starts, std::shared_ptr<Playing> playing)
        : IdleEngine(std::move(log), std::move(starts)), playing_(std::move(playing)) {}
    bool running() const override { return true; }
    std::optional<StreamInfo> stream() const override {
        return StreamInfo{.device_text = "system", .settings = {}, .sample_rate = 48000, .buffer_frames = 256};
    }
    std::optional<backend::ChainMeterValues> meters() const override { return playing_->meters; }
    std::optional<std::string> stream_error_text() const override { return playing_->error; }

private:
    std::shared_ptr<Playing> playing_;
};

class WindowAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        home = fs::temp_directory_path() / ("kestova-window-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(home);
        fs::create_directories(home);
        ::setenv("KESTOVA_DATA_HOME", home.c_str(), 1);
    }
    void TearDown() override {
        window.reset();
        ::unsetenv("KESTOVA_DATA_HOME");
        fs::remove_all(home);
    }

    StartOptions options(storage::StoredSettings settings = storage::StoredSettings::make_default()) {
        StartOptions o;
        o.load_settings = [settings] { return LoadedSettings{settings, std::nullopt, std::nullopt}; };
        o.make_parts = [log = log, starts = starts, playing = playing, hold = hold_saves_until_the_engine_ends](
                           LoadedSettings loaded, std::function<void()> repaint) {
            AppParts parts;
            parts.stored = std::move(loaded.settings);
            parts.engine = playing ? std::make_unique<PlayingEngine>(log, starts, playing)
                                   : std::make_unique<IdleEngine>(log, starts);
            parts.device_lister = [] { return DeviceListing(shared::DeviceLists{}); };
            parts.start_lister = [starts] {
                shared::DeviceLists lists;
                lists.outputs = {"Listed at start " + std::to_string(*starts)};
                return DeviceListing(lists);
            };
            parts.repaint = std::move(repaint);
            parts.save = [log, hold](const storage::StoredSettings&) -> storage::settings_store::WriteResult {
                if (hold) log->wait_for("engine");
                log->add("settings");
                return {};
            };
            return parts;
        };
        return o;
    }

    // The window on the harness: logic before a frame's first pass, as the shell calls it.
    void open(StartOptions o) {
        window = std::make_unique<WindowApp>(
            h.ctx(), [this] { ++wakes; }, std::move(o));
        h.set_ui([this](gui_core::Ui& root) {
            if (root.ctx().current_pass_index() == 0) window->logic(root.ctx());
            window->ui(root);
        });
        h.frames(2);
    }

    std::vector<gui_core::ViewportCommand> commands() const { return h.last().output.platform_output.commands; }
    template <class T>
    bool sent() const {
        for (const auto& c : commands())
            if (std::holds_alternative<T>(c)) return true;
        return false;
    }

    fs::path home;
    std::shared_ptr<EndLog> log = std::make_shared<EndLog>();
    std::shared_ptr<int> starts = std::make_shared<int>(0);
    // The writer's save then waits until the engine has ended: had the window ended its settings
    // first, it would wait for nothing and note the save before the engine.
    bool hold_saves_until_the_engine_ends = false;
    // When set, the engine runs and reports these.
    std::shared_ptr<Playing> playing;
    ecomp::testkit::Harness h{{}, {1180, 760}};
    std::unique_ptr<WindowApp> window;
    int wakes = 0;
};

TEST_F(WindowAppTest, APressInADiscardedFirstPassActsOnce) {
    open(options());
    App& app = window->app();
    ASSERT_FALSE(app.state.bypass);
    // Space toggles bypass: applied twice it would read false again.
    h.discard(1);
    h.key(Key::Space);
    EXPECT_EQ(h.last().output.passes, 2);
    EXPECT_TRUE(app.state.bypass);
    h.frame();
    EXPECT_TRUE(app.state.bypass);

    std::optional<gui_core::AccessNode> logo;
    for (const auto& n : h.last().output.accessibility)
        if (n.name == "Kestova \u00B7 About") logo = n;
    ASSERT_TRUE(logo);
    h.move_to(gui_core::center(logo->bounds));
    h.headless().press();
    h.frame();
    h.headless().release();
    h.discard(1);
    h.frame();
    EXPECT_TRUE(app.state.ui_flags.about_open);
}

// The first frame does not wait for the audio: the devices are listed and the engine starts once,
// in the frame after it, which the first frame asks for itself (nothing else may come to wake the
// window).
TEST_F(WindowAppTest, AudioStartsOnceInTheFrameAfterTheFirst) {
    window = std::make_unique<WindowApp>(
        h.ctx(), [this] { ++wakes; }, options());
    h.set_ui([this](gui_core::Ui& root) {
        if (root.ctx().current_pass_index() == 0) window->logic(root.ctx());
        window->ui(root);
    });
    EXPECT_EQ(*starts, 0);
    EXPECT_TRUE(window->app().audio.device_lists.outputs.empty());
    EXPECT_EQ(window->app().state.status_line, "Starting audio");
    const int wakes_before = wakes;
    h.frame();
    EXPECT_EQ(*starts, 0);
    EXPECT_GT(wakes, wakes_before);
    h.frame();
    EXPECT_EQ(*starts, 1);
    // The devices were listed once, in that frame, before the start.
    EXPECT_EQ(window->app().audio.device_lists.outputs, std::vector<std::string>{"Listed at start 0"});
    h.frames(3);
    EXPECT_EQ(*starts, 1);
}

TEST_F(WindowAppTest, CloseGuardAsksOnceAndQuitWithoutSavingClosesNextFrame) {
    open(options());
    App& app = window->app();
    // No unsaved edits: a close request is let through.
    h.headless().viewport().close_requested = true;
    h.frame();
    EXPECT_FALSE(sent<gui_core::viewport_command::CancelClose>());

    app.rig.current().tempo_bpm += 10.0f;
    ASSERT_TRUE(app.rig.is_dirty());
    h.frame();
    EXPECT_TRUE(sent<gui_core::viewport_command::CancelClose>());
    ASSERT_TRUE(app.state.ui_flags.pending_dialog.get_if<PendingDialog::UnsavedOnQuit>());
    EXPECT_FALSE(app.state.ui_flags.pending_dialog.get_if<PendingDialog::UnsavedOnQuit>()->user_rig);
    h.frame();  // a second close while it waits leaves it as it is
    EXPECT_TRUE(sent<gui_core::viewport_command::CancelClose>());
    EXPECT_EQ(app.state.ui_flags.pending_dialog, PendingDialog(PendingDialog::UnsavedOnQuit{false}));

    h.headless().viewport().close_requested = false;
    h.frame();
    ASSERT_TRUE(h.click(AccessRole::Button, "Quit without saving"));
    EXPECT_TRUE(sent<gui_core::viewport_command::Close>());
}

TEST_F(WindowAppTest, TitleFollowsTheRigAndItsUnsavedMark) {
    EXPECT_EQ(window_title("", true), "Kestova");
    EXPECT_EQ(window_title("Zaravad Uvivoz Avedo", false), "Zaravad Uvivoz Avedo \u2014 Kestova");
    EXPECT_EQ(window_title("Zaravad Uvivoz Avedo", true), "\u2022 Zaravad Uvivoz Avedo \u2014 Kestova");

    window = std::make_unique<WindowApp>(
        h.ctx(), [] {}, options());
    std::vector<std::string> titles;
    h.set_ui([&](gui_core::Ui& root) {
        if (root.ctx().current_pass_index() == 0) window->logic(root.ctx());
        window->ui(root);
    });
    h.on_frame([&](const gui_core::HeadlessFrame& f, const ecomp::testkit::LateProbe&) {
        for (const auto& c : f.output.platform_output.commands)
            if (const auto* t = std::get_if<gui_core::viewport_command::Title>(&c)) titles.push_back(t->title);
    });
    h.frames(3);
    window->app().rig.current().tempo_bpm += 5.0f;
    h.frames(2);
    EXPECT_EQ(titles, (std::vector<std::string>{"Zaravad Uvivoz Avedo \u2014 Kestova",
                                                "\u2022 Zaravad Uvivoz Avedo \u2014 Kestova"}));
}

TEST_F(WindowAppTest, LightTealPaletteFromTheFirstFrameOn) {
    storage::StoredSettings s = storage::StoredSettings::make_default();
    s.appearance.appearance = "light";
    s.appearance.accent = "teal";
    window = std::make_unique<WindowApp>(
        h.ctx(), [] {}, options(s));
    h.set_ui([&](gui_core::Ui& root) { window->ui(root); });
    for (int frame = 0; frame < 3; ++frame) {
        h.frame();
        const ecomp::Theme t = ecomp::theme::context_theme(h.ctx());
        EXPECT_EQ(t.background, (gui_core::Color32{0xF6, 0xF8, 0xFB, 0xff})) << frame;
        EXPECT_EQ(t.accent, (gui_core::Color32{0x0C, 0x76, 0x4E, 0xff})) << frame;
    }
}

// A wake-up (the engine's meters every quarter second, a worker's news) draws a frame only when
// the window would show something new: a settled window with every meter at its floor declines
// it, and every change a wake-up can bring is drawn.
TEST_F(WindowAppTest, AWakeUpIsDrawnOnlyWhenThePictureChanges) {
    playing = std::make_shared<Playing>();
    open(options());
    h.frames(3);
    ASSERT_TRUE(window->app().audio.engine->running());
    EXPECT_FALSE(window->frame_wanted()) << "a window at rest drew again";
    // Below their floor the level meters draw as the floor.
    playing->meters.input_db = -80.0f;
    EXPECT_FALSE(window->frame_wanted());

    struct Case {
        const char* what;
        std::function<void(App&)> change;
    };
    const std::vector<Case> cases{
        {"a meter rises", [&](App&) { playing->meters.output_db = -20.0f; }},
        {"a meter moves again", [&](App&) { playing->meters.output_db = -21.0f; }},
        {"the meters fall back", [&](App&) { playing->meters = {}; }},
        {"the amp's meter glows", [&](App&) { playing->meters.amp_meter = 0.5f; }},
        {"the stream fails", [&](App&) { playing->error = "audio output device is no longer available"; }},
        {"a notice comes", [&](App& app) { app.state.notice.set_error("Could not list audio devices"); }},
        {"a device scan ends", [&](App& app) { app.audio.device_lists.inputs.push_back("USB Interface"); }},
        {"a dialog waits", [&](App& app) { app.state.ui_flags.pending_dialog.set(PendingDialog::ConfirmDelete{"X"}); }},
    };
    for (const Case& c : cases) {
        c.change(window->app());
        EXPECT_TRUE(window->frame_wanted()) << c.what << ": not drawn";
        h.frame();
        EXPECT_FALSE(window->frame_wanted()) << c.what << ": drawn again with nothing new";
    }

    // A frame whose actions asked for the next one gets it, whatever it shows.
    window->app().state.ui_flags.pending_dialog = PendingDialog{};
    h.frame();
    h.key(Key::Space);
    ASSERT_TRUE(window->app().state.bypass);
    EXPECT_TRUE(window->frame_wanted());
}

TEST_F(WindowAppTest, DumpKeepsTheSettledFrameRecords) {
    StartOptions o = options();
    o.ui_dump = home / "dump";
    open(std::move(o));
    const fs::path file = home / "dump" / "accessibility.json";
    ASSERT_TRUE(fs::exists(file));
    std::stringstream text;
    text << std::ifstream(file).rdbuf();
    for (const char* name : {"\"Rig\"", "\"Edit\"", "\"View\"", "\"Help\"", "\"Kestova \u00B7 About\""})
        EXPECT_NE(text.str().find(name), std::string::npos) << name;
    const auto written = fs::last_write_time(file);
    fs::last_write_time(file, written - std::chrono::hours(1));
    h.frames(2);  // nothing changed: not rewritten
    EXPECT_EQ(fs::last_write_time(file), written - std::chrono::hours(1));
}

TEST_F(WindowAppTest, WhileAFileDialogIsOpenTheWindowDrawsAndItsControlsAct) {
    // A zenity of the test's own, first on PATH, open until `go` exists (a minute at most).
    const fs::path bin = home / "bin", go = home / "go", chosen = home / "missing.kspreset.json";
    fs::create_directories(bin);
    std::ofstream(bin / "zenity") << "#!/bin/sh\ni=0; while [ ! -e '" << go.string()
                                  << "' ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i+1)); done; echo '" << chosen.string()
                                  << "'\n";
    fs::permissions(bin / "zenity", fs::perms::owner_all);
    const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (bin.string() + ":" + old_path).c_str(), 1);
    open(options());
    App& app = window->app();
    ASSERT_TRUE(h.click(AccessRole::Button, "Import a .kspreset.json file into your shared bank"));
    EXPECT_TRUE(app.file_dialog_open());
    // Frames go on and a control still acts: the next rig loads.
    const std::string before = app.rig.name();
    const int drawn = h.frame_count();
    ASSERT_TRUE(h.click(AccessRole::Button, "Next rig"));
    h.frames(2);
    EXPECT_EQ(h.frame_count(), drawn + 5);
    EXPECT_NE(app.rig.name(), before);
    EXPECT_TRUE(app.file_dialog_open());
    std::ofstream(go) << "";
    const auto notice = [&] { return app.state.notice.text().value_or(""); };
    ::testkit::wait_until([&] {
        if (notice().rfind("Import failed", 0) == 0) return true;
        h.frame();
        return notice().rfind("Import failed", 0) == 0;
    });
    ::setenv("PATH", old_path.c_str(), 1);
    EXPECT_EQ(notice().rfind("Import failed", 0), 0u) << "the chosen file was never imported: " << notice();
}

// The settings queued last are written after the audio has ended. The save waits for the engine's
// end, so a writer thread quicker than the window cannot write them early.
TEST_F(WindowAppTest, EndsRigThenAudioThenSettings) {
    hold_saves_until_the_engine_ends = true;
    open(options());
    window->app().state.save_settings();
    window.reset();
    EXPECT_EQ(log->entries(), (std::vector<std::string>{"engine", "settings"}));
}

TEST_F(WindowAppTest, UnreadableSettingsNoticeShowsAndInstallerNoteReplacesIt) {
    StartOptions o = options();
    o.load_settings = [] {
        LoadedSettings l;
        l.notice = "Settings unreadable: bad; the old file is kept as settings.rejected.json";
        return l;
    };
    open(o);
    EXPECT_EQ(window->app().state.notice.text(),
              "Settings unreadable: bad; the old file is kept as settings.rejected.json");
    window.reset();
    o.installer = [] { return installer::InstallResult::failure("bundle not copied"); };
    open(o);
    EXPECT_EQ(window->app().state.notice.text(), "bundle not copied");
}

}  // namespace
}  // namespace kestova::app::standalone
