/*
 * Renders a demo riff through the default rack, checks that the result is audible and finite, and
 * stores the samples and a JSON report in an existing folder. run_smoke drives the steps in that
 * order and turns the first failure into an error text. Both files go through write_file, which
 * builds each one under a temporary name before moving it into place.
 */
#include "backend/render/acceptance.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "backend/rack_access.hpp"
#include "json_core/writer.hpp"
#include "backend/render/offline.hpp"
#include "backend/render/riff.hpp"

namespace kestova::backend::acceptance {
namespace {

// Shortest plain (no exponent) decimal that reads back to the same float; "inf" for infinity.
std::string shortest_plain(float v) {
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    if (std::isnan(v)) return "NaN";
    // The longest plain decimals of a float, tiny values with some 45 places, fit easily, so the
    // result's error code needs no check.
    char buf[128];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    return std::string(buf, r.ptr);
}

}  // namespace

std::error_code write_file(const std::filesystem::path& path, std::span<const std::byte> bytes) {
    // The bytes go to a new file of their own beside the target, which is then renamed over it:
    // whatever stood at the path (a symbolic link, a FIFO) is replaced, never written through
    // or waited on, and a reader never sees half a file.
    static std::atomic<unsigned long> sequence{0};
    // A bare file name has no parent, so the current folder is used. The temporary file must share
    // the target's folder because rename cannot cross file systems.
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    std::filesystem::path temp;
    int fd = -1;
    // A name that is already taken leads to another try with the next sequence number; other
    // errors end the loop at once, with errno still describing the failed open.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = folder / (path.filename().string() + "." + std::to_string(static_cast<long>(::getpid())) + "-" +
                         std::to_string(sequence.fetch_add(1) + 1) + ".writing");
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return std::error_code(errno, std::generic_category());
    // The error arrives as an argument, read from errno before unlink can overwrite it.
    const auto fail = [&](int error) {
        ::unlink(temp.c_str());
        return std::error_code(error, std::generic_category());
    };
    std::size_t done = 0;
    while (done < bytes.size()) {
        // write may accept fewer bytes than asked, so the loop goes on from done; an interrupted
        // call is simply repeated.
        const ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (w < 0) {
            if (errno == EINTR) continue;
            // Saved first, because close may change errno.
            const int error = errno;
            ::close(fd);
            return fail(error);
        }
        done += static_cast<std::size_t>(w);
    }
    // Some file systems report a failed write only at close, so this result is checked before the
    // rename makes the file visible.
    if (::close(fd) != 0) return fail(errno);
    if (::rename(temp.c_str(), path.c_str()) != 0) return fail(errno);
    return {};
}

std::string report_write_error(const std::error_code& error) {
    return "failed to write acceptance report: " + error.message();
}

namespace {

json_core::Result<std::string> serialise_report(std::size_t frames, float peak, std::string_view version) {
    json_core::Writer w;
    w.begin_object();
    // A constant: run_smoke gets here only after check_render has accepted the peak.
    w.key("audible").boolean(true);
    w.key("frames").unsigned_integer(frames);
    w.key("peak").number_f64(static_cast<double>(peak));
    w.key("product").string("kestova");
    w.key("sampleRate").unsigned_integer(kSampleRate);
    w.key("schema").string("kestova.acceptance-smoke.v1");
    w.key("version").string(version);
    w.end_object();
    return w.finish();
}

}  // namespace

std::string report_text(std::size_t frames, float peak, std::string_view version) {
    auto r = serialise_report(frames, peak, version);
    // A serialisation error becomes an empty string here; run_smoke calls serialise_report itself
    // so that it can pass on the message.
    return r.ok() ? std::move(r).value() : std::string();
}

float render_peak(std::span<const float> left, std::span<const float> right) {
    float peak = 0.0f;
    // fmax returns the other operand when one is NaN, so NaN samples leave no trace in the peak,
    // while an infinity does.
    for (float v : left) peak = std::fmax(peak, std::fabs(v));
    for (float v : right) peak = std::fmax(peak, std::fabs(v));
    return peak;
}

std::string check_render(float peak, std::span<const float> interleaved) {
    // Written as a negation so that a NaN peak fails too. A peak of exactly 0.0001 is also
    // rejected.
    if (!(peak > 0.0001f) || !std::isfinite(peak)) {
        return "rendered guitar chain produced non-audible peak: " + shortest_plain(peak);
    }
    // This scan is needed even with a good peak, since render_peak skips NaN.
    for (float v : interleaved) {
        if (!std::isfinite(v)) return "rendered guitar chain produced non-finite PCM sample";
    }
    return {};
}

SmokeResult run_smoke(const std::filesystem::path& output_dir) {
    std::error_code ec;
    // The overload with an error code does not throw; when the lookup fails with no known status,
    // exists is false and the path is reported as missing.
    const std::filesystem::file_status status = std::filesystem::status(output_dir, ec);
    if (!std::filesystem::exists(status)) {
        return SmokeError{"output directory does not exist: " + output_dir.string()};
    }
    if (!std::filesystem::is_directory(status)) {
        return SmokeError{"output directory is not a directory: " + output_dir.string()};
    }

    const std::vector<float> riff = riff::render_riff(riff::DemoRiff::CleanArp, kSampleRate);
    const render::StereoRender stereo = render::render_offline(default_rack(), kSampleRate, riff);
    const float peak = render_peak(stereo.left, stereo.right);
    const std::vector<float> interleaved = render::interleave_stereo(stereo);
    if (std::string problem = check_render(peak, interleaved); !problem.empty()) return SmokeError{std::move(problem)};

    std::vector<std::byte> bytes(interleaved.size() * 4);
    for (std::size_t i = 0; i < interleaved.size(); ++i) {
        const std::uint32_t bits = std::bit_cast<std::uint32_t>(interleaved[i]);
        // Lowest byte first whatever the host's byte order: 1.0f has the bits 0x3F800000 and is
        // stored as 00 00 80 3F.
        for (int b = 0; b < 4; ++b) bytes[4 * i + b] = static_cast<std::byte>((bits >> (8 * b)) & 0xFFu);
    }
    // The preview goes first, so a failure at the report leaves a finished preview in the folder.
    if (const std::error_code w = write_file(output_dir / "preview.f32le", bytes)) {
        return SmokeError{"failed to write PCM preview: " + w.message()};
    }

    auto serialised = serialise_report(stereo.left.size(), peak, kVersion);
    if (!serialised.ok()) return SmokeError{"failed to serialize acceptance report: " + serialised.error().message};
    std::string report = std::move(serialised).value();
    // The line feed goes into the file only; the returned report is the text without it.
    std::string file_text = report + "\n";
    const auto* data = reinterpret_cast<const std::byte*>(file_text.data());
    if (const std::error_code w = write_file(output_dir / "report.json", {data, file_text.size()})) {
        return SmokeError{report_write_error(w)};
    }
    return SmokeReport{std::move(report)};
}

}  // namespace kestova::backend::acceptance
