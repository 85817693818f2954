#include "testkit/xvfb.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <X11/Xlib.h>

#include <atomic>
#include <barrier>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "testkit/required.hpp"

namespace {

// Whether the X server of `display` (":N") takes a connection on its local socket.
bool accepts(const std::string& display) {
    const std::string path = "/tmp/.X11-unix/X" + display.substr(1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

// Two servers side by side each pick a display of their own; each takes connections from the
// moment start returns, and a stopped one is gone.
TEST(XvfbServer, ServersSideBySideGetTheirOwnDisplaysAndEndOnStop) {
    testkit::Xvfb a, b;
    if (const std::string why = a.start(); !why.empty()) KESTOVA_COMPONENT_MISSING("x11", why);
    if (const std::string why = b.start("640x480x24"); !why.empty()) KESTOVA_COMPONENT_MISSING("x11", why);
    ASSERT_EQ(a.display().rfind(':', 0), 0u) << a.display();
    ASSERT_GT(a.display().size(), 1u);
    EXPECT_NE(a.display(), b.display());
    EXPECT_TRUE(accepts(a.display())) << a.display();
    EXPECT_TRUE(accepts(b.display())) << b.display();
    const pid_t gone = a.pid();
    a.stop();
    EXPECT_FALSE(a.running());
    EXPECT_TRUE(a.display().empty());
    EXPECT_EQ(::kill(gone, 0), -1);  // ended and reaped
    EXPECT_TRUE(accepts(b.display()));
    EXPECT_EQ(a.start(), "");  // a stopped server starts again
    EXPECT_TRUE(accepts(a.display()));
}

// Clients that come and go together are all taken in, round after round: a server that reset
// whenever its last client left refused a client that connected during the reset now and then.
TEST(XvfbServer, TakesEveryClientOfRoundsThatComeAndGoTogether) {
    testkit::Xvfb x;
    if (const std::string why = x.start("640x480x24"); !why.empty()) KESTOVA_COMPONENT_MISSING("x11", why);
    ::XInitThreads();
    constexpr int kClients = 6, kRounds = 150;
    std::atomic<int> refused{0};
    std::barrier round(kClients);
    std::vector<std::thread> clients;
    for (int t = 0; t < kClients; ++t)
        clients.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                round.arrive_and_wait();  // connect together, just after the last round all left
                Display* d = ::XOpenDisplay(x.display().c_str());
                if (!d) {
                    ++refused;
                } else {
                    ::XSync(d, False);
                    ::XCloseDisplay(d);
                }
            }
        });
    for (auto& c : clients) c.join();
    EXPECT_EQ(refused.load(), 0) << "of " << kClients * kRounds << " connections to " << x.display();
}

}  // namespace
