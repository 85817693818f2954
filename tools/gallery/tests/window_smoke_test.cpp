// The gallery's borderless window on a real X server with a window manager (Xvfb and openbox),
// driven from outside with xdotool: its caption buttons maximise and restore the window and
// close it, and a drag on its title bar moves it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "testkit/spawn.hpp"
#include "testkit/wait.hpp"
#include "testkit/xvfb.hpp"

namespace window_smoke_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testkit::slurp;

struct Child {
    pid_t pid = -1;
};

std::vector<std::string> environment_with(const std::map<std::string, std::string>& extra) {
    return testkit::environment_with(extra);
}

bool wait_for(const std::function<bool()>& cond) { return testkit::wait_until(cond, 60s, 50ms); }

struct Geometry {
    int x = 0, y = 0, w = 0, h = 0;
};

class WindowSmoke : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("kestova-window-smoke-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // Xvfb picks a free display and writes its number to fd 3.
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        xvfb_ =
            testkit::spawn(testkit::xvfb_arguments("Xvfb", "3", "1280x900x24"), environment_with({}), {.fd3 = fds[1]});
        ::close(fds[1]);
        ASSERT_GT(xvfb_, 0) << "Xvfb could not be started";
        std::string number;
        char c;
        while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        ASSERT_FALSE(number.empty()) << "Xvfb gave no display";
        env_ = environment_with({{"DISPLAY", ":" + number},
                                 {"SDL_VIDEODRIVER", "x11"},
                                 {"HOME", dir_.string()},
                                 {"XDG_CONFIG_HOME", (dir_ / "config").string()}});
        wm_ = testkit::spawn({"openbox", "--sm-disable"}, env_, {.err = dir_ / "openbox.err"});
        ASSERT_GT(wm_, 0) << "openbox could not be started";
        // The window manager is up once it announces itself on the root window.
        ASSERT_TRUE(wait_for([&] {
            return run({"xdotool", "getactivewindow"}).has_value() || wm_ready();
        })) << "openbox did not come up on :"
            << number << "; Xvfb " << testkit::child_state(xvfb_) << ", openbox " << testkit::child_state(wm_)
            << "\n--- openbox's errors:\n"
            << slurp(dir_ / "openbox.err") << "\n--- xdotool's last errors:\n"
            << slurp(dir_ / "cmd.err");
    }
    void TearDown() override {
        for (pid_t p : {app_, wm_, xvfb_}) {
            if (p <= 0) continue;
            ::kill(p, SIGTERM);
            int st = 0;
            ::waitpid(p, &st, 0);
        }
        fs::remove_all(dir_);
    }

    bool wm_ready() {
        const auto out = run({"xdotool", "search", "--maxdepth", "1", "--class", "."});
        return out && !out->empty();
    }

    // Runs a command to its end; its output when it succeeded.
    std::optional<std::string> run(const std::vector<std::string>& cmd) {
        const fs::path out = dir_ / "cmd.out";
        const pid_t pid = testkit::spawn(cmd, env_, {.out = out, .err = dir_ / "cmd.err"});
        if (pid <= 0) return std::nullopt;
        int st = 0;
        ::waitpid(pid, &st, 0);
        if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) return std::nullopt;
        return slurp(out);
    }

    std::optional<Geometry> geometry() {
        const auto out = run({"xdotool", "getwindowgeometry", "--shell", window_});
        if (!out) return std::nullopt;
        Geometry g;
        std::istringstream in(*out);
        for (std::string line; std::getline(in, line);) {
            const auto eq = line.find('=');
            if (eq == std::string::npos) continue;
            const std::string k = line.substr(0, eq);
            const int v = std::atoi(line.c_str() + eq + 1);
            if (k == "X") g.x = v;
            if (k == "Y") g.y = v;
            if (k == "WIDTH") g.w = v;
            if (k == "HEIGHT") g.h = v;
        }
        return g;
    }

    void click_window(float x, float y) {
        ASSERT_TRUE(run({"xdotool", "mousemove", "--window", window_, std::to_string(static_cast<int>(x)),
                         std::to_string(static_cast<int>(y)), "click", "1"}));
    }

    fs::path dir_;
    std::vector<std::string> env_;
    pid_t xvfb_ = -1, wm_ = -1, app_ = -1;
    std::string window_;
};

