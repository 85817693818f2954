// A real host session: Ardour's headless Lua session runner, on a JACK server with the dummy
// driver, inserts the plug-in on a track, rolls the transport through it and switches Drop Pitch
// on, whose delay Ardour then reads.

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <string>

#include "ardour_home.hpp"
#include "ardour_jack.hpp"
#include "backend/modules/dynamics_modules.hpp"
#include "host.hpp"
#include "testkit/jack_server.hpp"
#include "testkit/required.hpp"

namespace kestova::plugin::vst3::test {
namespace ardour_session_test {

namespace fs = std::filesystem;

// After the session is made: roll, then switch Drop Pitch on.
constexpr const char* kRollAndDropPitch = R"lua(
s:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
-- Rolls until a second of audio went through, however slowly the machine starts the transport.
local waited = 0
while s:transport_sample() <= 48000 and waited < 1200 do
  ARDOUR.LuaAPI.usleep(100000)
  waited = waited + 1
end
local pl = p:to_insert():plugin(0)
print("frames " .. tostring(s:transport_sample()))
-- Drop Pitch on through the host's own control. Ardour hands it to the processor alone; the
-- plug-in tells Ardour its new delay when Ardour next calls its controller on this thread (here
-- reading the control back, in the GUI its editor's timer and the value texts).
print("latency " .. tostring(p:to_insert():signal_latency()))
ARDOUR.LuaAPI.set_processor_param(p, 20, 1)
waited = 0
while waited < 100 do
  ARDOUR.LuaAPI.usleep(100000)
  ARDOUR.LuaAPI.get_processor_param(p, 20, true)
  if p:to_insert():signal_latency() ~= 0 then break end
  waited = waited + 1
end
print("latency with Drop Pitch " .. tostring(p:to_insert():signal_latency()))
print("plugin " .. pl:name() .. " " .. tostring(pl:parameter_count()) .. " " .. tostring(p:active()))
io.stdout:flush()
close_session()
print("closed")
)lua";

struct SessionRun {
    std::string out;           // the session runner's output
    std::string shown;         // with the JACK server's, for a failure
    std::string jack_missing;  // why the JACK server did not start, if it did not
};

// One session on a JACK server of its own: the scanner caches the plug-in, the runner rolls it.
SessionRun run_session() {
    testkit::JackServer jackd;
    const ArdourHome home(fs::temp_directory_path() / jackd.name(), jackd.name());
    home.scan();

    SessionRun r;
    if (r.jack_missing = jackd.start(48000, 1024); !r.jack_missing.empty()) return r;
    r.out = home.run_lua(std::string(kLuaSessionWithPlugin) + kRollAndDropPitch);
    jackd.stop();
    r.shown = r.out + "--- the JACK server printed:\n" + jackd.output();
    return r;
}

TEST(RealHost, ArdourSessionRollsThroughThePlugin) {
    if (const auto why = missing_program({kArdourLua, kArdourScanner})) KESTOVA_COMPONENT_MISSING("ardour", *why);
    SessionRun r;
    for (int attempt = 1;; ++attempt) {
        r = run_session();
        if (!r.jack_missing.empty()) KESTOVA_COMPONENT_MISSING("jack", r.jack_missing);
        if (!jack_failed_ardour(r.out) || attempt == 3) break;
        std::cerr << "JACK failed Ardour (run " << attempt << "); starting it again. It printed:\n" << r.shown << "\n";
    }
    const std::string& out = r.out;
    const std::string& shown = r.shown;

    EXPECT_NE(out.find("plugin Kestova 115 true"), std::string::npos) << shown;
    EXPECT_NE(out.find("closed"), std::string::npos) << shown;
    const auto at = out.find("frames ");
    ASSERT_NE(at, std::string::npos) << shown;
    EXPECT_GT(std::stoll(out.substr(at + 7)), 48000) << shown;
    // The default rig's Peak Guard look-ahead, then half of Drop Pitch's 60 ms window at 48 kHz on
    // top of it.
    const std::uint32_t guard = backend::modules::PeakGuard::lookahead_frames(48000.0f);
    EXPECT_NE(out.find("latency " + std::to_string(guard) + "\n"), std::string::npos) << shown;
    EXPECT_NE(out.find("latency with Drop Pitch " + std::to_string(1440 + guard) + "\n"), std::string::npos) << shown;
}

}  // namespace ardour_session_test
}  // namespace kestova::plugin::vst3::test
