// Synthetic input for the live test: find the program's window on an X server and send pointer
// clicks and key chords to it through the XTest extension, as a user's devices would. Kept apart
// from the test's own headers, whose names the X headers' macros would clash with.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace kestova::app::window::testing {

class XInput {
public:
    XInput() = default;
    ~XInput();
    XInput(const XInput&) = delete;
    XInput& operator=(const XInput&) = delete;

    // Connects to `display`; false when that fails or the server lacks XTest.
    bool open(const std::string& display);
    // Disconnects; done before the server ends, since Xlib ends the process on a lost connection.
    void close();
    // Root coordinates of the top-left corner of the first viewable window of the class.
    std::optional<std::pair<int, int>> window_origin(const std::string& wm_class) const;
    // Gives that window the keyboard focus; false when no such window is viewable.
    bool focus_window(const std::string& wm_class);
    void move_pointer(int x, int y);
    // Moves there, then presses and releases the primary button.
    void click(int x, int y);
    // Presses Ctrl and the key named by its X keysym name ("comma"), then releases both.
    bool ctrl_chord(const std::string& keysym);

private:
    void* dpy_ = nullptr;
};

}  // namespace kestova::app::window::testing
