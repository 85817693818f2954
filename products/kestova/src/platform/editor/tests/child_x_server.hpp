// One Xvfb for a test binary; DISPLAY points at it, as a host's environment would.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace kestova::platform::editor::test_x {

// The constructor starts Xvfb and blocks until it writes its chosen display number to descriptor
// 3, the write end of a pipe. The first get() call does this once, and the destructor stops and
// reaps the child when the program exits.
class XServer {
public:
    static XServer& get() {
        static XServer s;
        return s;
    }
    bool ok() const { return !display_.empty(); }
    ~XServer() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }

private:
    XServer() {
        int fds[2];
        if (::pipe(fds) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(fds[1], 3);
            std::freopen("/dev/null", "w", stderr);
            ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1600x1200x24", "-nolisten", "tcp", "-noreset",
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        // With the parent's write end closed, the loop below ends at end of file if the child dies
        // without writing.
        std::string number;
        char c;
        while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        ::close(fds[0]);
        // A failed exec ends up here, so ok() stays false.
        if (number.empty()) return;
        display_ = ":" + number;
        ::setenv("DISPLAY", display_.c_str(), 1);
    }
    pid_t pid_ = -1;
    std::string display_;
};

}  // namespace kestova::platform::editor::test_x
