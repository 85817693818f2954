// Decoding a cabinet impulse response from a WAV file (integer PCM of 8 to 32 bits or 32-bit
// float), through libsndfile.
#pragma once

#include <cstddef>
#include <filesystem>

#include "backend/cabinet/response.hpp"

namespace kestova::backend::cabinet::codec {

// Largest number of samples (frames x channels) a file may hold: 16 MiB of 32-bit samples, far
// beyond any impulse response. Larger files are refused before their samples are read.
inline constexpr std::size_t kMaxSamples = (std::size_t{16} << 20) / sizeof(float);

IrResult<response::ImpulseResponse> decode_wav(const std::filesystem::path& path);

}  // namespace kestova::backend::cabinet::codec
