// What the program costs while it sits in its window under Xvfb with nobody touching it, over
// 10 s of wall time: the process's CPU time and the frames it drew (damage reports on its
// window). Without an engine nothing animates, so it should draw no frames at all; with the
// engine on a dummy JACK server and a silent input every meter rests at its floor, the rig's
// animations hold still and it should draw none either. The idle run is the reference the engine run is measured
// against: "cpu_ratio" is the engine run's CPU time over the idle run's from the same process.
//
// Live rig: the program with its engine on a dummy JACK server and a demo riff playing (a click
// on "Demo", heard on the program's outputs), so the screens, meters and the flow pulse animate
// with nothing else touched; ten seconds drawing only the damage, then the same in a program
// started with KESTOVA_FULL_REDRAW (every frame drawn whole): frames a second, the process's CPU
// time (Mesa's threads included) as a share of one core and per frame, "ratio" the damaged run's
// CPU time per frame over the full redraw's, and "changed" the fraction of the window's points
// that differ between consecutive frames, read back after the timed stretch so reading does not
// weigh on it.
//
// Start-up: from exec to the window's first frame (the first damage report on the mapped window),
// five times with the engine on a dummy JACK server and five times with no server to find, taken
// in turns; the medians of the wall time and of the process's CPU time at that moment, and
// "ratio" the JACK run's wall time over the run's without one. The riffs and the chain are the
// engine's to prepare; the window should not wait for them. "load" is the machine's one-minute
// load average when the runs ended: the wall times are only as good as the machine is quiet.
//
// Each live run is also split by thread (their time on a CPU from /proc/<pid>/task/*/schedstat):
// the main thread (the UI pass and OpenGL's calls; with one core Mesa's llvmpipe rasterises there
// too), Mesa's own threads (llvmpipe's rasterisers, its shader cache), the audio threads (the
// engine's named ones and the unnamed threads JACK starts, whose process thread runs the rig; the
// shell's signal thread, unnamed too, only waits) and the rest. "frame_ms" is the CPU time per frame without the audio
// threads: the rig's DSP is not what a frame costs.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <jack/jack.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <functional>
#include <sstream>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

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

constexpr auto kMeasured = 10s;
constexpr auto kSettle = 3s;
constexpr int kSameFrame = 4;  // ms between damage reports of one frame, at most  // start-up frames: fonts, the glyph
                               // atlas, the first layout passes

int ignore_x_error(Display*, XErrorEvent*) { return 0; }

