/*
 * Maps audio and theme values to positions in the dialog's lists and back, and words the hint and
 * the status line. The functions keep no state, and unknown values fall back to a fixed position
 * instead of failing.
 */
#include "ui/panels/settings/choices.hpp"
#include "domain/number_text.hpp"

#include <algorithm>
#include <bit>

namespace kestova::ui::panels::settings {

std::vector<std::string> rate_choices() {
    std::vector<std::string> out;
    for (std::uint32_t r : kRates) out.push_back(std::to_string(r) + " Hz");
    return out;
}

std::vector<std::string> buffer_choices() {
    std::vector<std::string> out;
    for (std::uint32_t b : kBuffers) out.push_back(std::to_string(b));
    return out;
}

std::size_t rate_index(std::uint32_t rate) {
    for (std::size_t i = 0; i < kRates.size(); ++i)
        if (kRates[i] == rate) return i;
    return 1;
}

std::size_t buffer_index(std::uint32_t frames) {
    // Zero and sizes such as 300 are not single-bit and take index 2, which is 256. For 512,
    // bit_width is 10, log2 is 9 and the index 3; 2048 gives 11 and falls back too. The arithmetic
    // holds only while kBuffers is the run of powers of two from 64.
    if (!std::has_single_bit(frames)) return 2;
    const int log2 = std::bit_width(frames) - 1;
    return log2 >= 6 && log2 <= 10 ? static_cast<std::size_t>(log2 - 6) : 2;
}

std::size_t device_index(const std::optional<std::string>& requested, std::span<const std::string> devices) {
    if (!requested) return 0;
    for (std::size_t i = 0; i < devices.size(); ++i)
        if (devices[i] == *requested) return i + 1;
    return 0;
}

std::optional<std::string> device_for_index(std::size_t index, std::span<const std::string> devices) {
    // Zero is tested first because index - 1 would wrap around on an unsigned zero.
    if (index == 0 || index - 1 >= devices.size()) return std::nullopt;
    return devices[index - 1];
}

std::string buffer_hint(const storage::AudioSettings& s) {
    // A rate of 0 is divided as 1, which avoids a division by zero. 256 frames at 48000 Hz give
    // 5.33, printed as 5.3.
    const float ms = static_cast<float>(s.buffer_frames) * 1000.0f / static_cast<float>(std::max(s.sample_rate, 1u));
    return domain::fixed_text(ms, 1) + " ms at " + std::to_string(s.sample_rate) + " Hz.";
}

storage::AudioSettings shown_buffer(const storage::AudioSettings& requested, const app::core::StreamInfo* stream) {
    storage::AudioSettings shown = requested;
    // A stream that reports 0 frames is passed over. Size and rate are taken together, so the hint
    // never mixes the stream's size with the request's rate.
    if (stream && stream->buffer_frames > 0 && !storage::AudioSettings::differs(requested, stream->settings)) {
        shown.buffer_frames = stream->buffer_frames;
        shown.sample_rate = stream->sample_rate;
    }
    return shown;
}

std::string status_text(const storage::AudioSettings& requested, const app::core::StreamInfo& stream) {
    if (storage::AudioSettings::differs(requested, stream.settings)) return "Applying device settings\u2026";
    return stream.device_text + " \u00b7 " + std::to_string(stream.sample_rate) + " Hz \u00b7 " +
           std::to_string(stream.buffer_frames) + " frames (" + domain::fixed_text(stream.latency_ms(), 1) + " ms)";
}

// The inverse of accent_byte for bytes 0..3: byte 0 sits at index 1 and byte 1 at index 0.
// Reordering the segments means changing both.
std::size_t accent_index(std::uint8_t accent) {
    switch (accent) {
        case 0: return 1;
        case 2: return 2;
        case 3: return 3;
        default: return 0;
    }
}

std::uint8_t accent_byte(std::size_t index) {
    constexpr std::uint8_t bytes[] = {1, 0, 2, 3};
    return index < 4 ? bytes[index] : 1;
}

}  // namespace kestova::ui::panels::settings
