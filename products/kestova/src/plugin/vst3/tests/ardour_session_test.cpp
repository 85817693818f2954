// A real host session: Ardour's headless Lua session runner, on its own dummy audio backend,
// inserts the plug-in on a track that plays a sine wave, rolls the transport through it, switches
// Drop Pitch on, whose delay Ardour then reads, and saves the session, which it opens again with
// the plug-in as it was left.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ardour_home.hpp"
#include "testkit/required.hpp"

namespace kestova::plugin::vst3::test {
namespace ardour_session_test {

// After the session is made: roll, then switch Drop Pitch on, save, close and open again.
constexpr const char* kRollDropPitchAndReopen = R"lua(
s:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
-- Rolls until a second of audio went through, however slowly the machine starts the transport.
local waited = 0
while s:transport_sample() <= 48000 and waited < 1200 do
  engine_lost()
  ARDOUR.LuaAPI.usleep(100000)
  waited = waited + 1
end
local pl = p:to_insert():plugin(0)
print("frames " .. tostring(s:transport_sample()))
-- What the track gave out, after the plug-in, over the last blocks.
print("peak " .. tostring(r:peak_meter():meter_level(0, ARDOUR.MeterType.MeterPeak)))
-- Drop Pitch on through the host's own control. Ardour hands it to the processor alone; the
-- plug-in tells Ardour its new delay when Ardour next calls its controller on this thread (here
-- reading the control back, in the GUI its editor's timer and the value texts).
print("latency " .. tostring(p:to_insert():signal_latency()))
ARDOUR.LuaAPI.set_processor_param(p, 20, 1)
waited = 0
while waited < 100 do
  engine_lost()
  ARDOUR.LuaAPI.usleep(100000)
  ARDOUR.LuaAPI.get_processor_param(p, 20, true)
  if p:to_insert():signal_latency() ~= 0 then break end
  waited = waited + 1
end
print("latency with Drop Pitch " .. tostring(p:to_insert():signal_latency()))
print("plugin " .. pl:name() .. " " .. tostring(pl:parameter_count()) .. " " .. tostring(p:active()))
s:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
s:save_state("", false, false, false, false, false)
pl = nil p = nil r = nil tl = nil
io.stdout:flush()
close_session()
print("closed")
-- The saved plug-in state, as Ardour hands it back to a new instance.
s = load_session(SESSION_DIR, "kestova")
assert(s, "reopen")
local q = s:route_by_name("Guitar"):nth_plugin(0)
print("reopened " .. q:to_insert():plugin(0):name() .. " Drop Pitch " ..
      tostring(ARDOUR.LuaAPI.get_processor_param(q, 20, true)) .. " latency " .. tostring(q:to_insert():signal_latency()))
q = nil
io.stdout:flush()
close_session()
print("closed again")
)lua";

TEST(RealHost, ArdourSessionRollsThroughThePlugin) {
    if (const auto why = missing_program({kArdourLua, kArdourScanner})) KESTOVA_COMPONENT_MISSING("ardour", *why);
    const ArdourHome home("session");
    ASSERT_EQ(home.scan(), "");
    const LuaRun r =
        home.run_lua_until_it_reaches_the_plugin(std::string(kLuaSessionWithPlugin) + kRollDropPitchAndReopen);
    const std::string& out = r.out;
    ASSERT_EQ(r.ended, "") << out;

    EXPECT_NE(out.find("plugin Kestova 115 true"), std::string::npos) << out;
    EXPECT_NE(out.find("closed"), std::string::npos) << out;
    const auto at = out.find("frames ");
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_GT(std::stoll(out.substr(at + 7)), 48000) << out;
    // The rig's sound at the track's output: something, and not the backend's sine unchanged
    // (a peak of -18 dBFS), as a plug-in that passed its input through or gave silence would.
    const auto peak_at = out.find("peak ");
    ASSERT_NE(peak_at, std::string::npos) << out;
    const double peak = std::stod(out.substr(peak_at + 5));
    EXPECT_GT(peak, -60.0) << out;
    EXPECT_GT(std::abs(peak + 18.0), 0.5) << out;
    // Half of Drop Pitch's 60 ms window at 48 kHz, where Ardour had nothing to compensate before.
    EXPECT_NE(out.find("latency 0\n"), std::string::npos) << out;
    EXPECT_NE(out.find("latency with Drop Pitch 1440\n"), std::string::npos) << out;
    // The saved state brings Drop Pitch back, and with it the delay.
    EXPECT_NE(out.find("reopened Kestova Drop Pitch 1.0 latency 1440\n"), std::string::npos) << out;
    EXPECT_NE(out.find("closed again"), std::string::npos) << out;
}

// How a run of the session runner ended, told from its wait status through the shell that runs
// it: only a fall by a signal before the plug-in was asked for is worth another run.
TEST(ArdourSessionRunner, ARunThatCannotSucceedSaysHowItEnded) {
    const struct {
        const char* command;
        const char* ended;
        bool again;
    } cases[] = {
        {"echo inserting", "", false},
        {"sh -c 'kill -SEGV $$'",
         "the session runner was ended by signal 11 (Segmentation fault) before it asked for the plug-in", true},
        {"echo inserting; sh -c 'kill -ABRT $$'",
         "the session runner was ended by signal 6 (Aborted) after it asked for the plug-in", false},
        {"echo inserting; exit 4", "Ardour's engine stopped while the session ran", false},
        {"echo inserting; echo no plugin; exit 3",
         "the session runner exited with status 3 after it asked for the plug-in", false},
        {"timeout 0.01 sleep 5", "the session runner did not end within its limit before it asked for the plug-in",
         false},
    };
    for (const auto& c : cases) {
        const LuaRun r = lua_run_of(run_command_status(c.command));
        EXPECT_EQ(r.ended, c.ended) << c.command;
        EXPECT_EQ(r.fell_before_the_plugin, c.again) << c.command;
    }
}

}  // namespace ardour_session_test
}  // namespace kestova::plugin::vst3::test
