// A small tmpfs mounted for one test, so that a full or read-only disk is met the way a user meets
// it: real write(2) failures with ENOSPC or EROFS. Needs root, or an unprivileged user namespace
// (entered once for the whole process while it is still single-threaded). The mount is detached
// when the object ends.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace testkit {

class Tmpfs {
public:
    // Mounts a tmpfs of `bytes` (rounded up to whole pages by the kernel) at `dir`, creating it.
    Tmpfs(std::filesystem::path dir, std::size_t bytes);
    ~Tmpfs();
    Tmpfs(const Tmpfs&) = delete;
    Tmpfs& operator=(const Tmpfs&) = delete;

    // Empty when mounted, else why not.
    const std::string& error() const { return error_; }
    bool ok() const { return error_.empty(); }
    const std::filesystem::path& path() const { return dir_; }

    // Mounts it again read-only (true) or writable; the files stay. Empty on success, else why not.
    std::string remount(bool read_only);

private:
    std::filesystem::path dir_;
    std::size_t bytes_;
    bool mounted_ = false;
    std::string error_;
};

}  // namespace testkit
