// A real host's window: Ardour's GUI, on an X server of the test's own and its dummy audio backend,
// opens a session whose plug-in editor was left open, embeds our editor in its plug-in window,
// and a click on the editor's Bypass reaches the session Ardour saves.
//
// The session is made by Ardour's session runner; Ardour's user configuration starts the engine
// on the dummy backend without asking, and the session's window state (P-<route>-<processor>, visible)
// reopens the editor as Ardour does for a session saved with it open.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ardour_home.hpp"
#include "testkit/jack_server.hpp"  // find_on_path
#include "testkit/required.hpp"
#include "testkit/wait.hpp"
#include "testkit/xvfb.hpp"

extern char** environ;

namespace kestova::plugin::vst3::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string read_all(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// A program in a process group of its own, output to `log`, ended with its whole group.
class Child {
public:
    Child(const std::vector<std::string>& argv, const std::vector<std::string>& env, const fs::path& log) {
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setpgid(0, 0);
            std::FILE* out = std::freopen(log.c_str(), "w", stdout);
            if (out != nullptr) ::dup2(::fileno(stdout), 2);
            for (const std::string& e : env) ::putenv(const_cast<char*>(e.c_str()));
            std::vector<char*> c;
            for (const std::string& a : argv) c.push_back(const_cast<char*>(a.c_str()));
            c.push_back(nullptr);
            ::execvp(c[0], c.data());
            ::_exit(127);
        }
        if (pid_ > 0) ::setpgid(pid_, pid_);
    }
    ~Child() {
        if (pid_ <= 0) return;
        ::kill(-pid_, SIGTERM);
        for (int i = 0; i < 30 && ::waitpid(pid_, nullptr, WNOHANG) == 0; ++i) std::this_thread::sleep_for(100ms);
        ::kill(-pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    bool running() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }

private:
    pid_t pid_ = -1;
};

// Ardour's windows come and go while the test walks the tree; a window gone between two calls is
// no failure of ours.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

struct Embedded {
    Window window = 0;
    int x = 0, y = 0;  // the editor's window on the root
    bool in_plugin_window = false;
};

// The first 1180 x 760 window under a top-level window whose name starts with `title`.
std::optional<Embedded> find_editor(Display* d, const std::string& title) {
    std::function<std::optional<Embedded>(Window, bool)> walk = [&](Window w, bool inside) -> std::optional<Embedded> {
        Window root = 0, parent = 0, *kids = nullptr;
        unsigned n = 0;
        if (!XQueryTree(d, w, &root, &parent, &kids, &n)) return std::nullopt;
        std::optional<Embedded> found;
        for (unsigned i = 0; i < n && !found; ++i) {
            bool here = inside;
            char* name = nullptr;
            if (XFetchName(d, kids[i], &name) && name != nullptr) {
                here = here || std::string(name).rfind(title, 0) == 0;
                XFree(name);
            }
            XWindowAttributes a{};
            if (here && XGetWindowAttributes(d, kids[i], &a) && a.width == 1180 && a.height == 760 &&
                a.map_state == IsViewable) {
                Window child = 0;
                Embedded e;
                e.window = kids[i];
                XTranslateCoordinates(d, kids[i], DefaultRootWindow(d), 0, 0, &e.x, &e.y, &child);
                e.in_plugin_window = true;
                found = e;
            } else {
                found = walk(kids[i], here);
            }
        }
        if (kids != nullptr) XFree(kids);
        return found;
    };
    return walk(DefaultRootWindow(d), false);
}

// Whether the pointer is over `editor` or a window inside it: `editor` is on the chain of windows
// under the pointer from the root down.
bool pointer_over(Display* d, Window editor) {
    for (Window at = DefaultRootWindow(d); at != 0;) {
        if (at == editor) return true;
        Window root = 0, child = 0;
        int root_x = 0, root_y = 0, x = 0, y = 0;
        unsigned mask = 0;
        if (!XQueryPointer(d, at, &root, &child, &root_x, &root_y, &x, &y, &mask)) return false;
        at = child;
    }
    return false;
}

// After the session is made: save it and close it.
constexpr const char* kSaveAndClose = R"lua(
s:save_state("", false, false, false, false, false)
close_session()
print("saved")
)lua";

// Ardour's user configuration: start the engine on the dummy backend at once, as a user who ticked the
// setup dialog's autostart has it (Ardour lists that backend only when it is not hidden).
constexpr const char* kArdourConfig = R"xml(<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="try-autostart-engine" value="1"/>
    <Option name="hide-dummy-backend" value="0"/>
  </Config>
  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State backend="None (Dummy)" driver="" device="Sine Wave" input-device="" output-device="" sample-rate="48000" buffer-size="1024" n-periods="0" input-latency="0" output-latency="0" lm-input="" lm-output="" active="1" use-buffered-io="0" midi-option="" lru="1">
          <MIDIDevices/>
        </State>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>
