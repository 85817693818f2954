// A connection to an X server for the window smoke test: find a mapped window by class and
// send synthetic pointer input through the XTest extension. Kept apart from the GUI headers,
// whose names the X headers' macros would clash with.
#pragma once

#include <optional>
#include <string>
#include <utility>

class XSession {
public:
    explicit XSession(std::string display) : display_(std::move(display)) {}
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    bool open();
    bool has_xtest() const;
    // Root coordinates of the top-left corner of the first viewable window of the class.
    std::optional<std::pair<int, int>> viewable_window_origin(const std::string& wm_class) const;
    void move_pointer(int x, int y);
    void primary_button(bool down);

private:
    std::string display_;
    void* dpy_ = nullptr;
};