// The program in its window, with a temporary HOME and data folder whose settings name the
// server's "system" device.
class Program {
public:
    Program(const std::string& display, const std::string& jack_server, bool dump = false, bool full_redraw = false) {
        dir_ = fs::temp_directory_path() / ("kestova-program-bench-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        const fs::path settings = dir_ / "data" / "Vorlek Software" / "Kestova" / "settings.json";
        fs::create_directories(settings.parent_path());
        fs::create_directories(dir_ / "home");
        kestova::storage::StoredSettings s = kestova::storage::StoredSettings::make_default();
        s.audio.input = "system";
        s.audio.output = "system";
        if (auto text = s.encode(); text.ok()) std::ofstream(settings) << text.value();

        std::map<std::string, std::string> extra{{"DISPLAY", display},
                                                 {"SDL_VIDEODRIVER", "x11"},
                                                 {"HOME", (dir_ / "home").string()},
                                                 {"XDG_CONFIG_HOME", (dir_ / "home" / ".config").string()},
                                                 {"XDG_CACHE_HOME", (dir_ / "home" / ".cache").string()},
                                                 {"KESTOVA_DATA_HOME", (dir_ / "data").string()},
                                                 {"JACK_DEFAULT_SERVER", jack_server},
                                                 {"JACK_NO_START_SERVER", "1"},
                                                 {"JACK_NO_AUDIO_RESERVATION", "1"}};
        if (dump) extra["KESTOVA_UI_DUMP"] = (dir_ / "dump").string();
        if (full_redraw) extra["KESTOVA_FULL_REDRAW"] = "1";
        // The dump and the whole redraw are this run's own choice, never inherited.
        pid_ = testkit::spawn(
            {std::string(KESTOVA_BUILD_DIR) + "/kestova"},
            testkit::environment_with(extra, {"WAYLAND_DISPLAY", "KESTOVA_UI_DUMP", "KESTOVA_FULL_REDRAW"}, {"XDG_"}),
            {});
    }
    ~Program() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            const auto until = std::chrono::steady_clock::now() + 10s;
            while (::waitpid(pid_, nullptr, WNOHANG) == 0) {
                if (std::chrono::steady_clock::now() > until) {
                    ::kill(pid_, SIGKILL);
                    ::waitpid(pid_, nullptr, 0);
                    break;
                }
                std::this_thread::sleep_for(20ms);
            }
        }
        fs::remove_all(dir_);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    pid_t pid() const { return pid_; }
    // The accessibility dump, when the program was started with one.
    fs::path dump_file() const { return dir_ / "dump" / "accessibility.json"; }
    bool runs() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }

    // The process's CPU time so far (all its threads), in seconds.
    std::optional<double> cpu_seconds() const {
        clockid_t clock;
        timespec t{};
        if (::clock_getcpuclockid(pid_, &clock) != 0 || ::clock_gettime(clock, &t) != 0) return std::nullopt;
        return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
    }

private:
    fs::path dir_;
    pid_t pid_ = -1;
};

// Each thread's name and time on a CPU so far, in nanoseconds, by thread id.
struct ThreadTime {
    std::string name;
    std::uint64_t ns = 0;
};
std::map<pid_t, ThreadTime> thread_times(pid_t pid) {
    std::map<pid_t, ThreadTime> out;
    std::error_code ec;
    for (const auto& t : fs::directory_iterator(fs::path("/proc") / std::to_string(pid) / "task", ec)) {
        const pid_t tid = static_cast<pid_t>(std::atol(t.path().filename().c_str()));
        ThreadTime tt;
        {
            std::ifstream comm(t.path() / "comm");
            std::getline(comm, tt.name);
        }
        std::ifstream(t.path() / "schedstat") >> tt.ns;
        if (tid > 0) out[tid] = std::move(tt);
    }
    return out;
}

// Seconds of CPU per kind of thread between two snapshots; a thread that started in between
// counts from zero, one that ended is lost (and shows in the process's figure only).
struct ThreadSplit {
    double main = 0, mesa = 0, audio = 0, other = 0;
};
ThreadSplit split_threads(pid_t pid, const std::map<pid_t, ThreadTime>& before,
                          const std::map<pid_t, ThreadTime>& after) {
    ThreadSplit s;
    const std::string process = after.count(pid) ? after.at(pid).name : std::string();
    for (const auto& [tid, t] : after) {
        const auto b = before.find(tid);
        const double seconds = double(t.ns - (b != before.end() && b->second.ns <= t.ns ? b->second.ns : 0)) * 1e-9;
        const std::string& n = t.name;
        if (tid == pid) s.main += seconds;
        // Mesa names its threads "llvmpipe-<n>" and "<process>:<queue>" (the shader cache's "disk$0").
        else if (n.starts_with("llvmpipe") || n.find(':') != std::string::npos) s.mesa += seconds;
        else if (n.starts_with("audio-core") || n.find("capture") != std::string::npos || n == process)
            s.audio += seconds;
        else s.other += seconds;
    }
    return s;
}

bool engine_ports_up(const std::string& server) { return bench_common::engine_ports_up(server, "program-bench"); }

// Waits for what the program does, read at a pace that leaves it the machine.
bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    return testkit::wait_until(done, limit, 50ms);
}

