/*
 * Installs the bundle in steps that each return success or an error text, and the first error ends
 * the run. install_packaged_vst3 works out the source and target folders, and install_bundle runs
 * install_steps and owns the staging cleanup. The source manifest is checked before the target is
 * touched, and the lock is taken before the installed copy is examined. New files are gathered in
 * a staging folder inside the target bundle and reach their final name by a rename.
 */
#include "app/standalone/installer.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

#include "json_core/reader.hpp"
#include "storage/settings_store.hpp"

namespace kestova::app::standalone::installer {

namespace fs = std::filesystem;

namespace {

// For a missing file this gives "No such file or directory (os error 2)".
std::string error_text(const std::error_code& ec) {
    return ec.message() + " (os error " + std::to_string(ec.value()) + ")";
}
std::string errno_text(int number) { return error_text(std::error_code(number, std::generic_category())); }

// An empty file reads as empty text and counts as success. On failure out keeps its old value.
InstallResult read_text(const fs::path& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    // The stream does not say why it failed, so errno is used, with EIO in its place when errno is
    // zero and would read as success.
    if (!in) return errno_text(errno ? errno : EIO);
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) return errno_text(EIO);
    out = buffer.str();
    return {};
}

InstallResult write_text(const fs::path& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return errno_text(errno ? errno : EIO);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Flushing before the test brings out errors of buffered writes, which the stream's destructor
    // would swallow.
    out.flush();
    if (!out) return errno_text(EIO);
    return {};
}

// The name becomes part of file names and of the ownership marker, so ASCII letters and digits
// alone are accepted: "Kestova" passes, while "../x" and an empty name fail. The explicit ranges
// do not depend on the locale.
bool valid_instrument_name(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name) {
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        const bool digit = c >= '0' && c <= '9';
        if (!letter && !digit) return false;
    }
    return true;
}

// Returns the first member with this key. The pointer refers into the parsed document and is valid
// only as long as that document lives.
const json_core::Value* member(const json_core::Value& object, std::string_view key) {
    for (const auto& m : object.members)
        if (m.key == key) return &m.value;
    return nullptr;
}

bool string_member_is(const json_core::Value& object, std::string_view key, std::string_view want) {
    const json_core::Value* v = member(object, key);
    return v != nullptr && v->is_string() && v->text == want;
}

std::string staging_suffix() {
    static constexpr std::string_view alphabet = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device device;
    // Both bounds are inclusive, hence size minus one: indexes 0 to 35 for the 36 characters.
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::string out;
    for (int i = 0; i < 6; ++i) out.push_back(alphabet[pick(device)]);
    return out;
}

// Looks at the entry itself, so a link whose target is missing still counts as existing. A path
// whose status cannot be read counts as absent.
bool exists_no_follow(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

// The exclusive lock on the lock file; closing the descriptor releases it.
class LockFile {
public:
    InstallResult acquire(const fs::path& path) {
        // O_NOFOLLOW makes a symbolic link fail with ELOOP, reported as a redirected path.
        // O_CLOEXEC keeps a program started later from inheriting the descriptor and with it the
        // lock.
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd_ < 0) return errno == ELOOP ? std::string(kRedirectedText) : errno_text(errno);
        // Blocks until another holder lets go. A signal can interrupt the wait, which is then
        // resumed.
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) return errno_text(errno);
        }
        return {};
    }
    ~LockFile() {
        if (fd_ >= 0) ::close(fd_);
    }

private:
    int fd_ = -1;
};

// Removes a staging folder left behind by a failed installation.
struct StagingCleanup {
    // Empty until the staging folder has been created, so earlier failures remove nothing.
    fs::path path;
    ~StagingCleanup() {
        if (path.empty()) return;
        std::error_code ec;
        // After a successful swap the folder has been renamed and nothing is found here. Errors
        // are dropped, since a destructor has no way to return them.
        if (exists_no_follow(path)) fs::remove_all(path, ec);
    }
};

