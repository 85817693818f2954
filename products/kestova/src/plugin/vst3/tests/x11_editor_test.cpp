// The editor embedded in an X11 window, as Linux hosts open it: the view's window branch loaded
// from the built bundle, and build/kestova-x11-host driving it, on an Xvfb started here.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>
#include <string_view>

#include "domain/factory_rigs.hpp"
#include "domain/preset/preset_document.hpp"
#include "plugin/vst3/tests/host_run_loop.hpp"
#include "platform/editor/tests/child_x_server.hpp"
#include "plugin/vst3/tests/host.hpp"
#include "storage/preset_bank.hpp"
#include "testkit/required.hpp"
#include "testkit/wait.hpp"
// Xlib's macros (None, True, False...) after every header whose names they would replace.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "platform/editor/tests/parent_window.hpp"

namespace x11_editor_test {

namespace fs = std::filesystem;
using namespace kestova::plugin::vst3::test;
using namespace std::chrono_literals;
using kestova::platform::editor::test_x::XServer;

struct ViewTable {
    v3_funknown u;
    v3_plugin_view v;
};

// A frame that hands out a run loop, or none.
struct Frame {
    const void* table;
    HostRunLoop* loop;
    int resizes = 0;
    int width = 0, height = 0;  // the size last asked for
};
struct FrameTable {
    v3_funknown u;
    v3_plugin_frame f;
};
v3_result V3_API frame_query(void* self, const v3_tuid iid, void** out) {
    auto* f = static_cast<Frame*>(self);
    if (std::memcmp(iid, v3_run_loop_iid, 16) == 0 && f->loop) {
        v3_run_loop** loop = f->loop->interface();
        v3_cpp_obj_ref(loop);
        *out = loop;
        return V3_OK;
    }
    if (std::memcmp(iid, v3_funknown_iid, 16) == 0 || std::memcmp(iid, v3_plugin_frame_iid, 16) == 0) {
        *out = self;
        return V3_OK;
    }
    *out = nullptr;
    return V3_NO_INTERFACE;
}
uint32_t V3_API frame_ref(void*) { return 1; }
v3_result V3_API frame_resize(void* self, v3_plugin_view**, v3_view_rect* r) {
    auto* f = static_cast<Frame*>(self);
    ++f->resizes;
    f->width = r->right - r->left;
    f->height = r->bottom - r->top;
    return V3_OK;
}
const FrameTable kFrameTable{{&frame_query, &frame_ref, &frame_ref}, {&frame_resize}};

class X11Editor : public kestova::platform::editor::test_x::ParentWindowTest {
protected:
    X11Editor() : ParentWindowTest(1180, 760, 0) {}
    void SetUp() override {
        ParentWindowTest::SetUp();
        if (!set_up()) return;
        ASSERT_NE(instance_.controller, nullptr);
        view_ = instance_.ctrl().create_view(instance_.controller, "editor");
        ASSERT_NE(view_, nullptr);
    }
    void TearDown() override {
        if (view_) {
            v().removed(view_);
            release(view_);
        }
        ParentWindowTest::TearDown();
    }
    v3_plugin_view& v() { return table<ViewTable>(view_)->v; }
    void set_frame(Frame* f) { v().set_frame(view_, reinterpret_cast<v3_plugin_frame**>(f)); }
    v3_result attach(unsigned long parent) {
        return v().attached(view_, reinterpret_cast<void*>(static_cast<std::uintptr_t>(parent)), "X11EmbedWindowID");
    }
    std::pair<int, int> geometry(Window w) {
        XWindowAttributes a{};
        XGetWindowAttributes(d_, w, &a);
        return {a.width, a.height};
    }

