// The whole program played live: a dummy JACK server and an X server (Xvfb) of the test's own,
// and the built program on both, with a temporary HOME and data folder whose settings name the
// server's "system" device for input and output. A JACK client of the test wires itself to the
// program's ports, feeding its input and recording its output; clicks and keys reach the window
// through XTest at the bounds the accessibility dump gives.
#include <gtest/gtest.h>
#include <jack/jack.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "program_under_test.hpp"
#include "storage/stored_settings.hpp"
#include "testkit/comma_locale.hpp"
#include "testkit/jack_probe.hpp"
#include "testkit/jack_server.hpp"
#include "testkit/required.hpp"
#include "testkit/spawn.hpp"
#include "testkit/wait.hpp"
#include "testkit/xvfb.hpp"
#include "testkit/x_input.hpp"

namespace kestova::app::standalone {
namespace live_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr unsigned kRate = 48000;
constexpr double kSineHz = 240.0;  // it, its harmonics and half-harmonics: whole cycles in 25 ms
// A loaded two-core machine may run the program under a sanitizer: every wait is generous.
constexpr auto kStartLimit = 90s;
constexpr auto kActionLimit = 20s;

using program_under_test::read_dump;
using program_under_test::Record;
using testkit::all_finite;
using testkit::rms;
using testkit::slurp;

// Powers of one stretch of the output at the sine's frequency, its third harmonic, and half-way
// between harmonics, where a shaped sine has nothing and a broken stream has its clicks.
struct Spectrum {
    double fundamental = 0, third = 0, between = 0;
};

// The power of `v` at `f` over the Hann-windowed stretch [at, at + n).
double power_at(const std::vector<float>& v, std::size_t at, std::size_t n, double f) {
    const double w = 2 * M_PI * f / kRate;
    double s = 0, c = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double hann = 0.5 - 0.5 * std::cos(2 * M_PI * double(i) / double(n));
        s += hann * v[at + i] * std::sin(w * double(i));
        c += hann * v[at + i] * std::cos(w * double(i));
    }
    return s * s + c * c;
}

// The cleanest 25 ms stretch of `v` (whole cycles of every frequency looked at): the one with
// the least power between harmonics. On a loaded machine a late block breaks the stream's phase
// now and then, and the click spreads over the spectrum of the stretch it falls in.
Spectrum cleanest_stretch(const std::vector<float>& v) {
    constexpr std::size_t n = kRate / 40;
    std::optional<Spectrum> best;
    for (std::size_t at = 0; at + n <= v.size(); at += n) {
        Spectrum s{power_at(v, at, n, kSineHz), power_at(v, at, n, 3 * kSineHz),
                   (power_at(v, at, n, 1.5 * kSineHz) + power_at(v, at, n, 2.5 * kSineHz)) / 2};
        if (s.fundamental > 0 && (!best || s.between / s.fundamental < best->between / best->fundamental)) best = s;
    }
    return best.value_or(Spectrum{});
}

// The dump and the recordings are files the program rewrites: they are read again at a hand's
// pace, not as fast as the loop could.
bool wait_for(const std::function<bool()>& cond, std::chrono::milliseconds limit) {
    return testkit::wait_until(cond, limit, 100ms);
}

std::string tail(const std::string& text, std::size_t n = 6000) {
    return text.size() <= n ? text : "…" + text.substr(text.size() - n);
}

// A take's header: "fmt " with its extension, "fact", then the data size.
constexpr std::size_t kTakeHeader = 58;
constexpr std::size_t kTakeDataSizeAt = 54;