InstallResult install_steps(std::string_view product, std::string_view instrument, const fs::path& program_folder,
                            const fs::path& vst3_folder, StagingCleanup& cleanup) {
    const std::string bundle_name = std::string(instrument) + ".vst3";
    const fs::path source_contents = program_folder / "plugins" / bundle_name / "Contents";
    const fs::path source_manifest = source_contents / "Resources" / "build.json";
    const fs::path target_bundle = vst3_folder / bundle_name;
    const fs::path lock_path = target_bundle / std::string(kLockName);
    const fs::path target_contents = target_bundle / "Contents";
    const fs::path previous_contents = target_bundle / std::string(kPreviousName);
    // Relative to Contents, so the same path serves the source and the installed copy:
    // x86_64-linux/Kestova.so for Kestova.
    const fs::path module_path = fs::path("x86_64-linux") / (std::string(instrument) + ".so");
    const std::string marker = "vorlek-software." + std::string(instrument);

    // The text is kept as read, because it is later compared byte for byte with the installed
    // manifest.
    std::string manifest_text;
    if (!read_text(source_manifest, manifest_text)) return std::string(kIncompleteText);
    auto manifest = json_core::parse(manifest_text);
    if (!manifest.ok()) return manifest.error().message;
    const json_core::Value& doc = manifest.value();
    if (!doc.is_object() || !string_member_is(doc, "schema", kManifestSchema) ||
        !string_member_is(doc, "product", product) || !string_member_is(doc, "platform", kManifestPlatform))
        return std::string(kIncompleteText);
    {
        std::error_code ec;
        if (!fs::is_regular_file(source_contents / module_path, ec)) return std::string(kIncompleteText);
    }

    std::error_code ec;
    fs::create_directories(target_bundle, ec);
    if (ec) return error_text(ec);
    if (auto c = check_path(target_bundle); !c) return c.error();
    if (auto c = check_path(lock_path); !c) return c.error();
    // Held until this function returns, so the ownership checks and the swap below happen under
    // one lock.
    LockFile lock;
    if (auto locked = lock.acquire(lock_path); !locked) return locked;

    // Both folders must be absent or carry the marker before anything in them is moved or deleted.
    const OwnershipCheck previous = check_ownership(previous_contents, marker);
    if (!previous) return previous.error();
    const OwnershipCheck contents = check_ownership(target_contents, marker);
    if (!contents) return contents.error();

    // An earlier run stopped between moving the old copy aside and moving the new one in.
    if (previous.value() == Ownership::Ours && contents.value() == Ownership::NotPresent) {
        fs::rename(previous_contents, target_contents, ec);
        if (ec) return error_text(ec);
    }

    // An identical manifest together with an existing module means the copy is up to date. A
    // manifest that is missing or cannot be read leads to a fresh installation instead.
    if (fs::is_regular_file(target_contents / module_path, ec)) {
        std::string installed;
        if (read_text(target_contents / "Resources" / "build.json", installed) && installed == manifest_text) return {};
    }

    // A leftover old copy has to go first, because a directory cannot be renamed onto one that is
    // not empty.
    if (exists_no_follow(previous_contents)) {
        fs::remove_all(previous_contents, ec);
        if (ec) return error_text(ec);
    }

    // Staging inside the target bundle keeps the later renames within one folder, so they move
    // names and copy no data.
    const fs::path staging = target_bundle / (std::string(kStagingPrefix) + staging_suffix());
    fs::create_directory(staging, ec);
    if (ec) return error_text(ec);
    // Registered before copying begins, so a copy that stops halfway is removed.
    cleanup.path = staging;
    if (auto copied = copy_tree(source_contents, staging); !copied) return copied;
    // The marker is written before the swap, so the new Contents carries it from the moment it
    // appears. Without it the next run would take the folder for a foreign one.
    if (auto written = write_text(staging / std::string(kMarkerName), marker); !written) return written;

    if (exists_no_follow(target_contents)) {
        fs::rename(target_contents, previous_contents, ec);
        if (ec) return error_text(ec);
    }
    fs::rename(staging, target_contents, ec);
    // The old copy is moved back when the new one cannot take its place. If that fails too, its
    // error is the one returned, and the next run finds the old copy aside and restores it.
    if (ec) {
        std::string failure = error_text(ec);
        if (exists_no_follow(previous_contents)) {
            std::error_code back;
            fs::rename(previous_contents, target_contents, back);
            if (back) failure = error_text(back);
        }
        return failure;
    }
    if (exists_no_follow(previous_contents)) {
        fs::remove_all(previous_contents, ec);
        if (ec) return error_text(ec);
    }
    return {};
}

}  // namespace

