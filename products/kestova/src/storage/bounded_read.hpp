// Reading a small file that a user or another program may have replaced by anything: a FIFO,
// a device, a link to /dev/zero or a huge (perhaps sparse) file. None of these may block the
// reading thread or fill its memory.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "domain/rack_error.hpp"
#include "json_core/result.hpp"

namespace kestova::storage::bounded_read {

// Rig and settings files are a few kilobytes; anything far larger is not ours.
inline constexpr std::size_t kMaxFileBytes = std::size_t{1} << 20;

struct ReadFailure {
    int error_number = 0;  // the system's error, or 0 when the file itself was refused
    std::string detail;    // why it was refused, when error_number is 0

    // Io "read" with the path and the system's text or the refusal.
    domain::RackError to_error(const std::filesystem::path& path) const;
};

// The whole content of the file at path, at most limit bytes. A symbolic link is followed, but
// only a regular file is read: anything else is refused without waiting on it ("the file is not
// a regular file"), and a file larger than limit without reading it ("the file is too large
// (N bytes, at most L bytes)").
json_core::Result<std::string, ReadFailure> read_regular_file(const std::filesystem::path& path,
                                                              std::size_t limit = kMaxFileBytes);

}  // namespace kestova::storage::bounded_read
