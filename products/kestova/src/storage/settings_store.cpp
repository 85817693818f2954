#include "storage/settings_store.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <system_error>
#include <vector>

#include "sync_core/channel.hpp"
#include "storage/bounded_read.hpp"

namespace kestova::storage::settings_store {

namespace fs = std::filesystem;
using domain::IoOperation;

namespace {

std::optional<fs::path> absolute_env(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    fs::path p(value);
    if (!p.is_absolute()) return std::nullopt;
    return p;
}

// 0 or the error number of the first failure.
int write_all(const fs::path& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return errno;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd);
            return err;
        }
        done += static_cast<std::size_t>(n);
    }
    // The data must be on the disk before the rename makes it the target: otherwise a power loss
    // can leave the target's name on an empty file. A file system that cannot flush at all
    // (EINVAL) keeps the write as it was before.
    if (::fsync(fd) != 0 && errno != EINVAL) {
        const int err = errno;
        ::close(fd);
        return err;
    }
    if (::close(fd) != 0) return errno;
    return 0;
}

// Makes a rename in the folder durable. A failure is not reported: the new content is in place
// and whole either way.
void sync_folder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

// The process number of a temporary name "<stem>.<pid>-<n>.writing", if the name has that form.
std::optional<long> writer_pid(std::string_view name) {
    constexpr std::string_view suffix = ".writing";
    if (!name.ends_with(suffix)) return std::nullopt;
    name.remove_suffix(suffix.size());
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return std::nullopt;
    const std::string_view tag = name.substr(dot + 1);
    const std::size_t dash = tag.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash + 1 == tag.size()) return std::nullopt;
    const auto digits = [](std::string_view t) {
        return std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (!digits(tag.substr(0, dash)) || !digits(tag.substr(dash + 1)) || dash > 18) return std::nullopt;
    return std::stol(std::string(tag.substr(0, dash)));
}

// A save killed mid-write leaves its temporary file behind; the next write to the folder removes
// those of processes that no longer run. Files of this process may be in flight on another thread.
void remove_stale_temporaries(const fs::path& folder) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return;
    const long own = static_cast<long>(::getpid());
    for (fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return;
        const std::optional<long> pid = writer_pid(it->path().filename().native());
        if (!pid || *pid == own || *pid <= 0) continue;
        // A process that runs, or that runs under another user (EPERM), may still be writing.
        if (::kill(static_cast<pid_t>(*pid), 0) == 0 || errno != ESRCH) continue;
        std::error_code stat_ec;
        const fs::file_status status = it->symlink_status(stat_ec);  // a link is not ours
        if (stat_ec || !fs::is_regular_file(status)) continue;
        std::error_code remove_ec;
        fs::remove(it->path(), remove_ec);  // another process may have removed it first
    }
}

std::atomic<unsigned long> g_write_sequence{0};

}  // namespace

std::optional<fs::path> account_home() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    if (size <= 0) size = 4096;
    std::vector<char> buffer(static_cast<std::size_t>(size));
    for (;;) {
        struct passwd entry {};
        struct passwd* found = nullptr;
        const int rc = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
        if (rc == ERANGE && buffer.size() < (std::size_t{1} << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (rc != 0 || found == nullptr || found->pw_dir == nullptr) return std::nullopt;
        fs::path home(found->pw_dir);
        if (!home.is_absolute()) return std::nullopt;
        return home;
    }
}

std::optional<fs::path> home_directory() {
    if (auto home = absolute_env("HOME")) return home;
    return account_home();
}

fs::path data_home() {
    fs::path base;
    if (auto own = absolute_env("KESTOVA_DATA_HOME")) {
        base = *own;
    } else if (auto xdg = absolute_env("XDG_DATA_HOME")) {
        base = *xdg;
    } else if (auto home = home_directory()) {
        base = *home / ".local" / "share";
    } else {
        // An account without a home in the password database (a container's made-up user id):
        // the root folder, as container runtimes set HOME for such an account. Never the working
        // directory, which would give every start from another folder a bank of its own.
        base = "/.local/share";
    }
    return base / "Vorlek Software" / "Kestova";
}

fs::path temporary_path(const fs::path& target, unsigned long sequence) {
    fs::path name = target.filename();
    name.replace_extension();
    std::string file = name.string() + "." + std::to_string(static_cast<long>(::getpid())) + "-" +
                       std::to_string(sequence) + ".writing";
    return target.parent_path() / file;
}

WriteResult atomic_write(const fs::path& target, std::string_view bytes) {
    const fs::path parent = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec) return RackError::io(IoOperation::Create, parent, ec);

    remove_stale_temporaries(parent);

    const fs::path temp = temporary_path(target, g_write_sequence.fetch_add(1) + 1);
    int err = write_all(temp, bytes);
    if (err == 0 && ::rename(temp.c_str(), target.c_str()) != 0) err = errno;
    if (err != 0) {
        ::unlink(temp.c_str());  // a failure to delete is of no further use to the caller
        return RackError::io(IoOperation::Save, target, err);
    }
    sync_folder(parent);
    return {};
}

