#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "testkit/jack_server.hpp"
#include "testkit/required.hpp"
#include "testkit/wait.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(MissingComponents, OnlyTheNamedComponentsMayBeMissing) {
    const struct {
        const char* list;
        const char* component;
        bool allowed;
    } cases[] = {
        {"", "jack", false},
        {"jack", "jack", true},
        {"jack,x11,ardour", "x11", true},
        {" x11 , ardour", "ardour", true},
        {"jackd", "jack", false},
        {"jack", "jackd", false},
        {",,", "jack", false},
        {"x11,", "jack", false},
        {"JACK", "jack", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(testkit::missing_allowed_by(c.list, c.component), c.allowed) << c.list << " / " << c.component;
}

// A registry file of the layout jackd2 1.9.21 writes (jack_shm_header_t): magic, protocol,
// segment type, size, header length, entry length, then eight slots of a pid and a 257-byte
// "jack-<uid>:<name>:" prefix, padded to 264 bytes.
class FixtureRegistry {
public:
    static constexpr std::size_t kSlot = 264, kSlots = 8, kHeader = 24 + kSlots * kSlot;
    FixtureRegistry() : dir_(fs::temp_directory_path() / ("kestova-jack-table-" + std::to_string(::getpid()))) {
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        put_u32(0, 0x4a41434b);
        put_u32(4, 0);
        put_u32(8, 0);
        put_u32(12, static_cast<std::uint32_t>(bytes_.size()));
        put_u32(16, kHeader);
        put_u32(20, 64);
    }
    ~FixtureRegistry() { fs::remove_all(dir_); }
    void take(std::size_t slot, std::int32_t pid, const std::string& prefix) {
        std::memcpy(bytes_.data() + 24 + slot * kSlot, &pid, sizeof pid);
        std::memcpy(bytes_.data() + 24 + slot * kSlot + 4, prefix.data(), prefix.size());
    }
    void put_u32(std::size_t at, std::uint32_t v) { std::memcpy(bytes_.data() + at, &v, sizeof v); }
    // Writes the file; the folder to read it from.
    std::string write() const {
        std::ofstream(dir_ / "jack-shm-registry", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes_.data()), static_cast<std::streamsize>(bytes_.size()));
        return dir_.string();
    }

private:
    fs::path dir_;
    // jackd2 makes the segment a page or more, with room for the segment table after the header.
    std::vector<unsigned char> bytes_ = std::vector<unsigned char>(kHeader + 256 * 48, 0);
};

// A pid no process can have: above the kernel's largest.
constexpr std::int32_t kGonePid = 0x7ffffff0;

