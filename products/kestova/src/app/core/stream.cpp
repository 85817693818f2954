/*
 * Derives figures from an opened stream; 256 frames at 48000 Hz come to about 5.33 ms.
 */
#include "app/core/stream.hpp"

#include <algorithm>

namespace kestova::app::core {

float StreamInfo::latency_ms() const {
    const std::uint32_t rate = std::max<std::uint32_t>(sample_rate, 1);
    return static_cast<float>(buffer_frames) * 1000.0f / static_cast<float>(rate);
}

// Compares the request with the settings stored at opening.
bool StreamInfo::differs_from(const storage::AudioSettings& requested) const {
    return storage::AudioSettings::differs(requested, settings);
}

}  // namespace kestova::app::core
