// What the tests that run Ardour share: its programs, a home folder of a test's own in which
// Ardour finds the built bundle (and the scanner's cache of it), the Lua lines that make a
// session with the plug-in on a track, and how a run of the session runner ended.
//
// Ardour runs on its own dummy audio backend, "None (Dummy)", whose inputs play a sine wave: no
// audio server takes part, so a run shows what the host does with the plug-in and nothing else.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace kestova::plugin::vst3::test {

inline const std::filesystem::path kArdourLua = "/usr/bin/ardour7-lua";
inline const std::filesystem::path kArdourScanner = "/usr/lib/ardour7/ardour-vst3-scanner";

// What a command printed on its standard output and error, and its wait status.
struct CommandRun {
    std::string out;
    int status = -1;
};

inline CommandRun run_command_status(const std::string& cmd) {
    CommandRun r;
    FILE* p = popen((cmd + " 2>&1").c_str(), "r");
    if (p == nullptr) return r;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p) != nullptr) r.out += buf;
    r.status = pclose(p);
    return r;
}

inline std::string run_command(const std::string& cmd) { return run_command_status(cmd).out; }

// Why one of these programs cannot run, when one is not installed.
inline std::optional<std::string> missing_program(std::initializer_list<std::filesystem::path> programs) {
    for (const std::filesystem::path& program : programs)
        if (!std::filesystem::exists(program)) return program.string() + " (package ardour) is not installed";
    return std::nullopt;
}

// Starts the engine on the dummy backend (48 kHz, 1024 samples), makes the session in SESSION_DIR
// with a track "Guitar" (`tl`, its route `r`) that plays the backend's first input, a sine wave,
// and inserts the plug-in (`p`) at its front; the script goes on with the session `s`. It prints
// "inserting" before it asks for the plug-in. `engine_lost()` ends the run at once, with
// "engine stopped" and status 4, when the engine no longer runs: a wait for the transport would
// otherwise wait out its whole limit.
inline constexpr const char* kLuaSessionWithPlugin = R"lua(
function engine_lost()
  if AudioEngine:running() then return end
  print("engine stopped") io.stdout:flush()
  os.exit(4)
end
AudioEngine:set_backend("None (Dummy)", "", "")
AudioEngine:set_device_name("Sine Wave")
AudioEngine:set_sample_rate(48000)
AudioEngine:set_buffer_size(1024)
assert(AudioEngine:start(false) == 0, "engine")
local s = create_session(SESSION_DIR, "kestova", 48000)
assert(s, "session")
local tl = s:new_audio_track(1, 2, nil, 1, "Guitar", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
local r = tl:front()
assert(r:input():audio(0):connect("system:capture_1") == 0, "input")
r:monitoring_control():set_value(ARDOUR.MonitorChoice.MonitorInput, PBD.GroupControlDisposition.NoGroup)
print("inserting") io.stdout:flush()
local p = ARDOUR.LuaAPI.new_plugin(s, "Kestova", ARDOUR.PluginType.VST3, "")
if p:isnil() then print("no plugin") io.stdout:flush() os.exit(3) end
assert(r:add_processor_by_index(p, 0, nil, true) == 0, "insert")
)lua";

// How a run of the session runner ended, for a failing test to say: empty when it exited with
// status 0, else its exit status or the signal that ended it, and where in the script it was.
struct LuaRun {
    std::string out;    // what the runner printed
    std::string ended;  // how it ended, when not with status 0
    // It was ended by a signal before it asked for the plug-in: Ardour's own start-up fell, which
    // says nothing of the plug-in and is the one end worth another run.
    bool fell_before_the_plugin = false;
};

inline LuaRun lua_run_of(CommandRun c) {
    LuaRun r;
    r.out = std::move(c.out);
    // The shell that runs it reports a signal as 128 + its number, `timeout` its limit as 124.
    int signal = 0, code = 0;
    if (c.status == -1) {
        r.ended = "the session runner could not be started";
    } else if (WIFSIGNALED(c.status)) {
        signal = WTERMSIG(c.status);
    } else if (code = WEXITSTATUS(c.status); code > 128) {
        signal = code - 128;
    }
    const bool inserting = r.out.find("inserting") != std::string::npos;
    const std::string where = inserting ? " after it asked for the plug-in" : " before it asked for the plug-in";
    if (signal != 0) {
        r.ended =
            "the session runner was ended by signal " + std::to_string(signal) + " (" + strsignal(signal) + ")" + where;
        r.fell_before_the_plugin = !inserting;
    } else if (code == 124) {
        r.ended = "the session runner did not end within its limit" + where;
    } else if (code == 4) {
        r.ended = "Ardour's engine stopped while the session ran";
    } else if (code != 0) {
        r.ended = "the session runner exited with status " + std::to_string(code) + where;
    }
    return r;
}

