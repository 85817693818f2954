// The headless self-test of the whole engine: demo riff 0 at 48000 Hz through the default rig,
// written as raw stereo float samples ("preview.f32le") and a JSON report ("report.json").
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "kestova/version.hpp"
#include "result_core/result.hpp"

namespace kestova::backend::acceptance {

inline constexpr std::string_view kVersion = kProjectVersion;
inline constexpr std::uint32_t kSampleRate = 48000;

struct SmokeReport {
    std::string text;  // the report JSON without its final line feed
};
struct SmokeError {
    std::string text;
};
using SmokeResult = result_core::Result<SmokeReport, SmokeError>;

// Renders, checks and writes both files; the first failure ends the run with its text. A path
// that is missing "does not exist"; one that names something else "is not a directory".
SmokeResult run_smoke(const std::filesystem::path& output_dir);

// Writes the whole buffer to a temporary file in the same folder and renames it to path,
// replacing whatever is there (a symbolic link itself, not its target). On failure the temporary
// file is removed and path is left as it was.
std::error_code write_file(const std::filesystem::path& path, std::span<const std::byte> bytes);

// "failed to write acceptance report: " and the error's text.
std::string report_write_error(const std::error_code& error);

// The report's exact text for a render: seven members in name order, two-space indentation,
// no final line feed.
std::string report_text(std::size_t frames, float peak, std::string_view version = kVersion);

// Render check used by run_smoke, split out so a silent or broken chain can be checked
// without a riff: returns the error text, or empty when the render is usable.
std::string check_render(float peak, std::span<const float> interleaved);

// Largest |sample| over left then right, NaN ignored.
float render_peak(std::span<const float> left, std::span<const float> right);

}  // namespace kestova::backend::acceptance
