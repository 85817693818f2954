#pragma once
// The request for the standalone program's audio devices: which input and output to open, at
// which rate and with which device buffer size. Every request is normalised before an engine
// starts with it.

#include <cstdint>
#include <optional>
#include <string>

namespace kestova::storage {

inline constexpr std::uint32_t DEFAULT_SAMPLE_RATE = 48000;
inline constexpr std::uint32_t DEFAULT_BUFFER_FRAMES = 256;

struct AudioSettings {
    std::optional<std::string> input;   // none: the system default input
    std::optional<std::string> output;  // none: the system default output
    std::uint32_t sample_rate = DEFAULT_SAMPLE_RATE;
    std::uint32_t buffer_frames = DEFAULT_BUFFER_FRAMES;

    // A rate other than 44100, 48000, 88200, 96000 or 192000 becomes 48000; buffer frames that
    // are not a power of two in 64..1024 become 256. Device names stay as they are.
    void normalize();

    // Different input or output name (byte for byte; none equals only none), rate or buffer size.
    static bool differs(const AudioSettings& a, const AudioSettings& b);

    friend bool operator==(const AudioSettings&, const AudioSettings&) = default;
};

}  // namespace kestova::storage