class LiveProgram : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("kestova-live-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "home");
        if (const std::string why = jack_.start(kRate, 256); !why.empty()) KESTOVA_COMPONENT_MISSING("jack", why);
        if (const std::string why = x_.start(); !why.empty()) KESTOVA_COMPONENT_MISSING("x11", why);
        open_probe();
        if (HasFatalFailure() || IsSkipped()) return;
        write_settings();
        start_program();
        if (HasFatalFailure()) return;
        if (output_ == "system") wait_until_playing();
        else wait_for_window();
    }

    void TearDown() override {
        if (app_ > 0) {
            ::kill(app_, SIGKILL);
            ::waitpid(app_, nullptr, 0);
            app_ = -1;
        }
        if (HasFailure()) {
            std::cerr << "--- the program's standard output:\n"
                      << tail(slurp(dir_ / "stdout")) << "\n--- its standard error:\n"
                      << tail(slurp(dir_ / "stderr")) << "\n---\n";
        }
        probe_.close();
        jack_.stop();
        x_input_.close();
        x_.stop();
        fs::remove_all(dir_);
    }

    fs::path settings_file() const { return dir_ / "data" / "Vorlek Software" / "Kestova" / "settings.json"; }
    fs::path dump_file() const { return program_under_test::dump_file(dir_); }

    void open_probe() {
        if (!probe_.open(jack_.name(), "live-probe", testkit::kGenerousWait))
            KESTOVA_COMPONENT_MISSING("jack", "the dummy JACK server " + jack_.name() + " took no client");
        ASSERT_EQ(probe_.activate(), 0);
    }

    void write_settings() {
        storage::StoredSettings s = storage::StoredSettings::make_default();
        s.audio.input = "system";
        s.audio.output = output_;
        s.audio.sample_rate = kRate;
        s.audio.buffer_frames = 256;
        auto text = s.encode();
        ASSERT_TRUE(text.ok());
        fs::create_directories(settings_file().parent_path());
        std::ofstream(settings_file()) << text.value();
    }

    void start_program() {
        auto vars = program_under_test::environment(dir_, x_.display(), jack_.name());
        for (const auto& [k, v] : extra_env_) vars[k] = v;
        const std::string program = std::string(KESTOVA_BUILD_DIR) + "/kestova";
        app_ = testkit::spawn({program}, program_under_test::process_environment(vars),
                              {.out = dir_ / "stdout", .err = dir_ / "stderr"});
        ASSERT_GT(app_, 0) << program << " could not be started";
    }

    // Whether the program still runs; a program that ended is reaped here and its status kept.
    bool program_runs() {
        if (app_ <= 0) return false;
        if (::waitpid(app_, &status_, WNOHANG) == app_) {
            app_ = -1;
            return false;
        }
        return true;
    }

    std::vector<std::string> program_ports(unsigned long flags) {
        std::vector<std::string> names;
        const char** ports = jack_get_ports(probe_.client, "^kestova:", JACK_DEFAULT_AUDIO_TYPE, flags);
        for (int i = 0; ports && ports[i]; ++i) names.emplace_back(ports[i]);
        if (ports) jack_free(ports);
        return names;
    }

    // Waits for the window, its dump and the program's audio ports, then wires the probe to them.
    void wait_until_playing() {
        wait_for_window();
        if (HasFatalFailure()) return;
        wire_probe();
    }

    // Waits for the window and its dump.
    void wait_for_window() {
        ASSERT_TRUE(x_input_.open(x_.display())) << "no XTest on " << x_.display();
        ASSERT_TRUE(wait_for([&] { return !program_runs() || x_input_.window_origin("kestova"); }, kStartLimit));
        ASSERT_TRUE(program_runs()) << "the program ended at start, status " << status_;
        ASSERT_TRUE(x_input_.window_origin("kestova")) << "the program's window did not appear";
        ASSERT_TRUE(wait_for([&] { return !read_dump(dump_file()).empty(); }, kStartLimit)) << "no dump";
    }

    // Whether the program's streams are open: the server has its two inputs and two outputs.
    bool streams_open() {
        return program_ports(JackPortIsOutput).size() >= 2 && program_ports(JackPortIsInput).size() >= 2;
    }

    // Waits for the program's audio ports and wires the probe to them.
    void wire_probe() {
        ASSERT_TRUE(wait_for([&] { return streams_open(); }, kStartLimit))
            << "the program's audio ports did not appear";
        for (const std::string& in : program_ports(JackPortIsInput))
            jack_connect(probe_.client, jack_port_name(probe_.out), in.c_str());
        const auto outs = program_ports(JackPortIsOutput);
        for (std::size_t i = 0; i < 2; ++i) jack_connect(probe_.client, outs[i].c_str(), jack_port_name(probe_.in[i]));
    }

    // The first record of the dump with this role and name.
    std::optional<Record> find(std::string_view role, std::string_view name) {
        for (Record& r : read_dump(dump_file()))
            if (r.role == role && r.name == name) return r;
        return std::nullopt;
    }

    // Whether a label of the dump reads `text`.
    bool labelled(std::string_view text) {
        for (const Record& r : read_dump(dump_file()))
            if (r.role == "label" && r.value == text) return true;
        return false;
    }

    // A click at the centre of a record's bounds, in the window's own coordinates.
    void click(const Record& r) {
        const auto origin = x_input_.window_origin("kestova");
        ASSERT_TRUE(origin);
        x_input_.click(origin->first + static_cast<int>((r.x0 + r.x1) / 2),
                       origin->second + static_cast<int>((r.y0 + r.y1) / 2));
    }

    // The first record of the dump with this role whose name ends with `suffix`.
    std::optional<Record> find_ending(std::string_view role, std::string_view suffix) {
        for (Record& r : read_dump(dump_file()))
            if (r.role == role && r.name.ends_with(suffix)) return r;
        return std::nullopt;
    }

    // The first label of the dump whose text ends with `suffix`.
    std::optional<Record> label_ending(std::string_view suffix) {
        for (Record& r : read_dump(dump_file()))
            if (r.role == "label" && r.value.ends_with(suffix)) return r;
        return std::nullopt;
    }

    // Every named record of the dump, one a line, for a failure's message.
    std::string dump_text() {
        std::string out;
        for (const Record& r : read_dump(dump_file()))
            if (!r.name.empty() || !r.value.empty()) out += r.role + " \"" + r.name + "\" \"" + r.value + "\"\n";
        return out;
    }

    // Whether any record of the dump reads `text` as its name or value.
    bool shows(std::string_view text) {
        for (const Record& r : read_dump(dump_file()))
            if (r.name == text || r.value == text) return true;
        return false;
    }

    // Clicks the record `target` gives until `done` holds: a click can land before the window's
    // first frames take input, so it is repeated a few times, each after a generous wait.
    bool click_until(const std::function<std::optional<Record>()>& target, const std::function<bool()>& done) {
        for (int attempt = 0; attempt < 4; ++attempt) {
            std::optional<Record> r;
            if (!wait_for([&] { return (r = target()).has_value(); }, kActionLimit)) return false;
            click(*r);
            if (wait_for(done, kActionLimit / 4)) return true;
            // A click the window took can change what was clicked ("REC" reads "REC 1.2s" once a
            // take runs): it is not clicked again, and what it does is waited for.
            if (!target()) return wait_for(done, kActionLimit);
        }
        return false;
    }

    fs::path recordings() const { return dir_ / "data" / "Vorlek Software" / "Kestova" / "recordings"; }

    // The one take in the recordings folder, if there is one.
    std::optional<fs::path> the_take() const {
        std::error_code ec;
        std::optional<fs::path> found;
        for (const auto& e : fs::directory_iterator(recordings(), ec))
            if (e.path().extension() == ".wav") found = e.path();
        return found;
    }

    // Waits until the output plays something: false if it never does.
    bool output_becomes_audible() {
        return wait_for([&] { return rms(probe_.record(kRate / 10)) > 1e-3; }, kActionLimit);
    }

    // A sine into the input, a click on "REC", and the take on the disk holding more than
    // `frames` frames of stereo float audio.
    ::testing::AssertionResult record_until_the_take_holds(std::size_t frames) {
        probe_.sine = true;
        if (!output_becomes_audible()) return ::testing::AssertionFailure() << "a sine into the input never came out";
        if (!click_until([&] { return find("button", "REC"); }, [&] { return the_take().has_value(); }))
            return ::testing::AssertionFailure() << "the click on \"REC\" started no take";
        const bool grew = wait_for(
            [&] {
                const auto take = the_take();
                std::error_code ec;
                return take && fs::file_size(*take, ec) > kTakeHeader + frames * 8;
            },
            kActionLimit);
        if (!grew) return ::testing::AssertionFailure() << "the take did not grow";
        return ::testing::AssertionSuccess();
    }

    fs::path dir_;
    std::map<std::string, std::string> extra_env_;  // more of the program's environment
    std::string output_ = "system";                 // the output device the settings name
    testkit::JackServer jack_;
    testkit::Xvfb x_;
    testkit::XInput x_input_;
    testkit::JackProbe probe_{kSineHz, kRate};
    pid_t app_ = -1;
    int status_ = -1;
};

