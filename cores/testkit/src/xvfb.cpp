/*
 * Runs a private Xvfb server as a child process and learns its display from a pipe. start forks
 * the server with the pipe's write end as descriptor 3, then waits for the number the server
 * chose; stop ends and reaps the child. pid_ and display_ carry the state between them, and after
 * a stop the same object can start again.
 */
#include "testkit/xvfb.hpp"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "testkit/jack_server.hpp"

extern char** environ;

namespace testkit {
namespace {

using namespace std::chrono_literals;

// Reads the display number Xvfb writes once it takes connections: digits, then a newline.
std::string read_display_number(int fd, std::chrono::steady_clock::time_point until) {
    std::string number;
    while (std::chrono::steady_clock::now() < until) {
        // Worked out anew on each pass, so bytes that trickle in and interrupted calls do not
        // extend the deadline.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        // At least 1 ms, since a remainder below that rounds down to 0 and poll would return
        // without waiting.
        const int ready = ::poll(&p, 1, static_cast<int>(std::max<long>(left.count(), 1)));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        char c = 0;
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // the server ended before it was ready
        if (c == '\n') return number;
        if (c < '0' || c > '9') return {};
        number += c;
    }
    return {};
}

}  // namespace

Xvfb::~Xvfb() { stop(); }

// With -displayfd the server picks a free display itself, so servers side by side do not collide.
// -noreset keeps it from resetting when its last client leaves.
std::vector<std::string> xvfb_arguments(std::string_view program, std::string_view display_fd,
                                        std::string_view screen) {
    return {std::string(program),
            "-displayfd",
            std::string(display_fd),
            "-screen",
            "0",
            std::string(screen),
            "-nolisten",
            "tcp",
            "-noreset"};
}

std::string Xvfb::start(std::string_view screen) {
    if (running()) return {};
    const std::string xvfb = find_on_path("Xvfb");
    if (xvfb.empty()) return "Xvfb (package xvfb) was not found on PATH";
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::string("could not make a pipe for Xvfb: ") + std::strerror(errno);
    // The "3" has to match the descriptor the child sets up below. The arguments are built before
    // the fork because allocating in the child is not async-signal-safe.
    std::vector<std::string> args = xvfb_arguments(xvfb, "3", screen);
    std::vector<char*> argv;
    // argv points into the strings of args, so args must stay unchanged until the exec.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const pid_t parent = ::getpid();
    // The death signal the child asks for is tied to the thread that forks, so that thread has to
    // outlive the server.
    const pid_t pid = ::fork();
    if (pid < 0) {
        const int err = errno;
        ::close(fds[0]);
        ::close(fds[1]);
        if (null_fd >= 0) ::close(null_fd);
        return std::string("could not start Xvfb: ") + std::strerror(err);
    }
    if (pid == 0) {
        // Only async-signal-safe calls here: the test process may run other threads.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the parent died before prctl took effect, no signal would come, so the child checks
        // for itself.
        if (::getppid() != parent) ::_exit(127);
        // The copy dup2 makes stays open across exec; a pipe end that already is 3 is kept open.
        if (fds[1] == 3) ::fcntl(3, F_SETFD, 0);
        else ::dup2(fds[1], 3);
        if (null_fd >= 0) {
            ::dup2(null_fd, 1);
            ::dup2(null_fd, 2);
        }
        ::execve(argv[0], argv.data(), environ);
        ::_exit(127);
    }
    ::close(fds[1]);
    if (null_fd >= 0) ::close(null_fd);
    // Stored before the wait, so that stop can end a server that never reports.
    pid_ = pid;
    // The parent's write end is closed by now, so a server that exits early ends the pipe and the
    // wait stops at once. The digits "99" and a newline give ":99".
    const std::string number = read_display_number(fds[0], std::chrono::steady_clock::now() + 60s);
    ::close(fds[0]);
    if (number.empty()) {
        stop();
        return "Xvfb did not report a display within 60 s";
    }
    display_ = ":" + number;
    return {};
}

void Xvfb::stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    const auto until = std::chrono::steady_clock::now() + 3s;
    // Zero means the child is still running; its pid or an error ends the loop. After 3 s SIGKILL
    // follows, with a blocking wait to reap it.
    while (::waitpid(pid_, nullptr, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= until) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(10ms);
    }
    pid_ = -1;
    display_.clear();
}

}  // namespace testkit
