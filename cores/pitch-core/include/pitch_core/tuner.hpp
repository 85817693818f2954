// Chromatic tuner: a note reading from a block of recent mono input.
//
// tuner::detect_note is the entry point. It gates on level, band-limits the block to the guitar's
// range and hands it to tuner_fft::detect_pitch, which finds the strongest peak of a zero-padded,
// Hann-windowed spectrum and names the fundamental under it: a string whose second to fifth
// harmonic outweighs the fundamental (a bridge pickup, distortion), or whose fundamental is all
// but missing, still reads as the played note, found from the series of partials above it. A
// note whose fundamental lies under the band (a bass's low E or B) gives no reading rather than
// the name of one of its harmonics. The spectrum covers the same span of time at every rate (about 85 ms, 4096
// samples up to 48 kHz, twice as many up to 96 kHz, four times as many above), so readings are as
// fine at 96 kHz as at 48 kHz. Each call costs one FFT of up to 16384 points at 48 kHz (65536 at
// 192 kHz), so they belong on a user-interface or worker thread, never on the audio thread. The
// free functions prepare their transforms and buffers on every call; tuner::Detector prepares
// them once and then allocates nothing per call, with the same readings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "fft_core/fft.hpp"

namespace pitch_core {

// Note names by MIDI note modulo 12 (sharps only).
inline constexpr std::string_view kNoteNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

struct TunerReading {
    std::string_view note;    // from kNoteNames
    float frequency = 0.0f;   // Hz, 45..1500
    std::int32_t octave = 0;  // midi / 12 - 1 (A4 = 440 Hz is octave 4)
    float cents = 0.0f;       // offset from the nearest equal-tempered note, -50..+50
    float confidence = 0.0f;  // 0..1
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

// How many of the newest samples a caller hands detect_note at `sample_rate`: 8192 up to 48 kHz,
// 16384 up to 96 kHz and 32768 above, the same span of time at every rate.
std::size_t block_length(std::uint32_t sample_rate);
}  // namespace tuner

namespace tuner_fft {

// max_fft_size bounds the transform up to 48 kHz; at higher rates it grows with the window.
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

namespace tuner {

// detect_note and detect_pitch with their transforms (every size they use) and buffers prepared
// at construction for rates up to `highest_rate`: a call allocates nothing, whatever the block's
// length. A call at a higher rate reads the window prepared for `highest_rate`.
class Detector {
public:
    static constexpr std::uint32_t kHighestRate = 192000;

    explicit Detector(std::uint32_t highest_rate = kHighestRate);

    std::optional<TunerReading> detect_note(std::span<const float> samples, std::uint32_t sample_rate);
    std::optional<tuner_fft::PitchEstimate> detect_pitch(std::span<const float> samples, std::uint32_t sample_rate,
                                                         const tuner_fft::PitchConfig& config);

private:
    // The spectrum reads the newest 4096 samples at most up to 48 kHz, and that many times
    // window_scale at higher rates.
    static constexpr std::size_t kWindow = 4096;

    std::size_t window_scale(std::uint32_t sample_rate) const;
    // The estimate from the newest samples of a block of n whose squares sum to sum_sq.
    std::optional<tuner_fft::PitchEstimate> estimate(std::span<const float> window, std::size_t n, double sum_sq,
                                                     std::uint32_t sample_rate, const tuner_fft::PitchConfig& config);
    // Which harmonic of the played note the strongest peak (bin `peak`, power `peak_power`) is,
    // judged over bins first..last: 1 unless a subharmonic carries the harmonic series.
    int harmonic_number(std::size_t peak, std::size_t first, std::size_t last, double peak_power);
    // The power of a bin of the last spectrum, and the bin refined by the parabola through it and
    // its neighbours (a fractional bin).
    double power(std::size_t bin) const;
    double refined(std::size_t bin) const;
    // The strongest local maximum of power at least `threshold` whose refined position lies
    // within a third of a bin of `position` (and, with `spread`, a hundredth of the position
    // besides), among bins first..last.
    std::optional<std::size_t> peak_near(double position, std::size_t first, std::size_t last, double threshold,
                                         bool spread) const;
    // Mean-removed, Hann-windowed magnitudes of `window` zero-padded to fft_size points, into
    // magnitudes_[0 .. bins).
    void hann_magnitudes(std::span<const float> window, std::size_t fft_size, std::size_t bins);
    const fft_core::PreparedFft& transform(std::size_t size) const;

    // Sizes 1024 .. 16384: a real spectrum of N points runs on the complex transform of N / 2 and
    // takes its twiddles from the one of N.
    std::vector<fft_core::PreparedFft> transforms_;
    std::size_t max_scale_ = 1;
    std::vector<float> re_, im_, magnitudes_;
    // Powers of the searched band, reordered to find their median (the noise floor).
    std::vector<double> band_;
    // The newest band-limited samples (what the spectrum reads).
    std::vector<float> filtered_;
    // The Hann window of the last window length used.
    std::vector<float> window_;
    std::size_t window_length_ = 0;
};

}  // namespace tuner
}  // namespace pitch_core
