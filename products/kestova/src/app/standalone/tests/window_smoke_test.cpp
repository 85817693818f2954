// The built program on a real X server (Xvfb): its window opens at 1180 x 760, the
// accessibility dump names the menus and the logo, and SIGTERM ends it with status 0. A
// temporary HOME and data folder keep the user's files out of it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "testkit/required.hpp"
#include "testkit/spawn.hpp"
#include "testkit/wait.hpp"
#include "testkit/xvfb.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testkit::slurp;

// The program's environment: this process's, with no Wayland display it could prefer to the
// test's X server.
std::vector<std::string> environment_with(const std::map<std::string, std::string>& extra) {
    return testkit::environment_with(extra, {"WAYLAND_DISPLAY"});
}

bool wait_for(const std::function<bool()>& cond) { return testkit::wait_until(cond, 60s, 100ms); }

// Whether `xwininfo -root -tree` lists the program's window at its opening size. The window is
// known by what stays: its class, or a title that ends in "Kestova" (the title also shows the
// rig, and that part changes as the program starts).
bool has_program_window(const std::string& tree) {
    std::istringstream lines(tree);
    for (std::string line; std::getline(lines, line);) {
        if (line.find(" 1180x760+") == std::string::npos) continue;
        const bool by_class = line.find("\"com.vorlek.kestova\")") != std::string::npos;
        const std::size_t name_end = line.find("\": (");
        const bool by_title =
            name_end != std::string::npos && std::string_view(line).substr(0, name_end).ends_with("Kestova");
        if (by_class || by_title) return true;
    }
    return false;
}

std::string tail(const std::string& s, std::size_t n = 4000) { return s.size() > n ? s.substr(s.size() - n) : s; }

class WindowSmoke : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("kestova-app-window-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        xvfb_ =
            testkit::spawn(testkit::xvfb_arguments("Xvfb", "3", "1400x1000x24"), environment_with({}), {.fd3 = fds[1]});
        ::close(fds[1]);
        std::string number;
        char c;
        while (xvfb_ > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        if (xvfb_ <= 0 || number.empty()) KESTOVA_COMPONENT_MISSING("x11", "Xvfb could not be started");
        display_ = ":" + number;
    }
    void TearDown() override {
        for (pid_t p : {app_, xvfb_}) {
            if (p <= 0) continue;
            ::kill(p, SIGKILL);
            ::waitpid(p, nullptr, 0);
        }
        fs::remove_all(dir_);
    }

    fs::path dir_;
    std::string display_;
    pid_t xvfb_ = -1, app_ = -1;
};

TEST_F(WindowSmoke, OpensItsWindowDumpsItsMenusAndEndsCleanlyOnSigterm) {
    const fs::path dump = dir_ / "dump";
    const auto env = environment_with({{"DISPLAY", display_},
                                       {"SDL_VIDEODRIVER", "x11"},
                                       {"HOME", dir_.string()},
                                       {"KESTOVA_DATA_HOME", (dir_ / "data").string()},
                                       {"XDG_CONFIG_HOME", (dir_ / ".config").string()},
                                       {"XDG_CACHE_HOME", (dir_ / ".cache").string()},
                                       {"KESTOVA_UI_DUMP", dump.string()},
                                       // No audio device: no JACK server by this name, none started.
                                       {"JACK_DEFAULT_SERVER", "kestova-none-" + std::to_string(::getpid())},
                                       {"JACK_NO_START_SERVER", "1"},
                                       {"JACK_NO_AUDIO_RESERVATION", "1"}});
    app_ = testkit::spawn({std::string(KESTOVA_BUILD_DIR) + "/kestova"}, env,
                          {.out = dir_ / "stdout", .err = dir_ / "stderr"});
    ASSERT_GT(app_, 0);
    // What the program said and whether it still runs, for a start that went wrong.
    const auto program = [&] {
        int st = 0;
        const pid_t p = ::waitpid(app_, &st, WNOHANG);
        std::string state = p == 0 ? "still running" : "ended with wait status " + std::to_string(st);
        if (p == app_) app_ = -1;
        return "the program is " + state + "\n--- its output:\n" + tail(slurp(dir_ / "stdout")) +
               "\n--- its errors:\n" + tail(slurp(dir_ / "stderr"));
    };
    const fs::path tree = dir_ / "tree";
    ASSERT_TRUE(wait_for([&] {
        const pid_t p = testkit::spawn({"xwininfo", "-root", "-tree"}, env, {.out = tree});
        int st = 0;
        ::waitpid(p, &st, 0);
        return has_program_window(slurp(tree));
    })) << slurp(tree)
        << program();
    // The dump is rewritten as the window changes: the wait is for one that names the menus.
    const auto names = {"\"Rig\"", "\"Edit\"", "\"View\"", "\"Help\"", "\"Kestova \u00B7 About\""};
    std::string records;
    ASSERT_TRUE(wait_for([&] {
        records = slurp(dump / "accessibility.json");
        return std::all_of(names.begin(), names.end(),
                           [&](const char* name) { return records.find(name) != std::string::npos; });
    })) << records
        << program();
    for (const char* name : names) EXPECT_NE(records.find(name), std::string::npos) << name;

    ASSERT_EQ(::kill(app_, SIGTERM), 0);
    int status = -1;
    ASSERT_TRUE(wait_for([&] { return ::waitpid(app_, &status, WNOHANG) == app_; }));
    app_ = -1;
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