json_core::Result<StoredSettings, RackError> load_from(const fs::path& directory) {
    const fs::path path = directory / std::string(SETTINGS_FILE_NAME);
    auto read = bounded_read::read_regular_file(path);
    if (!read) {
        if (read.error().error_number == ENOENT) return StoredSettings::make_default();
        return read.error().to_error(path);
    }
    auto decoded = StoredSettings::decode(read.value());
    if (!decoded.ok()) {
        return RackError::io_with_detail(IoOperation::Read, path,
                                         "the file is not valid settings JSON: " + decoded.error().message);
    }
    if (decoded.value().schema_version != SETTINGS_SCHEMA_VERSION) {
        return RackError::settings_schema(decoded.value().schema_version);
    }
    return std::move(decoded).value();
}

json_core::Result<StoredSettings, RackError> load() { return load_from(data_home()); }

WriteResult save_to(const fs::path& directory, const StoredSettings& settings) {
    std::error_code ec;
    fs::create_directories(directory, ec);
    if (ec) return RackError::io(IoOperation::Create, directory, ec);
    const fs::path path = directory / std::string(SETTINGS_FILE_NAME);
    auto text = settings.encode();
    if (!text.ok()) return RackError::io_with_detail(IoOperation::Encode, path, text.error().message);
    return atomic_write(path, text.value());
}

WriteResult save(const StoredSettings& settings) { return save_to(data_home(), settings); }

std::string rejected_file_name(unsigned attempt) {
    if (attempt <= 1) return std::string(REJECTED_FILE_NAME);
    constexpr std::string_view suffix = ".json";
    std::string name(REJECTED_FILE_NAME.substr(0, REJECTED_FILE_NAME.size() - suffix.size()));
    return name + "-" + std::to_string(attempt) + std::string(suffix);
}

json_core::Result<fs::path, RackError> reject_file_in(const fs::path& directory) {
    const fs::path from = directory / std::string(SETTINGS_FILE_NAME);
    // An earlier rejected file is the user's too: the move never replaces anything, it takes the
    // first free name.
    int err = EEXIST;
    for (unsigned attempt = 1; attempt <= kMaxRejectedFiles; ++attempt) {
        const fs::path to = directory / rejected_file_name(attempt);
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return to;
        err = errno;
        if (err != EEXIST) break;
    }
    return RackError::io(IoOperation::Move, from, err);
}

json_core::Result<fs::path, RackError> reject_file() { return reject_file_in(data_home()); }

WriteResult guarded_save(const SaveFunction& save, const StoredSettings& settings) {
    const auto failed = [](std::string_view detail) {
        return RackError::io_with_detail(IoOperation::Save, data_home() / std::string(SETTINGS_FILE_NAME),
                                         std::string(detail));
    };
    try {
        return save(settings);
    } catch (const std::exception& e) {
        return failed(e.what());
    } catch (...) {
        return failed("unexpected failure");
    }
}

void writer_loop(sync_core::Receiver<StoredSettings>& snapshots, sync_core::Sender<std::string>& errors,
                 const SaveFunction& save_function) {
    while (auto next = snapshots.recv()) {
        StoredSettings current = std::move(*next);
        while (auto newer = snapshots.try_recv()) current = std::move(*newer);
        try {
            if (auto saved = guarded_save(save_function, current); !saved) errors.try_send(saved.error().fmt());
        } catch (...) {
            // Not even the failure's text could be made; the next save tries again.
        }
    }
    snapshots.reset();
    errors.reset();
}

}  // namespace kestova::storage::settings_store