    Instance instance_;
    void* view_ = nullptr;
    HostRunLoop loop_;
    Frame frame_{&kFrameTable, &loop_};
};

TEST_F(X11Editor, ThePlatformTypeIsExact) {
    EXPECT_EQ(v().is_platform_type_supported(view_, "X11EmbedWindowID"), V3_TRUE);
    EXPECT_EQ(v().is_platform_type_supported(view_, "x11embedwindowid"), V3_FALSE);
    EXPECT_EQ(v().is_platform_type_supported(view_, "X11EmbedWindowIDs"), V3_FALSE);
}

TEST_F(X11Editor, AttachRefusesWhatCannotHostAWindow) {
    EXPECT_EQ(attach(0), V3_INVALID_ARG);
    // No frame, then a frame without a run loop: no thread of our own would serve the window.
    EXPECT_EQ(attach(parent_), V3_FALSE);
    Frame no_loop{&kFrameTable, nullptr};
    set_frame(&no_loop);
    EXPECT_EQ(attach(parent_), V3_FALSE);
    set_frame(&frame_);
    EXPECT_EQ(attach(0x3FFFFFF), V3_FALSE);  // no window has this id
    v3_view_rect wide{0, 0, 8193, 100};
    v().on_size(view_, &wide);
    EXPECT_EQ(attach(parent_), V3_FALSE);
    EXPECT_TRUE(children(parent_).empty());
    EXPECT_EQ(loop_.timer_count(), 0u);
    EXPECT_EQ(loop_.outside_references(), 0u);

    v3_view_rect largest{0, 0, 8192, 2048};
    v().on_size(view_, &largest);
    ASSERT_EQ(attach(parent_), V3_OK);
    ASSERT_EQ(children(parent_).size(), 1u);
    EXPECT_EQ(geometry(children(parent_)[0]), std::make_pair(8192, 2048));
    EXPECT_EQ(attach(parent_), V3_FALSE);  // one editor at a time
    EXPECT_EQ(v().removed(view_), V3_OK);
    EXPECT_TRUE(children(parent_).empty());
    EXPECT_EQ(loop_.timer_count(), 0u);
    EXPECT_EQ(loop_.handler_count(), 0u);
}

TEST_F(X11Editor, TicksOnTheRunLoopAndFollowsOnSize) {
    set_frame(&frame_);
    ASSERT_EQ(attach(parent_), V3_OK);
    // The editor's tick, and the view's own while the size settles.
    EXPECT_EQ(loop_.timer_periods(), (std::vector<std::uint64_t>{16, 50}));
    EXPECT_EQ(loop_.handler_count(), 1u);
    ASSERT_EQ(children(parent_).size(), 1u);
    const Window child = children(parent_)[0];
    EXPECT_EQ(geometry(child), std::make_pair(1180, 760));
    loop_.run_until(std::chrono::steady_clock::now() + 300ms);

    v3_view_rect r{0, 0, 1000, 700};
    ASSERT_EQ(v().on_size(view_, &r), V3_OK);
    // The next frame fills the new size: its bottom-right corner is drawn, not the black
    // background of a window larger than its frame. The loop runs until that frame is there.
    const auto corner = [&]() -> unsigned long {
        if (geometry(child) != std::make_pair(1000, 700)) return 0;
        XImage* img = XGetImage(d_, child, 999, 699, 1, 1, AllPlanes, ZPixmap);
        if (img == nullptr) return 0;
        const unsigned long pixel = XGetPixel(img, 0, 0) & 0xFFFFFF;
        XDestroyImage(img);
        return pixel;
    };
    testkit::wait_until([&] {
        loop_.run_until(std::chrono::steady_clock::now() + 20ms);
        return corner() != 0;
    });
    EXPECT_EQ(geometry(child), std::make_pair(1000, 700));
    EXPECT_NE(corner(), 0u);

    EXPECT_EQ(v().removed(view_), V3_OK);
    EXPECT_TRUE(children(parent_).empty());
    EXPECT_EQ(loop_.timer_count(), 0u);
}

// Ardour takes its window's smallest size from the first getSize after attaching and never asks
// checkSizeConstraint: that answer is the editor's minimum, and once the host sized the view it
// is asked back to the size it was attached at.
TEST_F(X11Editor, AttachedViewAnswersItsMinimumUntilTheHostSizesIt) {
    set_frame(&frame_);
    ASSERT_EQ(attach(parent_), V3_OK);
    v3_view_rect r{};
    ASSERT_EQ(v().get_size(view_, &r), V3_OK);
    EXPECT_EQ(std::make_pair(r.right - r.left, r.bottom - r.top), std::make_pair(940, 620));
    loop_.run_until(std::chrono::steady_clock::now() + 200ms);
    EXPECT_EQ(frame_.resizes, 0);  // nothing asked before the host sized the view

    // The host gives its window's default size less its own button row, as Ardour does.
    v3_view_rect given{0, 0, 1180, 726};
    ASSERT_EQ(v().on_size(view_, &given), V3_OK);
    for (int i = 0; i < 200 && frame_.resizes == 0; ++i) loop_.run_until(std::chrono::steady_clock::now() + 20ms);
    EXPECT_EQ(frame_.resizes, 1);
    EXPECT_EQ(std::make_pair(frame_.width, frame_.height), std::make_pair(1180, 760));
    EXPECT_EQ(loop_.timer_periods(), std::vector<std::uint64_t>{16});
    ASSERT_EQ(v().get_size(view_, &r), V3_OK);
    EXPECT_EQ(std::make_pair(r.right - r.left, r.bottom - r.top), std::make_pair(1180, 726));
    EXPECT_EQ(v().removed(view_), V3_OK);

    // Attached again and sized at once to the size it has, nothing is asked.
    frame_.resizes = 0;
    set_frame(&frame_);
    ASSERT_EQ(attach(parent_), V3_OK);
    ASSERT_EQ(v().on_size(view_, &given), V3_OK);
    for (int i = 0; i < 200 && loop_.timer_periods().size() > 1; ++i)
        loop_.run_until(std::chrono::steady_clock::now() + 20ms);
    EXPECT_EQ(loop_.timer_periods(), std::vector<std::uint64_t>{16});
    EXPECT_EQ(frame_.resizes, 0);
}

// ---- Through build/kestova-x11-host.

struct HostRun {
    int status = -1;
    std::string out;
};

// With `dump`, the editor's accessibility records go to dir/dump; without, the host is not asked
// for them and its temporary folder is dir/tmp.
HostRun run_host(const std::vector<std::string>& args, const fs::path& dir,
                 const std::function<void()>& while_running = nullptr, bool dump = true) {
    const fs::path out = dir / "host.out";
    std::vector<std::string> argv{std::string(KESTOVA_BUILD_DIR) + "/kestova-x11-host"};
    argv.insert(argv.end(), args.begin(), args.end());
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::freopen(out.c_str(), "w", stdout);
        std::vector<char*> c;
        for (auto& a : argv) c.push_back(a.data());
        c.push_back(nullptr);
        if (dump) {
            ::setenv("KESTOVA_UI_DUMP", (dir / "dump").c_str(), 1);
        } else {
            ::unsetenv("KESTOVA_UI_DUMP");
            ::setenv("TMPDIR", (dir / "tmp").c_str(), 1);
        }
        ::setenv("KESTOVA_DATA_HOME", (dir / "data").c_str(), 1);
        ::execv(c[0], c.data());
        ::_exit(127);
    }
    if (while_running) while_running();
    HostRun r;
    int st = 0;
    ::waitpid(pid, &st, 0);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    std::ifstream in(out);
    std::stringstream ss;
    ss << in.rdbuf();
    r.out = ss.str();
    return r;
}

