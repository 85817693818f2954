// Golden files: checked-in outputs that a test compares this run's output with. Tests only
// compare. scripts/update-goldens runs them with KESTOVA_GOLDEN_UPDATE_MODE=write: then each
// golden test writes this run's output over its file and fails, so that a run which rewrote a
// golden can never count as a passing run.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>

namespace testkit {

// The line scripts/update-goldens looks for in a test's output.
inline constexpr std::string_view kGoldenWrittenMarker = "golden written in update mode: ";

inline bool golden_update_mode() {
    const char* mode = std::getenv("KESTOVA_GOLDEN_UPDATE_MODE");
    return mode != nullptr && std::string_view(mode) == "write";
}

// Fails the current test because it rewrote `path` in update mode.
inline void golden_written(const std::filesystem::path& path) {
    ADD_FAILURE() << kGoldenWrittenMarker << path.string();
}

// Writes `bytes` over `path`, then fails the current test as golden_written() does.
inline void write_golden(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        ADD_FAILURE() << "could not write golden " << path.string();
        return;
    }
    golden_written(path);
}

}  // namespace testkit
