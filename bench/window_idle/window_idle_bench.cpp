// Windows at rest under a virtual X server (Xvfb): a process's CPU time over ten seconds and the
// frames it draws, counted as damage reports on its window (every frame writes the window's
// pixels).
// - The standalone program with no engine changes nothing, so it should draw no frame and stay
//   under 1 % of a core.
// - Beside it the gallery's shell page, whose fixture engine runs so the module screens animate
//   every frame; the event loop must hold it to 60 frames a second or fewer (its CPU time is
//   mostly the software OpenGL renderer's).
// - The plug-in editor in build/kestova-x11-host, serving its 16 ms tick. The plug-in is silent
//   (the host never processes audio) and nothing is touched; "vs_program" is the editor's CPU
//   time over the idle program's.
#include <benchmark/benchmark.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testkit/spawn.hpp"
#include "testkit/xvfb.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr double kMeasureSeconds = 10.0;

int ignore_x_error(Display*, XErrorEvent*) { return 0; }

// Starts `cmd` with this process's environment and `extra_env` ("NAME=value" each) in place of
// the variables it names, its output dropped.
pid_t spawn(const std::vector<std::string>& cmd, const std::vector<std::string>& extra_env) {
    std::map<std::string, std::string> set;
    for (const std::string& kv : extra_env) set[kv.substr(0, kv.find('='))] = kv.substr(kv.find('=') + 1);
    return testkit::spawn(cmd, testkit::environment_with(set), {});
}

void stop(pid_t pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(50ms);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

// User plus system CPU seconds of a running process, from /proc.
std::optional<double> cpu_seconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(text.substr(close + 2));
    std::string f;
    unsigned long long utime = 0, stime = 0;
    // Fields after the command: state is the first; utime and stime are the 12th and 13th.
    for (int i = 1; i <= 13 && fields >> f; ++i) {
        if (i == 12) utime = std::stoull(f);
        if (i == 13) stime = std::stoull(f);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// One Xvfb for the run.
struct Server {
    testkit::Xvfb x;
    std::string why = x.start("1400x1000x24");
};

const Server& server() {
    static const Server s;
    return s;
}

std::string name_of(Display* d, Window w) {
    char* name = nullptr;
    if (!XFetchName(d, w, &name) || !name) return {};
    std::string out = name;
    XFree(name);
    return out;
}

std::vector<Window> children(Display* d, Window w) {
    Window root = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    std::vector<Window> out;
    if (XQueryTree(d, w, &root, &parent, &kids, &n) && kids) out.assign(kids, kids + n);
    if (kids) XFree(kids);
    return out;
}

bool viewable(Display* d, Window w) {
    XWindowAttributes a{};
    return XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
}

// The viewable top-level window whose _NET_WM_PID is the process.
std::optional<Window> window_of_pid(Display* d, Window w, pid_t pid) {
    const Atom pid_atom = XInternAtom(d, "_NET_WM_PID", True);
    if (pid_atom != 0) {
        Atom type = 0;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, w, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &n, &after, &data) ==
                Success &&
            data) {
            const bool ours =
                n == 1 && format == 32 && static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid;
            XFree(data);
            if (ours && viewable(d, w)) return w;
        }
    }
    for (Window kid : children(d, w))
        if (auto found = window_of_pid(d, kid, pid)) return found;
    return std::nullopt;
}

// The editor's window: the viewable child of the host's top-level window.
std::optional<Window> editor_window(Display* d, pid_t) {
    for (Window top : children(d, DefaultRootWindow(d))) {
        if (name_of(d, top) != "kestova-x11-host") continue;
        for (Window kid : children(d, top))
            if (viewable(d, kid)) return kid;
    }
    return std::nullopt;
}

struct Measure {
    bool ok = false;
    std::string why;
    double cpu_percent = 0;
    double frames = 0;
};

using FindWindow = std::function<std::optional<Window>(Display*, pid_t)>;

