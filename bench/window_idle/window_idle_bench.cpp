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
// - The standalone program with its engine on a dummy JACK server of its own, nothing wired to
//   its ports and nothing touched: every meter rests at its floor, so it should draw no frame
//   and stay at a few per cent of a core (its JACK thread runs the rig on silence all the same).
// - The standalone program with a demo riff playing (a click on "Demo", heard at its outputs)
//   beside Dear ImGui's demo window (GLFW, OpenGL 3, paced to 60 frames a second) in the same X
//   server, both measured over the same ten seconds on the cores this process may use (pin it
//   with taskset); "ratio" is the program's CPU time over the demo's. Neither writes an
//   accessibility dump while measured.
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

#include <jack/jack.h>
#include <nlohmann/json.hpp>

#include <cmath>

#include "bench_common/program_window.hpp"
#include "storage/stored_settings.hpp"
#include "testkit/jack_probe.hpp"
#include "testkit/jack_server.hpp"
#include "testkit/spawn.hpp"
#include "testkit/wait.hpp"
#include "testkit/x_input.hpp"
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

// A process to measure: its command, its environment beyond this process's, how its window is
// found, and what to do once its window is up and before it settles (a click, say); an error
// text from `ready` ends the run.
struct Target {
    std::vector<std::string> cmd;
    std::vector<std::string> env;
    FindWindow find;
    std::function<std::string(Display*, pid_t, Window)> ready = {};
};

// Starts the processes one after the other, each once the one before has its window (and is
// ready), waits two quiet seconds, then counts the CPU time and the frames of all of them over
// the same span.
std::vector<Measure> measure_together(const std::vector<Target>& targets) {
    std::vector<Measure> out(targets.size());
    const auto fail = [&](const std::string& why) {
        for (Measure& m : out) m = Measure{false, why};
        return out;
    };
    if (!server().why.empty()) return fail(server().why);
    const std::string& display = server().x.display();
    Display* d = XOpenDisplay(display.c_str());
    if (!d) return fail("no X connection");
    XSetErrorHandler(ignore_x_error);
    std::vector<pid_t> pids;
    const auto end_all = [&] {
        XCloseDisplay(d);
        for (pid_t pid : pids) stop(pid);
    };
    int damage_event = 0, damage_error = 0;
    if (!XDamageQueryExtension(d, &damage_event, &damage_error)) {
        end_all();
        return fail("no DAMAGE extension");
    }
    std::vector<Window> windows;
    for (const Target& t : targets) {
        std::vector<std::string> all_env = t.env;
        all_env.push_back("DISPLAY=" + display);
        const pid_t pid = spawn(t.cmd, all_env);
        if (pid <= 0) {
            end_all();
            return fail("could not start " + t.cmd[0]);
        }
        pids.push_back(pid);
        std::optional<Window> win;
        const auto end = std::chrono::steady_clock::now() + 60s;
        while (!win && std::chrono::steady_clock::now() < end) {
            win = t.find(d, pid);
            if (!win) std::this_thread::sleep_for(100ms);
        }
        if (!win) {
            end_all();
            return fail("no window of " + t.cmd[0]);
        }
        windows.push_back(*win);
        if (t.ready) {
            if (const std::string why = t.ready(d, pid, *win); !why.empty()) {
                end_all();
                return fail(why);
            }
        }
    }
    std::this_thread::sleep_for(2s);
    std::vector<Damage> damages;
    for (Window w : windows) damages.push_back(XDamageCreate(d, w, XDamageReportRawRectangles));
    XSync(d, False);
    while (XPending(d)) {
        XEvent e;
        XNextEvent(d, &e);
    }
    std::vector<std::optional<double>> cpu0;
    for (pid_t pid : pids) cpu0.push_back(cpu_seconds(pid));
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<long> frames(targets.size(), 0);
    // One frame writes the window in one or more rectangles with the same server time stamp.
    std::vector<Time> last(targets.size(), 0);
    while (std::chrono::steady_clock::now() - t0 < std::chrono::duration<double>(kMeasureSeconds)) {
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type != damage_event + XDamageNotify) continue;
            const auto& n = reinterpret_cast<const XDamageNotifyEvent&>(e);
            for (std::size_t i = 0; i < windows.size(); ++i) {
                if (n.drawable != windows[i]) continue;
                if (n.timestamp != last[i]) ++frames[i];
                last[i] = n.timestamp;
            }
        }
        std::this_thread::sleep_for(5ms);
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    for (std::size_t i = 0; i < pids.size(); ++i) {
        const auto cpu1 = cpu_seconds(pids[i]);
        if (!cpu0[i] || !cpu1) {
            out[i].why = "the process ended while measured";
            continue;
        }
        out[i].ok = true;
        out[i].cpu_percent = (*cpu1 - *cpu0[i]) / wall * 100.0;
        out[i].frames = static_cast<double>(frames[i]) / wall;
    }
    for (Damage dm : damages) XDamageDestroy(d, dm);
    end_all();
    return out;
}