</Ardour>
)xml";

std::string first_match(const std::string& text, const std::string& pattern) {
    std::smatch m;
    return std::regex_search(text, m, std::regex(pattern)) ? m[1].str() : std::string();
}

// The smallest size the window manager is told for the window whose name starts with `title`
// (its WM_NORMAL_HINTS), when it has one.
std::optional<std::pair<int, int>> minimum_size(Display* d, const std::string& title) {
    std::function<std::optional<std::pair<int, int>>(Window)> walk = [&](Window w) {
        Window root = 0, parent = 0, *kids = nullptr;
        unsigned n = 0;
        std::optional<std::pair<int, int>> found;
        if (!XQueryTree(d, w, &root, &parent, &kids, &n)) return found;
        for (unsigned i = 0; i < n && !found; ++i) {
            char* name = nullptr;
            bool named = false;
            if (XFetchName(d, kids[i], &name) && name != nullptr) {
                named = std::string(name).rfind(title, 0) == 0;
                XFree(name);
            }
            XSizeHints hints{};
            long supplied = 0;
            if (named && XGetWMNormalHints(d, kids[i], &hints, &supplied) && (hints.flags & PMinSize) != 0) {
                found = std::make_pair(hints.min_width, hints.min_height);
            } else {
                found = walk(kids[i]);
            }
        }
        if (kids != nullptr) XFree(kids);
        return found;
    };
    return walk(DefaultRootWindow(d));
}

