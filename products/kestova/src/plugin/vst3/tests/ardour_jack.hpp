#pragma once
// On a loaded machine JACK sometimes fails Ardour itself: its client calls the server from its
// notification thread while it creates the session, JACK refuses, and Ardour crashes before it has
// asked for any plug-in (with that message, or, after xruns and a broken pipe, as a bare
// "terminate called"); or the server closes Ardour's client once its starved process thread has
// missed cycles ("JACK HALTED"), and the session rolls nothing. Such a run says nothing of the
// plug-in: the tests that run Ardour start it again, twice at most, and show what it printed. A
// plug-in that stalled the host every time would still fail.

#include <string>

namespace kestova::plugin::vst3::test {

// `out` is what Ardour printed; a script prints "inserting" before it asks for the plug-in.
inline bool jack_failed_ardour(const std::string& out) {
    const bool fell_before_the_plugin =
        out.find("inserting") == std::string::npos &&
        (out.find("Cannot callback the server in notification thread") != std::string::npos ||
         out.find("terminate called") != std::string::npos);
    return fell_before_the_plugin || out.find("JACK HALTED") != std::string::npos;
}

}  // namespace kestova::plugin::vst3::test
