#include "platform/audio/recorder.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "domain/rack_error.hpp"
#include "storage/settings_store.hpp"
#include "sync_core/named_thread.hpp"

namespace kestova::platform::audio {

namespace take_wav {

namespace {

void put_u32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

void put_u16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

}  // namespace

std::array<std::uint8_t, kHeaderBytes> header(std::uint32_t sample_rate, std::uint32_t data_bytes) {
    std::array<std::uint8_t, kHeaderBytes> h{};
    std::memcpy(h.data() + 0, "RIFF", 4);
    put_u32(h.data() + kRiffSizeAt, data_bytes + static_cast<std::uint32_t>(kHeaderBytes - 8));
    std::memcpy(h.data() + 8, "WAVE", 4);
    std::memcpy(h.data() + 12, "fmt ", 4);
    put_u32(h.data() + 16, 18);
    put_u16(h.data() + 20, 3);  // IEEE float
    put_u16(h.data() + 22, 2);  // channels
    put_u32(h.data() + 24, sample_rate);
    put_u32(h.data() + 28, sample_rate * kFrameBytes);
    put_u16(h.data() + 32, kFrameBytes);
    put_u16(h.data() + 34, 32);
    put_u16(h.data() + 36, 0);  // no further format bytes
    std::memcpy(h.data() + 38, "fact", 4);
    put_u32(h.data() + 42, 4);
    put_u32(h.data() + kFactFramesAt, data_bytes / kFrameBytes);
    std::memcpy(h.data() + 50, "data", 4);
    put_u32(h.data() + kDataSizeAt, data_bytes);
    return h;
}

std::uint32_t data_bytes_for(std::uint64_t samples) {
    const std::uint64_t frames = samples / 2;
    if (frames >= kMaxDataBytes / kFrameBytes) return kMaxDataBytes;
    return static_cast<std::uint32_t>(frames * kFrameBytes);
}

}  // namespace take_wav

std::filesystem::path recordings_folder(const std::filesystem::path& data_dir) { return data_dir / "recordings"; }

std::string take_file_name(std::uint64_t seconds, unsigned attempt) {
    std::string name = "kestova-take-";
    name.append(std::to_string(seconds));
    if (attempt > 1) {
        name.push_back('-');
        name.append(std::to_string(attempt));
    }
    name.append(".wav");
    return name;
}

namespace {

std::uint64_t unix_seconds() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    return s > 0 ? static_cast<std::uint64_t>(s) : 0;
}

std::string errno_text(int err) { return std::error_code(err, std::generic_category()).message(); }

// Writes the whole span, retrying short writes. Returns 0 or the errno of the failure.
int write_all(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

// An 8192-byte write buffer over the take's file descriptor.
class BufferedFile {
public:
    explicit BufferedFile(int fd) : fd_(fd) { buffer_.reserve(Recorder::kWriteBuffer); }
    ~BufferedFile() { ::close(fd_); }

    int write(const std::uint8_t* data, std::size_t size) {
        if (buffer_.size() + size > Recorder::kWriteBuffer) {
            if (const int err = flush()) return err;
        }
        if (size >= Recorder::kWriteBuffer) return write_all(fd_, data, size);
        buffer_.insert(buffer_.end(), data, data + size);
        return 0;
    }
    int flush() {
        const int err = write_all(fd_, buffer_.data(), buffer_.size());
        buffer_.clear();
        return err;
    }
    int seek_start() { return ::lseek(fd_, 0, SEEK_SET) < 0 ? errno : 0; }
    // Bytes still in the buffer never reach the file.
    void discard() { buffer_.clear(); }
    // The file's length, or -1 with errno set.
    off_t length() const {
        struct stat st {};
        return ::fstat(fd_, &st) == 0 ? st.st_size : -1;
    }
    int truncate(off_t length) {
        while (::ftruncate(fd_, length) != 0) {
            if (errno != EINTR) return errno;
        }
        return 0;
    }
    // Writes the header over the first bytes without moving the file offset, so that appending
    // goes on where it was.
    int rewrite_header(const std::array<std::uint8_t, take_wav::kHeaderBytes>& h) {
        std::size_t done = 0;
        while (done < h.size()) {
            const ssize_t n = ::pwrite(fd_, h.data() + done, h.size() - done, static_cast<off_t>(done));
            if (n < 0) {
                if (errno == EINTR) continue;
                return errno;
            }
            done += static_cast<std::size_t>(n);
        }
        return 0;
    }

private:
    int fd_;
    std::vector<std::uint8_t> buffer_;
};

struct TakeJob {
    int fd;
    std::filesystem::path path;
    std::uint32_t sample_rate;
    std::shared_ptr<std::atomic<bool>> recording;
    sync_core::RingConsumer<float> ring;
    std::shared_ptr<std::atomic<std::uint64_t>> frames_written;
};

// After a failed data write the take ends where the disk stopped it: the whole frames that
// reached the file stay, a partial frame after them is cut off, and the header counts exactly
// what is left. Shrinking and rewriting the header need no new space, so this works on a full
// disk. The text of what went wrong is the outcome when even that fails.
TakeResult cut_short(BufferedFile& file, const TakeJob& job, std::string reason) {
    file.discard();
    const off_t length = file.length();
    if (length < 0) return TakeResult::failure(reason + " (" + errno_text(errno) + ")");
    const auto header_bytes = static_cast<off_t>(take_wav::kHeaderBytes);
    const std::uint64_t frames =
        length > header_bytes ? static_cast<std::uint64_t>(length - header_bytes) / take_wav::kFrameBytes : 0;
    if (const int err = file.truncate(header_bytes + static_cast<off_t>(frames * take_wav::kFrameBytes)))
        return TakeResult::failure(reason + " (" + errno_text(err) + ")");
    if (const int err = file.rewrite_header(take_wav::header(job.sample_rate, take_wav::data_bytes_for(frames * 2))))
        return TakeResult::failure(reason + " (" + errno_text(err) + ")");
    job.frames_written->store(frames, std::memory_order_release);
    return TakeResult::failure(CutShortTake{job.path, std::move(reason), frames, job.sample_rate});
}

// The thread body: drains the ring into the file until the take stops and the ring is empty,
// then rewrites the header with the final size. While the take runs, the header's sizes are
// brought up to the data on disk every kHeaderInterval, so a take cut short by a crash or a
// killed process still reads as the audio it holds. A failed data write ends the take at once
// (cut_short). The path on success.
TakeResult run_take(TakeJob& job) {
    BufferedFile file(job.fd);
    const auto first = take_wav::header(job.sample_rate, 0);
    if (const int err = file.write(first.data(), first.size())) {
        return TakeResult::failure("Failed to write WAV header to " + job.path.string() + ": " + errno_text(err));
    }
    std::uint64_t samples = 0;
    std::uint64_t samples_in_header = 0;
    auto last_header = std::chrono::steady_clock::now();
    float batch[Recorder::kBatchSamples];
    std::uint8_t bytes[Recorder::kBatchSamples * 4];
    for (;;) {
        // The flag is read before the ring: a sample pushed before the flag went false is then
        // always seen by this pop, so the last samples of a take are never left behind.
        const bool stopping = !job.recording->load(std::memory_order_acquire);
        const std::size_t n = job.ring.pop_slice(batch);
        if (n > 0) {
            for (std::size_t i = 0; i < n; ++i) {
                const float v = take_wav::stored_sample(batch[i]);
                std::uint32_t bits;
                std::memcpy(&bits, &v, 4);
                bytes[4 * i + 0] = static_cast<std::uint8_t>(bits);
                bytes[4 * i + 1] = static_cast<std::uint8_t>(bits >> 8);
                bytes[4 * i + 2] = static_cast<std::uint8_t>(bits >> 16);
                bytes[4 * i + 3] = static_cast<std::uint8_t>(bits >> 24);
            }
            if (const int err = file.write(bytes, n * 4))
                return cut_short(file, job, "WAV write error: " + errno_text(err));
            samples = samples + n < samples ? UINT64_MAX : samples + n;
            job.frames_written->store(samples / 2, std::memory_order_release);
        }
        const auto now = std::chrono::steady_clock::now();
        if (now - last_header >= Recorder::kHeaderInterval && samples != samples_in_header) {
            last_header = now;
            // The data goes to the file before the header that counts it.
            if (const int err = file.flush()) return cut_short(file, job, "WAV write error: " + errno_text(err));
            if (const int err =
                    file.rewrite_header(take_wav::header(job.sample_rate, take_wav::data_bytes_for(samples))))
                return TakeResult::failure("WAV header update error: " + errno_text(err));
            samples_in_header = samples;
        }
        if (n > 0) continue;
        if (stopping) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(8));
    }
    if (const int err = file.flush()) return cut_short(file, job, "WAV flush error: " + errno_text(err));
    // Half a frame at the end (a sample without its partner) is not part of the take.
    if (samples % 2 != 0 && samples < std::uint64_t{take_wav::kMaxDataBytes} / 4) {
        if (const int err =
                file.truncate(static_cast<off_t>(take_wav::kHeaderBytes + take_wav::data_bytes_for(samples))))
            return TakeResult::failure("WAV finalize error: " + errno_text(err));
    }
    if (const int err = file.seek_start()) return TakeResult::failure("WAV seek error: " + errno_text(err));
    const auto last = take_wav::header(job.sample_rate, take_wav::data_bytes_for(samples));
    if (const int err = file.write(last.data(), last.size()))
        return TakeResult::failure("WAV finalize error: " + errno_text(err));
    if (const int err = file.flush()) return TakeResult::failure("WAV finalize flush error: " + errno_text(err));
    return job.path;
}

}  // namespace