std::optional<Window> wait_for_window(Display* d, const Program& program) {
    std::optional<Window> window;
    wait_until(
        [&] {
            window = testkit::find_viewable_window(d, "kestova");
            return window.has_value() || !program.runs();
        },
        60s);
    return window;
}

// Waits for the program's window and, with `engine`, for its engine on `jack_server`; an error
// text when either does not come.
std::string wait_until_up(Display* d, const Program& program, const std::string& jack_server, bool engine,
                          std::optional<Window>& window) {
    window = wait_for_window(d, program);
    if (!window) return "the program's window did not appear";
    if (engine && !wait_until([&] { return engine_ports_up(jack_server); }, 60s))
        return "the program's engine did not start on " + jack_server;
    return {};
}

// A connection to the X server the program draws on, closed when it goes.
struct XConnection {
    Display* d = nullptr;
    int damage_event = 0;
    XConnection() = default;
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;
    ~XConnection() {
        if (d) XCloseDisplay(d);
    }
};

// Opens `display`, with errors about windows that went away ignored and, with `damage`, the
// DAMAGE extension that reports the program's frames; an error text when it cannot.
std::string open_display(const std::string& display, bool damage, XConnection& x) {
    x.d = XOpenDisplay(display.c_str());
    if (!x.d) return "cannot open display " + display;
    XSetErrorHandler(ignore_x_error);
    int damage_error = 0;
    if (damage && !XDamageQueryExtension(x.d, &x.damage_event, &damage_error))
        return "the X server has no DAMAGE extension";
    return {};
}

// Starts reporting the damage of `window` from now on: what the settling frames left is taken
// away and their reports are dropped.
Damage watch_damage(Display* d, Window window) {
    const Damage damage = XDamageCreate(d, window, XDamageReportNonEmpty);
    XSync(d, False);
    XDamageSubtract(d, damage, None, None);
    XSync(d, False);
    while (XPending(d)) {
        XEvent e;
        XNextEvent(d, &e);
    }
    return damage;
}

struct Measured {
    double cpu_seconds = 0;
    long frames = 0;
};

// Runs the program on `display` and measures it; an error text when it cannot.
std::string measure(const std::string& display, const std::string& jack_server, bool engine, Measured& out) {
    XConnection x;
    if (const std::string why = open_display(display, true, x); !why.empty()) return why;
    Display* d = x.d;
    const int damage_event = x.damage_event;
    // The pointer rests outside the window, so no hover animates.
    XWarpPointer(d, None, DefaultRootWindow(d), 0, 0, 0, 0, 2, 2);
    XFlush(d);

    Program program(display, jack_server);
    if (program.pid() <= 0) return "could not start " + std::string(KESTOVA_BUILD_DIR) + "/kestova";
    std::optional<Window> window;
    if (const std::string why = wait_until_up(d, program, jack_server, engine, window); !why.empty()) return why;
    std::this_thread::sleep_for(kSettle);

    const Damage damage = watch_damage(d, *window);
    const std::optional<double> cpu0 = program.cpu_seconds();
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + kMeasured;
    long frames = 0;
    // One report each time the window's damage becomes non-empty; taking it away at once makes
    // the next frame report again.
    while (std::chrono::steady_clock::now() < end) {
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == damage_event + XDamageNotify) {
                ++frames;
                XDamageSubtract(d, damage, None, None);
            }
        }
        XFlush(d);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        pollfd p{ConnectionNumber(d), POLLIN, 0};
        ::poll(&p, 1, static_cast<int>(std::max<long>(left.count(), 0)));
    }
    const std::optional<double> cpu1 = program.cpu_seconds();
    XDamageDestroy(d, damage);
    if (!cpu0 || !cpu1 || !program.runs()) return "the program ended while it was measured";
    if (engine && !engine_ports_up(jack_server)) return "the engine stopped while it was measured";
    out.cpu_seconds = *cpu1 - *cpu0;
    out.frames = frames;
    return {};
}

