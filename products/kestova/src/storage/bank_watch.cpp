/*
 * Detects folder changes by comparing a fresh stat with the stamp kept from the last reported
 * look.
 */
#include "storage/bank_watch.hpp"

#include <sys/stat.h>

#include <utility>

namespace kestova::storage {

BankWatch::BankWatch(std::filesystem::path folder, WallClock now) : folder_(std::move(folder)), now_(std::move(now)) {}

bool BankWatch::changed() {
    Stamp stamp;
    struct stat st {};
    // A failed stat leaves the default stamp, so a folder that stays missing is reported once and
    // then compares equal.
    if (::stat(folder_.c_str(), &st) == 0) {
        stamp.exists = true;
        stamp.device = static_cast<std::uint64_t>(st.st_dev);
        stamp.inode = static_cast<std::uint64_t>(st.st_ino);
        stamp.mtime_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
        stamp.ctime_ns = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
    }
    if (last_ && *last_ == stamp && !last_recent_) return false;
    last_ = stamp;
    const auto now_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now_().time_since_epoch()).count();
    const auto recent = [&](std::int64_t at) {
        const std::int64_t age = static_cast<std::int64_t>(now_ns) - at;
        // A time ahead of the clock is not recent; otherwise it would force a report at each look
        // until the clock passed it.
        return age >= 0 && age < std::chrono::nanoseconds(kCoarseTick).count();
    };
    last_recent_ = stamp.exists && (recent(stamp.mtime_ns) || recent(stamp.ctime_ns));
    return true;
}

}  // namespace kestova::storage
