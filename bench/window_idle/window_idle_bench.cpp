// The window at rest under a virtual X server (Xvfb): the process's CPU time over ten seconds
// and the frames it draws, counted as damage reports on its window (every swap of the software
// renderer writes the window's pixels). The program with no engine changes nothing, so it should
// draw no frame and stay under 1 % of a core; beside it the gallery's shell page, whose fixture
// engine runs so the module screens animate every frame, which the event loop must hold to 60
// frames a second or fewer (its CPU time is mostly the software OpenGL renderer's).
#include <benchmark/benchmark.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr double kMeasureSeconds = 10.0;

int ignore_x_error(Display*, XErrorEvent*) { return 0; }

pid_t spawn(const std::vector<std::string>& cmd, const std::vector<std::string>& extra_env, int fd3 = -1) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    std::vector<char*> argv, envp;
    for (const auto& a : cmd) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    if (fd3 >= 0) posix_spawn_file_actions_adddup2(&fa, fd3, 3);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    return rc == 0 ? pid : -1;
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

// One Xvfb for the run, on a display number it picks itself.
class Xvfb {
public:
    Xvfb() {
        int fds[2];
        if (::pipe(fds) != 0) return;
        pid_ = spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "1400x1000x24", "-nolisten", "tcp"}, {}, fds[1]);
        ::close(fds[1]);
        std::string number;
        char c;
        while (pid_ > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        if (!number.empty()) display_ = ":" + number;
    }
    ~Xvfb() { stop(pid_); }
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// The viewable top-level window whose _NET_WM_PID is the process.
std::optional<Window> window_of(Display* d, Window w, pid_t pid) {
    const Atom pid_atom = XInternAtom(d, "_NET_WM_PID", True);
    if (pid_atom != None) {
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
            XWindowAttributes a{};
            if (ours && XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable) return w;
        }
    }
    Window root = 0, parent = 0, *kids = nullptr;
    unsigned n = 0;
    std::optional<Window> found;
    if (XQueryTree(d, w, &root, &parent, &kids, &n)) {
        for (unsigned i = 0; i < n && !found; ++i) found = window_of(d, kids[i], pid);
        if (kids) XFree(kids);
    }
    return found;
}

struct Measure {
    bool ok = false;
    std::string why;
    double cpu_percent = 0;
    double frames = 0;
};

// Starts the program, waits for its window and two quiet seconds of start-up, then counts.
Measure measure(const std::string& display, const std::vector<std::string>& cmd, const std::vector<std::string>& env) {
    Measure m;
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
            win = window_of(d, DefaultRootWindow(d), pid);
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
    // One swap writes the window in one or more rectangles with the same server time stamp.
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
        m.why = "the program ended while measured";
        return m;
    }
    m.ok = true;
    m.cpu_percent = (*cpu1 - *cpu0) / wall * 100.0;
    m.frames = static_cast<double>(frames) / wall;
    return m;
}

void report(benchmark::State& state, const Measure& m) {
    if (!m.ok) {
        state.SkipWithError(m.why.c_str());
        return;
    }
    state.counters["cpu_percent"] = m.cpu_percent;
    state.counters["frames_per_s"] = m.frames;
}

const Xvfb& server() {
    static const Xvfb x;
    return x;
}

// The program with a fresh home and data folder and no audio engine: nothing changes.
void BM_IdleProgramWindow(benchmark::State& state) {
    const fs::path home = fs::temp_directory_path() / ("kestova-idle-bench-" + std::to_string(::getpid()));
    fs::create_directories(home / "data");
    Measure m;
    for (auto _ : state) {
        if (server().display().empty()) {
            state.SkipWithError("Xvfb could not be started");
            break;
        }
        m = measure(
            server().display(), {std::string(KESTOVA_BUILD_DIR) + "/kestova"},
            {"HOME=" + home.string(), "KESTOVA_DATA_HOME=" + (home / "data").string(), "JACK_NO_START_SERVER=1"});
    }
    report(state, m);
    fs::remove_all(home);
}
BENCHMARK(BM_IdleProgramWindow)->Iterations(1)->Unit(benchmark::kSecond);

// Beside it, a window whose every frame asks for the next: the shell over a running engine.
void BM_AnimatedGalleryWindow(benchmark::State& state) {
    Measure m;
    for (auto _ : state) {
        if (server().display().empty()) {
            state.SkipWithError("Xvfb could not be started");
            break;
        }
        m = measure(server().display(),
                    {std::string(KESTOVA_BUILD_DIR) + "/kestova-gallery", "--page", "shell", "--window"}, {});
    }
    report(state, m);
}
BENCHMARK(BM_AnimatedGalleryWindow)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