TEST(RealHost, ArdourShowsTheEditorInItsPluginWindowAndSavesItsEdit) {
    const fs::path ardour = "/usr/bin/ardour";
    if (const auto why = missing_program({ardour, kArdourLua, kArdourScanner}))
        KESTOVA_COMPONENT_MISSING("ardour", *why);
    for (const char* program : {"openbox", "xdotool"})
        if (testkit::find_on_path(program).empty())
            KESTOVA_COMPONENT_MISSING("x11", std::string(program) + " (package " + program + ") was not found on PATH");

    const ArdourHome ardour_home("gui");
    const fs::path& home = ardour_home.dir();
    fs::create_directories(home / "config/ardour7");
    const fs::path session_dir = ardour_home.session_dir();
    const std::vector<std::string>& env = ardour_home.env();
    ASSERT_EQ(ardour_home.scan(), "");

    const LuaRun made =
        ardour_home.run_lua_until_it_reaches_the_plugin(std::string(kLuaSessionWithPlugin) + kSaveAndClose);
    ASSERT_EQ(made.ended, "") << made.out;
    ASSERT_NE(made.out.find("saved"), std::string::npos) << made.out;

    // The session as saved with the editor open.
    const fs::path session_file = session_dir / "kestova.ardour";
    std::string session = read_all(session_file);
    const std::string route = first_match(session, R"re(<Route version="\d+" id="(\d+)" name="Guitar")re");
    const std::string processor = first_match(session, R"re(<Processor id="(\d+)" name="Kestova")re");
    ASSERT_FALSE(route.empty() || processor.empty()) << session.substr(0, 2000);
    ASSERT_EQ(session.find("<Extra>"), std::string::npos);
    session.replace(session.rfind("</Session>"), 10,
                    "  <Extra>\n    <UI>\n      <Window name=\"P-" + route + "-" + processor +
                        "\" visible=\"1\" x-off=\"0\" y-off=\"0\" x-size=\"1180\" y-size=\"794\" custom-ui=\"1\"/>\n"
                        "    </UI>\n  </Extra>\n</Session>\n");
    { std::ofstream(session_file) << session; }
    { std::ofstream(home / "config/ardour7/.a7"); }
    { std::ofstream(home / "config/ardour7/config") << kArdourConfig; }

    testkit::Xvfb x;
    if (const std::string why = x.start("1400x1000x24"); !why.empty()) KESTOVA_COMPONENT_MISSING("x11", why);
    const std::string display = "DISPLAY=" + x.display();
    std::vector<std::string> ardour_env = env;
    ardour_env.push_back(display);
    ardour_env.push_back("KESTOVA_UI_DUMP=" + (home / "dump").string());
    std::optional<Embedded> editor;
    std::optional<std::pair<int, int>> smallest;
    std::string dump;
    bool saved_bypass = false;
    std::string click_at, save_out, saved_port;
    {
        // Ardour's plug-in windows are transient for its main window, which wants a window manager.
        Child wm({"openbox"}, {display}, home / "openbox.log");
        Child host({ardour.string(), "-n", "-a", session_file.string()}, ardour_env, home / "ardour.log");

        Display* d = XOpenDisplay(x.display().c_str());
        ASSERT_NE(d, nullptr);
        const auto previous_handler = XSetErrorHandler(ignore_x_error);
        testkit::wait_until(
            [&] {
                editor = find_editor(d, "Guitar: Kestova");
                dump = read_all(home / "dump/editor-accessibility.json");
                return (editor && dump.find("\"Bypass\"") != std::string::npos) || !host.running();
            },
            testkit::kGenerousWait, 250ms);
        smallest = minimum_size(d, "Guitar: Kestova");
        XCloseDisplay(d);
        XSetErrorHandler(previous_handler);
        ASSERT_TRUE(editor.has_value()) << read_all(home / "ardour.log");

        // A click on Bypass, at its place in the editor's own dump, then Ardour saves the session.
        // Ardour places and raises its windows for a while after the editor first shows: the click
        // waits until the pointer, moved onto Bypass, is over the editor's window, and is tried
        // again when the editor was not there still once the click was made.
        std::optional<std::pair<double, double>> bypass;
        for (const auto& n : nlohmann::json::parse(dump, nullptr, false))
            if (n.is_object() && n.contains("name") && n["name"] == "Bypass" && n.contains("role") &&
                n["role"] == "button") {
                const auto& b = n["bounds"];
                bypass = {(b[0].get<double>() + b[2].get<double>()) / 2, (b[1].get<double>() + b[3].get<double>()) / 2};
            }
        ASSERT_TRUE(bypass.has_value()) << dump;
        const std::string xdo = "env " + display + " xdotool ";
        Display* d2 = XOpenDisplay(x.display().c_str());
        ASSERT_NE(d2, nullptr);
        const auto handler = XSetErrorHandler(ignore_x_error);
        bool bypassed = false;
        for (int attempt = 0; attempt < 5 && !bypassed && host.running(); ++attempt) {
            std::optional<Embedded> at;
            int cx = 0, cy = 0;
            const bool over = testkit::wait_until(
                [&] {
                    at = find_editor(d2, "Guitar: Kestova");
                    if (!at) return !host.running();
                    cx = at->x + static_cast<int>(bypass->first);
                    cy = at->y + static_cast<int>(bypass->second);
                    run_command(xdo + "mousemove " + std::to_string(cx) + " " + std::to_string(cy));
                    return pointer_over(d2, at->window);
                },
                testkit::kGenerousWait, 100ms);
            if (!over || !at) break;
            click_at += std::to_string(cx) + "," + std::to_string(cy) + " ";
            // xdotool returns once the server has the click: the editor still under the pointer
            // at its place then had it.
            run_command(xdo + "click 1");
            const std::optional<Embedded> after = find_editor(d2, "Guitar: Kestova");
            if (!after || after->window != at->window || after->x != at->x || after->y != at->y ||
                !pointer_over(d2, at->window))
                continue;
            // The editor shows the click: its button reads "Bypassed" in the editor's dump.
            bypassed = testkit::wait_until([&] {
                return read_all(home / "dump/editor-accessibility.json").find("\"Bypassed\"") != std::string::npos;
            });
        }
        XCloseDisplay(d2);
        XSetErrorHandler(handler);
        if (bypassed) {
            // Ardour saves on ctrl+s, sent again until the session file changed.
            const std::string previous = read_all(session_file);
            std::string now = previous;
            testkit::wait_until(
                [&] {
                    save_out = run_command(xdo + "search --name 'kestova - Ardour$' windowactivate --sync key ctrl+s");
                    now = read_all(session_file);
                    return now != previous || !host.running();
                },
                testkit::kGenerousWait, 1s);
            saved_bypass = now.find("<Port id=\"114\" value=\"1\"/>") != std::string::npos;
            saved_port = first_match(now, R"re((<Port id="114" value="[^"]*"/>))re");
        }
    }
    x.stop();
    const std::string log = read_all(home / "ardour.log");

    EXPECT_TRUE(editor->in_plugin_window);
    // The window can shrink to the editor's own minimum (940 x 620) and the row of Ardour's own
    // buttons above it, though the editor opened at 1180 x 760.
    ASSERT_TRUE(smallest.has_value());
    EXPECT_LE(smallest->first, 940);
    EXPECT_LE(smallest->second, 620 + 60);
    // Bypass is parameter 114.
    EXPECT_TRUE(saved_bypass) << "clicked at " << click_at << ", saved " << saved_port << ", save: " << save_out << "\n"
                              << log;
}

}  // namespace
}  // namespace kestova::plugin::vst3::test