TEST_F(LiveProgram, ASineIntoItsInputComesOutFiniteAudibleAndShapedByTheRig) {
    probe_.sine = true;
    ASSERT_TRUE(output_becomes_audible()) << "a sine into the input never came out";
    const std::vector<float> out = probe_.record(kRate);
    ASSERT_EQ(out.size(), kRate);
    EXPECT_TRUE(all_finite(out));
    EXPECT_GT(rms(out), 1e-3);
    // The default rig's amp gives the sine overtones, which no change of gain or delay and no
    // linear filter could: it comes out shaped by the rig, not as a copy of itself.
    const Spectrum spectrum = cleanest_stretch(out);
    EXPECT_GT(spectrum.third, 1e-4 * spectrum.fundamental) << "no overtone 40 dB below the fundamental";
    EXPECT_GT(spectrum.third, 10 * spectrum.between) << "the overtone is no louder than the noise between harmonics";
    EXPECT_TRUE(program_runs());
}

TEST_F(LiveProgram, ClickingDemoPlaysTheRiffWhileTheInputIsSilent) {
    // Silence in, silence out: what plays after the click is the riff.
    ASSERT_TRUE(wait_for([&] { return rms(probe_.record(kRate / 10)) < 1e-4; }, kActionLimit))
        << "the output is not quiet with a silent input";
    std::optional<Record> demo;
    ASSERT_TRUE(wait_for(
        [&] {
            demo = find("button", "Demo");
            return demo && !demo->disabled;
        },
        kStartLimit))
        << "no enabled \"Demo\" button: the deck never saw the engine live";
    // A click can land before the window's first frames take input: it is repeated while the
    // button still reads "Demo", never once it reads "Stop" (a second click would stop the riff).
    bool playing = false;
    for (int attempt = 0; attempt < 4 && !playing; ++attempt) {
        click(*demo);
        playing = wait_for(
            [&] {
                const auto stop = find("button", "Stop");
                return stop && stop->toggled == true;
            },
            kActionLimit / 4);
    }
    ASSERT_TRUE(playing) << "the click on \"Demo\" did not start the riff";
    const std::vector<float> out = probe_.record(kRate);
    ASSERT_EQ(out.size(), kRate);
    EXPECT_TRUE(all_finite(out));
    EXPECT_GT(rms(out), 1e-3);
}