// A full table is named with every server in it, whoever started it and whether it still runs;
// a table with a free slot, a missing registry or a file of another layout says nothing.
TEST(JackServerTable, AFullTableIsNamedWithEveryServerInIt) {
    const std::string uid = std::to_string(::getuid());
    const auto full = [&](FixtureRegistry& r) {
        for (std::size_t i = 0; i < 7; ++i)
            r.take(i, kGonePid, "jack-" + uid + ":kestova-test-stale-" + std::to_string(i) + ":");
        r.take(7, ::getpid(), "jack-1001:de:fault:");
    };
    struct Case {
        const char* what;
        std::function<void(FixtureRegistry&)> make;
        bool full;
    } cases[] = {
        {"eight servers", full, true},
        {"a free slot in the middle", [&](FixtureRegistry& r) { full(r), r.take(3, 0, std::string(30, '\0')); }, false},
        {"seven servers",
         [&](FixtureRegistry& r) {
             for (std::size_t i = 0; i < 7; ++i) r.take(i, ::getpid(), "jack-" + uid + ":s" + std::to_string(i) + ":");
         },
         false},
        {"another layout", [&](FixtureRegistry& r) { full(r), r.put_u32(0, 0x12345678); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FixtureRegistry r;
        c.make(r);
        const std::string dir = r.write();
        const std::string said = testkit::jack_table_full(dir);
        if (!c.full) {
            EXPECT_EQ(said, "");
            continue;
        }
        EXPECT_NE(said.find("JACK's table of 8 servers is full"), std::string::npos) << said;
        for (int i = 0; i < 7; ++i)
            EXPECT_NE(said.find("\"kestova-test-stale-" + std::to_string(i) + "\" (user " + uid + ", pid " +
                                std::to_string(kGonePid) + ", gone)"),
                      std::string::npos)
                << said;
        EXPECT_NE(said.find("\"de:fault\" (user 1001, pid " + std::to_string(::getpid()) + ")"), std::string::npos)
            << said;
        const auto table = testkit::jack_server_table(dir);
        ASSERT_EQ(table.size(), 8u);
        EXPECT_FALSE(table[0].runs);
        EXPECT_TRUE(table[7].runs);
    }
    EXPECT_EQ(testkit::jack_table_full("/nonexistent-kestova-shm"), "");
    EXPECT_TRUE(testkit::jack_server_table("/nonexistent-kestova-shm").empty());
}

std::string shm_names() {
    std::string all;
    for (const auto& e : fs::directory_iterator("/dev/shm")) all += e.path().filename().string() + "\n";
    return all;
}

std::string registry() {
    std::ifstream in("/dev/shm/jack-shm-registry", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A server killed without its own cleanup keeps its registry slot, socket and semaphores until
// the next test server clears them; a server that still runs keeps all of its own.
TEST(JackServerLeftovers, AKilledServersSlotAndFilesAreClearedARunningOneIsKept) {
    const std::string jackd = testkit::find_on_path("jackd");
    if (jackd.empty()) KESTOVA_COMPONENT_MISSING("jack", "jackd (JACK's server, package jackd2) was not found on PATH");
    testkit::JackServer running;
    if (const std::string why = running.start(); !why.empty()) KESTOVA_COMPONENT_MISSING("jack", why);

    const std::string stale = std::string(testkit::kJackNamePrefix) + "stale-" + std::to_string(::getpid());
    std::vector<std::string> args{jackd, "--no-realtime", "-n", stale, "-d", "dummy", "-r", "48000", "-p", "256"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const int null_fd = ::open("/dev/null", O_WRONLY);
        ::dup2(null_fd, 1);
        ::dup2(null_fd, 2);
        ::execve(argv[0], argv.data(), environ);
        ::_exit(127);
    }
    const std::string uid = std::to_string(::getuid());
    const fs::path socket = "/dev/shm/jack_" + stale + "_" + uid + "_0";
    const std::string entry = "jack-" + uid + ":" + stale + ":";
    // Its clients' semaphores come after the socket.
    ::testkit::wait_until([&] {
        return fs::exists(socket) && shm_names().find("jack_sem." + uid + "_" + stale + "_") != std::string::npos;
    });
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ASSERT_TRUE(fs::exists(socket)) << "the server " << stale << " did not come up";
    EXPECT_NE(shm_names().find("jack_sem." + uid + "_" + stale + "_"), std::string::npos) << shm_names();
    EXPECT_NE(registry().find(entry), std::string::npos);

    const auto cleared = testkit::clear_stale_jack_servers();
    EXPECT_NE(std::find(cleared.begin(), cleared.end(), stale), cleared.end());
    EXPECT_EQ(std::find(cleared.begin(), cleared.end(), running.name()), cleared.end());
    EXPECT_EQ(shm_names().find(stale), std::string::npos) << shm_names();
    EXPECT_EQ(registry().find(entry), std::string::npos);
    EXPECT_TRUE(fs::exists("/dev/shm/jack_" + running.name() + "_" + uid + "_0"));
    EXPECT_NE(registry().find("jack-" + uid + ":" + running.name() + ":"), std::string::npos);

    // Teardown ends the whole process group and leaves nothing of the server behind.
    const pid_t group = running.pid();
    running.stop();
    EXPECT_EQ(::kill(-group, 0), -1);
    // What the server printed stays readable after it stopped, for a test that lost its server.
    EXPECT_NE(running.output().find("jackdmp"), std::string::npos) << running.output();
    EXPECT_EQ(shm_names().find(running.name()), std::string::npos) << shm_names();
    EXPECT_EQ(registry().find(running.name()), std::string::npos);
}

}  // namespace