TEST_F(WindowSmoke, CaptionButtonsMaximiseRestoreAndCloseAndTheTitleBarMovesTheWindow) {
    const fs::path out = dir_ / "gallery.out";
    app_ = testkit::spawn({std::string(KESTOVA_BUILD_DIR) + "/kestova-gallery", "--page", "chrome", "--window",
                           "--a11y", "--size", "900x600"},
                          env_, {.out = out});
    ASSERT_GT(app_, 0);

    // The window prints its caption buttons after the page's own records; the last ones count.
    std::map<std::string, nlohmann::json> buttons;
    ASSERT_TRUE(wait_for([&] {
        buttons.clear();
        std::istringstream in(slurp(out));
        for (std::string line; std::getline(in, line);) {
            if (line.empty()) continue;
            const auto j = nlohmann::json::parse(line, nullptr, false);
            if (j.is_object() && j["role"] == "button" && j["name"].is_string()) buttons[j["name"]] = j;
        }
        return buttons.count("Close") && buttons["Close"]["bounds"][1].get<float>() < 34.0f;
    })) << slurp(out);
    auto centre = [&](const std::string& name) {
        const auto& b = buttons.at(name)["bounds"];
        return std::pair<float, float>{(b[0].get<float>() + b[2].get<float>()) / 2,
                                       (b[1].get<float>() + b[3].get<float>()) / 2};
    };

    const auto found = run({"xdotool", "search", "--sync", "--onlyvisible", "--name", "Kestova gallery"});
    ASSERT_TRUE(found);
    window_ = found->substr(0, found->find('\n'));
    std::optional<Geometry> start_g;
    ASSERT_TRUE(wait_for([&] { return (start_g = geometry()) && start_g->w == 900; }));

    // Maximise fills the screen; the same button, now "Restore", brings the size back.
    const auto [mx, my] = centre("Maximize");
    click_window(mx, my);
    EXPECT_TRUE(wait_for([&] {
        const auto g = geometry();
        return g && g->w == 1280;
    })) << "the window did not maximise";
    click_window(mx, my);
    EXPECT_TRUE(wait_for([&] {
        const auto g = geometry();
        return g && g->w == 900 && g->h == 600;
    })) << "the window did not restore";

    // A drag on the title bar, away from the buttons, moves the window with the pointer.
    const auto before = geometry();
    ASSERT_TRUE(before);
    ASSERT_TRUE(run({"xdotool", "mousemove", "--window", window_, "450", "17", "mousedown", "1"}));
    std::this_thread::sleep_for(200ms);
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(run({"xdotool", "mousemove_relative", "--", "20", "12"}));
        std::this_thread::sleep_for(60ms);
    }
    ASSERT_TRUE(run({"xdotool", "mouseup", "1"}));
    EXPECT_TRUE(wait_for([&] {
        const auto g = geometry();
        // The shell takes the pointer's position when it applies the frame's command, so a step
        // the pointer made before that is not followed; every later one is.
        const int dx = g ? g->x - before->x : 0, dy = g ? g->y - before->y : 0;
        return g && dx >= 76 && dx <= 104 && dy >= 44 && dy <= 64;
    })) << "the window did not follow the title drag: from "
        << before->x << "," << before->y << " to " << geometry().value_or(Geometry{}).x << ","
        << geometry().value_or(Geometry{}).y;

    // Close ends the program normally.
    const auto [cx, cy] = centre("Close");
    click_window(cx, cy);
    int status = -1;
    const bool exited = wait_for([&] {
        int st = 0;
        if (::waitpid(app_, &st, WNOHANG) != app_) return false;
        status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        return true;
    });
    ASSERT_TRUE(exited) << "the window did not close";
    app_ = -1;
    EXPECT_EQ(status, 0);
}

}  // namespace window_smoke_test