TEST_F(LiveProgram, CtrlCommaOpensTheSettingsWithTheRunningStream) {
    const std::string_view suffix = " \u00b7 48000 Hz \u00b7 256 frames (5.3 ms)";
    const auto status_line = [&]() -> std::optional<std::string> {
        for (const Record& r : read_dump(dump_file()))
            for (const std::string& text : {r.name, r.value})
                if (text.size() > suffix.size() && text.ends_with(suffix)) return text;
        return std::nullopt;
    };
    ASSERT_FALSE(status_line()) << "the settings' status line shows before they are opened";
    // The keys go to the window that has the focus, with the pointer resting inside it.
    const auto origin = x_input_.window_origin("kestova");
    ASSERT_TRUE(origin);
    x_input_.move_pointer(origin->first + 590, origin->second + 300);
    ASSERT_TRUE(x_input_.focus_window("kestova"));
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(x_input_.ctrl_chord("comma"));
    // The line reads the running stream once the settings have looked at it; until then it may
    // read something else with the same ending, so the wait is for the line meant.
    const std::string want = std::string("system") + std::string(suffix);
    std::optional<std::string> line;
    EXPECT_TRUE(wait_for([&] { return (line = status_line()) == want; }, kActionLimit))
        << "the status line after Ctrl+Comma reads \"" << line.value_or("(none)") << "\", not \"" << want << "\"";
    EXPECT_TRUE(wait_for([&] { return labelled("Settings"); }, kActionLimit)) << "the settings dialog did not open";

    // The server's period changes under the running program (jack_bufsize): the settings and
    // the status bar show what the stream runs at now.
    ASSERT_EQ(jack_set_buffer_size(probe_.client, 128), 0);
    EXPECT_TRUE(wait_for([&] { return shows("system \u00b7 48000 Hz \u00b7 128 frames (2.7 ms)"); }, kActionLimit))
        << "the settings' status line did not follow the server's period; the window shows:\n"
        << dump_text();
    EXPECT_TRUE(wait_for([&] { return shows("2.7 ms at 48000 Hz."); }, kActionLimit)) << dump_text();
    EXPECT_TRUE(wait_for(
        [&] {
            const auto segment = find("radio_button", "128");
            return segment && segment->toggled == true;
        },
        kActionLimit))
        << "the Buffer row does not select 128:\n"
        << dump_text();
    EXPECT_TRUE(
        wait_for([&] { return label_ending(" dB out \u00b7 2.7 ms buffer \u00b7 live").has_value(); }, kActionLimit))
        << dump_text();
}

TEST_F(LiveProgram, SigtermEndsItWithStatusZeroAndTheSettingsStillNameTheDevices) {
    ASSERT_EQ(::kill(app_, SIGTERM), 0);
    ASSERT_TRUE(wait_for([&] { return !program_runs(); }, kStartLimit)) << "the program did not end on SIGTERM";
    ASSERT_TRUE(WIFEXITED(status_)) << "status " << status_;
    EXPECT_EQ(WEXITSTATUS(status_), 0);
    auto stored = storage::StoredSettings::decode(slurp(settings_file()));
    ASSERT_TRUE(stored.ok()) << slurp(settings_file());
    EXPECT_EQ(stored.value().audio.input, "system");
    EXPECT_EQ(stored.value().audio.output, "system");
}

std::uint32_t u32_at(const std::string& b, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + i])); };
    return byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
}

