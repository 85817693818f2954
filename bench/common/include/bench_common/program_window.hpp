// What the benchmarks that drive the built program in its window read of it: whether its engine
// runs on the JACK server, where its controls are (from the accessibility dump it keeps under
// KESTOVA_UI_DUMP) and how loud it played.
#pragma once

#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <jack/jack.h>

#include <nlohmann/json.hpp>

namespace bench_common {

// Whether the server has the program's two output ports: its engine runs. `client` names the
// benchmark's own short-lived client.
inline bool engine_ports_up(const std::string& server, const char* client) {
    jack_status_t st;
    jack_client_t* c =
        jack_client_open(client, static_cast<jack_options_t>(JackNoStartServer | JackServerName), &st, server.c_str());
    if (!c) return false;
    const char** ports = jack_get_ports(c, "^kestova:out_", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
    int n = 0;
    while (ports && ports[n]) ++n;
    if (ports) jack_free(ports);
    jack_client_close(c);
    return n >= 2;
}

// The centre of the first enabled "Demo" button in the dump, in the window's coordinates.
inline std::optional<std::pair<int, int>> demo_button(const std::filesystem::path& dump) {
    std::ifstream in(dump);
    std::stringstream text;
    text << in.rdbuf();
    const nlohmann::json doc = nlohmann::json::parse(text.str(), nullptr, false);
    if (!doc.is_array()) return std::nullopt;
    for (const auto& n : doc) {
        if (n.value("role", "") != "button" || !n.contains("name") || n["name"] != "Demo" || n.value("disabled", false))
            continue;
        const auto& b = n["bounds"];
        if (!b.is_array() || b.size() != 4) continue;
        return std::pair{static_cast<int>((b[0].get<float>() + b[2].get<float>()) / 2),
                         static_cast<int>((b[1].get<float>() + b[3].get<float>()) / 2)};
    }
    return std::nullopt;
}

inline float rms(const std::vector<float>& v) {
    double sum = 0;
    for (const float x : v) sum += double(x) * double(x);
    return v.empty() ? 0.0f : static_cast<float>(std::sqrt(sum / double(v.size())));
}

}  // namespace bench_common
