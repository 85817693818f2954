// The fixture the child-window tests start from: a parent window of the test's own, mapped on the
// binary's Xvfb through a connection of the test's own, as a host's editor window is. A fixture
// that sets up more calls SetUp() first and stops when it skipped or failed.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "platform/editor/tests/child_x_server.hpp"
#include "testkit/required.hpp"
// Xlib's macros (None, True, False...) after every header whose names they would replace.
#include <X11/Xlib.h>

namespace kestova::platform::editor::test_x {

class ParentWindowTest : public ::testing::Test {
protected:
    explicit ParentWindowTest(unsigned width = 400, unsigned height = 300, unsigned long background = 0x808080)
        : width_(width), height_(height), background_(background) {}

    void SetUp() override {
        if (!XServer::get().ok()) KESTOVA_COMPONENT_MISSING("x11", "Xvfb (package xvfb) did not start");
        d_ = XOpenDisplay(nullptr);
        ASSERT_NE(d_, nullptr);
        parent_ = XCreateSimpleWindow(d_, DefaultRootWindow(d_), 0, 0, width_, height_, 0, 0, background_);
        XMapWindow(d_, parent_);
        XSync(d_, False);
    }
    void TearDown() override {
        if (d_) XCloseDisplay(d_);
        d_ = nullptr;
    }
    // Whether SetUp left the test to go on.
    bool set_up() const { return !IsSkipped() && !HasFatalFailure(); }

    // The children of `w` (the parent window by default) as the server sees them.
    std::vector<Window> children(Window w = 0) {
        Window root = 0, par = 0, *kids = nullptr;
        unsigned n = 0;
        std::vector<Window> out;
        if (XQueryTree(d_, w != 0 ? w : parent_, &root, &par, &kids, &n)) out.assign(kids, kids + n);
        if (kids) XFree(kids);
        return out;
    }

    Display* d_ = nullptr;
    Window parent_ = 0;

private:
    unsigned width_, height_;
    unsigned long background_;
};

}  // namespace kestova::platform::editor::test_x