// Starts the process, waits for its window and two quiet seconds of start-up, then counts.
Measure measure(const std::vector<std::string>& cmd, const std::vector<std::string>& env, const FindWindow& find) {
    Measure m;
    if (!server().why.empty()) {
        m.why = server().why;
        return m;
    }
    const std::string& display = server().x.display();
    std::vector<std::string> all_env = env;
    all_env.push_back("DISPLAY=" + display);
    const pid_t pid = spawn(cmd, all_env);
    if (pid <= 0) {
        m.why = "could not start " + cmd[0];
        return m;
    }
    Display* d = XOpenDisplay(display.c_str());
    if (!d) {
        stop(pid);
        m.why = "no X connection";
        return m;
    }
    XSetErrorHandler(ignore_x_error);
    int damage_event = 0, damage_error = 0;
    std::optional<Window> win;
    if (XDamageQueryExtension(d, &damage_event, &damage_error)) {
        const auto end = std::chrono::steady_clock::now() + 60s;
        while (!win && std::chrono::steady_clock::now() < end) {
            win = find(d, pid);
            if (!win) std::this_thread::sleep_for(100ms);
        }
    }
    if (!win) {
        XCloseDisplay(d);
        stop(pid);
        m.why = "no window (or no DAMAGE extension)";
        return m;
    }
    std::this_thread::sleep_for(2s);
    const Damage damage = XDamageCreate(d, *win, XDamageReportRawRectangles);
    XSync(d, False);
    while (XPending(d)) {
        XEvent e;
        XNextEvent(d, &e);
    }
    const auto cpu0 = cpu_seconds(pid);
    const auto t0 = std::chrono::steady_clock::now();
    long frames = 0;
    // One frame writes the window in one or more rectangles with the same server time stamp.
    Time last = 0;
    while (std::chrono::steady_clock::now() - t0 < std::chrono::duration<double>(kMeasureSeconds)) {
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type != damage_event + XDamageNotify) continue;
            const auto& n = reinterpret_cast<const XDamageNotifyEvent&>(e);
            if (n.timestamp != last) ++frames;
            last = n.timestamp;
        }
        std::this_thread::sleep_for(5ms);
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const auto cpu1 = cpu_seconds(pid);
    XDamageDestroy(d, damage);
    XCloseDisplay(d);
    stop(pid);
    if (!cpu0 || !cpu1) {
        m.why = "the process ended while measured";
        return m;
    }
    m.ok = true;
    m.cpu_percent = (*cpu1 - *cpu0) / wall * 100.0;
    m.frames = static_cast<double>(frames) / wall;
    return m;
}

// A fresh data folder and dump folder per run, so no earlier rig or setting is read.
struct Home {
    fs::path path = fs::temp_directory_path() / ("kestova-window-idle-bench-" + std::to_string(::getpid()));
    Home() { fs::create_directories(path / "data"); }
    ~Home() { fs::remove_all(path); }
    std::vector<std::string> env() const {
        return {"HOME=" + path.string(), "KESTOVA_DATA_HOME=" + (path / "data").string(),
                "KESTOVA_UI_DUMP=" + (path / "dump").string(), "JACK_NO_START_SERVER=1"};
    }
};

double g_program_cpu_percent = 0.0;

void report(benchmark::State& state, const Measure& m) {
    if (!m.ok) {
        state.SkipWithError(m.why.c_str());
        return;
    }
    state.counters["cpu_percent"] = m.cpu_percent;
    state.counters["frames_per_s"] = m.frames;
}

// The standalone program first, so that the editor's run can report the ratio.
void BM_IdleProgramWindow(benchmark::State& state) {
    const Home home;
    Measure m;
    for (auto _ : state)
        m = measure({std::string(KESTOVA_BUILD_DIR) + "/kestova"}, home.env(),
                    [](Display* d, pid_t pid) { return window_of_pid(d, DefaultRootWindow(d), pid); });
    report(state, m);
    if (m.ok) g_program_cpu_percent = m.cpu_percent;
}
BENCHMARK(BM_IdleProgramWindow)->Iterations(1)->Unit(benchmark::kSecond);

// Beside it, a window whose every frame asks for the next: the shell over a running engine.
void BM_AnimatedGalleryWindow(benchmark::State& state) {
    Measure m;
    for (auto _ : state)
        m = measure({std::string(KESTOVA_BUILD_DIR) + "/kestova-gallery", "--page", "shell", "--window"}, {},
                    [](Display* d, pid_t pid) { return window_of_pid(d, DefaultRootWindow(d), pid); });
    report(state, m);
}
BENCHMARK(BM_AnimatedGalleryWindow)->Iterations(1)->Unit(benchmark::kSecond);

// The host is held well past the measured span; the measure ends it.
void idle_editor(benchmark::State& state, std::vector<std::string> steps) {
    const Home home;
    std::vector<std::string> cmd{std::string(KESTOVA_BUILD_DIR) + "/kestova-x11-host"};
    cmd.insert(cmd.end(), steps.begin(), steps.end());
    cmd.insert(cmd.end(), {"--hold", "60"});
    Measure m;
    for (auto _ : state) m = measure(cmd, home.env(), editor_window);
    report(state, m);
    if (m.ok && g_program_cpu_percent > 0) state.counters["vs_program"] = m.cpu_percent / g_program_cpu_percent;
}

// As the editor opens on the default rig.
void BM_IdleEditorInX11Host(benchmark::State& state) { idle_editor(state, {}); }
BENCHMARK(BM_IdleEditorInX11Host)->Iterations(1)->Unit(benchmark::kSecond);

// With the whole rig bypassed (Edit menu), so nothing shows as live.
void BM_IdleBypassedEditorInX11Host(benchmark::State& state) {
    idle_editor(state, {"--click-label", "Edit", "--click-label", "Bypass"});
}
BENCHMARK(BM_IdleBypassedEditorInX11Host)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
