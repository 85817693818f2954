// Synthetic input for tests on a real X server: find a program's window by its class and send
// pointer moves, clicks and key chords through the XTest extension, as a user's devices would.
// The X headers stay out of this header: their macros clash with the GUI library's names.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace testkit {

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
    // The X id of that window (for tools such as xprop -id).
    std::optional<unsigned long> window_id(const std::string& wm_class) const;
    // Width and height of that window.
    std::optional<std::pair<int, int>> window_size(const std::string& wm_class) const;
    // Whether a window manager has announced itself: the root's _NET_SUPPORTING_WM_CHECK names a
    // window that names itself the same way. A program started before that maps its window on
    // the bare server while the manager may be taking the screen over.
    bool window_manager_running() const;
    // Gives that window the keyboard focus; false when no such window is viewable.
    bool focus_window(const std::string& wm_class);
    void move_pointer(int x, int y);
    void primary_button(bool down);
    // Moves there, then presses and releases the primary button.
    void click(int x, int y);
    // Moves there, then presses and releases at once, so both reach the window together (a
    // touchpad tap, a fast click).
    void tap(int x, int y);
    // Types the lower-case letters and digits one key after the other.
    bool type(const std::string& text);
    // Presses and releases the key named by its X keysym name ("Return").
    bool press(const std::string& keysym);
    // Presses Ctrl and the key named by its X keysym name ("comma"), then releases both.
    bool ctrl_chord(const std::string& keysym);

private:
    void* dpy_ = nullptr;
};

// The first viewable window of the class under the root of `display` (an Xlib Display*), as its
// X id, for callers that hold their own connection.
std::optional<unsigned long> find_viewable_window(void* display, const std::string& wm_class);

}  // namespace testkit
