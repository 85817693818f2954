// What the tests that run Ardour share: its programs, a home folder of a test's own in which
// Ardour finds the built bundle (and the scanner's cache of it), and the Lua lines that make a
// session with the plug-in on a track.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace kestova::plugin::vst3::test {

inline const std::filesystem::path kArdourLua = "/usr/bin/ardour7-lua";
inline const std::filesystem::path kArdourScanner = "/usr/lib/ardour7/ardour-vst3-scanner";

// What a command printed on its standard output and error.
inline std::string run_command(const std::string& cmd) {
    FILE* p = popen((cmd + " 2>&1").c_str(), "r");
    if (p == nullptr) return "";
    std::string out;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
    pclose(p);
    return out;
}

// Why one of these programs cannot run, when one is not installed.
inline std::optional<std::string> missing_program(std::initializer_list<std::filesystem::path> programs) {
    for (const std::filesystem::path& program : programs)
        if (!std::filesystem::exists(program)) return program.string() + " (package ardour) is not installed";
    return std::nullopt;
}

// Starts the engine on JACK, makes the session in SESSION_DIR with a track "Guitar" (`tl`) and
// inserts the plug-in (`p`) at its front; the script goes on with the session `s`. It prints
// "inserting" before it asks for the plug-in.
inline constexpr const char* kLuaSessionWithPlugin = R"lua(
AudioEngine:set_backend("JACK", "", "")
assert(AudioEngine:start(false) == 0, "engine")
local s = create_session(SESSION_DIR, "kestova", 48000)
assert(s, "session")
local tl = s:new_audio_track(1, 2, nil, 1, "Guitar", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
print("inserting") io.stdout:flush()
local p = ARDOUR.LuaAPI.new_plugin(s, "Kestova", ARDOUR.PluginType.VST3, "")
if p:isnil() then print("no plugin") io.stdout:flush() os.exit(3) end
assert(tl:front():add_processor_by_index(p, 0, nil, true) == 0, "insert")
)lua";

// A fresh home folder for Ardour on the JACK server `jack_server`; the session goes in
// its folder "session". Removed again at the end.
class ArdourHome {
public:
    ArdourHome(std::filesystem::path dir, const std::string& jack_server) : dir_(std::move(dir)) {
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_ / ".vst3");
        std::filesystem::create_symlink(std::filesystem::path(KESTOVA_BUILD_DIR) / "Kestova.vst3",
                                        dir_ / ".vst3" / "Kestova.vst3");
        env_ = {"HOME=" + dir_.string(), "XDG_CACHE_HOME=" + (dir_ / "cache").string(),
                "XDG_CONFIG_HOME=" + (dir_ / "config").string(), "JACK_DEFAULT_SERVER=" + jack_server};
    }
    ~ArdourHome() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    ArdourHome(const ArdourHome&) = delete;
    ArdourHome& operator=(const ArdourHome&) = delete;

    const std::filesystem::path& dir() const { return dir_; }
    std::filesystem::path session_dir() const { return dir_ / "session"; }
    // HOME, the XDG folders and the JACK server, as NAME=value.
    const std::vector<std::string>& env() const { return env_; }
    // "env 'NAME=value' ... " before a command.
    std::string env_prefix() const {
        std::string prefix = "env";
        for (const std::string& e : env_) prefix += " '" + e + "'";
        return prefix + " ";
    }
    // Ardour's session runner takes plug-ins from the scanner's cache: the scanner caches ours.
    void scan() const {
        run_command(env_prefix() + "LD_LIBRARY_PATH=/usr/lib/ardour7 " + kArdourScanner.string() + " '" +
                    (dir_ / ".vst3/Kestova.vst3").string() + "'");
    }
    // Runs this Lua script (SESSION_DIR set) in the session runner; what it printed.
    std::string run_lua(const std::string& script) const {
        { std::ofstream(dir_ / "session.lua") << "SESSION_DIR = \"" << session_dir().string() << "\"\n" << script; }
        return run_command("cd '" + dir_.string() + "' && timeout 300 " + env_prefix() + kArdourLua.string() + " '" +
                           (dir_ / "session.lua").string() + "'");
    }

private:
    std::filesystem::path dir_;
    std::vector<std::string> env_;
};

}  // namespace kestova::plugin::vst3::test
