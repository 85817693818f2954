/*
 * Mounts a size-limited tmpfs on a directory for the lifetime of a Tmpfs object. The constructor
 * tries a plain mount first and, on EPERM, moves the process into its own user and mount namespace
 * and tries once more. Failures land in error_ instead of being thrown, and mounted_ decides
 * whether remount and the destructor act.
 */
#include "testkit/tmpfs.hpp"

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

namespace testkit {

namespace {

std::string errno_text(int err) { return std::error_code(err, std::generic_category()).message(); }

// Enters a new user and mount namespace with this user mapped to root in it, once per process.
// Empty on success, else why not.
std::string enter_namespaces() {
    // The static keeps the first outcome, failure included, so later calls neither retry nor nest
    // another namespace. The kernel refuses CLONE_NEWUSER to a process with several threads, so
    // this has to run before any are started.
    static const std::string outcome = [] {
        // Both ids are read before unshare, because inside the new namespace they show as the
        // overflow id until the maps are written.
        const uid_t uid = ::getuid();
        const gid_t gid = ::getgid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return "unshare: " + errno_text(errno);
        // Without privilege, the kernel accepts a gid_map only after setgroups has been denied.
        std::ofstream("/proc/self/setgroups") << "deny";
        std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
        std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
        return std::string();
    }();
    return outcome;
}

int mount_tmpfs(const std::filesystem::path& dir, std::size_t bytes, unsigned long flags) {
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    return ::mount("tmpfs", dir.c_str(), "tmpfs", flags, options.c_str()) == 0 ? 0 : errno;
}

}  // namespace

Tmpfs::Tmpfs(std::filesystem::path dir, std::size_t bytes) : dir_(std::move(dir)), bytes_(bytes) {
    std::error_code ec;
    std::filesystem::create_directories(dir_, ec);
    if (ec) {
        error_ = "could not create " + dir_.string() + ": " + ec.message();
        return;
    }
    int err = mount_tmpfs(dir_, bytes_, 0);
    if (err == EPERM) {
        if (std::string why = enter_namespaces(); !why.empty()) {
            error_ = "mounting a tmpfs needs root or a user namespace (" + why + ")";
            return;
        }
        err = mount_tmpfs(dir_, bytes_, 0);
    }
    if (err != 0) {
        error_ = "mount tmpfs at " + dir_.string() + ": " + errno_text(err);
        return;
    }
    mounted_ = true;
}

Tmpfs::~Tmpfs() {
    // MNT_DETACH lets the unmount go through while files are still open; the directory itself
    // stays.
    if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
}

std::string Tmpfs::remount(bool read_only) {
    if (!mounted_) return "not mounted";
    // The size is given again so that the remount keeps the limit set by the constructor.
    const std::string options = "size=" + std::to_string(bytes_);
    const unsigned long flags = MS_REMOUNT | (read_only ? static_cast<unsigned long>(MS_RDONLY) : 0ul);
    if (::mount("tmpfs", dir_.c_str(), "tmpfs", flags, options.c_str()) != 0) return errno_text(errno);
    return {};
}

}  // namespace testkit
