// The error of starting an engine; to_string gives its display form.
#pragma once

#include <cstdint>
#include <string>

namespace kestova::platform::audio {

struct AudioError {
    enum class Kind : std::uint8_t { NoDeviceMatches, StreamStart, Device };
    Kind kind = Kind::Device;
    std::string text;

    static AudioError no_device_matches(std::string t) { return {Kind::NoDeviceMatches, std::move(t)}; }
    static AudioError stream_start(std::string t) { return {Kind::StreamStart, std::move(t)}; }
    static AudioError device(std::string t) { return {Kind::Device, std::move(t)}; }

    std::string to_string() const {
        switch (kind) {
            case Kind::NoDeviceMatches: return "no audio device matches `" + text + "`";
            case Kind::StreamStart: return "audio stream could not start: " + text;
            case Kind::Device: break;
        }
        return "audio device reported: " + text;
    }
};

// How long the UI-side start waits for a worker's next report.
inline constexpr std::uint64_t kStartDeadlineMs = 5000;

}  // namespace kestova::platform::audio
