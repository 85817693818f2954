#include "backend/cabinet/codec.hpp"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "domain/rack_error.hpp"
#include "result_core/result.hpp"

namespace kestova::backend::cabinet::codec {
namespace {

struct SndfileCloser {
    void operator()(SNDFILE* f) const { sf_close(f); }
};
using SndfilePtr = std::unique_ptr<SNDFILE, SndfileCloser>;

// What the reader says about an opened file's samples.
struct SampleFormat {
    bool is_float = false;
    int bits = 0;
};

std::optional<SampleFormat> sample_format(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8: return SampleFormat{false, 8};
        case SF_FORMAT_PCM_16: return SampleFormat{false, 16};
        case SF_FORMAT_PCM_24: return SampleFormat{false, 24};
        case SF_FORMAT_PCM_32: return SampleFormat{false, 32};
        case SF_FORMAT_FLOAT: return SampleFormat{true, 32};
        case SF_FORMAT_DOUBLE: return SampleFormat{true, 64};
        default: return std::nullopt;
    }
}

bool is_riff_wave(int format) {
    const int container = format & SF_FORMAT_TYPEMASK;
    return container == SF_FORMAT_WAV || container == SF_FORMAT_WAVEX;
}

constexpr sf_count_t kChunkFrames = 4096;

// The reader's word on a file it would not open. A file it does not know and a failure of the
// system are said well in its own words; for anything else its text names its own internals
// ("Internal error : SF_INFO struct incomplete." for a header without a usable sample rate), so
// the user is told what is wrong with the file instead.
std::string open_failure_text() {
    switch (sf_error(nullptr)) {
        case SF_ERR_UNRECOGNISED_FORMAT:
        case SF_ERR_SYSTEM: return sf_strerror(nullptr);
        case SF_ERR_UNSUPPORTED_ENCODING: return "unsupported WAV sample encoding";
        default: return "its WAV header is damaged or incomplete";
    }
}

std::string read_failure_text(SNDFILE* file) {
    const int code = sf_error(file);
    if (code == SF_ERR_NO_ERROR) return "unexpected end of audio data";
    if (code == SF_ERR_SYSTEM) return sf_strerror(file);
    return "its audio data is damaged";
}

// Reading the samples: done, or the reader's error text.
using ReadResult = result_core::Result<void, std::string>;

// Every sample of the file, interleaved and converted, or the reader's error text. The samples
// are not limited here: ImpulseResponse::create cleans every value.
template <typename Raw, typename Convert>
ReadResult read_samples(SNDFILE* file, int channels, sf_count_t frames, sf_count_t (*read)(SNDFILE*, Raw*, sf_count_t),
                        Convert convert, std::vector<float>& out) {
    std::vector<Raw> chunk(static_cast<std::size_t>(kChunkFrames * channels));
    sf_count_t left = frames;
    while (left > 0) {
        const sf_count_t want = std::min(left, kChunkFrames);
        const sf_count_t got = read(file, chunk.data(), want);
        for (sf_count_t i = 0; i < std::max<sf_count_t>(got, 0) * channels; ++i) {
            out.push_back(convert(chunk[static_cast<std::size_t>(i)]));
        }
        if (got != want) return read_failure_text(file);
        left -= got;
    }
    return {};
}

ReadResult read_int_samples(SNDFILE* file, int channels, sf_count_t frames, int bits, std::vector<float>& out) {
    const float scale =
        bits == 32 ? 2147483648.0f : std::max(1.0f, static_cast<float>((std::int64_t{1} << (bits - 1)) - 1));
    // libsndfile hands integer PCM left-justified in 32 bits (8-bit data already centred), so the
    // file's own value is the top `bits` bits.
    const auto convert = [bits, scale](int raw) {
        const int value = bits >= 32 ? raw : (raw >> (32 - bits));
        return static_cast<float>(value) / scale;
    };
    return read_samples<int>(file, channels, frames, sf_readf_int, convert, out);
}

ReadResult read_float_samples(SNDFILE* file, int channels, sf_count_t frames, std::vector<float>& out) {
    return read_samples<float>(
        file, channels, frames, sf_readf_float, [](float raw) { return raw; }, out);
}

// Float files may hold values beyond full scale. Limiting each one would change the response's
// shape (one written at 3e38 would play as a square wave); the whole response is scaled down to a
// largest sample of 1 instead, in double precision, and the levelling after loading sets its
// level anyway. Samples that are not finite are left for the validation to clean.
void scale_into_full_scale(std::vector<float>& samples) {
    double peak = 0.0;
    for (const float s : samples) {
        if (std::isfinite(s)) peak = std::max(peak, std::abs(static_cast<double>(s)));
    }
    if (!(peak > 1.0)) return;
    for (float& s : samples) {
        if (std::isfinite(s)) s = static_cast<float>(static_cast<double>(s) / peak);
    }
}

}  // namespace

