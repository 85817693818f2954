// What the benchmarks that drive the built program in its window read of it: where its controls
// are (from the accessibility dump it keeps under KESTOVA_UI_DUMP) and how loud it played.
#pragma once

#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace bench_common {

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