double g_idle_cpu = 0;  // the idle run's CPU time, for the engine run's ratio

void report(benchmark::State& state, const Measured& m) {
    const double wall = std::chrono::duration<double>(kMeasured).count();
    state.counters["cpu_ms"] = 1000.0 * m.cpu_seconds;
    state.counters["cpu_pct"] = 100.0 * m.cpu_seconds / wall;
    state.counters["frames"] = double(m.frames);
    state.counters["fps"] = double(m.frames) / wall;
}

void BM_IdleWindowWithoutEngine(benchmark::State& state) {
    testkit::Xvfb x;
    if (const std::string why = x.start(); !why.empty()) {
        state.SkipWithError(why.c_str());
        return;
    }
    // A server name nobody runs: the program finds no device and runs without an engine.
    const std::string absent = std::string(testkit::kJackNamePrefix) + "absent-" + std::to_string(::getpid());
    for (auto _ : state) {
        Measured m;
        if (const std::string why = measure(x.display(), absent, false, m); !why.empty()) {
            state.SkipWithError(why.c_str());
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(kMeasured).count());
        g_idle_cpu = m.cpu_seconds;
        report(state, m);
    }
}

void BM_WindowWithEngineOnJackDummySilentInput(benchmark::State& state) {
    testkit::Xvfb x;
    if (const std::string why = x.start(); !why.empty()) {
        state.SkipWithError(why.c_str());
        return;
    }
    testkit::JackServer jack;
    if (const std::string why = jack.start(48000, 256); !why.empty()) {
        state.SkipWithError(why.c_str());
        return;
    }
    for (auto _ : state) {
        Measured m;
        if (const std::string why = measure(x.display(), jack.name(), true, m); !why.empty()) {
            state.SkipWithError(why.c_str());
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(kMeasured).count());
        report(state, m);
        if (g_idle_cpu > 0) state.counters["cpu_ratio"] = m.cpu_seconds / g_idle_cpu;
    }
}

using bench_common::demo_button;
using bench_common::rms;

constexpr unsigned kRate = 48000;

// Where "Demo" is at the window's default size: read from the dump of a program started for that
// alone, so the measured programs run without the accessibility records.
std::string locate_demo(const std::string& display, const std::string& jack_server, std::pair<int, int>& at) {
    XConnection x;
    if (const std::string why = open_display(display, false, x); !why.empty()) return why;
    Program program(display, jack_server, true);
    if (!wait_for_window(x.d, program)) return "the program's window did not appear";
    std::optional<std::pair<int, int>> found;
    if (!wait_until([&] { return (found = demo_button(program.dump_file())).has_value(); }, 60s))
        return "no enabled \"Demo\" button in the dump: the engine never came up";
    at = *found;
    return {};
}

struct LiveRun {
    Measured m;
    ThreadSplit threads;
    double changed = 0;  // fraction of the window's points that differ from the frame before
};

// The window's points as XGetImage gives them.
std::optional<std::vector<std::uint32_t>> grab(Display* d, Window w, int width, int height) {
    XImage* img =
        XGetImage(d, w, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!img) return std::nullopt;
    std::vector<std::uint32_t> out(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)] =
                static_cast<std::uint32_t>(XGetPixel(img, x, y));
    XDestroyImage(img);
    return out;
}