std::string command_output(const std::string& cmd) {
    std::string out;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        ::pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

// The take's header counts exactly the audio in the file, and sox reads it all.
void expect_whole_take(const fs::path& take) {
    const std::string bytes = slurp(take);
    ASSERT_GT(bytes.size(), kTakeHeader);
    const std::size_t data = bytes.size() - kTakeHeader;
    EXPECT_EQ(u32_at(bytes, kTakeDataSizeAt), data) << "the header's data size is not the audio in the file";
    EXPECT_EQ(u32_at(bytes, 4), data + kTakeHeader - 8);
    EXPECT_EQ(command_output("soxi -s '" + take.string() + "'"), std::to_string(data / 8));
    EXPECT_NE(command_output("sox '" + take.string() + "' -n stat 2>&1").find("Samples read"), std::string::npos);
}

// What an orderly end mid-take leaves: the take finalised, and the settings file whole and
// still naming the input device.
void expect_take_and_settings_kept(const std::optional<fs::path>& take, const fs::path& settings) {
    ASSERT_TRUE(take);
    expect_whole_take(*take);
    auto stored = storage::StoredSettings::decode(slurp(settings));
    ASSERT_TRUE(stored.ok()) << slurp(settings);
    EXPECT_EQ(stored.value().audio.input, "system");
}

// A session manager's SIGTERM is not a close the user may refuse: with the rig edited and the
// quit prompt open, the program still ends, with status 0.
TEST_F(LiveProgram, SigtermEndsItWithUnsavedEditsAndTheQuitPromptOpen) {
    std::optional<Record> tempo;
    ASSERT_TRUE(wait_for([&] { return (tempo = find_ending("button", " BPM")).has_value(); }, kStartLimit))
        << "no tempo button";
    const std::string before = tempo->name;
    // Taps 300 ms apart set a tempo of their own: an edit of the rig.
    bool edited = false;
    for (int tap = 0; tap < 12 && !edited; ++tap) {
        click(*tempo);
        edited = wait_for(
            [&] {
                const auto now = find_ending("button", " BPM");
                return now && now->name != before;
            },
            300ms);
    }
    ASSERT_TRUE(edited) << "tapping the tempo button changed no tempo";
    ASSERT_TRUE(
        click_until([&] { return find("button", "Close"); }, [&] { return shows("Quit with unsaved changes?"); }))
        << "the close button did not ask about the unsaved edits";

    const auto sent = std::chrono::steady_clock::now();
    ASSERT_EQ(::kill(app_, SIGTERM), 0);
    ASSERT_TRUE(wait_for([&] { return !program_runs(); }, kActionLimit)) << "the program did not end on SIGTERM";
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent);
    RecordProperty("sigterm_to_exit_ms", static_cast<int>(took.count()));
    ASSERT_TRUE(WIFEXITED(status_)) << "status " << status_;
    EXPECT_EQ(WEXITSTATUS(status_), 0);
    auto stored = storage::StoredSettings::decode(slurp(settings_file()));
    EXPECT_TRUE(stored.ok()) << slurp(settings_file());
}

// The display going away mid-take ends the program the orderly way: the take is finalised (its
// header counts every byte of audio in it) and plays, and the settings file is whole.
TEST_F(LiveProgram, LosingTheDisplayDuringATakeFinalisesItAndKeepsTheSettings) {
    // Half a second of stereo float audio on the disk.
    ASSERT_TRUE(record_until_the_take_holds(kRate / 2));

    x_input_.close();  // the test's own connection to the display goes first
    x_.stop();
    ASSERT_TRUE(wait_for([&] { return !program_runs(); }, kStartLimit)) << "the program outlived its display";
    EXPECT_TRUE(WIFEXITED(status_)) << "status " << status_;
    expect_take_and_settings_kept(the_take(), settings_file());
}

// Closing the terminal the program was started from (SIGHUP) mid-take ends it the orderly way a
// SIGTERM does: with status 0, the take finalised and the settings kept.
TEST_F(LiveProgram, SighupDuringATakeFinalisesItAndEndsWithStatusZero) {
    // Half a second of stereo float audio on the disk.
    ASSERT_TRUE(record_until_the_take_holds(kRate / 2));

    ASSERT_EQ(::kill(app_, SIGHUP), 0);
    ASSERT_TRUE(wait_for([&] { return !program_runs(); }, kStartLimit)) << "the program did not end on SIGHUP";
    ASSERT_TRUE(WIFEXITED(status_)) << "status " << status_;
    EXPECT_EQ(WEXITSTATUS(status_), 0);
    expect_take_and_settings_kept(the_take(), settings_file());
}