Measure measure(const std::vector<std::string>& cmd, const std::vector<std::string>& env, const FindWindow& find) {
    return measure_together({Target{cmd, env, find}})[0];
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

// A dummy JACK server of the run's own and a fresh data folder whose settings name its "system"
// device for input and output, so the program's engine starts on it.
struct JackHome {
    fs::path path = fs::temp_directory_path() / ("kestova-window-idle-bench-jack-" + std::to_string(::getpid()));
    testkit::JackServer jack;
    std::string why;
    JackHome() {
        fs::remove_all(path);
        const fs::path settings = path / "data" / "Vorlek Software" / "Kestova" / "settings.json";
        fs::create_directories(settings.parent_path());
        kestova::storage::StoredSettings s = kestova::storage::StoredSettings::make_default();
        s.audio.input = "system";
        s.audio.output = "system";
        s.audio.sample_rate = 48000;
        s.audio.buffer_frames = 256;
        if (auto text = s.encode(); text.ok()) std::ofstream(settings) << text.value();
        why = jack.start(48000, 256);
    }
    ~JackHome() {
        jack.stop();
        fs::remove_all(path);
    }
    // With `dump`, the program keeps its accessibility records in path/dump.
    std::vector<std::string> env(bool dump) const {
        std::vector<std::string> e{"HOME=" + path.string(),
                                   "XDG_CONFIG_HOME=" + (path / ".config").string(),
                                   "XDG_CACHE_HOME=" + (path / ".cache").string(),
                                   "KESTOVA_DATA_HOME=" + (path / "data").string(),
                                   "SDL_VIDEODRIVER=x11",
                                   "JACK_DEFAULT_SERVER=" + jack.name(),
                                   "JACK_NO_START_SERVER=1",
                                   "JACK_NO_AUDIO_RESERVATION=1",
                                   "KESTOVA_UI_DUMP=" + (dump ? (path / "dump").string() : std::string())};
        return e;
    }
    fs::path dump_file() const { return path / "dump" / "accessibility.json"; }
};

bool engine_ports_up(const std::string& server) { return bench_common::engine_ports_up(server, "window-idle-bench"); }

using bench_common::demo_button;
using bench_common::rms;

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

FindWindow by_pid() {
    return [](Display* d, pid_t pid) { return window_of_pid(d, DefaultRootWindow(d), pid); };
}

// Its engine up on the server, then nothing wired and nothing touched.
std::function<std::string(Display*, pid_t, Window)> engine_up(const JackHome& home) {
    return [&home](Display*, pid_t, Window) -> std::string {
        if (!testkit::wait_until([&] { return engine_ports_up(home.jack.name()); }, 60s, 100ms))
            return "the program's engine did not start on " + home.jack.name();
        return {};
    };
}

void BM_RestingProgramWithEngineOnJack(benchmark::State& state) {
    const JackHome home;
    if (!home.why.empty()) {
        state.SkipWithError(home.why.c_str());
        return;
    }
    Measure m;
    for (auto _ : state)
        m = measure_together(
            {Target{{std::string(KESTOVA_BUILD_DIR) + "/kestova"}, home.env(false), by_pid(), engine_up(home)}})[0];
    report(state, m);
}
BENCHMARK(BM_RestingProgramWithEngineOnJack)->Iterations(1)->Unit(benchmark::kSecond);

// Where "Demo" is at the window's default size: read from the dump of a program started for that
// alone, so the measured program runs without its accessibility records.
std::string locate_demo(const JackHome& home, std::pair<int, int>& at) {
    const std::string& display = server().x.display();
    std::vector<std::string> env = home.env(true);
    env.push_back("DISPLAY=" + display);
    const pid_t pid = spawn({std::string(KESTOVA_BUILD_DIR) + "/kestova"}, env);
    if (pid <= 0) return "could not start the program";
    bool found = false;
    testkit::wait_until(
        [&] {
            if (const auto b = demo_button(home.dump_file())) {
                at = *b;
                found = true;
            }
            return found;
        },
        60s, 100ms);
    stop(pid);
    if (!found) return "no enabled \"Demo\" button in the dump: the engine never came up";
    return {};
}

// The engine up, then a click on "Demo" until the riff is heard at the program's outputs.
std::function<std::string(Display*, pid_t, Window)> riff_playing(const JackHome& home, std::pair<int, int> demo,
                                                                 testkit::JackProbe& probe) {
    return [&home, demo, &probe](Display*, pid_t, Window) -> std::string {
        if (!testkit::wait_until([&] { return engine_ports_up(home.jack.name()); }, 60s, 100ms))
            return "the program's engine did not start on " + home.jack.name();
        if (!probe.open(home.jack.name(), "window-idle-probe", 10s) || probe.activate() != 0)
            return "the probe could not join " + home.jack.name();
        const char** outs = jack_get_ports(probe.client, "^kestova:out_", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
        for (int i = 0; outs && outs[i] && i < 2; ++i) jack_connect(probe.client, outs[i], jack_port_name(probe.in[i]));
        if (outs) jack_free(outs);
        testkit::XInput input;
        if (!input.open(server().x.display())) return "no XTest";
        const auto origin = input.window_origin("kestova");
        if (!origin) {
            input.close();
            return "the program's window has no origin";
        }
        const auto audible = [&] { return rms(probe.record(48000 / 10)) > 1e-3f; };
        bool playing = false;
        // A click can land before the window's first frames take input; it is repeated only
        // while nothing is heard. The pointer then rests outside the window.
        for (int attempt = 0; attempt < 4 && !playing; ++attempt) {
            input.click(origin->first + demo.first, origin->second + demo.second);
            playing = testkit::wait_until(audible, 5s, 100ms);
        }
        input.move_pointer(1399, 999);
        input.close();
        return playing ? std::string() : std::string("the click on \"Demo\" did not start the riff");
    };
}

void BM_RiffPlayingProgramBesideImGuiDemo(benchmark::State& state) {
    const JackHome home;
    if (!home.why.empty()) {
        state.SkipWithError(home.why.c_str());
        return;
    }
    std::pair<int, int> demo{};
    if (const std::string why = locate_demo(home, demo); !why.empty()) {
        state.SkipWithError(why.c_str());
        return;
    }
    testkit::JackProbe probe(440.0, 48000);
    std::vector<Measure> m;
    for (auto _ : state)
        m = measure_together({Target{{std::string(KESTOVA_BUILD_DIR) + "/kestova"},
                                     home.env(false),
                                     by_pid(),
                                     riff_playing(home, demo, probe)},
                              Target{{KESTOVA_IMGUI_DEMO}, {}, by_pid()}});
    probe.close();
    if (!m[0].ok || !m[1].ok) {
        state.SkipWithError((m[0].ok ? m[1].why : m[0].why).c_str());
        return;
    }
    report(state, m[0]);
    state.counters["demo_cpu_percent"] = m[1].cpu_percent;
    state.counters["demo_frames_per_s"] = m[1].frames;
    if (m[1].cpu_percent > 0) state.counters["ratio"] = m[0].cpu_percent / m[1].cpu_percent;
}
BENCHMARK(BM_RiffPlayingProgramBesideImGuiDemo)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
