// An X server of a test's own: Xvfb on a display number it picks itself and reports through a
// pipe (-displayfd), so tests run side by side never meet on one display. It ends with the test
// process, even one that crashes.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace testkit {

// The command line of every test's X server: `<program> -displayfd <fd> -screen 0 <screen>
// -nolisten tcp -noreset`. -noreset: by default the server resets whenever its last client leaves,
// and a client that connects during the reset is refused ("cannot open display"), as a program
// starting while a test's xwininfo or xdotool poll ends would be.
std::vector<std::string> xvfb_arguments(std::string_view program, std::string_view display_fd, std::string_view screen);

class Xvfb {
public:
    Xvfb() = default;
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    // Runs `Xvfb -displayfd 3 -screen 0 <screen> -nolisten tcp -noreset` and waits up to 60 s for its
    // display number. Empty when the server is up, else a one-line reason.
    std::string start(std::string_view screen = "1400x1000x24");

    // Ends the server (SIGTERM, then SIGKILL after 3 s) and waits for it. Does nothing when
    // none runs.
    void stop();

    // ":<number>" once started.
    const std::string& display() const { return display_; }
    bool running() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

private:
    std::string display_;
    pid_t pid_ = -1;
};

}  // namespace testkit