// The server goes away mid-take: the take is closed at once (its header counts all its audio
// and it plays) and REC is free again, not lit until the program ends. Once the server is
// started again, "Restart audio" brings the sound back.
TEST_F(LiveProgram, LosingTheServerDuringATakeClosesItAndRestartAudioPlaysAgain) {
    ASSERT_TRUE(record_until_the_take_holds(kRate / 4));

    probe_.close();
    jack_.stop();
    const auto take = *the_take();
    ASSERT_TRUE(wait_for(
        [&] {
            const auto rec = find("button", "REC");  // "REC 1.2s" while a take runs
            const std::string bytes = slurp(take);
            return rec && rec->toggled != true && bytes.size() > kTakeHeader &&
                   u32_at(bytes, kTakeDataSizeAt) == bytes.size() - kTakeHeader;
        },
        kActionLimit))
        << "the take was not closed when the server went away; the window shows:\n"
        << dump_text();
    expect_whole_take(take);

    // The same server starts again: "Restart audio" plays through it.
    ASSERT_EQ(jack_.start(kRate, 256), "");
    open_probe();
    if (HasFatalFailure()) return;
    const auto clicked = std::chrono::steady_clock::now();
    ASSERT_TRUE(click_until([&] { return find("button", "Restart audio"); }, [&] { return streams_open(); }))
        << "\"Restart audio\" opened no stream on the server started again; the window shows:\n"
        << dump_text();
    const auto opened = std::chrono::steady_clock::now();
    wire_probe();
    ASSERT_TRUE(output_becomes_audible()) << "no sound after \"Restart audio\"; the window shows:\n" << dump_text();
    const auto ms = [&](auto since) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count();
    };
    const auto to_ports = std::chrono::duration_cast<std::chrono::milliseconds>(opened - clicked).count();
    const auto to_signal = ms(clicked);
    RecordProperty("restart_audio_to_signal_ms", std::to_string(to_signal));
    std::cout << "from \"Restart audio\" to the program's ports: " << to_ports
              << " ms, to signal at the output: " << to_signal << " ms\n";
    EXPECT_TRUE(program_runs());
}

// The server goes away while a sine plays: the meters fall to silence and the status drops
// "live". Started again, "Restart audio" gives the program's ports back as the player wired them
// (the probe's patch beside the system ports of the first start), not wired afresh.
TEST_F(LiveProgram, LosingTheServerSilencesTheMetersAndRestartAudioKeepsThePatch) {
    probe_.sine = true;
    ASSERT_TRUE(output_becomes_audible()) << "a sine into the input never came out";
    const std::string live_suffix = " dB out \u00b7 5.3 ms buffer \u00b7 live";
    const auto peak = [&]() -> std::string {
        const auto records = read_dump(dump_file());
        for (std::size_t i = 0; i + 1 < records.size(); ++i)
            if (records[i].role == "label" && records[i].value == "Peak") return records[i + 1].value;
        return {};
    };
    ASSERT_TRUE(wait_for(
        [&] {
            const auto status = label_ending(live_suffix);
            return status && !status->value.starts_with("-60 ") && peak() != "\u2014";
        },
        kActionLimit))
        << "the status and the meters do not show the sine's level; the window shows:\n"
        << dump_text();
    const auto wiring = [&] {
        std::map<std::string, std::vector<std::string>> out;
        for (const std::string port : {"kestova:in_1", "kestova:in_2", "kestova:out_1", "kestova:out_2"}) {
            auto& peers = out[port];
            if (jack_port_t* p = jack_port_by_name(probe_.client, port.c_str()))
                if (const char** names = jack_port_get_all_connections(probe_.client, p)) {
                    for (int i = 0; names[i]; ++i) peers.emplace_back(names[i]);
                    jack_free(names);
                }
            std::sort(peers.begin(), peers.end());
        }
        return out;
    };
    const auto patched = wiring();
    ASSERT_EQ(patched.at("kestova:in_1"), (std::vector<std::string>{"live-probe:sine", "system:capture_1"}));
    ASSERT_EQ(patched.at("kestova:out_2"), (std::vector<std::string>{"live-probe:in_2", "system:playback_2"}));

    // The probe stays on the server as it goes: its patch is the player's.
    jack_.stop();
    EXPECT_TRUE(wait_for([&] { return shows("-60 dB out \u00b7 5.3 ms buffer \u00b7 idle") && peak() == "\u2014"; },
                         kActionLimit))
        << "the meters did not fall when the server went away; the window shows:\n"
        << dump_text();
    probe_.close();

    ASSERT_EQ(jack_.start(kRate, 256), "");
    open_probe();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(click_until([&] { return find("button", "Restart audio"); }, [&] { return streams_open(); }))
        << "\"Restart audio\" opened no stream on the server started again; the window shows:\n"
        << dump_text();
    std::map<std::string, std::vector<std::string>> restored;
    EXPECT_TRUE(wait_for([&] { return (restored = wiring()) == patched; }, kActionLimit)) << [&] {
        std::string text = "the ports came back wired as:";
        for (const auto& [port, peers] : restored) {
            text += "\n  " + port + ":";
            for (const auto& p : peers) text += " " + p;
        }
        return text;
    }();
    probe_.sine = true;
    EXPECT_TRUE(output_becomes_audible()) << "no sound through the patch after \"Restart audio\"";
    EXPECT_TRUE(program_runs());
}