Recorder::Recorder(std::uint32_t rate)
    : recording_(std::make_shared<std::atomic<bool>>(false)),
      frames_written_(std::make_shared<std::atomic<std::uint64_t>>(0)),
      result_(std::make_shared<ResultSlot>()),
      sample_rate_(std::max<std::uint32_t>(rate, 8000)),
      seconds_(&unix_seconds) {
    auto ends = sync_core::SpscRing<float>::create(kRingSlots);
    producer_ = std::move(ends.producer);
    consumer_ = std::move(ends.consumer);
}

Recorder::~Recorder() { stop(); }

void Recorder::join() {
    if (thread_.joinable()) thread_.join();
}

void Recorder::stop() {
    if (recording_) recording_->store(false, std::memory_order_release);
    join();
}

TakeStart Recorder::start(std::uint32_t stream_rate, const std::filesystem::path& data_dir) {
    stop();
    sample_rate_ = std::max<std::uint32_t>(stream_rate, 8000);
    consumer_.discard_all();
    frames_written_->store(0, std::memory_order_release);

    const std::filesystem::path folder = recordings_folder(data_dir);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return "Could not create recordings folder: " + ec.message();

    // Two takes started in the same second must not share a file: the first free name is
    // taken, and the file is opened exclusively so that nothing existing is ever truncated.
    const std::uint64_t seconds = seconds_();
    std::filesystem::path path;
    int fd = -1;
    for (unsigned attempt = 1;; ++attempt) {
        path = folder / take_file_name(seconds, attempt);
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) break;
        if (errno == EEXIST && attempt < 10000) continue;
        return "Could not create " + path.string() + ": " + errno_text(errno);
    }

    recording_->store(true, std::memory_order_release);
    auto job = std::make_shared<TakeJob>(TakeJob{fd, path, sample_rate_, recording_, consumer_, frames_written_});
    try {
        thread_ = sync_core::NamedThread("kestova-recorder", [job, slot = result_]() {
            TakeResult outcome = run_take(*job);
            {
                std::lock_guard lock(slot->mutex);
                slot->result = std::move(outcome);
            }
            // A take that ended by itself (a failed write) releases REC: the renderer stops
            // feeding the ring and the next toggle starts a new take. The outcome is in its
            // slot before anyone sees the flag fall.
            job->recording->store(false, std::memory_order_release);
        });
    } catch (const std::system_error& e) {
        recording_->store(false, std::memory_order_release);
        ::close(fd);
        return "Could not start recorder thread: " + e.code().message();
    }
    return path;
}