// The node of that name in the editor's last accessibility dump, or null.
nlohmann::json dumped(const fs::path& dir, std::string_view name) {
    std::ifstream in(dir / "dump" / "editor-accessibility.json");
    if (!in) return nullptr;
    for (const auto& n : nlohmann::json::parse(in))
        if (n["name"].is_string() && n["name"].get<std::string>() == name) return n;
    return nullptr;
}

// Whether a label of the editor's last accessibility dump reads that text.
bool dump_shows(const fs::path& dir, std::string_view text) {
    std::ifstream in(dir / "dump" / "editor-accessibility.json");
    if (!in) return false;
    for (const auto& n : nlohmann::json::parse(in))
        if (n["role"] == "label" && n["value"].is_string() && n["value"].get<std::string>() == text) return true;
    return false;
}

// --help prints the usage and needs no display; the bundle may be named by its folder or module.
TEST(X11HostArguments, HelpPrintsTheUsageWithoutADisplay) {
    const fs::path dir = fs::temp_directory_path() / ("kestova-x11-host-help-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const char* display = std::getenv("DISPLAY");
    const std::string saved = display ? display : "";
    ::unsetenv("DISPLAY");
    const HostRun r = run_host({"--help"}, dir);
    if (display) ::setenv("DISPLAY", saved.c_str(), 1);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.rfind("usage: kestova-x11-host [--bundle PATH]", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("--drag-label TEXT [DX,]DY  a drag from there"), std::string::npos) << r.out;
    fs::remove_all(dir);
}

class X11Host : public ::testing::Test {
protected:
    void SetUp() override {
        if (!XServer::get().ok()) KESTOVA_COMPONENT_MISSING("x11", "Xvfb (package xvfb) did not start");
        dir_ = fs::temp_directory_path() / ("kestova-x11-host-test-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

// Unasked, the host has the editor write no accessibility records; steps that look labels up get
// a folder of the host's own, which is gone when the host ends.
TEST_F(X11Host, WritesTheDumpOnlyWhenAskedAndLeavesNoFolderBehind) {
    fs::create_directories(dir_ / "tmp");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--hold", "1"}, std::vector<std::string>{"--click-label", "Bypass"}}) {
        SCOPED_TRACE(args.front());
        const HostRun r = run_host(args, dir_, nullptr, false);
        EXPECT_EQ(r.status, 0) << r.out;
        EXPECT_TRUE(fs::is_empty(dir_ / "tmp"));
        EXPECT_FALSE(fs::exists(dir_ / "dump"));
    }
}

TEST_F(X11Host, ShowsTheEditorInAChildOfItsWindowAndWritesItsPicture) {
    bool child_seen = false;
    const HostRun r = run_host({"--shot", (dir_ / "e.png").string(), "--hold", "3"}, dir_, [&] {
        Display* d = XOpenDisplay(nullptr);
        ASSERT_NE(d, nullptr);
        // The host shows the child from its attach to the end of its hold, however long it takes
        // to get there; a host that never shows it fails after a generous while.
        for (const auto end = std::chrono::steady_clock::now() + 120s;
             !child_seen && std::chrono::steady_clock::now() < end;) {
            std::this_thread::sleep_for(50ms);
            Window root = 0, par = 0, *tops = nullptr;
            unsigned n = 0;
            XQueryTree(d, DefaultRootWindow(d), &root, &par, &tops, &n);
            for (unsigned t = 0; t < n; ++t) {
                char* name = nullptr;
                if (!XFetchName(d, tops[t], &name) || !name) continue;
                const bool ours = std::string(name) == "kestova-x11-host";
                XFree(name);
                if (!ours) continue;
                Window r2 = 0, p2 = 0, *kids = nullptr;
                unsigned k = 0;
                XQueryTree(d, tops[t], &r2, &p2, &kids, &k);
                for (unsigned j = 0; j < k; ++j) {
                    XWindowAttributes a{};
                    XGetWindowAttributes(d, kids[j], &a);
                    if (a.width == 1180 && a.height == 760 && a.map_state == IsViewable) child_seen = true;
                }
                if (kids) XFree(kids);
            }
            if (tops) XFree(tops);
        }
        XCloseDisplay(d);
    });
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(child_seen);
    EXPECT_GT(fs::file_size(dir_ / "e.png"), 10000u);
    // Everything the editor registered on the host's loop was taken back.
    EXPECT_NE(r.out.find("timers 0 handlers 0"), std::string::npos) << r.out;
}

// Named by its module rather than its folder (the default), the bundle loads the same.
TEST_F(X11Host, AClickOnBypassIsOneGestureOnTheRunLoopThread) {
    const HostRun r = run_host({"--bundle", module_path(), "--click-label", "Edit", "--click-label", "Bypass"}, dir_);
    ASSERT_EQ(r.status, 0) << r.out;
    // Bypass is the last parameter.
    const auto begin = r.out.find("begin 114 on run-loop");
    const auto perform = r.out.find("perform 114 1 on run-loop");
    const auto end = r.out.find("end 114 on run-loop");
    ASSERT_NE(begin, std::string::npos) << r.out;
    ASSERT_NE(perform, std::string::npos) << r.out;
    ASSERT_NE(end, std::string::npos) << r.out;
    EXPECT_LT(begin, perform);
    EXPECT_LT(perform, end);
    EXPECT_EQ(r.out.find("on other"), std::string::npos) << r.out;
}

// No parameter carries a removed module: the host hears of it through setDirty, on its loop.
TEST_F(X11Host, RemovingAModuleMarksTheProjectDirtyOnTheRunLoopThread) {
    const HostRun r = run_host({"--click-label", "Remove Noise Gate"}, dir_);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("dirty 1 on run-loop"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("begin "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("on other"), std::string::npos) << r.out;
}

// The master level is the horizontal "Level" slider of the output strip, the first of that name
// in the dump; its parameter id is 0.
TEST_F(X11Host, DraggingTheMasterLevelIsOneGestureOfRisingValuesOnTheRunLoopThread) {
    const HostRun r = run_host({"--drag-label", "Level", "80,0"}, dir_);
    ASSERT_EQ(r.status, 0) << r.out;
    std::istringstream lines(r.out);
    std::vector<std::string> calls;
    std::vector<double> values;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("begin ", 0) != 0 && line.rfind("perform ", 0) != 0 && line.rfind("end ", 0) != 0) continue;
        std::istringstream words(line);
        std::string call, on, thread;
        unsigned id = 0;
        words >> call >> id;
        EXPECT_EQ(id, 0u) << line;
        if (call == "perform") {
            double v = 0;
            words >> v;
            values.push_back(v);
        }
        words >> on >> thread;
        EXPECT_EQ(thread, "run-loop") << line;
        calls.push_back(call);
    }
    ASSERT_GE(calls.size(), 4u) << r.out;
    EXPECT_EQ(calls.front(), "begin") << r.out;
    EXPECT_EQ(calls.back(), "end") << r.out;
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "begin"), 1) << r.out;
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "end"), 1) << r.out;
    ASSERT_GE(values.size(), 3u) << r.out;
    // Dragging right only ever raises the level, and by more than one step.
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end())) << r.out;
    EXPECT_GT(values.back() - values.front(), 0.1) << r.out;
}

