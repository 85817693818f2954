// What the tests that run the built program share: the environment that gives it a temporary
// HOME and data folder, the test's X display and a JACK server by name, and the records of the
// accessibility dump it writes, by which the tests find what the window shows and where.
#pragma once

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "testkit/spawn.hpp"

namespace kestova::app::standalone::program_under_test {

// The program's own variables, with everything it keeps under `dir`: its HOME in "home", its
// data folder in "data" and its accessibility dump in "dump". It looks for audio on the JACK
// server `jack_server` alone, and starts none.
inline std::map<std::string, std::string> environment(const std::filesystem::path& dir, const std::string& display,
                                                      const std::string& jack_server) {
    return {{"DISPLAY", display},
            {"SDL_VIDEODRIVER", "x11"},
            {"HOME", (dir / "home").string()},
            {"XDG_CONFIG_HOME", (dir / "home" / ".config").string()},
            {"XDG_CACHE_HOME", (dir / "home" / ".cache").string()},
            {"KESTOVA_DATA_HOME", (dir / "data").string()},
            {"KESTOVA_UI_DUMP", (dir / "dump").string()},
            {"JACK_DEFAULT_SERVER", jack_server},
            {"JACK_NO_START_SERVER", "1"},
            {"JACK_NO_AUDIO_RESERVATION", "1"}};
}

// This process's environment with `program` in place, without a Wayland display the program
// could prefer to the test's X display, nor the desktop's XDG folders.
inline std::vector<std::string> process_environment(const std::map<std::string, std::string>& program) {
    return testkit::environment_with(program, {"WAYLAND_DISPLAY"}, {"XDG_"});
}

inline std::filesystem::path dump_file(const std::filesystem::path& dir) { return dir / "dump" / "accessibility.json"; }

// One accessibility record of the dump, its bounds in the window's own points.
struct Record {
    std::string role, name, value;
    std::optional<bool> toggled;
    bool disabled = false;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool contains(const Record& r) const { return x0 <= r.x0 && y0 <= r.y0 && r.x1 <= x1 && r.y1 <= y1; }
    float cx() const { return (x0 + x1) / 2; }
    float cy() const { return (y0 + y1) / 2; }
};

// The records of the dump in `file`; none while it is missing or half written.
inline std::vector<Record> read_dump(const std::filesystem::path& file) {
    std::vector<Record> out;
    const nlohmann::json doc = nlohmann::json::parse(testkit::slurp(file), nullptr, false);
    if (!doc.is_array()) return out;
    for (const auto& n : doc) {
        Record r;
        r.role = n.value("role", "");
        if (n.contains("name") && n["name"].is_string()) r.name = n["name"];
        if (n.contains("value") && n["value"].is_string()) r.value = n["value"];
        if (n.contains("toggled") && n["toggled"].is_boolean()) r.toggled = n["toggled"].get<bool>();
        r.disabled = n.value("disabled", false);
        const auto& b = n["bounds"];
        if (b.is_array() && b.size() == 4) {
            r.x0 = b[0];
            r.y0 = b[1];
            r.x1 = b[2];
            r.y1 = b[3];
        }
        out.push_back(std::move(r));
    }
    return out;
}

}  // namespace kestova::app::standalone::program_under_test