// A fresh home folder for Ardour; the session goes in its folder "session". Removed again at the
// end.
class ArdourHome {
public:
    explicit ArdourHome(const std::string& what) {
        static std::atomic<unsigned> homes{0};
        dir_ = std::filesystem::temp_directory_path() /
               ("kestova-ardour-" + what + "-" + std::to_string(::getpid()) + "-" + std::to_string(homes++));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_ / ".vst3");
        std::filesystem::create_symlink(std::filesystem::path(KESTOVA_BUILD_DIR) / "Kestova.vst3",
                                        dir_ / ".vst3" / "Kestova.vst3");
        env_ = {"HOME=" + dir_.string(), "XDG_CACHE_HOME=" + (dir_ / "cache").string(),
                "XDG_CONFIG_HOME=" + (dir_ / "config").string()};
    }
    ~ArdourHome() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    ArdourHome(const ArdourHome&) = delete;
    ArdourHome& operator=(const ArdourHome&) = delete;

    const std::filesystem::path& dir() const { return dir_; }
    std::filesystem::path session_dir() const { return dir_ / "session"; }
    // HOME and the XDG folders, as NAME=value.
    const std::vector<std::string>& env() const { return env_; }
    // "env 'NAME=value' ... " before a command.
    std::string env_prefix() const {
        std::string prefix = "env";
        for (const std::string& e : env_) prefix += " '" + e + "'";
        return prefix + " ";
    }
    // Ardour's session runner takes plug-ins from the scanner's cache: the scanner caches ours.
    // Empty when it did, else what the scanner printed.
    //
    // Ardour trusts a cache only when its time, in whole seconds, is later than the bundle's: a
    // bundle built in the second of the scan would count as changed since, and the runner would
    // find no plug-in. The cache is therefore dated a second after the newest file of the bundle.
    std::string scan() const {
        const std::filesystem::path bundle = dir_ / ".vst3/Kestova.vst3";
        const std::string out = run_command(env_prefix() + "LD_LIBRARY_PATH=/usr/lib/ardour7 " +
                                            kArdourScanner.string() + " '" + bundle.string() + "'");
        const std::string saved = "Saved VST3 plugin cache to ";
        const auto at = out.find(saved);
        if (out.find("Found Plugin: Kestova") == std::string::npos || at == std::string::npos)
            return "the scanner did not cache the plug-in:\n" + out;
        const std::string cache = out.substr(at + saved.size(), out.find('\n', at) - at - saved.size());
        struct stat st {};
        time_t newest = ::stat(bundle.c_str(), &st) == 0 ? st.st_mtime : 0;
        std::error_code ec;
        for (const auto& e : std::filesystem::recursive_directory_iterator(
                 bundle, std::filesystem::directory_options::follow_directory_symlink, ec))
            if (::stat(e.path().c_str(), &st) == 0) newest = std::max(newest, st.st_mtime);
        const timespec times[2] = {{newest + 1, 0}, {newest + 1, 0}};
        if (::stat(cache.c_str(), &st) != 0) return "the scanner's cache " + cache + " is missing:\n" + out;
        if (st.st_mtime <= newest && ::utimensat(AT_FDCWD, cache.c_str(), times, 0) != 0)
            return "the scanner's cache " + cache + " could not be dated after the bundle";
        return {};
    }
    // Runs this Lua script (SESSION_DIR set) in the session runner.
    LuaRun run_lua(const std::string& script) const {
        { std::ofstream(dir_ / "session.lua") << "SESSION_DIR = \"" << session_dir().string() << "\"\n" << script; }
        return lua_run_of(run_command_status("cd '" + dir_.string() + "' && timeout 300 " + env_prefix() +
                                             kArdourLua.string() + " '" + (dir_ / "session.lua").string() + "'"));
    }
    // Runs the script until a run did not fall before it asked for the plug-in, three runs at
    // most; each fallen run is told on the error stream with what it printed.
    LuaRun run_lua_until_it_reaches_the_plugin(const std::string& script) const {
        LuaRun r;
        for (int run = 1; run <= 3; ++run) {
            std::filesystem::remove_all(session_dir());
            r = run_lua(script);
            if (!r.fell_before_the_plugin) break;
            std::fprintf(stderr, "Run %d: %s; running it again. It printed:\n%s\n", run, r.ended.c_str(),
                         r.out.c_str());
        }
        return r;
    }

private:
    std::filesystem::path dir_;
    std::vector<std::string> env_;
};

}  // namespace kestova::plugin::vst3::test
