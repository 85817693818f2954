// Loading a custom cabinet impulse response from a WAV file the user picks: decode, fold to mono,
// bring to the engine's rate, keep at most 8192 samples, level it and name it after the file.
// The decoded source is kept, so the response can be prepared again when the engine's rate
// changes. Everything here runs on the user-interface thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backend/cabinet/ir.hpp"
#include "result_core/result.hpp"

namespace kestova::storage::custom_ir {

inline constexpr std::size_t kMaxSamples = 8192;
// The file rates the response is resampled from. Below 8000 Hz there is too little of a speaker's
// response to resample, and playing it as if it were 8000 Hz would stretch it out of shape; above
// 768000 Hz no audio interface records. A file at another rate is refused with "unsupported
// sample rate: {}" and its rate.
inline constexpr std::uint32_t kMinSourceRate = 8000;
inline constexpr std::uint32_t kMaxSourceRate = 768000;
inline constexpr const char* kFallbackName = "Custom IR";
inline constexpr const char* kNoSamplesText = "Cabinet IR WAV file contains no audio samples.";
inline constexpr const char* kSilentText =
    "Cabinet IR WAV file is silent once its channels are folded to one and brought to the engine's sample rate, "
    "so it cannot be levelled.";

// The file's samples folded to mono, at the file's own rate.
struct DecodedIr {
    std::string name;
    std::vector<float> mono;
    std::uint32_t sample_rate = 0;
};

struct LoadedIr {
    std::string name;
    std::shared_ptr<const backend::CabinetIr> ir;  // prepared for the rate given to load_wav
    std::shared_ptr<const DecodedIr> source;
};

// The loaded response, or the error text to show the user. A response that plays as silence is
// refused with kSilentText.
using LoadResult = result_core::Result<LoadedIr, std::string>;

LoadResult load_wav(const std::filesystem::path& path, std::uint32_t engine_sample_rate);

// The response for an engine at `engine_sample_rate` (at least 8000 Hz): resampled, cut to
// kMaxSamples and levelled. None when nothing of it is left to level at that rate (its samples
// fold or resample to silence): a silent response would mute the output.
std::shared_ptr<const backend::CabinetIr> prepare(const DecodedIr& source, std::uint32_t engine_sample_rate);

// The display name of a response file: its stem when that is non-empty UTF-8, else "Custom IR".
std::string display_name(const std::filesystem::path& path);

}  // namespace kestova::storage::custom_ir