// Bypassed, nothing on the screen moves and the meters ask for no frame once the server is gone:
// the stream's fault itself brings the banner and "Restart audio", with the pointer held still.
TEST_F(LiveProgram, LosingTheServerWhileBypassedShowsRestartAudioWithoutInput) {
    probe_.sine = true;
    ASSERT_TRUE(output_becomes_audible()) << "a sine into the input never came out";
    ASSERT_TRUE(click_until([&] { return find("button", "Bypass"); },
                            [&] { return shows("Bypassed \u2014 dry DI guitar monitor"); }))
        << "the click on \"Bypass\" did not bypass the rack; the window shows:\n"
        << dump_text();
    // The pointer leaves the window and rests, and what it left animating (a hover, a tooltip on
    // its way) settles; nothing reaches the window from here on.
    x_input_.move_pointer(1395, 995);
    const auto size = x_input_.window_size("kestova");
    const auto origin = x_input_.window_origin("kestova");
    ASSERT_TRUE(size && origin);
    ASSERT_LT(origin->first + size->first, 1395) << "the window reaches the corner the pointer rests in";
    std::this_thread::sleep_for(2s);
    ASSERT_FALSE(find("button", "Restart audio"));
    jack_.stop();
    EXPECT_TRUE(wait_for([&] { return find("button", "Restart audio").has_value(); }, kActionLimit))
        << "the lost server was not shown without input; the window shows:\n"
        << dump_text();
    EXPECT_TRUE(shows("audio output device is no longer available")) << dump_text();
    probe_.close();
    EXPECT_TRUE(program_runs());
}

// The settings name an output that is not there: the program runs without a stream.
class LiveProgramWithoutItsOutput : public LiveProgram {
protected:
    LiveProgramWithoutItsOutput() { output_ = "no such output"; }
};

// The program's JACK client outlives its server when no stream was open too; closing it on the
// way out must neither hang nor abort.
TEST_F(LiveProgramWithoutItsOutput, LosingTheServerWithNoStreamStillLetsSigtermEndItWithStatusZero) {
    ASSERT_TRUE(wait_for([&] { return shows("Audio is not available"); }, kActionLimit)) << dump_text();
    EXPECT_TRUE(program_ports(JackPortIsOutput).empty());
    probe_.close();
    jack_.stop();
    ASSERT_EQ(::kill(app_, SIGTERM), 0);
    ASSERT_TRUE(wait_for([&] { return !program_runs(); }, kStartLimit)) << "the program did not end on SIGTERM";
    ASSERT_TRUE(WIFEXITED(status_)) << "status " << status_;
    EXPECT_EQ(WEXITSTATUS(status_), 0);
}

// One text property of a window as xprop reads it in a UTF-8 locale (it converts WM_NAME from
// the encoding its type names); empty when there is none.
std::string window_text(const std::string& display, unsigned long window, const std::string& property) {
    const std::string line = command_output("env DISPLAY=" + display + " LC_ALL=C.UTF-8 xprop -notype -id " +
                                            std::to_string(window) + " " + property + " 2>/dev/null");
    const std::string head = property + " = \"";
    if (!line.starts_with(head) || !line.ends_with("\"")) return {};
    return line.substr(head.size(), line.size() - head.size() - 1);
}

// The window's title in both properties a window manager may read, _NET_WM_NAME and WM_NAME,
// follows the rig: "<rig> — Kestova".
class TitledProgram : public LiveProgram {
protected:
    std::pair<std::string, std::string> titles() {
        const auto id = x_input_.window_id("kestova");
        if (!id) return {};
        return {window_text(x_.display(), *id, "_NET_WM_NAME"), window_text(x_.display(), *id, "WM_NAME")};
    }
    // Whether both titles read `want` within the action limit; what they read is kept.
    bool titled(const std::string& want) {
        return wait_for(
            [&] {
                last_ = titles();
                return last_.first == want && last_.second == want;
            },
            kActionLimit);
    }
    std::string last_titles() const { return "_NET_WM_NAME \"" + last_.first + "\", WM_NAME \"" + last_.second + "\""; }
    std::pair<std::string, std::string> last_;
};

