/*
 * Moves GUI memory between an IdTypeMap and a file on disk. Saving serializes the map and hands
 * the bytes to a writer that fills a temporary file and renames it over the target, so a failed
 * write leaves the previous state in place.
 */
#include "gui_shell/persistence.hpp"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

namespace gui_shell {

namespace {
// A file larger than this is not a state file this program wrote.
constexpr std::uintmax_t kMaxStateFileBytes = 64u << 20;

void set_error(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}
}  // namespace

bool load_memory(const std::filesystem::path& file, gui_core::IdTypeMap& memory) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    // A missing file sets ec, so a first run returns false here with memory untouched; exactly 64
    // MiB still passes.
    if (ec || size > kMaxStateFileBytes) return false;
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::ostringstream buf;
    buf << in.rdbuf();
    if (in.bad()) return false;
    return memory.load(buf.str());
}

bool write_file_atomically(const std::filesystem::path& file, const std::string& bytes, std::string* error) {
    std::error_code ec;
    const auto dir = file.parent_path();
    // A bare file name has an empty parent, which create_directories would reject.
    if (!dir.empty()) {
        std::filesystem::create_directories(dir, ec);
        if (ec) {
            set_error(error, "cannot create " + dir.string() + ": " + ec.message());
            return false;
        }
    }
    // Unique per process and call, so two writers never share a temporary file.
    static std::atomic<unsigned> counter{0};
    // Staying in the target's directory keeps the rename within one filesystem; "state" becomes,
    // say, "state.tmp-412-0".
    auto tmp = file;
    tmp += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) {
        set_error(error, "cannot write " + tmp.string() + ": " + std::strerror(errno));
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // The call stands before "&& ok" so it runs even after an earlier failure; otherwise fclose
    // could be skipped and the handle leaked.
    ok = std::fflush(f) == 0 && ok;
    ok = ::fsync(::fileno(f)) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        set_error(error, "cannot write " + tmp.string() + ": " + std::strerror(errno));
        std::filesystem::remove(tmp, ec);
        return false;
    }
    // The data is synced before this point, so the new name never replaces good contents with
    // unwritten ones.
    std::filesystem::rename(tmp, file, ec);
    if (ec) {
        set_error(error, "cannot replace " + file.string() + ": " + ec.message());
        std::filesystem::remove(tmp, ec);
        return false;
    }
    return true;
}

bool save_memory(const std::filesystem::path& file, const gui_core::IdTypeMap& memory, std::string* error) {
    return write_file_atomically(file, memory.save(), error);
}

}  // namespace gui_shell
