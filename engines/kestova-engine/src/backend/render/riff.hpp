// The four built-in demo riffs: note tables played through a plucked-string voice, shaped by a
// guitar-body filter, faded, freed of DC and normalised to a 0.28 peak. Pure functions of the
// riff and the sample rate, so every run gives the same samples.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace kestova::backend::riff {

enum class DemoRiff : std::uint8_t { CleanArp = 0, RockRiff = 1, MetalChug = 2, LeadSolo = 3 };

inline constexpr std::size_t kRiffCount = 4;

// 0..3 gives the riff, anything else none.
std::optional<DemoRiff> from_index(std::uint8_t index);
std::string_view label(DemoRiff riff);
float tempo_bpm(DemoRiff riff);

struct RiffEvent {
    std::span<const float> notes;  // Hz, strummed in this order (reversed for an upstroke)
    float start = 0;               // beats
    float length = 0;              // held length, beats
    float level = 0;               // 0..1
    float bend = 0;                // cents, reached after the attack
    float slide = 0;               // cents, the note starts this far off and glides home
    bool mute = false;             // palm mute
    bool upstroke = false;
};

std::span<const RiffEvent> events(DemoRiff riff);

// Eight beats of the riff at max(sample_rate, 8000) Hz.
std::vector<float> render_riff(DemoRiff riff, std::uint32_t sample_rate);

// Number of samples render_riff returns.
std::size_t riff_length(DemoRiff riff, std::uint32_t sample_rate);

// Adds one plucked-string voice into out from start on; samples past the end are dropped.
void render_voice(std::span<float> out, std::size_t start, std::size_t held, float frequency, const RiffEvent& event,
                  float level, std::uint8_t style, std::uint8_t variant, float rate, std::uint32_t seed);

// Four-point third-order Lagrange read of the ring at a fractional delay behind write_pos:
// a whole delay k reads the slot k places behind write_pos (masked).
float lagrange_read(std::span<const float> ring, std::size_t mask, std::size_t write_pos, float delay);

}  // namespace kestova::backend::riff
