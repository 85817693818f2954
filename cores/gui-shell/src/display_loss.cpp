#include "display_loss.hpp"

#include <X11/Xlib.h>

#include <atomic>

namespace gui_shell::display_loss {
namespace {

std::atomic<void (*)()> g_on_lost{nullptr};

int on_io_error(Display*) {
    if (auto* on_lost = g_on_lost.load()) on_lost();
    return 0;  // not reached: on_lost ends the process
}

}  // namespace

void watch(void (*on_lost)()) {
    g_on_lost.store(on_lost);
    XSetIOErrorHandler(on_io_error);
}

}  // namespace gui_shell::display_loss
