// What the settings dialog selects and says for the requested audio settings and theme: indexes
// into the rate, buffer and device lists, the Buffer hint, the status line and the accent order.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/core/stream.hpp"
#include "storage/audio_settings.hpp"

namespace kestova::ui::panels::settings {

inline constexpr std::array<std::uint32_t, 5> kRates = {44100, 48000, 88200, 96000, 192000};
inline constexpr std::array<std::uint32_t, 5> kBuffers = {64, 128, 256, 512, 1024};

std::vector<std::string> rate_choices();    // "44100 Hz", ...
std::vector<std::string> buffer_choices();  // "64", ...
// A rate outside the table selects 48000.
std::size_t rate_index(std::uint32_t rate);
// A power of two in 64..1024 selects its segment; anything else the 256 one.
std::size_t buffer_index(std::uint32_t frames);
// 0 is the system default; a requested name selects 1 + the first device of that name, or 0 when
// no device has it (a device that vanished).
std::size_t device_index(const std::optional<std::string>& requested, std::span<const std::string> devices);
// The device an option stands for: none for 0 and for an index past the list.
std::optional<std::string> device_for_index(std::size_t index, std::span<const std::string> devices);
// "5.3 ms at 48000 Hz."
std::string buffer_hint(const storage::AudioSettings& requested);
// The buffer size and rate the Buffer row shows: the running stream's once it runs the requested
// settings (a JACK server keeps its own period whatever is asked), else the request's.
storage::AudioSettings shown_buffer(const storage::AudioSettings& requested, const app::core::StreamInfo* stream);
// "Applying device settings…" while the request differs from the running stream, else the summary.
std::string status_text(const storage::AudioSettings& requested, const app::core::StreamInfo& stream);
// Accent segments are Teal, Blue, Amber, Graphite; a byte outside 0..3 shows Teal.
std::size_t accent_index(std::uint8_t accent);
std::uint8_t accent_byte(std::size_t index);

}  // namespace kestova::ui::panels::settings