bool enabled_in_build() {
#if defined(KESTOVA_INSTALL_VST3) && KESTOVA_INSTALL_VST3
    return true;
#else
    return false;
#endif
}

PathCheck check_path(const fs::path& path) {
    // lstat describes a link itself instead of its target, which is what lets the link be refused.
    // ENOTDIR counts as absent, because nothing can exist below a plain file.
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return PathState::Absent;
        return errno_text(errno);
    }
    if (S_ISLNK(info.st_mode)) return std::string(kRedirectedText);
    return PathState::Present;
}

// A folder without a marker is treated as foreign, just like one with a different text. The
// comparison is exact, so even an added line break makes it foreign.
OwnershipCheck check_ownership(const fs::path& contents, std::string_view marker) {
    const PathCheck folder = check_path(contents);
    if (!folder) return folder.error();
    if (folder.value() == PathState::Absent) return Ownership::NotPresent;
    const fs::path marker_path = contents / std::string(kMarkerName);
    const PathCheck file = check_path(marker_path);
    if (!file) return file.error();
    if (file.value() == PathState::Absent) return std::string(kForeignText);
    std::string text;
    if (auto read = read_text(marker_path, text); !read) return read.error();
    if (text != marker) return std::string(kForeignText);
    return Ownership::Ours;
}

// The destination must already exist; the recursion creates the subfolders.
InstallResult copy_tree(const fs::path& source, const fs::path& destination) {
    std::error_code ec;
    fs::directory_iterator it(source, ec);
    if (ec) return error_text(ec);
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return error_text(ec);
        const fs::path from = it->path();
        const fs::path to = destination / from.filename();
        const fs::file_status status = it->symlink_status(ec);
        if (ec) return error_text(ec);
        if (fs::is_symlink(status)) return std::string(kNonRegularText);
        if (fs::is_directory(status)) {
            // create_directory returns false without an error code when the folder is already
            // there, so EEXIST is supplied for that case.
            if (!fs::create_directory(to, ec)) return ec ? error_text(ec) : errno_text(EEXIST);
            if (auto copied = copy_tree(from, to); !copied) return copied;
        } else {
            // Nothing is overwritten: with copy_options::none an existing target is an error. So
            // is a source that is not a regular file, such as a FIFO.
            fs::copy_file(from, to, fs::copy_options::none, ec);
            if (ec) return error_text(ec);
        }
    }
    // A failed increment turns the iterator into the end iterator and leaves the loop, so its
    // error has to be picked up here.
    if (ec) return error_text(ec);
    return {};
}

std::string note_from_error(std::string_view error) { return "VST3 installation: " + std::string(error); }

InstallResult install_bundle(std::string_view product_name, std::string_view instrument_name,
                             const fs::path& program_folder, const fs::path& vst3_folder) {
    if (!valid_instrument_name(instrument_name)) return std::string(kInvalidNameText);
    // Declared outside install_steps, so its destructor runs after that function has returned,
    // whichever step ended it.
    StagingCleanup cleanup;
    auto installed = install_steps(product_name, instrument_name, program_folder, vst3_folder, cleanup);
    if (!installed) return note_from_error(installed.error());
    return {};
}

InstallResult install_packaged_vst3(std::string_view product_name, std::string_view instrument_name) {
    if (!enabled_in_build()) return {};
    if (!valid_instrument_name(instrument_name)) return std::string(kInvalidNameText);
    std::error_code ec;
    // The kernel's link names the running executable, so the result depends on neither the working
    // directory nor the way the program was started.
    const fs::path executable = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return error_text(ec);
    if (!executable.has_parent_path()) return std::string(kNoPackageText);
    const auto vst3_folder = user_vst3_folder();
    if (!vst3_folder) return std::string(kNoVst3FolderText);
    return install_bundle(product_name, instrument_name, executable.parent_path(), *vst3_folder);
}

std::optional<fs::path> user_vst3_folder() {
    const auto home = storage::settings_store::home_directory();
    if (!home) return std::nullopt;
    return *home / ".vst3";
}

}  // namespace kestova::app::standalone::installer
