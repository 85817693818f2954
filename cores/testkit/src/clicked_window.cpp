/*
 * Starts a program, waits for its window and clicks one spot in it until the printed output
 * satisfies the caller's predicate or the wait runs out. The program's standard output arrives
 * through a pipe and gathers in the answer, which is returned even when incomplete.
 */
#include "testkit/clicked_window.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "testkit/spawn.hpp"
#include "testkit/wait.hpp"
#include "testkit/x_input.hpp"

namespace testkit {
namespace {

using namespace std::chrono_literals;

// Ends the program when the caller is done with it.
struct Ended {
    pid_t pid = -1;
    ~Ended() {
        // kill(-1) would signal every process we may signal and kill(0) our own group, so a failed
        // spawn must stop here.
        if (pid <= 0) return;
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
    }
};

}  // namespace

ClickAnswer click_until_printed(const std::vector<std::string>& cmd, const std::vector<std::string>& env,
                                const std::string& display, const std::string& wm_class, std::pair<int, int> at,
                                const std::function<bool(const std::string&)>& answered) {
    ClickAnswer r;
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return r;
    Ended program{spawn(cmd, env, {.out_fd = out[1]})};
    ::close(out[1]);
    XInput x;
    if (program.pid <= 0 || !x.open(display)) {
        ::close(out[0]);
        return r;
    }
    std::pair<int, int> origin{};
    r.appeared = wait_until([&] {
        const auto o = x.window_origin(wm_class);
        if (o) origin = *o;
        return o.has_value();
    });
    // Reads what the program printed until it answers or `quiet` passes without a word.
    const auto read_for = [&](std::chrono::milliseconds quiet) {
        // The timeout starts anew after each chunk, so a program that keeps printing is read for
        // longer than `quiet`.
        pollfd p{out[0], POLLIN, 0};
        while (!r.answered && ::poll(&p, 1, static_cast<int>(quiet.count())) > 0) {
            char buf[256];
            const ssize_t n = ::read(out[0], buf, sizeof buf);
            if (n <= 0) break;
            r.output.append(buf, static_cast<std::size_t>(n));
            // Tests everything gathered so far, since one read may end in the middle of a line.
            r.answered = answered(r.output);
        }
    };
    if (r.appeared)
        wait_until([&] {
            // `at` counts from the window's corner: origin (100, 50) and at (20, 30) click root
            // position (120, 80).
            x.click(origin.first + at.first, origin.second + at.second);
            read_for(700ms);
            return r.answered;
        });
    ::close(out[0]);
    return r;
}

}  // namespace testkit