// A locale whose decimal mark is a comma, made for the test and named by LC_ALL: the title
// shows the rig, and the files the program writes keep the point ("0.5", never "0,5").
class LiveProgramUnderACommaLocale : public TitledProgram {
protected:
    void SetUp() override {
        locales_ = fs::temp_directory_path() / ("kestova-live-locales-" + std::to_string(::getpid()));
        const std::string why = testkit::make_comma_locale(locales_);
        ASSERT_EQ(why, "");
        extra_env_ = {{"LOCPATH", locales_.string()}, {"LC_ALL", testkit::kCommaLocale}};
        TitledProgram::SetUp();
    }
    void TearDown() override {
        TitledProgram::TearDown();
        fs::remove_all(locales_);
    }
    fs::path locales_;
};

// A number written with a comma for its decimal mark ("0,5"), as printf writes it there.
bool has_decimal_comma(const std::string& text) { return std::regex_search(text, std::regex("[0-9],[0-9]")); }

TEST_F(LiveProgramUnderACommaLocale, TheTitleNamesTheRigAndTheFilesKeepThePoint) {
    EXPECT_TRUE(titled("Zaravad Uvivoz Avedo \u2014 Kestova")) << last_titles();

    // A rig loaded from the browser: the title follows, and settings.json names it.
    ASSERT_TRUE(click_until([&] { return find("button", "Djent Precision"); },
                            [&] { return titles().first == "Djent Precision \u2014 Kestova"; }))
        << "the click on \"Djent Precision\" loaded no rig; the window shows:\n"
        << dump_text();
    EXPECT_TRUE(titled("Djent Precision \u2014 Kestova")) << last_titles();

    // Saved as a rig of the user's own.
    ASSERT_TRUE(
        click_until([&] { return find("button", "Save"); }, [&] { return find("text_input", "Rig name").has_value(); }))
        << "the click on \"Save\" opened no save dialog";
    // The dialog gives its name field the keyboard focus; the keys reach it under the pointer.
    const auto save_enabled = [&] {
        const auto b = find("button", "Save rig");
        return b && !b->disabled;
    };
    ASSERT_TRUE(x_input_.type("commatest"));
    ASSERT_TRUE(wait_for(save_enabled, kActionLimit))
        << "typing a name did not enable \"Save rig\"; the window shows:\n"
        << dump_text();
    const fs::path rig = dir_ / "data" / "Vorlek Software" / "Kestova" / "presets" / "commatest.kspreset.json";
    ASSERT_TRUE(x_input_.press("Return"));
    ASSERT_TRUE(wait_for([&] { return fs::exists(rig); }, kActionLimit))
        << "Enter in the name field wrote no " << rig << "; the window shows:\n"
        << dump_text();
    EXPECT_TRUE(titled("commatest \u2014 Kestova")) << last_titles();

    const std::string rig_text = slurp(rig);
    EXPECT_NE(rig_text.find("\"mix\": 0.5"), std::string::npos) << rig_text;
    EXPECT_FALSE(has_decimal_comma(rig_text)) << rig_text;
    ASSERT_TRUE(wait_for([&] { return slurp(settings_file()).find("commatest") != std::string::npos; }, kActionLimit));
    const std::string settings_text = slurp(settings_file());
    EXPECT_FALSE(has_decimal_comma(settings_text)) << settings_text;
    auto stored = storage::StoredSettings::decode(settings_text);
    ASSERT_TRUE(stored.ok()) << settings_text;
    EXPECT_EQ(stored.value().audio.sample_rate, kRate);
    // Byte for byte what the "C" locale writes.
    EXPECT_EQ(stored.value().encode().value(), settings_text);
}

// An environment that names no character set of its own ("C"): the title still shows the rig.
// Started and playing on the server, the program has said nothing on standard error: no line of
// ALSA's about the PCMs its device probe could not open, none of libjack's.
class LiveProgramInTheCLocale : public TitledProgram {
protected:
    LiveProgramInTheCLocale() { extra_env_ = {{"LC_ALL", "C"}}; }
};

TEST_F(LiveProgramInTheCLocale, TheTitleStillNamesTheRigAndStandardErrorStaysEmpty) {
    EXPECT_TRUE(titled("Zaravad Uvivoz Avedo \u2014 Kestova")) << last_titles();
    const std::string said = slurp(dir_ / "stderr");
    EXPECT_EQ(said.find("ALSA lib"), std::string::npos) << said;
    EXPECT_EQ(said, "");
}

}  // namespace live_test
}  // namespace kestova::app::standalone