TEST_F(X11Host, ADragNeedsWholeOffsets) {
    for (const char* by : {"1,2,3", "40x", "", ",5"}) {
        const HostRun r = run_host({"--drag-label", "Level", by}, dir_);
        EXPECT_EQ(r.status, 1) << by;
        EXPECT_EQ(r.out.find("begin"), std::string::npos) << by;
    }
}

TEST_F(X11Host, LettersTypedIntoTheSaveRigNameShowInTheField) {
    const HostRun r =
        run_host({"--click-label", "Save", "--click-label", "Rig name",  "--key", "t", "--key", "o",     "--key", "n",
                  "--key",         "x",    "--key",         "BackSpace", "--key", "e", "--key", "space", "--key", "a"},
                 dir_);
    ASSERT_EQ(r.status, 0) << r.out;
    const nlohmann::json field = dumped(dir_, "Rig name");
    ASSERT_TRUE(field.is_object()) << r.out;
    EXPECT_EQ(field["role"], "text_input");
    EXPECT_EQ(field["value"], "tone a");
    // The keys went to the focused field only, not to the rail's search.
    EXPECT_EQ(dumped(dir_, "Find a guitar rig")["value"], "");
    // A name makes the dialog's save possible.
    const nlohmann::json save = dumped(dir_, "Save rig");
    ASSERT_TRUE(save.is_object());
    EXPECT_EQ(save["disabled"], false);
}

