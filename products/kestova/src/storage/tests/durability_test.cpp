// What atomic_write flushes to the disk, and when. This test binary defines fsync itself, in
// front of the C library's: each call records what it flushed, then does the real flush.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "storage/settings_store.hpp"

namespace {

namespace fs = std::filesystem;

struct Flush {
    fs::path path;
    bool folder = false;
    std::string target_text;  // the target's content when the flush was made
};

std::mutex g_mutex;
bool g_recording = false;
fs::path g_target;
std::vector<Flush> g_flushes;

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace

extern "C" int fsync(int fd) {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_recording) {
            char buf[PATH_MAX];
            const std::string link = "/proc/self/fd/" + std::to_string(fd);
            const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf);
            struct stat st {};
            ::fstat(fd, &st);
            g_flushes.push_back({n > 0 ? fs::path(std::string(buf, static_cast<std::size_t>(n))) : fs::path(),
                                 S_ISDIR(st.st_mode), slurp(g_target)});
        }
    }
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

namespace kestova::storage {
namespace {

class Durability : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/kestova-durable-XXXXXX";
        root_ = fs::canonical(mkdtemp(tmpl));
    }
    void TearDown() override {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_recording = false;
        g_flushes.clear();
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    std::vector<Flush> write_recorded(const fs::path& target, std::string_view bytes) {
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            g_target = target;
            g_flushes.clear();
            g_recording = true;
        }
        EXPECT_TRUE(settings_store::atomic_write(target, bytes).ok());
        std::lock_guard<std::mutex> lock(g_mutex);
        g_recording = false;
        return g_flushes;
    }
    fs::path root_;
};

// The new bytes are on the disk before the rename gives them the target's name, and the
// rename itself is made durable by flushing the folder after it.
TEST_F(Durability, TheFileIsFlushedBeforeTheRenameAndTheFolderAfterIt) {
    const fs::path target = root_ / "presets" / "Lead.kspreset.json";
    ASSERT_TRUE(settings_store::atomic_write(target, "old").ok());
    const std::vector<Flush> flushes = write_recorded(target, "new");
    ASSERT_EQ(flushes.size(), 2u);
    EXPECT_FALSE(flushes[0].folder);
    EXPECT_EQ(flushes[0].path.parent_path(), target.parent_path());
    EXPECT_EQ(flushes[0].path.extension(), ".writing");
    EXPECT_EQ(flushes[0].target_text, "old");
    EXPECT_TRUE(flushes[1].folder);
    EXPECT_EQ(flushes[1].path, target.parent_path());
    EXPECT_EQ(flushes[1].target_text, "new");
}

}  // namespace
}  // namespace kestova::storage
