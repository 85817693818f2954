#pragma once
// The records of settings.json: audio devices, rate and buffer size, the last loaded rig and the
// theme appearance and accent, with their exact JSON text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json_core/result.hpp"
#include "storage/audio_settings.hpp"

namespace kestova::storage {

inline constexpr std::uint32_t SETTINGS_SCHEMA_VERSION = 1;

struct StoredAudio {
    std::optional<std::string> input;
    std::optional<std::string> output;
    // Stored as given; normalised only when turned into AudioSettings.
    std::uint32_t sample_rate = DEFAULT_SAMPLE_RATE;
    std::uint32_t buffer_frames = DEFAULT_BUFFER_FRAMES;

    // Copies of the values, then AudioSettings::normalize.
    AudioSettings to_audio_settings() const;
    // Copies of the values, unnormalised.
    void assign_from(const AudioSettings& settings);

    friend bool operator==(const StoredAudio&, const StoredAudio&) = default;
};

// The last loaded rig.
struct StoredVoice {
    std::string name;
    std::optional<std::string> bank;  // "factory" or "user" as the application writes it
    friend bool operator==(const StoredVoice&, const StoredVoice&) = default;
};

struct StoredAppearance {
    std::optional<std::string> appearance;  // "system", "light", "dark"
    std::optional<std::string> accent;      // "blue", "teal", "amber", "graphite"
    friend bool operator==(const StoredAppearance&, const StoredAppearance&) = default;
};

struct StoredSettings {
    std::uint32_t schema_version = SETTINGS_SCHEMA_VERSION;
    StoredAudio audio;
    std::optional<StoredVoice> last_preset;
    StoredAppearance appearance;

    static StoredSettings make_default() { return StoredSettings{}; }

    // The settings file's text (fourteen lines for the defaults), or the writer's message.
    json_core::Result<std::string> encode() const;
    // Exactly one JSON object; the error is the reader's message with its line and column. The
    // schema version is not checked here.
    static json_core::Result<StoredSettings> decode(std::string_view bytes);

    friend bool operator==(const StoredSettings&, const StoredSettings&) = default;
};

}  // namespace kestova::storage