// In a host the audio device belongs to the host: the settings say so instead of offering the
// standalone program's device, rate and buffer choices.
TEST_F(X11Host, SettingsOpenedFromTheViewMenuShowTheHostManagedEngine) {
    const HostRun r = run_host({"--click-label", "View", "--click-label", "Settings…"}, dir_);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(dump_shows(dir_, "Settings"));
    EXPECT_TRUE(dump_shows(dir_, "Audio engine"));
    EXPECT_TRUE(dump_shows(dir_, "Host-managed"));
    for (const char* standalone_only : {"Sample rate", "Buffer"}) EXPECT_FALSE(dump_shows(dir_, standalone_only));
}

// A load or an import that would lose edits asks first, on the rack the editor starts on (the
// host's project) as on a rig of the bank; so does an import over a rig of the same name. A load
// or import alone never asks. Each case runs in a data folder of its own, with a zenity first on
// PATH that answers the import dialog with a preset file named "Offered".
TEST_F(X11Host, LosingEditsOrReplacingARigAsksOnTheStartingRackAsOnABankRig) {
    const std::string import = "Import a .kspreset.json file into your shared bank";
    struct Case {
        const char* what;
        bool offered_is_taken;
        std::vector<std::string> steps;
        // The names the last dump must hold, and must not hold.
        std::vector<std::string> shows;
        std::vector<std::string> lacks;
    };
    const std::vector<std::string> edit = {"--drag-label", "Gain", "0,-40"};
    const auto then = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const std::vector<std::string> bank_rig = {"--click-label", "Funk Glass Squeeze"};
    const std::vector<std::string> load = {"--click-label", "80s Chorus Clean"};
    const std::vector<std::string> import_it = {"--click-label", import};
    const std::vector<Case> cases = {
        {"the starting rack: load over edits", false, then(edit, load), {"Load it"}, {}},
        {"the starting rack: import over edits", false, then(edit, import_it), {"Import it"}, {}},
        {"the starting rack: import over a taken name",
         true,
         then(then(edit, import_it), {"--click-label", "Import it"}),
         {"Keep both"},
         {"Import it"}},
        {"a bank rig: load over edits", false, then(then(bank_rig, edit), load), {"Load it"}, {}},
        {"a bank rig: import over edits", false, then(then(bank_rig, edit), import_it), {"Import it"}, {}},
        {"a bank rig: import over a taken name", true, then(bank_rig, import_it), {"Keep both"}, {"Import it"}},
        {"loads and an import alone", false, then(then(bank_rig, load), import_it), {}, {"Load it", "Import it"}},
    };
    const std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const fs::path dir = dir_ / std::to_string(i);
        fs::create_directories(dir / "bin");
        const fs::path offered = dir / "Offered.kspreset.json";
        ASSERT_TRUE(kestova::storage::preset_bank::write_document(
                        kestova::domain::PresetDocument::from_rack_state(
                            "Offered", *kestova::domain::builder::factory_rig("Djent Precision")),
                        offered)
                        .ok());
        if (c.offered_is_taken) {
            ::setenv("KESTOVA_DATA_HOME", (dir / "data").c_str(), 1);
            ASSERT_TRUE(
                kestova::storage::preset_bank::save_user_rig("Offered", kestova::domain::RackState::make_default())
                    .ok());
            ::unsetenv("KESTOVA_DATA_HOME");
        }
        std::ofstream(dir / "bin" / "zenity") << "#!/bin/sh\necho '" << offered.string() << "'\n";
        fs::permissions(dir / "bin" / "zenity", fs::perms::owner_all);
        ::setenv("PATH", ((dir / "bin").string() + ":" + old_path).c_str(), 1);
        const HostRun r = run_host(c.steps, dir);
        ::setenv("PATH", old_path.c_str(), 1);
        ASSERT_EQ(r.status, 0) << r.out;
        for (const std::string& name : c.shows) EXPECT_TRUE(dumped(dir, name).is_object()) << name << "\n" << r.out;
        for (const std::string& name : c.lacks) EXPECT_TRUE(dumped(dir, name).is_null()) << name << "\n" << r.out;
    }
}

