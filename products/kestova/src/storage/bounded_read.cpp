#include "storage/bounded_read.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

namespace kestova::storage::bounded_read {

namespace {

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

// The size when it is known, else only the limit.
std::string too_large(std::optional<long long> size, std::size_t limit) {
    const std::string at_most = "at most " + std::to_string(limit) + " bytes";
    if (!size) return "the file is too large (" + at_most + ")";
    return "the file is too large (" + std::to_string(*size) + " bytes, " + at_most + ")";
}

}  // namespace

domain::RackError ReadFailure::to_error(const std::filesystem::path& path) const {
    if (error_number != 0) return domain::RackError::io(domain::IoOperation::Read, path, error_number);
    return domain::RackError::io_with_detail(domain::IoOperation::Read, path, detail);
}

json_core::Result<std::string, ReadFailure> read_regular_file(const std::filesystem::path& path, std::size_t limit) {
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer forever. It has
    // no effect on reading a regular file.
    const Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) return ReadFailure{errno, {}};
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return ReadFailure{errno, {}};
    if (!S_ISREG(st.st_mode)) return ReadFailure{0, "the file is not a regular file"};
    if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > limit)
        return ReadFailure{0, too_large(static_cast<long long>(st.st_size), limit)};

    std::string out;
    out.reserve(static_cast<std::size_t>(st.st_size));
    char buf[16384];
    // The file may grow after fstat: reading stops one byte past the limit either way.
    while (out.size() <= limit) {
        const ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return ReadFailure{errno, {}};
        }
        if (n == 0) break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    if (out.size() > limit) return ReadFailure{0, too_large(std::nullopt, limit)};
    return out;
}

}  // namespace kestova::storage::bounded_read
