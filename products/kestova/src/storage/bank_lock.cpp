/*
 * Takes an exclusive flock through a descriptor that the object owns and closes when destroyed.
 */
#include "storage/bank_lock.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace kestova::storage {

std::optional<BankLock> BankLock::open(const std::filesystem::path& path, int& error) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = errno;
        return std::nullopt;
    }
    error = 0;
    return BankLock(fd);
}

// The source gives up the descriptor, or its destructor would close it and release the lock.
BankLock::BankLock(BankLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

BankLock::~BankLock() {
    if (fd_ >= 0) ::close(fd_);
}

int BankLock::lock_exclusive() {
    for (;;) {
        if (::flock(fd_, LOCK_EX) == 0) return 0;
        // A signal may interrupt the wait, which then starts again.
        if (errno != EINTR) return errno;
    }
}

}  // namespace kestova::storage