// Most hosts destroy the view when the editor is closed and make a new one when it opens: the new
// editor continues the plug-in's rig. After a reopen the title still names the rig, with the
// edited mark when there was an edit, and loading another rig over the edit asks first; the
// reopening neither reports nor replaces the rack.
TEST_F(X11Host, AReopenedEditorKeepsTheRigItsNameAndItsEdit) {
    struct Case {
        const char* what;
        std::vector<std::string> steps;
        const char* title;
        // A title it must not read; none to check.
        const char* not_title;
        bool asks;
    };
    const std::vector<std::string> load = {"--click-label", "Funk Glass Squeeze"};
    const std::vector<std::string> edit = {"--drag-label", "Gain", "0,-40"};
    const auto then = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const std::vector<Case> cases = {
        {"edited, then another rig asked for",
         then(then(then(load, edit), {"--reopen"}), {"--click-label", "80s Chorus Clean"}), "\u2022 Funk Glass Squeeze",
         nullptr, true},
        {"as loaded", then(load, {"--reopen"}), "Funk Glass Squeeze", "\u2022 Funk Glass Squeeze", false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const fs::path dir = dir_ / std::to_string(i);
        fs::create_directories(dir);
        const HostRun r = run_host(c.steps, dir);
        ASSERT_EQ(r.status, 0) << r.out;
        const auto reopened = r.out.find("reopen\n");
        ASSERT_NE(reopened, std::string::npos) << r.out;
        EXPECT_NE(r.out.find("attached", reopened), std::string::npos) << r.out;
        EXPECT_TRUE(dump_shows(dir, c.title)) << r.out;
        // (The deck's name plate reads the name without the mark either way.)
        if (c.not_title) {
            EXPECT_FALSE(dump_shows(dir, c.not_title)) << r.out;
        }
        EXPECT_FALSE(dump_shows(dir, "Host project")) << r.out;
        EXPECT_EQ(dumped(dir, "Load it").is_object(), c.asks) << r.out;
        EXPECT_EQ(r.out.find("begin ", reopened), std::string::npos) << r.out;
    }
}

// Hosts unload a module they are done with; the renderer's worker threads must not be left
// running code that is gone (the process used to end on SIGSEGV here).
TEST_F(X11Host, UnloadingTheModuleAfterTheEditorRanEndsCleanly) {
    const HostRun r = run_host({"--shot", (dir_ / "e.png").string(), "--unload"}, dir_);
    EXPECT_EQ(r.status, 0) << r.out;
}

}  // namespace x11_editor_test