RecordingToggle Recorder::toggle(std::uint32_t stream_rate, const std::filesystem::path& data_dir) {
    if (recording()) {
        stop();
        return RecordingStep{RecordingStep::Kind::Stopped, {}};
    }
    TakeStart started = start(stream_rate, data_dir);
    if (!started) return std::move(started).error();
    return RecordingStep{RecordingStep::Kind::Started, std::move(started).value()};
}

std::optional<TakeResult> Recorder::take_result() {
    std::lock_guard lock(result_->mutex);
    return std::exchange(result_->result, std::nullopt);
}

std::string cut_short_text(const CutShortTake& take, bool chinese) {
    const double seconds =
        static_cast<double>(take.frames) / static_cast<double>(std::max<std::uint32_t>(take.sample_rate, 1));
    char length[32];
    std::snprintf(length, sizeof length, "%.1f", seconds);
    const std::string where = domain::path_display_text(take.path);
    if (chinese) return "WAV 录音已提前结束：" + take.reason + "。已保留 " + length + " 秒，位于 " + where;
    return "WAV take cut short: " + take.reason + ". " + length + " s kept in " + where;
}

RecordingToggle toggle_recording(Recorder& recorder, std::uint32_t actual_stream_rate) {
    return recorder.toggle(actual_stream_rate, storage::settings_store::data_home());
}

}  // namespace kestova::platform::audio