// The program with its rig live: the engine on `jack_server`, "Demo" clicked at `demo` until the
// riff is heard, then the frames and CPU time of ten seconds and the changed points of a few
// pairs of consecutive frames after them.
std::string measure_live(const std::string& display, testkit::JackServer& jack, std::pair<int, int> demo,
                         bool full_redraw, LiveRun& out) {
    XConnection x;
    if (const std::string why = open_display(display, true, x); !why.empty()) return why;
    Display* d = x.d;
    const int damage_event = x.damage_event;
    testkit::XInput input;
    if (!input.open(display)) return "no XTest on " + display;
    struct InputCloser {
        testkit::XInput& i;
        ~InputCloser() { i.close(); }
    } input_closer{input};
    input.move_pointer(2, 2);

    Program program(display, jack.name(), false, full_redraw);
    if (program.pid() <= 0) return "could not start " + std::string(KESTOVA_BUILD_DIR) + "/kestova";
    std::optional<Window> window;
    if (const std::string why = wait_until_up(d, program, jack.name(), true, window); !why.empty()) return why;

    testkit::JackProbe probe(440.0, kRate);
    if (!probe.open(jack.name(), "program-bench-probe", 10s) || probe.activate() != 0)
        return "the probe could not join " + jack.name();
    {
        const char** outs = jack_get_ports(probe.client, "^kestova:out_", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
        for (int i = 0; outs && outs[i] && i < 2; ++i) jack_connect(probe.client, outs[i], jack_port_name(probe.in[i]));
        if (outs) jack_free(outs);
    }
    const auto audible = [&] { return rms(probe.record(kRate / 10)) > 1e-3f; };
    // The input is silent, so what is heard is the riff. A click can land before the window's
    // first frames take input; it is repeated only while nothing is heard.
    const auto origin = input.window_origin("kestova");
    if (!origin) return "the program's window has no origin";
    bool playing = false;
    for (int attempt = 0; attempt < 4 && !playing; ++attempt) {
        input.click(origin->first + demo.first, origin->second + demo.second);
        playing = wait_until(audible, 5s);
    }
    if (!playing) return "the click on \"Demo\" did not start the riff";
    std::this_thread::sleep_for(kSettle);

    const Damage damage = watch_damage(d, *window);
    // Waits for the window's next damage report, at most until `end`; false when none came.
    const auto next_frame = [&](std::chrono::steady_clock::time_point end) {
        while (std::chrono::steady_clock::now() < end) {
            while (XPending(d)) {
                XEvent e;
                XNextEvent(d, &e);
                if (e.type == damage_event + XDamageNotify) {
                    XDamageSubtract(d, damage, None, None);
                    XFlush(d);
                    // A frame presented as several rectangles reports each: the reports that
                    // follow within a few milliseconds (frames are at least 16 ms apart) are
                    // the same frame's.
                    for (;;) {
                        pollfd p{ConnectionNumber(d), POLLIN, 0};
                        if (!XPending(d) && ::poll(&p, 1, kSameFrame) <= 0) break;
                        XNextEvent(d, &e);
                        if (e.type == damage_event + XDamageNotify) {
                            XDamageSubtract(d, damage, None, None);
                            XFlush(d);
                        }
                    }
                    return true;
                }
            }
            XFlush(d);
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            pollfd p{ConnectionNumber(d), POLLIN, 0};
            ::poll(&p, 1, static_cast<int>(std::max<long>(left.count(), 0)));
        }
        return false;
    };

    const auto threads0 = thread_times(program.pid());
    const std::optional<double> cpu0 = program.cpu_seconds();
    const auto end = std::chrono::steady_clock::now() + kMeasured;
    long frames = 0;
    while (next_frame(end)) ++frames;
    const std::optional<double> cpu1 = program.cpu_seconds();
    out.threads = split_threads(program.pid(), threads0, thread_times(program.pid()));
    if (!cpu0 || !cpu1 || !program.runs()) return "the program ended while it was measured";
    if (!audible()) return "the riff stopped while it was measured";

    // Pairs of consecutive frames: a frame read back at once, then the next one.
    const auto size = input.window_size("kestova");
    if (!size) return "the program's window has no size";
    double changed = 0;
    int pairs = 0;
    const auto read_until = std::chrono::steady_clock::now() + 10s;
    while (pairs < 20 && std::chrono::steady_clock::now() < read_until) {
        if (!next_frame(read_until)) break;
        const auto a = grab(d, *window, size->first, size->second);
        if (!next_frame(read_until)) break;
        const auto b = grab(d, *window, size->first, size->second);
        if (!a || !b) return "the window could not be read back";
        std::size_t differ = 0;
        for (std::size_t i = 0; i < a->size(); ++i) differ += (*a)[i] != (*b)[i];
        changed += double(differ) / double(a->size());
        ++pairs;
    }
    XDamageDestroy(d, damage);
    out.m.cpu_seconds = *cpu1 - *cpu0;
    out.m.frames = frames;
    out.changed = pairs > 0 ? changed / pairs : 0.0;
    return {};
}

void BM_StandaloneLiveRig(benchmark::State& state) {
    testkit::Xvfb x;
    if (const std::string why = x.start(); !why.empty()) {
        state.SkipWithError(why.c_str());
        return;
    }
    testkit::JackServer jack;
    if (const std::string why = jack.start(kRate, 256); !why.empty()) {
        state.SkipWithError(why.c_str());
        return;
    }
    std::pair<int, int> demo{};
    if (const std::string why = locate_demo(x.display(), jack.name(), demo); !why.empty()) {
        state.SkipWithError(why.c_str());
        return;
    }
    LiveRun damaged, whole;
    for (auto _ : state) {
        for (auto [run, full] : {std::pair{&damaged, false}, std::pair{&whole, true}})
            if (const std::string why = measure_live(x.display(), jack, demo, full, *run); !why.empty()) {
                state.SkipWithError(why.c_str());
                return;
            }
        state.SetIterationTime(2 * std::chrono::duration<double>(kMeasured).count());
    }
    const double wall = std::chrono::duration<double>(kMeasured).count();
    const auto per_frame = [](const LiveRun& r) { return r.m.frames > 0 ? r.m.cpu_seconds / double(r.m.frames) : 0.0; };
    state.counters["frames_per_s"] = double(damaged.m.frames) / wall;
    state.counters["cpu_percent"] = 100.0 * damaged.m.cpu_seconds / wall;
    state.counters["cpu_ms"] = 1000.0 * per_frame(damaged);
    state.counters["full_frames_per_s"] = double(whole.m.frames) / wall;
    state.counters["full_cpu_percent"] = 100.0 * whole.m.cpu_seconds / wall;
    state.counters["full_cpu_ms"] = 1000.0 * per_frame(whole);
    state.counters["ratio"] = per_frame(whole) > 0 ? per_frame(damaged) / per_frame(whole) : 0.0;
    state.counters["changed"] = damaged.changed;
    // Per thread, as shares of one core, and the frame's own cost without the audio threads.
    for (auto [run, prefix] : {std::pair{&damaged, ""}, std::pair{&whole, "full_"}}) {
        const std::string p = prefix;
        const ThreadSplit& t = run->threads;
        state.counters[p + "main_percent"] = 100.0 * t.main / wall;
        state.counters[p + "mesa_percent"] = 100.0 * t.mesa / wall;
        state.counters[p + "audio_percent"] = 100.0 * t.audio / wall;
        state.counters[p + "other_percent"] = 100.0 * t.other / wall;
        state.counters[p + "frame_ms"] =
            run->m.frames > 0 ? 1000.0 * (run->m.cpu_seconds - t.audio) / double(run->m.frames) : 0.0;
    }
}

struct FirstFrame {
    double wall_s = 0;
    double cpu_s = 0;
};

// Starts the program and waits for its first frame; with `engine`, also for its engine to come up
// on the server afterwards, so that a run that lost its engine is not counted as a fast one.
std::string first_frame(const std::string& display, const std::string& jack_server, bool engine, FirstFrame& out) {
    XConnection x;
    if (const std::string why = open_display(display, true, x); !why.empty()) return why;
    Display* d = x.d;
    const int damage_event = x.damage_event;
    XSelectInput(d, DefaultRootWindow(d), SubstructureNotifyMask);
    XSync(d, False);
    const auto t0 = std::chrono::steady_clock::now();
    Program program(display, jack_server);
    if (program.pid() <= 0) return "could not start " + std::string(KESTOVA_BUILD_DIR) + "/kestova";
    // Every top-level window the program makes is watched from its creation on, before it can draw.
    std::set<Window> mapped;
    std::vector<Damage> damages;
    std::optional<FirstFrame> got;
    const auto until = t0 + 60s;
    while (!got && std::chrono::steady_clock::now() < until) {
        while (!got && XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == CreateNotify) {
                damages.push_back(XDamageCreate(d, e.xcreatewindow.window, XDamageReportNonEmpty));
            } else if (e.type == MapNotify) {
                mapped.insert(e.xmap.window);
            } else if (e.type == damage_event + XDamageNotify) {
                const auto* de = reinterpret_cast<const XDamageNotifyEvent*>(&e);
                XDamageSubtract(d, de->damage, None, None);
                if (mapped.count(de->drawable) && de->geometry.width >= 100 && de->geometry.height >= 100) {
                    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
                    got = FirstFrame{wall, program.cpu_seconds().value_or(0.0)};
                }
            }
        }
        if (got) break;
        if (!program.runs()) return "the program ended before its first frame";
        pollfd p{ConnectionNumber(d), POLLIN, 0};
        ::poll(&p, 1, 2);
    }
    for (const Damage dm : damages) XDamageDestroy(d, dm);
    XSync(d, False);
    if (!got) return "the program drew no frame within 60 s";
    if (engine && !wait_until([&] { return engine_ports_up(jack_server); }, 60s))
        return "the program's engine did not start on " + jack_server;
    out = *got;
    return {};
}