IrResult<response::ImpulseResponse> decode_wav(const std::filesystem::path& path) {
    const auto open_failed = [&](const std::string& reason) {
        return CabinetIrError::decode_failed("failed to open cabinet impulse response WAV " +
                                             domain::path_display_text(path) + ": " + reason);
    };

    // The file is opened without waiting and checked before the reader sees it: a FIFO or a
    // device picked as an impulse response would otherwise block the loader forever.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    SF_INFO info{};
    SndfilePtr file;
    if (fd < 0) {
        // The reader names the failure the way every other open failure reads.
        file.reset(sf_open(path.c_str(), SFM_READ, &info));
        if (!file) return open_failed(open_failure_text());
    } else {
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            return open_failed("not a regular file");
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        file.reset(sf_open_fd(fd, SFM_READ, &info, SF_TRUE));
        if (!file) return open_failed(open_failure_text());
    }
    if (!is_riff_wave(info.format)) return open_failed("not a RIFF/WAVE file");
    const std::optional<SampleFormat> format = sample_format(info.format);
    if (!format) return open_failed("unsupported WAV sample encoding");

    if (info.channels <= 0) {
        return CabinetIrError::unsupported_channel_layout("cabinet impulse response WAV has zero channels");
    }
    if (!format->is_float && (format->bits < 1 || format->bits > 32)) {
        return CabinetIrError::unsupported_format("unsupported integer WAV bit depth for cabinet IR: " +
                                                  std::to_string(format->bits));
    }
    if (format->is_float && format->bits != 32) {
        return CabinetIrError::unsupported_format("unsupported float WAV bit depth for cabinet IR: " +
                                                  std::to_string(format->bits));
    }

    // Refuse a file far larger than any impulse response before its samples are read.
    const sf_count_t frames = std::max<sf_count_t>(info.frames, 0);
    const auto channels = static_cast<std::size_t>(info.channels);
    if (static_cast<std::uint64_t>(frames) > kMaxSamples / channels) {
        return CabinetIrError::invalid_input("cabinet impulse response WAV is too large: " +
                                             std::to_string(static_cast<std::uint64_t>(frames) * channels) +
                                             " samples, at most " + std::to_string(kMaxSamples) + " are accepted");
    }

    std::vector<float> samples;
    samples.reserve(static_cast<std::size_t>(frames) * channels);
    const ReadResult read = format->is_float
                                ? read_float_samples(file.get(), info.channels, frames, samples)
                                : read_int_samples(file.get(), info.channels, frames, format->bits, samples);
    if (!read) return CabinetIrError::decode_failed("failed to read cabinet impulse response sample: " + read.error());
    if (format->is_float) scale_into_full_scale(samples);

    if (samples.empty()) return CabinetIrError::invalid_input("cabinet impulse response WAV contains no samples");
    // Cleaning turns NaN and infinity into silence, so a file of nothing else would mute the
    // output: refused like a file without samples.
    if (std::none_of(samples.begin(), samples.end(), [](float s) { return std::isfinite(s) && s != 0.0f; })) {
        return CabinetIrError::invalid_input("cabinet impulse response WAV holds no finite non-zero sample");
    }
    if (samples.size() % channels != 0) {
        return CabinetIrError::decode_failed("cabinet impulse response WAV has an incomplete final frame");
    }

    const std::size_t frame_count = samples.size() / channels;
    std::vector<std::vector<float>> split(channels, std::vector<float>(frame_count));
    for (std::size_t i = 0; i < samples.size(); ++i) split[i % channels][i / channels] = samples[i];
    const std::uint32_t rate = info.samplerate > 0 ? static_cast<std::uint32_t>(info.samplerate) : 0;
    return response::ImpulseResponse::create(rate, std::move(split), path);
}

}  // namespace kestova::backend::cabinet::codec
