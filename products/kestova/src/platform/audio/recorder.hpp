// The take recorder: the audio thread pushes interleaved stereo into the recorder ring while a
// take runs; the thread "kestova-recorder" drains it into a 32-bit float WAV file in the
// "recordings" folder of the data directory and finalises the header when the take stops. A
// failed write (a full disk) ends the take at once: the file keeps its whole frames, its header
// counts them, and the recording flag falls so REC is free again.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>

#include "result_core/result.hpp"
#include "sync_core/named_thread.hpp"
#include "sync_core/spsc_ring.hpp"

namespace kestova::platform::audio {

namespace take_wav {

// RIFF header of a stereo IEEE-float take, little-endian: "fmt " with its 2-byte extension size
// (0) as floating-point WAVs carry it, a "fact" chunk with the frames per channel, then "data".
inline constexpr std::size_t kHeaderBytes = 58;
inline constexpr std::size_t kRiffSizeAt = 4;
inline constexpr std::size_t kFactFramesAt = 46;
inline constexpr std::size_t kDataSizeAt = 54;
inline constexpr std::uint32_t kFrameBytes = 8;
// Largest whole-frame data size for which data size + 50 still fits the 32-bit RIFF size.
inline constexpr std::uint32_t kMaxDataBytes = 4294967240u;

// The header for `data_bytes` of samples; the fact chunk counts data_bytes / 8 frames.
std::array<std::uint8_t, kHeaderBytes> header(std::uint32_t sample_rate, std::uint32_t data_bytes);

// data size for the header after `samples` samples: the whole frames among them, at most
// kMaxDataBytes.
std::uint32_t data_bytes_for(std::uint64_t samples);

// A sample as it is stored: finite values clamped to -1..1, anything else 0.
inline float stored_sample(float v) {
    if (!std::isfinite(v)) return 0.0f;
    return v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v);
}

}  // namespace take_wav

// "recordings" below the data directory.
std::filesystem::path recordings_folder(const std::filesystem::path& data_dir);

// The file name of a take started at `seconds` since 1970: "kestova-take-{}.wav"; attempt 1 is
// the plain name, attempt k > 1 adds "-k" before the extension.
std::string take_file_name(std::uint64_t seconds, unsigned attempt = 1);

// A take that a failed write ended early: the file holds the whole frames that reached the disk
// and its header counts exactly those.
struct CutShortTake {
    std::filesystem::path path;
    std::string reason;  // "WAV write error: ..."
    std::uint64_t frames = 0;
    std::uint32_t sample_rate = 0;
};

// The notice for a take cut short: that it ended early, why, how long it is and where it is.
std::string cut_short_text(const CutShortTake& take, bool chinese);

// Why a take has no whole file: the text of what went wrong, or the take a failed write ended early.
using TakeFailure = std::variant<std::string, CutShortTake>;

// A saved take's path, or why there is none.
using TakeResult = result_core::Result<std::filesystem::path, TakeFailure>;

// A started take's path, or the text of what kept it from starting.
using TakeStart = result_core::Result<std::filesystem::path, std::string>;

// What toggling the recording did.
struct RecordingStep {
    enum class Kind { Started, Stopped };
    Kind kind = Kind::Stopped;
    std::filesystem::path path;  // Started
};

// The step, or the text of why no take started.
using RecordingToggle = result_core::Result<RecordingStep, std::string>;

class Recorder {
public:
    static constexpr std::size_t kRingSlots = 262144;
    static constexpr std::size_t kBatchSamples = 2048;
    static constexpr std::size_t kWriteBuffer = 8192;
    // How often a running take's header is brought up to the data written so far.
    static constexpr std::chrono::milliseconds kHeaderInterval{500};

    // The clock the file name is taken from: whole seconds since 1970 (0 before that).
    using SecondsSource = std::uint64_t (*)();

    // Nothing is recorded yet; the header rate is max(rate, 8000).
    explicit Recorder(std::uint32_t rate);
    // A running take is stopped and its file finalised.
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;
    // Movable with its engine handle; a moved-from recorder only stops and is dropped.
    Recorder(Recorder&&) noexcept = default;
    Recorder& operator=(Recorder&& other) noexcept {
        if (this != &other) {
            stop();
            recording_ = std::move(other.recording_);
            producer_ = std::move(other.producer_);
            consumer_ = std::move(other.consumer_);
            frames_written_ = std::move(other.frames_written_);
            result_ = std::move(other.result_);
            thread_ = std::move(other.thread_);
            sample_rate_ = other.sample_rate_;
            seconds_ = other.seconds_;
        }
        return *this;
    }

    // Starts a take in `data_dir`/recordings: the saved path, or the error text. A take already
    // running is stopped first. An existing file is never replaced: the name gets "-2", "-3"...
    TakeStart start(std::uint32_t stream_rate, const std::filesystem::path& data_dir);

    // Stops a running take (returning once the file is complete), or starts one.
    RecordingToggle toggle(std::uint32_t stream_rate, const std::filesystem::path& data_dir);

    // Stops a running take and waits until its file is finalised.
    void stop();

    // The outcome of the last finished take, once.
    std::optional<TakeResult> take_result();

    bool recording() const { return recording_ && recording_->load(std::memory_order_acquire); }
    std::uint64_t frames_written() const { return frames_written_->load(std::memory_order_acquire); }
    std::uint32_t sample_rate() const { return sample_rate_; }

    // What the renderer needs to feed the take: the flag it reads and the ring's writing end.
    std::shared_ptr<std::atomic<bool>> recording_flag() const { return recording_; }
    sync_core::RingProducer<float> ring_producer() const { return producer_; }

    // For tests: the file-name clock.
    void set_seconds_source(SecondsSource source) { seconds_ = source; }

private:
    struct ResultSlot {
        std::mutex mutex;
        std::optional<TakeResult> result;
    };

    void join();

    std::shared_ptr<std::atomic<bool>> recording_;
    sync_core::RingProducer<float> producer_;
    sync_core::RingConsumer<float> consumer_;
    std::shared_ptr<std::atomic<std::uint64_t>> frames_written_;
    std::shared_ptr<ResultSlot> result_;
    sync_core::NamedThread thread_;
    std::uint32_t sample_rate_;
    SecondsSource seconds_;
};

// The engine handle's toggle: a take in the data directory's "recordings" folder, at the
// engine's actual stream rate.
RecordingToggle toggle_recording(Recorder& recorder, std::uint32_t actual_stream_rate);

}  // namespace kestova::platform::audio
