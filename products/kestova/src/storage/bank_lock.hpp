// The user rig bank's cross-process lock: an exclusive flock(2) on ".bank.lock" in the data
// directory. flock belongs to the open file, so a second save on another thread of this
// process (which opens its own handle) is excluded as well as other processes.
#pragma once

#include <filesystem>
#include <optional>

namespace kestova::storage {

class BankLock {
public:
    // Opens (creating, never truncating) the lock file. Returns none with errno set on failure.
    static std::optional<BankLock> open(const std::filesystem::path& path, int& error);

    BankLock(BankLock&& other) noexcept;
    BankLock& operator=(BankLock&&) = delete;
    BankLock(const BankLock&) = delete;
    ~BankLock();  // closing the handle releases the lock

    // Waits, however long, until the exclusive lock is granted. Returns 0 or the errno.
    int lock_exclusive();

private:
    explicit BankLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace kestova::storage
