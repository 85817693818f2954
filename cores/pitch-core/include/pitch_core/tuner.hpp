// Chromatic tuner: a note reading from a block of recent mono input.
//
// tuner::detect_note is the entry point. It gates on level, band-limits the block to the guitar's
// range and hands it to tuner_fft::detect_pitch, which picks the strongest peak of a zero-padded,
// Hann-windowed spectrum. Both allocate and cost one FFT of up to 16384 points per call, so they
// belong on a user-interface or worker thread, never on the audio thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace pitch_core {

// Note names by MIDI note modulo 12 (sharps only).
inline constexpr std::string_view kNoteNames[12] = {"C",  "C#", "D",  "D#", "E",  "F",
                                                    "F#", "G",  "G#", "A",  "A#", "B"};

struct TunerReading {
    std::string_view note;   // from kNoteNames
    float frequency = 0.0f;  // Hz, 45..1500
    std::int32_t octave = 0; // midi / 12 - 1 (A4 = 440 Hz is octave 4)
    float cents = 0.0f;      // offset from the nearest equal-tempered note, -50..+50
    float confidence = 0.0f; // 0..1
    std::uint8_t midi = 0;

    // The reading of a frequency (single precision throughout); none outside 45..1500 Hz or when
    // not finite. The confidence is clamped to 0..1.
    static std::optional<TunerReading> create(float frequency, float confidence);

    // Note name followed by the octave: "E2", "A#3".
    std::string note_label() const;
};

namespace tuner {
// No reading below 8000 Hz, for fewer than 1024 samples, for quiet blocks and for blocks whose
// energy lies mostly outside 52..1450 Hz.
std::optional<TunerReading> detect_note(std::span<const float> samples, std::uint32_t sample_rate);
}  // namespace tuner

namespace tuner_fft {

struct PitchConfig {
    double min_hz = 50.0;
    double max_hz = 1400.0;
    double min_rms = 0.006;
    double min_confidence = 0.2;
    std::size_t max_fft_size = 16384;
};

struct PitchEstimate {
    std::string label;  // "E2"
    double frequency = 0.0;
    double cents = 0.0;
    double confidence = 0.0;  // 0..1
    double rms = 0.0;         // capped at 1
};

struct NoteName {
    std::string label;
    double cents = 0.0;
};

std::optional<PitchEstimate> detect_pitch(std::span<const float> samples, std::uint32_t sample_rate,
                                          const PitchConfig& config);

// Nearest equal-tempered note (A4 = 440 Hz) and the offset from it in cents.
NoteName note_from_frequency(double frequency);

}  // namespace tuner_fft
}  // namespace pitch_core
