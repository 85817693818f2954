#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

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
