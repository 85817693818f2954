// The tuner on sampled instruments: guitars and basses of the General MIDI sound font Debian
// packages (fluid-soundfont-gm), played by the fluidsynth program from a MIDI file the test
// writes. Each held note is read as the standalone reads its input: the newest block the tuner
// takes at the rate, every quarter of a second. Electric guitar samples carry a fundamental far
// weaker than their second to fourth harmonics, and a bass's lowest notes lie under the tuner's
// band; both are what synthetic tones do not show.
//
// The program rather than the library: the test needs nothing linked, and a machine without
// the synthesizer or the font fails here with the package to install, as for the other real
// components the tests use.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "pitch_core/tuner.hpp"
#include "testkit/required.hpp"

extern char** environ;

namespace tuner = pitch_core::tuner;
namespace fs = std::filesystem;

namespace {

constexpr const char* kFont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
constexpr std::uint32_t kRates[] = {44100, 48000, 96000};

// Every note is held this long, then released into silence before the next one starts.
constexpr int kHoldMs = 3000;
constexpr int kGapMs = 1000;
constexpr int kReadEveryMs = 250;

constexpr int kStandardTuning[] = {40, 45, 50, 55, 59, 64};  // E2 A2 D3 G3 B3 E4

struct Instrument {
    const char* name;
    int program;  // General MIDI program, 1..128
    std::vector<int> notes;
    // Whether the notes lie in the tuner's band: they must read as the played note; under it,
    // as no note at all.
    bool in_band;
};

const std::vector<Instrument>& instruments() {
    static const std::vector<Instrument> table = {
        {"nylon_guitar", 25, {std::begin(kStandardTuning), std::end(kStandardTuning)}, true},
        {"steel_guitar", 26, {std::begin(kStandardTuning), std::end(kStandardTuning)}, true},
        {"jazz_guitar", 27, {std::begin(kStandardTuning), std::end(kStandardTuning)}, true},
        {"clean_guitar", 28, {std::begin(kStandardTuning), std::end(kStandardTuning)}, true},
        {"overdriven_guitar", 30, {std::begin(kStandardTuning), std::end(kStandardTuning)}, true},
        {"distortion_guitar", 31, {std::begin(kStandardTuning), std::end(kStandardTuning)}, true},
        {"finger_bass_A1", 34, {33}, true},
        {"pick_bass_A1", 35, {33}, true},
        {"finger_bass_E1_B0", 34, {28, 23}, false},
        {"pick_bass_E1_B0", 35, {28, 23}, false},
    };
    return table;
}

// Where each note of the table starts, in milliseconds from the start of the render: one after
// another, instrument by instrument.
struct Slot {
    const Instrument* instrument;
    int note;
    int start_ms;
};

std::vector<Slot> layout() {
    std::vector<Slot> slots;
    int at = kGapMs;
    for (const Instrument& instrument : instruments()) {
        for (int note : instrument.notes) {
            slots.push_back({&instrument, note, at});
            at += kHoldMs + kGapMs;
        }
    }
    return slots;
}

void put_be(std::string& out, std::uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

void put_delta(std::string& out, std::uint32_t ticks) {
    char bytes[5];
    int n = 0;
    bytes[n++] = static_cast<char>(ticks & 0x7f);
    while ((ticks >>= 7) != 0) bytes[n++] = static_cast<char>(0x80 | (ticks & 0x7f));
    while (n > 0) out.push_back(bytes[--n]);
}

// A one-track MIDI file of the layout on channel 1 at velocity 100, one tick a millisecond.
std::string midi_file(const std::vector<Slot>& slots) {
    std::string track;
    put_delta(track, 0);
    track += "\xff\x51\x03";
    put_be(track, 1000000, 3);  // a quarter note of a second, 1000 ticks to the quarter
    int now = 0;
    int program = 0;
    for (const Slot& slot : slots) {
        if (slot.instrument->program != program) {
            program = slot.instrument->program;
            put_delta(track, static_cast<std::uint32_t>(slot.start_ms - kGapMs / 2 - now));
            now = slot.start_ms - kGapMs / 2;
            track.push_back('\xc0');
            track.push_back(static_cast<char>(program - 1));
        }
        put_delta(track, static_cast<std::uint32_t>(slot.start_ms - now));
        track += {'\x90', static_cast<char>(slot.note), 100};
        put_delta(track, kHoldMs);
        track += {'\x80', static_cast<char>(slot.note), 0};
        now = slot.start_ms + kHoldMs;
    }
    put_delta(track, kGapMs);
    track += "\xff\x2f";
    track.push_back('\0');

    std::string file = "MThd";
    put_be(file, 6, 4);
    put_be(file, 0, 2);     // one track
    put_be(file, 1, 2);     // track count
    put_be(file, 1000, 2);  // ticks per quarter note
    file += "MTrk";
    put_be(file, static_cast<std::uint32_t>(track.size()), 4);
    return file + track;
}

// A render of the layout at one rate: the mean of fluidsynth's two channels, or why there is
// none.
struct Render {
    std::vector<float> mono;
    std::string error;
};

// One fluidsynth run rendering the MIDI file at one rate into a raw file of float frames.
struct Job {
    std::uint32_t rate = 0;
    fs::path raw, log;
    pid_t pid = -1;
    std::string error;
};

Job start_render(const fs::path& dir, const fs::path& mid, std::uint32_t rate) {
    Job job;
    job.rate = rate;
    job.raw = dir / ("notes-" + std::to_string(rate) + ".f32");
    job.log = dir / ("fluidsynth-" + std::to_string(rate) + ".log");
    // No reverb or chorus: the tuner hears a dry string, as from a guitar's own output.
    std::vector<std::string> args{"fluidsynth", "-n",
                                  "-i",         "-q",
                                  "-R",         "0",
                                  "-C",         "0",
                                  "-r",         std::to_string(rate),
                                  "-o",         "audio.file.type=raw",
                                  "-o",         "audio.file.format=float",
                                  "-o",         "audio.file.endian=cpu",
                                  "-F",         job.raw.string(),
                                  kFont,        mid.string()};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, job.log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const int rc = ::posix_spawnp(&job.pid, "fluidsynth", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) job.error = std::string("fluidsynth (package fluidsynth) could not be started: ") + std::strerror(rc);
    return job;
}

Render finish_render(Job& job, const std::vector<Slot>& slots) {
    Render out;
    if (!job.error.empty()) {
        out.error = job.error;
        return out;
    }
    int status = 0;
    while (::waitpid(job.pid, &status, 0) < 0 && errno == EINTR) {
    }
    std::ifstream in(job.raw, std::ios::binary | std::ios::ate);
    const auto bytes = in ? static_cast<std::size_t>(in.tellg()) : 0;
    const std::size_t frames = bytes / (2 * sizeof(float));
    const std::size_t needed = static_cast<std::size_t>(slots.back().start_ms + kHoldMs) * job.rate / 1000;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || frames < needed) {
        std::ifstream said(job.log);
        out.error = "fluidsynth rendered " + std::to_string(frames) + " of " + std::to_string(needed) + " frames at " +
                    std::to_string(job.rate) +
                    " Hz: " + std::string{std::istreambuf_iterator<char>(said), std::istreambuf_iterator<char>()};
        return out;
    }
    std::vector<float> stereo(frames * 2);
    in.seekg(0);
    in.read(reinterpret_cast<char*>(stereo.data()), static_cast<std::streamsize>(stereo.size() * sizeof(float)));
    out.mono.resize(frames);
    for (std::size_t i = 0; i < frames; ++i) out.mono[i] = 0.5f * (stereo[2 * i] + stereo[2 * i + 1]);
    return out;
}

// Each held note brought to the level of a guitar's output at the tuner's input, as a player sets
// the input gain: -20 dBFS RMS over its first second.
void level_notes(std::vector<float>& audio, const std::vector<Slot>& slots, std::uint32_t rate) {
    constexpr double kLevel = 0.1;
    for (const Slot& slot : slots) {
        const std::size_t start = static_cast<std::size_t>(slot.start_ms) * rate / 1000;
        const std::size_t end = static_cast<std::size_t>(slot.start_ms + kHoldMs) * rate / 1000;
        double sum = 0.0;
        for (std::size_t i = start; i < start + rate; ++i) sum += static_cast<double>(audio[i]) * audio[i];
        const double rms = std::sqrt(sum / rate);
        if (rms <= 0.0) continue;
        const auto gain = static_cast<float>(kLevel / rms);
        for (std::size_t i = start; i < end; ++i) audio[i] *= gain;
    }
}

// The table rendered once at each rate (the three renders run side by side), shared by every
// case.
const Render& rendered(std::uint32_t rate) {
    static const std::map<std::uint32_t, Render> renders = [] {
        const std::vector<Slot> slots = layout();
        const fs::path dir = fs::temp_directory_path() / ("kestova-sampled-" + std::to_string(::getpid()));
        std::error_code ec;
        fs::create_directories(dir, ec);
        const fs::path mid = dir / "notes.mid";
        std::ofstream(mid, std::ios::binary) << midi_file(slots);
        std::vector<Job> jobs;
        for (std::uint32_t r : kRates) jobs.push_back(start_render(dir, mid, r));
        std::map<std::uint32_t, Render> out;
        for (Job& job : jobs) {
            Render render = finish_render(job, slots);
            if (render.error.empty()) level_notes(render.mono, slots, job.rate);
            out.emplace(job.rate, std::move(render));
        }
        fs::remove_all(dir, ec);
        return out;
    }();
    return renders.at(rate);
}

std::string label_of(int midi) {
    return pitch_core::tuner_fft::note_from_frequency(440.0 * std::exp2((midi - 69) / 12.0)).label;
}

class TunerReadsSampledInstruments : public ::testing::TestWithParam<Instrument> {
protected:
    void SetUp() override {
        if (!fs::exists(kFont)) {
            KESTOVA_COMPONENT_MISSING(
                "fluidsynth", std::string("no General MIDI sound font at ") + kFont + " (package fluid-soundfont-gm)");
        }
        for (std::uint32_t rate : kRates) {
            if (const std::string& why = rendered(rate).error; !why.empty()) {
                KESTOVA_COMPONENT_MISSING("fluidsynth", why);
            }
        }
    }
};

// Each held note, analysed every quarter of a second while it sounds. A note in the band: at
// least 95 % of the readings at every rate name it, and it is named in at least a third of its
// analyses (a string the tuner hardly ever reads is no pass; the quiet end of a decay may give
// none). A note under the band is never named at all: no reading rather than a wrong one.
TEST_P(TunerReadsSampledInstruments, NamesThePlayedNoteOrNoneUnderTheBand) {
    const Instrument& instrument = GetParam();
    tuner::Detector detector;
    for (std::uint32_t rate : kRates) {
        const std::vector<float>& audio = rendered(rate).mono;
        const std::size_t block = tuner::block_length(rate);
        std::size_t readings = 0, right = 0;
        std::string wrong;
        for (const Slot& slot : layout()) {
            if (std::string_view(slot.instrument->name) != instrument.name) continue;
            std::size_t analyses = 0, named = 0;
            for (int at = kReadEveryMs; at <= kHoldMs; at += kReadEveryMs) {
                const std::size_t end = static_cast<std::size_t>(slot.start_ms + at) * rate / 1000;
                const auto reading =
                    detector.detect_note(std::span<const float>(audio).subspan(end - block, block), rate);
                ++analyses;
                if (!reading) continue;
                ++readings;
                if (reading->midi == slot.note) {
                    ++named;
                    ++right;
                    continue;
                }
                wrong += " " + label_of(slot.note) + "@" + std::to_string(at) + "ms:" + reading->note_label();
            }
            if (instrument.in_band) {
                EXPECT_GE(3 * named, analyses) << instrument.name << " " << label_of(slot.note) << " at " << rate
                                               << " Hz: named in " << named << " of " << analyses << " analyses";
            }
        }
        if (instrument.in_band) {
            const double share = readings == 0 ? 0.0 : 100.0 * static_cast<double>(right) / readings;
            std::printf("%s at %u Hz: %zu of %zu readings name the note (%.1f %%)\n", instrument.name, rate, right,
                        readings, share);
            EXPECT_GE(share, 95.0) << instrument.name << " at " << rate << " Hz:" << wrong;
        } else {
            std::printf("%s at %u Hz: %zu readings\n", instrument.name, rate, readings);
            EXPECT_EQ(readings, 0u) << instrument.name << " at " << rate << " Hz:" << wrong;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(GeneralMidiFont, TunerReadsSampledInstruments, ::testing::ValuesIn(instruments()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
