// Whether the user rig folder may have changed since the last look, so that the rig list follows
// what other programs (a second standalone, the plug-in) add, delete or rename there.
//
// One stat(2) of the folder per look, cheap enough for every frame; no thread, no allocation
// after construction. Adding, removing or renaming an entry changes the folder's modification
// and status-change times; the folder itself appearing, vanishing or being replaced changes its
// identity. The file system keeps those times in coarse ticks, so a second change within the tick
// of the last look would not show: while a time last seen is that recent, every look reports a
// possible change.
// Single-threaded: the owner's thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

namespace kestova::storage {

class BankWatch {
public:
    using WallClock = std::function<std::chrono::system_clock::time_point()>;

    // How recent a modification time must be to leave room for a change the look did not see.
    static constexpr std::chrono::milliseconds kCoarseTick{100};

    explicit BankWatch(std::filesystem::path folder, WallClock now = &std::chrono::system_clock::now);

    // True on the first look, and whenever the folder may differ from the last look; the caller
    // lists the folder again then.
    bool changed();

private:
    struct Stamp {
        bool exists = false;
        std::uint64_t device = 0, inode = 0;
        std::int64_t mtime_ns = 0;
        std::int64_t ctime_ns = 0;  // moves too when a program puts the modification time back
        bool operator==(const Stamp&) const = default;
    };

    std::filesystem::path folder_;
    WallClock now_;
    std::optional<Stamp> last_;
    bool last_recent_ = false;
};

}  // namespace kestova::storage
