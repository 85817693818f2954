// The running audio stream as the interface shows it.
#pragma once

#include <cstdint>
#include <string>

#include "storage/audio_settings.hpp"

namespace kestova::app::core {

// The running stream as it was opened.
struct StreamInfo {
    std::string device_text;
    storage::AudioSettings settings;
    std::uint32_t sample_rate = 0;
    std::uint32_t buffer_frames = 0;

    // Buffer frames * 1000 / rate, the rate taken as at least 1.
    float latency_ms() const;
    // True when rate, buffer size, input or output name differ from the stream's settings.
    bool differs_from(const storage::AudioSettings& requested) const;
};

}  // namespace kestova::app::core
