// A window program clicked from outside, for the tests that check that a click on a real X
// server reaches a control: the program started on the display with its standard output read
// through a pipe, and a click at one point of its window repeated until what it printed
// answers. A click can come before the window's first frames take input; one that was answered
// is not repeated.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace testkit {

struct ClickAnswer {
    bool appeared = false;  // the window was found by its class
    bool answered = false;  // what the program printed answered a click
    std::string output;     // all it printed
};

// Starts `cmd` with `env` (which names the display), finds its window of class `wm_class` on
// `display`, and clicks at `at` (in the window's own points) until `answered(output so far)`
// holds, within the generous limit. The program is ended when this returns.
ClickAnswer click_until_printed(const std::vector<std::string>& cmd, const std::vector<std::string>& env,
                                const std::string& display, const std::string& wm_class, std::pair<int, int> at,
                                const std::function<bool(const std::string&)>& answered);

}  // namespace testkit
