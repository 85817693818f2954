/*
 * Forces a device request into the supported rates and buffer sizes, and compares two requests
 * field by field.
 */
#include "storage/audio_settings.hpp"

namespace kestova::storage {

void AudioSettings::normalize() {
    switch (sample_rate) {
        case 44100:
        case 48000:
        case 88200:
        case 96000:
        case 192000: break;
        default: sample_rate = DEFAULT_SAMPLE_RATE;
    }
    // A power of two shares no bit with its predecessor: 256 & 255 is 0, 300 & 299 is 296.
    const bool power_of_two = buffer_frames != 0 && (buffer_frames & (buffer_frames - 1)) == 0;
    if (!power_of_two || buffer_frames < 64 || buffer_frames > 1024) buffer_frames = DEFAULT_BUFFER_FRAMES;
}

bool AudioSettings::differs(const AudioSettings& a, const AudioSettings& b) {
    return a.input != b.input || a.output != b.output || a.sample_rate != b.sample_rate ||
           a.buffer_frames != b.buffer_frames;
}

}  // namespace kestova::storage