double median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : 0.5 * (v[v.size() / 2 - 1] + v[v.size() / 2]);
}

void BM_FirstFrameWithJackBesideWithout(benchmark::State& state) {
    testkit::Xvfb x;
    if (const std::string why = x.start(); !why.empty()) {
        state.SkipWithError(why.c_str());
        return;
    }
    testkit::JackServer jack;
    if (const std::string why = jack.start(kRate, 256); !why.empty()) {
        state.SkipWithError(why.c_str());
        return;
    }
    const std::string absent = std::string(testkit::kJackNamePrefix) + "absent-" + std::to_string(::getpid());
    constexpr int kRuns = 5;
    std::vector<double> jack_wall, jack_cpu, none_wall, none_cpu;
    for (auto _ : state) {
        double total = 0;
        for (int run = 0; run < kRuns; ++run) {
            for (const bool engine : {true, false}) {
                FirstFrame f;
                if (const std::string why = first_frame(x.display(), engine ? jack.name() : absent, engine, f);
                    !why.empty()) {
                    state.SkipWithError(why.c_str());
                    return;
                }
                (engine ? jack_wall : none_wall).push_back(f.wall_s);
                (engine ? jack_cpu : none_cpu).push_back(f.cpu_s);
                total += f.wall_s;
            }
        }
        state.SetIterationTime(total);
    }
    state.counters["jack_first_frame_ms"] = 1000.0 * median(jack_wall);
    state.counters["no_jack_first_frame_ms"] = 1000.0 * median(none_wall);
    state.counters["ratio"] = median(none_wall) > 0 ? median(jack_wall) / median(none_wall) : 0.0;
    state.counters["jack_cpu_ms"] = 1000.0 * median(jack_cpu);
    state.counters["no_jack_cpu_ms"] = 1000.0 * median(none_cpu);
    state.counters["cpu_ratio"] = median(none_cpu) > 0 ? median(jack_cpu) / median(none_cpu) : 0.0;
    double load[1] = {0};
    if (::getloadavg(load, 1) == 1) state.counters["load"] = load[0];
}

BENCHMARK(BM_IdleWindowWithoutEngine)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_WindowWithEngineOnJackDummySilentInput)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_FirstFrameWithJackBesideWithout)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_StandaloneLiveRig)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
