// The application logic over a scripted engine and a temporary data directory: the dispatcher's
// effects and notices, the status line, the audio texts and the rig commands.
#include "app/standalone/app.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "app/standalone/startup.hpp"
#include "app/core/tests/fake_clock.hpp"
#include "app/core/tests/host_contract.hpp"
#include "domain/factory_rigs.hpp"
#include "storage/preset_bank.hpp"
#include "storage/settings_store.hpp"
#include "testkit/tmpfs.hpp"
#include "testkit/wait.hpp"

namespace fs = std::filesystem;
using namespace kestova;
using namespace kestova::app::core;
using namespace kestova::app::standalone;
using domain::ModuleKind;
using kestova::app::core::testing::HostContract;
using storage::AudioSettings;

namespace {

// Stands in for the audio engine without a thread or a device. Calls from the application are
// recorded in the public fields, and its questions are answered from other public fields that a
// test sets beforehand. The fields change only where a method here or the test changes them, so a
// test has to script the engine's reactions itself.
class FakeEngine : public AudioEngine {
public:
    void start(const AudioSettings& settings, const domain::RackState&, shared::StatusNotice&) override {
        started.push_back(settings);
    }
    bool apply_settings(const AudioSettings& settings, const domain::RackState&,
                        shared::StatusNotice& notice) override {
        // Recorded before the worker check, so a refused request is in `applied` too; its size
        // counts attempts and not successes.
        applied.push_back(settings);
        if (!worker_starts) {
            notice.set(shared::StatusNotice::AudioError, "Could not apply audio settings: no thread");
            return false;
        }
        in_flight = true;
        return true;
    }
    // A scripted reply is handed out once: the poll that takes it also ends the in-flight state.
    // With no reply set, in_flight stays true for as long as a test wants to imitate a busy
    // worker.
    std::optional<AudioSettingsReply> poll_settings(const domain::RackState&, shared::StatusNotice&) override {
        if (!reply) return std::nullopt;
        in_flight = false;
        auto out = reply;
        reply.reset();
        return out;
    }
    bool settings_in_flight() const override { return in_flight; }
    bool running() const override { return is_running; }
    bool output_only() const override { return no_input; }
    std::optional<StreamInfo> stream() const override { return stream_info; }
    bool recording() const override { return is_recording; }
    std::uint64_t frames_written() const override { return frames; }
    std::optional<backend::ChainMeterValues> meters() const override { return meter_values; }
    std::optional<std::string> stream_error_text() const override { return stream_error; }
    bool stream_lost() const override { return lost; }
    void send_rack(const domain::RackState& rack) override { sent.push_back(rack); }
    void set_engine_bypass(bool on) override { engine_bypass = on; }
    void set_engine_riff(std::uint8_t index) override { engine_riff = index; }
    // Counts the call and returns the scripted answer, but leaves is_recording alone. A test that
    // needs the recording to start or stop changes that field by hand.
    RecordingToggle toggle_recording() override {
        ++toggles;
        return toggle;
    }
    // Like the settings reply, a finished take is delivered once; the next poll finds nothing.
    std::optional<RecordingResult> take_recording_result() override {
        auto out = take;
        take.reset();
        return out;
    }
    // The impulse response itself is dropped. Tests look at the name, the rate it was prepared
    // for, and the preparer, which they can call with another rate.
    void set_custom_ir(const std::string& name, std::shared_ptr<const backend::CabinetIr>, std::uint32_t prepared_rate,
                       platform::audio::IrPreparer prepare) override {
        ir_name = name;
        ir_rate = prepared_rate;
        ir_prepare = std::move(prepare);
    }
    // Replaces the buffer's contents and leaves `taps` as it is, so repeated calls deliver the
    // same samples again.
    void drain_taps(std::vector<float>& buffer) override { buffer.assign(taps.begin(), taps.end()); }

    // Puts a running stream in place.
    void run(std::uint32_t rate = 48000, std::uint32_t frames_per_buffer = 256) {
        // The flag and the stream description are set together because the application reads both:
        // running() decides whether racks are sent, stream() gives the rate and the device text.
        // The start() above sets neither, so a test without this call sees an engine that did not
        // come up.
        is_running = true;
        StreamInfo info;
        info.device_text = "Dummy Device";
        info.settings.sample_rate = rate;
        info.settings.buffer_frames = frames_per_buffer;
        info.sample_rate = rate;
        info.buffer_frames = frames_per_buffer;
        stream_info = info;
    }

    std::vector<AudioSettings> started, applied;
    std::vector<domain::RackState> sent;
    // Defaults describe an engine that accepts settings but is not running, with nothing in flight
    // and an input present.
    bool worker_starts = true, in_flight = false, is_running = false, no_input = false;
    bool is_recording = false, engine_bypass = false, lost = false;
    std::uint8_t engine_riff = 0;
    std::uint64_t frames = 0;
    int toggles = 0;
    std::optional<AudioSettingsReply> reply;
    std::optional<StreamInfo> stream_info;
    std::optional<backend::ChainMeterValues> meter_values;
    std::optional<std::string> stream_error;
    RecordingToggle toggle = RecordingStep{};
    std::optional<RecordingResult> take;
    std::optional<std::string> ir_name;
    std::uint32_t ir_rate = 0;
    platform::audio::IrPreparer ir_prepare;
    std::vector<float> taps;
};

// Binary mode keeps the bytes exact for before-and-after comparisons. A file that cannot be opened
// gives an empty string, so a caller that relies on the content has to check that it is not empty.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A short mono 16-bit PCM WAV file.
void write_wav(const fs::path& path, std::uint32_t rate, int samples) {
    std::ofstream out(path, std::ios::binary);
    // Writes the bytes in memory order. WAV numbers are little-endian, so this gives a valid
    // header on a little-endian machine.
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out << "RIFF";
    // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
    // for the data chunk's header make 36, plus two bytes a sample. 256 samples give 548.
    u32(36 + samples * 2);
    out << "WAVEfmt ";
    // A 16-byte format chunk follows: PCM, one channel, the rate, bytes per second, bytes per
    // frame and bits per sample. Their order and widths are fixed by the format.
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    // Bytes per second for mono 16-bit is the rate times 2: 48000 gives 96000.
    u32(rate * 2);
    u16(2);
    u16(16);
    out << "data";
    u32(samples * 2);
    // A strong first sample with a falling tail, like a short impulse response: 20000, then 500,
    // 333, 250 and so on. The integer division reaches 3 at the last of 256 samples.
    for (int i = 0; i < samples; ++i) u16(static_cast<std::uint16_t>(i == 0 ? 20000 : 1000 / (i + 1)));
}

// Gives a test an App over a scripted engine, a hand-driven clock and a data directory of its own.
// Actions go in through apply(), which also waits for a file dialog to finish; the results are
// read from app->state, app->rig and the fake engine. The dialog answers are plain fields that a
// test sets before the action that needs them.
class AppCoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep tests that run side by side out of each other's
        // files.
        home = fs::temp_directory_path() / ("kestova-appcore-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an aborted run with the same process id may have left behind.
        fs::remove_all(home);
        fs::create_directories(home);
        ::setenv("KESTOVA_DATA_HOME", home.c_str(), 1);
        // Built only after the environment variable points at the directory, so that the
        // application's storage finds this directory and not the user's own.
        make_app();
    }
    void TearDown() override {
        // The application ends first, while its data directory and the environment variable still
        // exist; its background writer could otherwise meet a folder that is being removed.
        app.reset();
        ::unsetenv("KESTOVA_DATA_HOME");
        fs::remove_all(home);
    }

    void make_app(storage::StoredSettings stored = storage::StoredSettings::make_default()) {
        // The old application ends before a new one opens the same directory. Its engine goes with
        // it, so `engine` dangles until build_app assigns it again.
        app.reset();
        app = build_app(engine, std::move(stored));
    }
    // An application object over the same data directory; `engine_out` is its scripted engine.
    std::unique_ptr<App> build_app(FakeEngine*& engine_out,
                                   storage::StoredSettings stored = storage::StoredSettings::make_default()) {
        auto fake = std::make_unique<FakeEngine>();
        // The raw pointer is taken before ownership moves into the application. It is borrowed: it
        // is valid only as long as that App lives.
        engine_out = fake.get();
        AppParts parts;
        parts.engine = std::move(fake);
        parts.stored = std::move(stored);
        // Applications built here share the fixture's clock, so advancing it once moves time for
        // all of them.
        parts.clock = clock.source();
        // The dialog answers are read when the dialog runs, not when the application is built, so
        // a test may change them between actions. An empty optional is a cancelled dialog.
        parts.desktop.pick_ir_file = [this] { return picked_ir; };
        parts.desktop.import_dialog = [this] { return import_path; };
        parts.desktop.export_dialog = [this](std::string_view name) {
            // Keeps the name the application proposes to the export dialog, so a test can compare
            // it with the name written in the file.
            export_proposed = std::string(name);
            return export_path;
        };
        parts.desktop.open_folder = [this]() -> result_core::Result<void, domain::RackError> {
            if (folder_error) return *folder_error;
            return {};
        };
        parts.desktop.take_folder_error = [] { return std::optional<std::string>(); };
        parts.desktop.dialogs_available = {};
        return std::make_unique<App>(std::move(parts));
    }

    // Runs the list as one frame and then waits for a dialog. Without an open dialog no status
    // pass follows, so a test that looks at the status line calls update_status itself.
    void apply(std::vector<Action> actions) {
        app->apply_actions(actions);
        settle_file_dialog();
    }
    // A file dialog closes on its worker; the status pass then carries out its command.
    void settle_file_dialog() {
        ::testkit::wait_until(
            [&] {
                // Checked before the status pass, so that actions which opened no dialog leave the
                // background results and the notice's timing untouched.
                if (!app->file_dialog_open()) return true;
                app->update_status();
                return !app->file_dialog_open();
            },
            ::testkit::kGenerousWait, std::chrono::milliseconds(2));
        // A fatal assertion in a helper returns from the helper only; the test body goes on after
        // it, with the failure recorded.
        ASSERT_FALSE(app->file_dialog_open()) << "the file dialog never closed";
    }
    // The marker tells a missing notice from one whose text is empty.
    std::string notice() const { return app->state.notice.text() ? *app->state.notice.text() : std::string("<none>"); }
    // A fresh application has one entry, its starting rack, so 1 means no edit so far and 2 means
    // one edit.
    std::size_t undo_depth() const { return app->rig.history().undo_stack().size(); }
    fs::path presets() const { return home / "Vorlek Software" / "Kestova" / "presets"; }

    fs::path home;
    kestova::app::core::testing::FakeClock clock;
    std::unique_ptr<App> app;
    FakeEngine* engine = nullptr;
    std::optional<fs::path> picked_ir, import_path, export_path;
    std::string export_proposed;
    std::optional<domain::RackError> folder_error;
};

// ---- dispatcher ---------------------------------------------------------------------------

struct DispatchRow {
    const char* name;
    // May be empty. It runs after the audio start and before the actions, on a new application.
    std::function<void(App&, FakeEngine&)> setup;
    // Handed over in a single apply_actions call, so a row with several actions also tests how
    // they combine within one frame.
    std::vector<Action> actions;
    std::function<void(App&, FakeEngine&)> check;
};

// Table of single dispatcher frames. A row gets a new application and engine, so it can assume the
// default rack, one undo entry and an engine that is not running. The rows check the state right
// after the actions, with no status pass in between.
TEST_F(AppCoreTest, DispatcherRows) {
    const std::vector<DispatchRow> rows = {
        {"SetTempo 500 is bounded and recorded bounded",
         nullptr,
         {Action::SetTempo{500.0f}},
         [](App& a, FakeEngine&) {
             // The newest undo entry is the rack after the edit and not the one before it. Both
             // copies therefore have to hold the bounded tempo, or a redo would bring back 500.
             EXPECT_EQ(a.rig.current().tempo_bpm, domain::TEMPO_MAX_BPM);
             EXPECT_EQ(a.rig.history().undo_stack().back().tempo_bpm, domain::TEMPO_MAX_BPM);
         }},
        {"master then parameter gives the master key",
         nullptr,
         {Action::SetMasterLevel{-3.0f}, Action::SetParameter{ModuleKind::Amp, 0, 0.5f}},
         [](App& a, FakeEngine&) {
             // Two edits of one frame are filed under one key. The master key wins although the
             // parameter edit came later.
             ASSERT_TRUE(a.rig.history().last_edit());
             EXPECT_EQ(a.rig.history().last_edit()->first, EditKey::master());
         }},
        {"parameter index past the module's controls is ignored",
         nullptr,
         {Action::SetParameter{ModuleKind::Gate, 99, 1.0f}},
         [](App& a, FakeEngine&) { EXPECT_EQ(a.rig.history().undo_stack().size(), 1u); }},
        {"A/B compare is not an edit",
         nullptr,
         {Action::ToggleCompareAB{}},
         [](App& a, FakeEngine&) {
             // The slot changes but the undo stack does not grow, so switching back and forth
             // leaves no steps to undo.
             EXPECT_EQ(a.rig.history().undo_stack().size(), 1u);
             EXPECT_EQ(a.rig.active_slot(), Slot::B);
             EXPECT_EQ(*a.state.notice.text(), "Comparing Slot B");
         }},
        {"copy to the other slot",
         nullptr,
         {Action::CopyToOtherSlot{}},
         [](App& a, FakeEngine&) { EXPECT_EQ(*a.state.notice.text(), "Copied Slot A → Slot B"); }},
        {"removing the selected module selects the new first",
         [](App& a, FakeEngine&) { a.state.ui_flags.selected_module = 0; },
         {Action::RemoveModule{ModuleKind::Gate}},
         [](App& a, FakeEngine&) {
             // selected_module holds a module kind's number and not a position in the chain. With
             // Gate gone, Comp is the first in the chain, and its kind is selected.
             EXPECT_EQ(a.state.ui_flags.selected_module, static_cast<std::uint8_t>(ModuleKind::Comp));
             EXPECT_FALSE(a.rig.current().chain.contains(ModuleKind::Gate));
             EXPECT_EQ(a.rig.history().undo_stack().size(), 2u);
         }},
        {"removing the last module leaves no selection",
         [](App& a, FakeEngine&) {
             // A chain of one module, so that removing it leaves nothing the selection could move
             // to.
             a.rig.current().chain = domain::ChainOrder::from_kinds({ModuleKind::Amp});
             a.state.ui_flags.selected_module = static_cast<std::uint8_t>(ModuleKind::Amp);
         },
         {Action::RemoveModule{ModuleKind::Amp}},
         [](App& a, FakeEngine&) { EXPECT_EQ(a.state.ui_flags.selected_module, kNoModule); }},
        {"adding a module in the chain but off switches it on as an edit",
         nullptr,
         {Action::AddModule{ModuleKind::Pitch}},
         [](App& a, FakeEngine&) {
             // Pitch is already in the default chain but switched off, so adding it only enables
             // it. That counts as one edit, and its card, number 2, is opened for the user.
             EXPECT_TRUE(a.rig.current().module(ModuleKind::Pitch).enabled);
             EXPECT_EQ(a.rig.history().undo_stack().size(), 2u);
             EXPECT_EQ(a.state.ui_flags.added_module, static_cast<std::uint8_t>(ModuleKind::Pitch));
             EXPECT_EQ(a.state.ui_flags.card_states[2], CardState::Expanded);
         }},
        {"adding a module already on is no edit",
         nullptr,
         {Action::AddModule{ModuleKind::Amp}},
         [](App& a, FakeEngine&) { EXPECT_EQ(a.rig.history().undo_stack().size(), 1u); }},
        {"looper level -1 stores 0",
         nullptr,
         {Action::SetLooperLevel{-1.0f}},
         [](App& a, FakeEngine&) { EXPECT_EQ(a.audio.controls.looper->level.load(), 0.0f); }},
        {"looper level 2 stores 1.5",
         nullptr,
         {Action::SetLooperLevel{2.0f}},
         [](App& a, FakeEngine&) { EXPECT_EQ(a.audio.controls.looper->level.load(), 1.5f); }},
        {"quit with a clean rig closes",
         nullptr,
         {Action::RequestQuit{}},
         [](App& a, FakeEngine&) {
             // With no edits there is nothing to ask about, so the request allows the close
             // directly and opens no dialog.
             EXPECT_TRUE(a.state.close_allowed);
             EXPECT_TRUE(a.state.ui_flags.pending_dialog.is_none());
         }},
        {"quit with factory edits asks first, once",
         [](App& a, FakeEngine&) { a.rig.current().tempo_bpm = 99.0f; },
         {Action::RequestQuit{}},
         [](App& a, FakeEngine&) {
             // The `false` says that the edited rig is no user rig, so it has no file to save back
             // to. A second request leaves the same question open, and only the explicit answer
             // allows the close.
             EXPECT_FALSE(a.state.close_allowed);
             EXPECT_EQ(a.state.ui_flags.pending_dialog, PendingDialog(PendingDialog::UnsavedOnQuit{false}));
             a.apply_actions(std::vector<Action>{Action::RequestQuit{}});
             EXPECT_EQ(a.state.ui_flags.pending_dialog, PendingDialog(PendingDialog::UnsavedOnQuit{false}));
             a.apply_actions(std::vector<Action>{Action::QuitWithoutSaving{}});
             EXPECT_TRUE(a.state.close_allowed);
         }},
        {"same buffer size starts no apply",
         nullptr,
         {Action::SetBufferFrames{256}},
         [](App&, FakeEngine& e) { EXPECT_TRUE(e.applied.empty()); }},
        {"restart always applies",
         nullptr,
         {Action::RestartAudio{}},
         [](App&, FakeEngine& e) { EXPECT_EQ(e.applied.size(), 1u); }},
        {"a bad buffer size normalises to the current one: no apply",
         nullptr,
         {Action::SetBufferFrames{300}},
         [](App& a, FakeEngine& e) {
             // 300 falls back to the 256 already requested, which makes it no change. The
             // following 512 shows that a valid size does reach the engine, so the empty list
             // before it is not due to a blocked path.
             EXPECT_EQ(a.audio.requested.buffer_frames, 256u);
             EXPECT_TRUE(e.applied.empty());
             a.apply_actions(std::vector<Action>{Action::SetBufferFrames{512}});
             ASSERT_EQ(e.applied.size(), 1u);
             EXPECT_EQ(e.applied[0].buffer_frames, 512u);
         }},
        {"worker that cannot start puts the request back",
         [](App&, FakeEngine& e) { e.worker_starts = false; },
         {Action::SetSampleRate{96000}},
         [](App& a, FakeEngine&) { EXPECT_EQ(a.audio.requested.sample_rate, 48000u); }},
        {"bypass reaches the shared and the engine's flag",
         [](App&, FakeEngine& e) { e.run(); },
         {Action::ToggleBypass{}},
         [](App& a, FakeEngine& e) {
             // Bypass is a live switch: the application state, the shared control and the engine
             // are set together, while the rack's own bypass field stays off. Toggling it
             // therefore does not alter the rig.
             EXPECT_TRUE(a.state.bypass);
             EXPECT_TRUE(a.audio.controls.bypass->load());
             EXPECT_TRUE(e.engine_bypass);
             EXPECT_FALSE(a.rig.current().bypass);
         }},
        {"demo riff index past the table reads as riff 0",
         [](App& a, FakeEngine& e) {
             // Riff 2 is chosen first, so that the 0 found afterwards is a written value and not
             // the initial one.
             e.run();
             a.audio.controls.riff_choice->store(2);
         },
         {Action::SelectDemoRiff{9}},
         [](App& a, FakeEngine& e) {
             EXPECT_EQ(a.audio.controls.riff_choice->load(), 0);
             EXPECT_EQ(e.engine_riff, 0);
             EXPECT_EQ(*a.state.notice.text(), "Demo riff: Clean Arp");
         }},
        {"demo riff toggles",
         nullptr,
         {Action::ToggleDemoRiff{}},
         [](App& a, FakeEngine&) { EXPECT_TRUE(a.audio.controls.riff_playing->load()); }},
        {"recording without an engine",
         nullptr,
         {Action::ToggleRecording{}},
         [](App& a, FakeEngine&) {
             // The engine is not running here, so the toggle is refused with an error that tells
             // the user what to do first.
             EXPECT_EQ(*a.state.notice.text(), "Start audio before recording a rehearsal take.");
             EXPECT_TRUE(a.state.notice.is_error());
         }},
        {"recording started",
         [](App&, FakeEngine& e) {
             // The engine has to run, or the action would end in the notice about starting the
             // audio first and the scripted step would not be used.
             e.run();
             e.toggle = RecordingStep{RecordingStep::Kind::Started, "/tmp/x.wav"};
         },
         {Action::ToggleRecording{}},
         [](App& a, FakeEngine&) { EXPECT_EQ(*a.state.notice.text(), "Recording stereo WAV rehearsal take…"); }},
        {"first tap asks for another",
         nullptr,
         {Action::TapTempo{}},
         [](App& a, FakeEngine&) { EXPECT_EQ(*a.state.notice.text(), "Tap again to set tempo…"); }},
        {"reset module names it",
         nullptr,
         {Action::ResetModule{ModuleKind::Amp}},
         [](App& a, FakeEngine&) { EXPECT_EQ(*a.state.notice.text(), "Reset Tube Amp Head to defaults"); }},
        {"reset chain",
         [](App& a, FakeEngine&) { a.rig.current().tempo_bpm = 90.0f; },
         {Action::ResetChain{}},
         [](App& a, FakeEngine&) {
             // Compared as a whole rack, so a field that the reset missed would show up, not just
             // the tempo changed in the setup.
             EXPECT_EQ(a.rig.current(), domain::RackState::make_default());
             EXPECT_EQ(*a.state.notice.text(), "Reset guitar chain to Zaravad Uvivoz Avedo defaults");
         }},
        {"edits are published to a running engine once",
         [](App&, FakeEngine& e) { e.run(); },
         {Action::SetMasterLevel{-2.0f}, Action::SetTempo{100.0f}},
         [](App&, FakeEngine& e) {
             // Publishing waits until the whole action list is done: the two edits give one send,
             // and it carries the final rack. A send after each action would give two.
             ASSERT_EQ(e.sent.size(), 1u);
             EXPECT_EQ(e.sent[0].tempo_bpm, 100.0f);
         }},
        {"delete asks first",
         nullptr,
         {Action::RequestDeleteRig{"Crunch"}},
         [](App& a, FakeEngine&) {
             // The request only opens the question; the deletion itself belongs to accepting the
             // dialog.
             EXPECT_EQ(a.state.ui_flags.pending_dialog, PendingDialog(PendingDialog::ConfirmDelete{"Crunch"}));
         }},
        {"selecting a module is no edit",
         nullptr,
         {Action::SelectModule{ModuleKind::Amp}},
         [](App& a, FakeEngine&) {
             EXPECT_EQ(a.state.ui_flags.selected_module, static_cast<std::uint8_t>(ModuleKind::Amp));
             EXPECT_EQ(a.rig.history().undo_stack().size(), 1u);
         }},
        {"switching a module on lets its card follow it",
         nullptr,
         {Action::SetModuleEnabled{true, ModuleKind::Pitch}},
         [](App& a, FakeEngine&) {
             // Switching on uses another card state than adding: the card follows the module's
             // switch here, while AddModule forces it open. Both count as one edit.
             EXPECT_TRUE(a.rig.current().module(ModuleKind::Pitch).enabled);
             EXPECT_EQ(a.state.ui_flags.card_states[2], CardState::FollowEnabled);
             EXPECT_EQ(a.rig.history().undo_stack().size(), 2u);
         }},
        {"moving a module selects it and is an edit when the order changed",
         nullptr,
         {Action::MoveModule{0, ModuleKind::Amp}},
         [](App& a, FakeEngine&) {
             // A move is recorded as an edit because Amp leaves its default position 5 for 0; the
             // selection goes along with it.
             EXPECT_EQ(a.rig.current().chain.position(ModuleKind::Amp), std::optional<std::size_t>(0));
             EXPECT_EQ(a.state.ui_flags.selected_module, static_cast<std::uint8_t>(ModuleKind::Amp));
             EXPECT_EQ(a.rig.history().undo_stack().size(), 2u);
         }},
        {"moving a module to where it is is no edit",
         nullptr,
         {Action::MoveModule{5, ModuleKind::Amp}},
         [](App& a, FakeEngine&) {
             // Position 5 is where Amp already stands, so the selection changes but no undo step
             // is added.
             EXPECT_EQ(a.state.ui_flags.selected_module, static_cast<std::uint8_t>(ModuleKind::Amp));
             EXPECT_EQ(a.rig.history().undo_stack().size(), 1u);
         }},
        {"swapping selects the first",
         nullptr,
         {Action::SwapModules{ModuleKind::Gate, ModuleKind::Amp}},
         [](App& a, FakeEngine&) {
             // Gate and Amp start at 0 and 5 and trade places. The selection goes to the module
             // named first in the action, whichever way it moved.
             EXPECT_EQ(a.rig.current().chain.position(ModuleKind::Gate), std::optional<std::size_t>(5));
             EXPECT_EQ(a.rig.current().chain.position(ModuleKind::Amp), std::optional<std::size_t>(0));
             EXPECT_EQ(a.state.ui_flags.selected_module, static_cast<std::uint8_t>(ModuleKind::Gate));
             EXPECT_EQ(a.rig.history().undo_stack().size(), 2u);
         }},
        {"gestures change nothing",
         nullptr,
         {Action::BeginParameterGesture{ParamTarget{}}, Action::EndParameterGesture{ParamTarget{}}},
         [](App& a, FakeEngine&) {
             // The markers around a drag are no edits in themselves; without a value change
             // between them the rack and the undo stack stay as they were.
             EXPECT_EQ(a.rig.history().undo_stack().size(), 1u);
             EXPECT_EQ(a.rig.current(), domain::RackState::make_default());
         }},
        {"peak guard off is an edit",
         nullptr,
         {Action::SetPeakGuard{false}},
         [](App& a, FakeEngine&) {
             EXPECT_FALSE(a.rig.current().master_limiter);
             EXPECT_EQ(a.rig.history().undo_stack().size(), 2u);
         }},
        {"a second tap sets the tempo",
         [this](App& a, FakeEngine&) {
             // The first tap only sets a starting time. The clock is then moved by hand, so the
             // interval is exactly 400 ms.
             a.apply_actions(std::vector<Action>{Action::TapTempo{}});
             clock.advance_ms(400);
         },
         {Action::TapTempo{}},
         [](App& a, FakeEngine&) {
             // 60000 ms a minute divided by 400 ms a beat gives 150 BPM. Only this second tap adds
             // an undo step.
             EXPECT_EQ(a.rig.current().tempo_bpm, 150.0f);
             EXPECT_EQ(*a.state.notice.text(), "Tap tempo: 150 BPM");
             EXPECT_EQ(a.rig.history().undo_stack().size(), 2u);
         }},
        {"looper command reaches the shared byte",
         nullptr,
         {Action::SendLooperCommand{platform::audio::LooperCommand::PlayOrStop}},
         [](App& a, FakeEngine&) {
             // Looper commands travel as one byte in the shared controls. No engine reads it here,
             // so it is still there to be checked.
             EXPECT_EQ(a.audio.controls.looper->command.load(),
                       static_cast<std::uint8_t>(platform::audio::LooperCommand::PlayOrStop));
         }},
        {"recording stopped",
         [](App&, FakeEngine& e) {
             e.run();
             e.toggle = RecordingStep{RecordingStep::Kind::Stopped, {}};
         },
         {Action::ToggleRecording{}},
         [](App& a, FakeEngine&) {
             // Stopping does not yet mean that the file is complete, so the notice speaks of
             // finalizing, as information. The saved file is announced later by a status pass.
             EXPECT_EQ(*a.state.notice.text(), "Finalizing WAV take…");
             EXPECT_FALSE(a.state.notice.is_error());
         }},
        {"recording failed shows the failure itself",
         [](App&, FakeEngine& e) {
             e.run();
             e.toggle = RecordingToggle::failure("Disk full");
         },
         {Action::ToggleRecording{}},
         [](App& a, FakeEngine&) {
             // The engine's failure text is shown as it is, without a prefix, and is marked as an
             // error.
             EXPECT_EQ(*a.state.notice.text(), "Disk full");
             EXPECT_TRUE(a.state.notice.is_error());
         }},
        {"window flags",
         nullptr,
         {Action::SetTunerOpen{true}, Action::SetAboutOpen{true}, Action::SetRigNameDraft{"Lead"},
          Action::OpenSaveRigDialog{}},
         [](App& a, FakeEngine&) {
             // Four window actions in one frame each set their own flag; opening the save dialog
             // also asks for the focus in the name field.
             const UiFlags& f = a.state.ui_flags;
             EXPECT_TRUE(f.tuner_open);
             EXPECT_TRUE(f.about_open);
             EXPECT_EQ(f.rig_name_draft, "Lead");
             EXPECT_TRUE(f.save_dialog_open);
             EXPECT_TRUE(f.focus_name_field);
             a.apply_actions(std::vector<Action>{Action::SetSaveRigDialogOpen{false}});
             EXPECT_FALSE(a.state.ui_flags.save_dialog_open);
             // Cleared by hand, so that the check below sees a new focus request from the other
             // way of opening the dialog.
             a.state.ui_flags.focus_name_field = false;
             a.apply_actions(std::vector<Action>{Action::SetSaveRigDialogOpen{true}});
             EXPECT_TRUE(a.state.ui_flags.save_dialog_open);
             EXPECT_TRUE(a.state.ui_flags.focus_name_field);
         }},
        {"presets folder that cannot be opened",
         [this](App&, FakeEngine&) {
             // The fixture's open_folder callback returns this error as soon as it is set, without
             // touching a real folder.
             folder_error = domain::RackError::io(domain::IoOperation::Open, "/data/presets", ENOENT);
         },
         {Action::OpenPresetsFolder{}},
         [this](App& a, FakeEngine&) {
             EXPECT_EQ(*a.state.notice.text(), folder_error->fmt());
             EXPECT_TRUE(a.state.notice.is_error());
             // The error is a field of the fixture, which outlives the row; left set, it would
             // also fail the folder action of a later row.
             folder_error.reset();
         }},
        {"a new input device is applied",
         nullptr,
         {Action::SetInputDevice{ActionText("Card")}},
         [](App& a, FakeEngine& e) {
             // The name has to arrive in both places: the application's requested settings and the
             // copy handed to the engine.
             EXPECT_EQ(a.audio.requested.input, std::optional<std::string>("Card"));
             ASSERT_EQ(e.applied.size(), 1u);
             EXPECT_EQ(e.applied[0].input, std::optional<std::string>("Card"));
         }},
        {"a new output device is applied",
         nullptr,
         {Action::SetOutputDevice{ActionText("Card")}},
         [](App& a, FakeEngine& e) {
             EXPECT_EQ(a.audio.requested.output, std::optional<std::string>("Card"));
             EXPECT_EQ(e.applied.size(), 1u);
         }},
        {"undo and redo publish the restored rack",
         [](App& a, FakeEngine& e) {
             e.run();
             a.apply_actions(std::vector<Action>{Action::SetTempo{100.0f}});
             // Drops the send caused by the setup's edit, so that what is found below comes from
             // the undo.
             e.sent.clear();
         },
         {Action::Undo{}},
         [](App& a, FakeEngine& e) {
             // 120 is the default tempo from before the edit. Undo and redo have to send the rack
             // as well as change it, or the sound would no longer match what is shown.
             EXPECT_EQ(a.rig.current().tempo_bpm, 120.0f);
             ASSERT_FALSE(e.sent.empty());
             EXPECT_EQ(e.sent.back().tempo_bpm, 120.0f);
             a.apply_actions(std::vector<Action>{Action::Redo{}});
             EXPECT_EQ(a.rig.current().tempo_bpm, 100.0f);
             EXPECT_EQ(e.sent.back().tempo_bpm, 100.0f);
         }},
        {"cancel drops the pending dialog",
         nullptr,
         {Action::RequestDeleteRig{"Crunch"}, Action::CancelPendingDialog{}},
         [](App& a, FakeEngine&) { EXPECT_TRUE(a.state.ui_flags.pending_dialog.is_none()); }},
        {"theme accent past the table is stored as teal",
         nullptr,
         {Action::SetThemeChoice{ThemeChoice{0, 1, 1, 9}}},
         [](App& a, FakeEngine&) {
             // The third number picks the appearance and the fourth the accent. 9 is no accent, so
             // teal is stored and the live theme is corrected to its index 1, which keeps the
             // settings and the window in step.
             EXPECT_EQ(a.state.stored.appearance.appearance, std::optional<std::string>("light"));
             EXPECT_EQ(a.state.stored.appearance.accent, std::optional<std::string>("teal"));
             EXPECT_EQ(a.state.theme.accent, 1);
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A new application for each row, so that undo depth, notices and selection do not carry
        // over from the one before.
        make_app();
        // The scripted start only records the settings. A row that needs a running stream calls
        // run() on the engine in its setup.
        app->start_requested_audio();
        // An empty std::function tests false, which lets a row leave its setup out.
        if (row.setup) row.setup(*app, *engine);
        app->apply_actions(row.actions);
        row.check(*app, *engine);
    }
}

TEST_F(AppCoreTest, EmptyActionListChangesNothing) {
    app->start_requested_audio();
    app->rig.current().tempo_bpm = 999.0f;  // not sanitised by an empty frame
    app->apply_actions({});
    // 999 is beyond the largest tempo, and a frame with actions would bound it. Reading it back
    // unchanged shows that an empty list ends before the rack is bounded, compared or published.
    EXPECT_EQ(app->rig.current().tempo_bpm, 999.0f);
    EXPECT_TRUE(engine->applied.empty());
}

// Follows a cabinet file from the dialog to the engine, then three attempts that must not disturb
// the loaded one: an unreadable file, an unsupported rate and a cancelled dialog.
TEST_F(AppCoreTest, CustomIrSwitchesTheCabinetOnWithTheCustomModel) {
    // Switched off first, so that finding it on later is the effect of loading the file.
    app->rig.current().module(ModuleKind::Cab).enabled = false;
    picked_ir = home / "My Room.wav";
    write_wav(*picked_ir, 48000, 256);
    apply({Action::LoadCabinetIr{}});
    EXPECT_EQ(notice(), "Loaded Cabinet IR: My Room.wav");
    EXPECT_TRUE(app->rig.current().module(ModuleKind::Cab).enabled);
    EXPECT_EQ(app->rig.current().control(ModuleKind::Cab, "model"), 7.0f);
    // The engine gets the name without its ending, while the notice shows the full file name.
    EXPECT_EQ(engine->ir_name, std::optional<std::string>("My Room"));
    // Enabling the cabinet and choosing the custom model are one undo step, so a single undo takes
    // back the whole load.
    EXPECT_EQ(undo_depth(), 2u);
    // The loaded file stays at hand for an engine at another rate.
    EXPECT_EQ(engine->ir_rate, 48000u);
    // An empty std::function throws when called, so the test stops here if no preparer was passed
    // on.
    ASSERT_TRUE(engine->ir_prepare);
    // The preparer resamples from the loaded file: 256 samples at 48000 Hz last as long as 512 at
    // 96000 Hz.
    EXPECT_EQ(engine->ir_prepare(96000)->samples.size(), 512u);

    picked_ir = home / "broken.wav";
    std::ofstream(*picked_ir) << "not a wav";
    apply({Action::LoadCabinetIr{}});
    // Only the beginning is compared, because the rest is the decoder's own text: rfind with start
    // 0 gives 0 exactly when the notice begins with the prefix.
    EXPECT_EQ(notice().rfind("IR load failed: ", 0), 0u) << notice();
    // A rate the cabinet does not resample from is refused, not played as another one.
    picked_ir = home / "one hertz.wav";
    write_wav(*picked_ir, 1, 256);
    apply({Action::LoadCabinetIr{}});
    EXPECT_EQ(notice(), "IR load failed: unsupported sample rate: 1");
    // After both failures the engine still holds the first file; a failed load must not clear or
    // rename it.
    EXPECT_EQ(engine->ir_name, std::optional<std::string>("My Room"));

    picked_ir.reset();  // cancelled: nothing, not even a notice
    // Removes the last failure, so that a leftover text is not taken for one caused by cancelling.
    app->state.notice.clear();
    apply({Action::LoadCabinetIr{}});
    EXPECT_EQ(notice(), "<none>");
}

TEST_F(AppCoreTest, ThemeChangesAreWrittenInTheBackground) {
    // Two changes in quick succession; the file has to end up with the later one.
    apply({Action::SetThemeChoice{ThemeChoice{0, 0, 0, 0}}});
    apply({Action::SetThemeChoice{ThemeChoice{0, 1, 1, 2}}});
    EXPECT_EQ(app->state.theme, (ThemeChoice{0, 1, 1, 2}));
    // Lets the background writer finish and stops it. Without this the load below could read the
    // file before the last theme was written.
    shutdown_writer(app->state.settings_writer);
    auto loaded = storage::settings_store::load();
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ(loaded.value().appearance.appearance, std::optional<std::string>("light"));
    EXPECT_EQ(loaded.value().appearance.accent, std::optional<std::string>("amber"));
    // After a restart: appearance and accent kept, density and motion back to their defaults.
    make_app(loaded.value());
    // The settings keep the last two numbers, light and amber. The first two were 0 and 1 before
    // the restart and come back as 1 and 0, their defaults.
    EXPECT_EQ(app->state.theme, (ThemeChoice{1, 0, 1, 2}));
}

// A data folder that cannot take the settings (a read-only mount, a full disk): a background save
// reports its failure as an error notice on a later status pass, and loading a rig shows that the
// settings were not written rather than only "Loaded ...".
TEST_F(AppCoreTest, SettingsThatCannotBeWrittenAreReported) {
    const auto fill = [](const fs::path& folder) {
        const int fd = ::open((folder / "filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        // Large blocks fill the small disk in a few writes. A write that fits only in part still
        // returns a positive count, so the loop ends at the first write that stores nothing.
        const std::vector<char> block(65536, 'x');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        // The descriptor is closed only after this check, since closing could change errno. It
        // makes sure that the disk is really full and that the loop did not stop for another
        // reason.
        EXPECT_EQ(errno, ENOSPC);
        ::close(fd);
    };
    struct Case {
        const char* name;
        // Makes a mounted and working disk unwritable. It runs after the application has written
        // its settings once.
        std::function<void(::testkit::Tmpfs&)> spoil;
        const char* system_text;
    };
    const Case cases[] = {
        {"read-only", [](::testkit::Tmpfs& disk) { ASSERT_EQ(disk.remount(true), ""); }, "Read-only file system"},
        {"full", [&](::testkit::Tmpfs& disk) { fill(disk.path()); }, "No space left on device"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::testkit::Tmpfs disk(home / c.name, 512 * 1024);
        // Stops here if the temporary file system could not be mounted, since the checks below
        // mean nothing on an ordinary folder.
        ASSERT_TRUE(disk.ok()) << disk.error();
        ::setenv("KESTOVA_DATA_HOME", disk.path().c_str(), 1);
        // Built again after the data directory was pointed at the small disk, so that its saves go
        // there and not to the folder from SetUp.
        make_app();
        // Writes the settings while the disk still accepts them. The later saves then have to
        // replace an existing file, and its content is the reference for the final comparison.
        app->state.flush_settings();
        const fs::path settings = disk.path() / "Vorlek Software" / "Kestova" / "settings.json";
        const std::string before = read_file(settings);
        ASSERT_FALSE(before.empty());
        c.spoil(disk);

        // The theme is saved in the background, so this returns before the failure is known.
        apply({Action::SetThemeChoice{ThemeChoice{0, 1, 1, 2}}});
        std::optional<std::string> failure;
        // The writer's result comes in through the status pass, so the pass is repeated until the
        // error shows. The text is kept at once, before another pass could change the notice.
        ASSERT_TRUE(::testkit::wait_until([&] {
            app->update_status();
            if (app->state.notice.is_error()) failure = notice();
            return failure.has_value();
        })) << "a failed background save was never shown";
        // The notice has to name the file as well as the system's reason, so that the user can
        // tell what was not saved and why.
        EXPECT_NE(failure->find("settings.json"), std::string::npos) << *failure;
        EXPECT_NE(failure->find(c.system_text), std::string::npos) << *failure;
        EXPECT_EQ(app->state.status_line, *failure);

        // Cleared so that the error checked next can only come from loading the rig and not from
        // the theme.
        app->state.notice.clear();
        const std::string factory(domain::FACTORY_RIG_NAMES[2]);
        apply({Action::LoadRig{factory, RigBank::Factory}});
        // The load itself succeeds; what fails is remembering the rig in the settings. The new rig
        // stays in use and the error takes the place of the plain "Loaded" text.
        EXPECT_EQ(app->rig.name(), factory);
        ASSERT_TRUE(app->state.notice.is_error()) << notice();
        EXPECT_NE(notice().find("settings.json"), std::string::npos) << notice();
        EXPECT_NE(notice().find(c.system_text), std::string::npos) << notice();
        app->update_status();
        EXPECT_EQ(app->state.status_line, notice());
        // The old file is byte for byte the same, so a failed save neither empties nor shortens
        // it.
        EXPECT_EQ(read_file(settings), before);
        app.reset();  // before its folder goes
    }
}

TEST(AppStateTest, ExceptionInTheWriterBecomesAWriteFailureNotice) {
    AppState state(storage::StoredSettings::make_default(), ThemeChoice{}, "x",
                   [](const storage::StoredSettings&) -> storage::settings_store::WriteResult {
                       // Thrown on the writer's side, where an uncaught exception would end the
                       // program. It has to come back as an ordinary write failure.
                       throw std::runtime_error("disk on fire");
                   });
    state.save_settings();
    std::optional<std::string> failure;
    ::testkit::wait_until([&] {
        // The background result is collected here. This state is used without the fixture's clock,
        // so real time is passed in.
        state.tick_notice(std::chrono::steady_clock::now());
        if (state.notice.is_error()) failure = *state.notice.text();
        return failure.has_value();
    });
    ASSERT_TRUE(failure);
    EXPECT_NE(failure->find("disk on fire"), std::string::npos) << *failure;

    // A flush reports at once.
    state.notice.clear();
    // The flush calls the writer before it returns, so the error is checked without waiting,
    // unlike the background save above.
    state.flush_settings();
    ASSERT_TRUE(state.notice.is_error());
    EXPECT_NE(state.notice.text()->find("disk on fire"), std::string::npos);
}

TEST(AppStateTest, TitleChangesOnlyWhenDifferent) {
    AppState state(storage::StoredSettings::make_default(), ThemeChoice{}, "x",
                   [](const storage::StoredSettings&) { return storage::settings_store::WriteResult(); });
    // The state remembers the title it last gave out and returns a value only when the new one
    // differs. The window can ask every frame and is told to set its title once.
    EXPECT_EQ(state.take_title_change("Kestova"), std::optional<std::string>("Kestova"));
    EXPECT_EQ(state.take_title_change("Kestova"), std::nullopt);
    EXPECT_EQ(state.take_title_change("Kestova •"), std::optional<std::string>("Kestova •"));
}

TEST(AppStateTest, NamesAndChoices) {
    storage::StoredAppearance stored;
    // Appearance 7 and accent 200 are outside their tables and turn into the defaults, dark and
    // teal, so no invalid name reaches the settings file.
    appearance_names_from_choice(stored, ThemeChoice{0, 0, 7, 200});
    EXPECT_EQ(stored.appearance, std::optional<std::string>("dark"));
    EXPECT_EQ(stored.accent, std::optional<std::string>("teal"));
    appearance_names_from_choice(stored, ThemeChoice{0, 0, 0, 3});
    EXPECT_EQ(stored.appearance, std::optional<std::string>("system"));
    EXPECT_EQ(stored.accent, std::optional<std::string>("graphite"));
    const ThemeChoice back = theme_choice_from_stored(stored);
    // Appearance 0 and accent 3 survive the round trip. The first number went in as 0 and comes
    // back as its default 1, because the names do not carry it.
    EXPECT_EQ(back, (ThemeChoice{1, 0, 0, 3}));
    // With nothing stored the choice is dark, index 2, and teal, index 1, the same defaults that
    // out-of-range numbers get.
    EXPECT_EQ(theme_choice_from_stored(storage::StoredAppearance{}), (ThemeChoice{1, 0, 2, 1}));
}

// ---- status line ----------------------------------------------------------------------------

struct StatusRow {
    const char* name;
    // The third argument is the fake clock's time now. A notice in the setup is stamped with it,
    // so that it is fresh when the status pass runs.
    std::function<void(App&, FakeEngine&, MonoTime)> setup;
    const char* line;
};

// Most rows set up more than one thing the line could show, and the expected text tells which of
// them comes first: a notice, then bypass, then recording, then the demo riff, then the stream
// itself, with the idle text when there is none.
TEST_F(AppCoreTest, StatusLinePriority) {
    const std::vector<StatusRow> rows = {
        {"no stream", nullptr, "Audio idle"},
        {"info notice first",
         [](App& a, FakeEngine& e, MonoTime t) {
             // A running stream and bypass are both present here, and the fresh notice still hides
             // them.
             e.run();
             a.state.bypass = true;
             a.state.notice.set_info("Loaded Crunch", t);
         },
         "Loaded Crunch"},
        {"bypass over recording",
         [](App& a, FakeEngine& e, MonoTime) {
             e.run();
             e.is_recording = true;
             a.state.bypass = true;
         },
         "Bypassed — dry DI guitar monitor"},
        {"recording seconds",
         [](App&, FakeEngine& e, MonoTime) {
             e.run(48000);
             e.is_recording = true;
             // The seconds come from frames written and not from a clock: 72000 frames at 48000 Hz
             // are 1.5 s.
             e.frames = 72000;
         },
         "Recording stereo WAV · 1.5s"},
        {"demo riff on slot B",
         [](App& a, FakeEngine&, MonoTime) {
             a.rig.toggle_compare();
             // A notice about the slot switch would come first in the line, so it is removed to
             // let the riff text through.
             a.state.notice.clear();
             // The tempo is part of the expected text, so it is set for the slot that is now
             // active.
             a.rig.current().tempo_bpm = 120.0f;
             a.audio.controls.riff_playing->store(true);
             a.audio.controls.riff_choice->store(2);
         },
         "Auditioning Metal Chug guitar riff · Slot B · 120 BPM"},
        {"demo riff index past the table",
         [](App& a, FakeEngine&, MonoTime) {
             a.audio.controls.riff_playing->store(true);
             // The index is stored past the dispatcher, which would have corrected it. The status
             // line therefore has to handle 77 itself and names riff 0.
             a.audio.controls.riff_choice->store(77);
         },
         "Auditioning Clean Arp guitar riff · Slot A · 120 BPM"},
        {"output only",
         [](App&, FakeEngine& e, MonoTime) {
             e.run(44100);
             // Without an input there is no guitar to hear, so the line gives the hint about the
             // demo riff in place of the buffer size.
             e.no_input = true;
         },
         "Dummy Device · 44100 Hz · output only (use Demo Riff)"},
        {"live", [](App&, FakeEngine& e, MonoTime) { e.run(96000, 128); }, "Dummy Device · 96000 Hz · 128 frames"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        make_app();
        app->start_requested_audio();
        // The clock's present time is passed in, since the setups are plain functions without
        // access to the fixture.
        if (row.setup) row.setup(*app, *engine, clock.now());
        app->update_status();
        EXPECT_EQ(app->state.status_line, row.line);
    }
}

// Space turns bypass on while older news shows (a rig loaded, a device's word): the line shows
// the bypass the user just set. An error is not pushed aside by it.
TEST_F(AppCoreTest, TogglingBypassShowsItOverOlderInformationButNotOverAnError) {
    app->start_requested_audio();
    engine->run();
    // Stamped with the present time, so it has not expired when bypass is switched on: the toggle
    // itself has to remove it.
    app->state.notice.set_info("Dummy Device gave 128 frames instead of 512 frames", clock.now());
    apply({Action::ToggleBypass{}});
    app->update_status();
    EXPECT_EQ(app->state.status_line, "Bypassed — dry DI guitar monitor");
    apply({Action::ToggleBypass{}});
    app->update_status();
    // After switching back the line shows the live stream. The older information does not return,
    // although no time has passed on the clock.
    EXPECT_EQ(app->state.status_line, "Dummy Device · 48000 Hz · 256 frames");

    app->state.notice.set_error("Could not save Crunch: disk full", clock.now());
    apply({Action::ToggleBypass{}});
    app->update_status();
    // The switch still takes effect under an error; only the line keeps the error, so that it is
    // not missed.
    EXPECT_TRUE(app->state.bypass);
    EXPECT_EQ(app->state.status_line, "Could not save Crunch: disk full");
}

TEST_F(AppCoreTest, InformationLastsSixSecondsErrorsStay) {
    app->start_requested_audio();
    app->state.notice.set_info("Loaded Crunch", clock.now());
    // Exactly six seconds is still within the limit. The single nanosecond added later passes it,
    // which pins the comparison to "more than six".
    clock.advance(std::chrono::seconds(6));
    app->update_status();
    EXPECT_EQ(app->state.status_line, "Loaded Crunch");
    clock.advance(std::chrono::nanoseconds(1));
    app->update_status();
    EXPECT_EQ(app->state.status_line, "Audio idle");
    // The notice is removed and not just hidden, so it cannot come back in a later frame.
    EXPECT_FALSE(app->state.notice.present());

    app->state.notice.set_error("Could not save", clock.now());
    // Far beyond the limit for information, to show that an error has no time limit.
    clock.advance(std::chrono::hours(1));
    app->update_status();
    EXPECT_EQ(app->state.status_line, "Could not save");
}

// Each part puts one finished take in the fake engine and lets a status pass collect it. The
// result's three fields are the saved path, a failure text and a take that was cut short.
TEST_F(AppCoreTest, StatusPassTakesBackgroundResults) {
    engine->run();
    engine->take = RecordingResult{std::string("/data/recordings/kestova-take-1700000000.wav"), {}, {}};
    app->update_status();
    EXPECT_EQ(app->state.status_line, "Saved WAV take: kestova-take-1700000000.wav");
    // A path that ends in a slash has no file name, so the notice uses a general one in place of
    // an empty text.
    engine->take = RecordingResult{std::string("/data/recordings/"), {}, {}};
    app->update_status();
    EXPECT_EQ(app->state.status_line, "Saved WAV take: kestova-take.wav");
    engine->take = RecordingResult{std::string("/data/recordings/take-\xff.wav"), {}, {}};  // not text
    app->update_status();
    EXPECT_EQ(app->state.status_line, "Saved WAV take: kestova-take.wav");
    engine->take = RecordingResult{{}, std::string("Disk full"), {}};
    app->update_status();
    EXPECT_EQ(app->state.status_line, "Disk full");
    // A take a full disk ended early says so, how much of it is kept and where, in the kit's
    // language.
    const platform::audio::CutShortTake cut{"/data/recordings/kestova-take-1.wav",
                                            "WAV write error: No space left on device", 96000, 48000};
    engine->take = RecordingResult{{}, {}, cut};
    // 96000 frames at 48000 Hz are the 2.0 s in the text. The take is partly kept, yet it counts
    // as an error, so it stays on screen until something replaces it.
    app->update_status();
    EXPECT_EQ(app->state.status_line,
              "WAV take cut short: WAV write error: No space left on device. 2.0 s kept in "
              "/data/recordings/kestova-take-1.wav");
    EXPECT_TRUE(app->state.notice.is_error());
    // The language is looked up when the notice is made. The sentence around it changes, while the
    // error text and the path stay as they came.
    app->chinese_texts = true;
    engine->take = RecordingResult{{}, {}, cut};
    app->update_status();
    EXPECT_EQ(app->state.status_line,
              "WAV 录音已提前结束：WAV write error: No space left on device。已保留 2.0 秒，位于 "
              "/data/recordings/kestova-take-1.wav");
}

// A take whose stream died (device unplugged, server gone) is finalised at once, so REC is free
// and the file complete without waiting for the program to end.
TEST_F(AppCoreTest, ATakeEndsWhenItsStreamFails) {
    engine->run();
    engine->is_recording = true;
    // A recording on a healthy stream is left running, so no toggle is sent.
    app->update_status();
    EXPECT_EQ(engine->toggles, 0);
    engine->stream_error = "audio output device is no longer available";
    // The stream error with a running recording makes the status pass send the toggle itself, with
    // no action from the user.
    app->update_status();
    EXPECT_EQ(engine->toggles, 1);
    engine->is_recording = false;  // the toggle stopped it
    // The error is still set but the recording has stopped. A second toggle now would start a new
    // take on a dead stream, so the count has to stay at 1.
    app->update_status();
    EXPECT_EQ(engine->toggles, 1);
}

// The texts of the audio panel at each stage: before the first start, after a start that brought
// nothing up, on a live stream, on one that reports an error and on one that is lost. The order
// matters, as each stage builds on the engine state left by the one before.
TEST_F(AppCoreTest, AudioTexts) {
    // Before the first start (the window's first frame) the audio is starting, not failing.
    app->update_status();
    EXPECT_EQ(app->state.status_line, "Starting audio");
    EXPECT_EQ(app->audio.audio_problem_text, std::nullopt);
    app->start_requested_audio();
    app->update_status();
    EXPECT_EQ(app->audio.audio_problem_text,
              std::optional<std::string>("Audio is not running. Choose a device, or try to open it again."));
    // With no meters and no stream the text uses -60 dB and 0.0 ms as placeholders.
    EXPECT_EQ(app->audio.audio_status_text, "-60 dB out · 0.0 ms buffer · idle");

    engine->run(48000, 256);
    backend::ChainMeterValues quiet;
    // Below the lowest value shown, so the text has to stop at -99 dB.
    quiet.output_db = -120.0f;
    engine->meter_values = quiet;
    app->update_status();
    EXPECT_EQ(app->audio.audio_problem_text, std::nullopt);
    // One buffer lasts 256 / 48000 s, which is 5.33 ms and is shown as 5.3.
    EXPECT_EQ(app->audio.audio_status_text, "-99 dB out · 5.3 ms buffer · live");
    engine->stream_error = "device lost";
    engine->no_input = true;
    app->update_status();
    // The stream's own error replaces the general advice. The status text ignores it and says
    // "output only" because the input is missing.
    EXPECT_EQ(app->audio.audio_problem_text, std::optional<std::string>("device lost"));
    EXPECT_EQ(app->audio.audio_status_text, "-99 dB out · 5.3 ms buffer · output only");
    // The device went away: nothing plays, whatever the engine's meters last held.
    engine->lost = true;
    engine->meter_values.reset();
    app->update_status();
    // Without meters the level falls back to -60 dB and the state to idle, while the buffer time
    // still comes from the stream description that is left.
    EXPECT_EQ(app->audio.audio_status_text, "-60 dB out · 5.3 ms buffer · idle");
}

// Plays the engine's worker by hand: a request is answered only when the test sets a reply and
// runs a status pass. It covers a request overtaken by a newer one, one the engine refuses and one
// that succeeds.
TEST_F(AppCoreTest, AudioSettingsReplies) {
    app->start_requested_audio();
    engine->run(48000, 256);
    // The fake stays in flight after this, since no reply is set yet.
    apply({Action::SetSampleRate{44100}});
    ASSERT_EQ(engine->applied.size(), 1u);
    // Changed again while the first one is in flight: submitted when the reply arrives.
    apply({Action::SetSampleRate{96000}});
    // The answer is for the first request, 44100, although 96000 is wanted by now. The status pass
    // compares the two and submits the newer one.
    AudioSettings answered = engine->applied[0];
    engine->reply = AudioSettingsReply{answered, true};
    engine->stream_info->settings = answered;
    engine->stream_info->sample_rate = 44100;
    app->update_status();
    ASSERT_EQ(engine->applied.back().sample_rate, 96000u);
    // The tuner follows the rate the stream really runs at, not the one still being asked for.
    EXPECT_EQ(app->audio.tuner.sample_rate(), 44100u);

    // The engine could not run them: back to the stream's settings, nothing stored.
    engine->reply = AudioSettingsReply{engine->applied.back(), false};
    app->update_status();
    // The refused 96000 is given up for what the stream runs now, so the dialog shows the settings
    // in use.
    EXPECT_EQ(app->audio.requested.sample_rate, 44100u);
    // Still the default: 44100 had been overtaken when it was answered, and 96000 failed, so
    // neither was stored.
    EXPECT_EQ(app->state.stored.audio.sample_rate, 48000u);

    // A successful request is written to the settings file.
    apply({Action::SetBufferFrames{512}});
    // Builds on the rate the request fell back to, so it asks for 44100 Hz with 512 frames. A
    // reply counts as current when it matches what is requested.
    AudioSettings ok = engine->applied.back();
    engine->reply = AudioSettingsReply{ok, true};
    engine->stream_info->settings = ok;
    app->update_status();
    // Read back from disk and not from memory, to show that the status pass also wrote the file.
    auto loaded = storage::settings_store::load();
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ(loaded.value().audio.buffer_frames, 512u);
    EXPECT_EQ(loaded.value().audio.sample_rate, 44100u);
}

TEST_F(AppCoreTest, DeviceScanRunsOnceAndReportsFailures) {
    // Counted on the scan's worker and read by the test, hence atomic.
    std::atomic<int> scans{0};
    std::promise<void> release;
    // A shared future can be copied, which the lister needs because it is kept in a std::function.
    auto gate = release.get_future().share();
    // The scan counts itself and then waits for the test, so it is still running when the dialog
    // is opened again.
    app->audio.device_lister = [&scans, gate]() -> DeviceListing {
        ++scans;
        gate.wait();
        return shared::DeviceLists{{"In 1"}, {"Out 1", "Out 2"}};
    };
    apply({Action::SetAudioSettingsOpen{true}});
    apply({Action::SetAudioSettingsOpen{false}});
    apply({Action::SetAudioSettingsOpen{true}});
    // Released only after the second opening. Released earlier, the first scan could be over by
    // then and a second one would be correct.
    release.set_value();
    std::optional<shared::DeviceLists> lists;
    ::testkit::wait_until([&] { return (lists = app->poll_device_scan()).has_value(); });
    ASSERT_TRUE(lists);
    // The second opening found a scan running and did not start another; both openings share its
    // result.
    EXPECT_EQ(scans.load(), 1);
    EXPECT_EQ(app->audio.device_lists.outputs.size(), 2u);

    // A plain string is the failure form of the listing, so this scan ends without any devices.
    app->audio.device_lister = []() -> DeviceListing { return std::string("no ALSA"); };
    apply({Action::SetAudioSettingsOpen{true}});
    ::testkit::wait_until([&] {
        // The status pass collects the scan's result, so the wait has to keep running it until the
        // scan is no longer marked as running.
        app->update_status();
        return !app->audio.device_scan.running();
    });
    EXPECT_EQ(app->state.status_line, "Could not list audio devices: no ALSA");
    // A failed scan leaves the earlier lists alone, so the user can still choose from them.
    EXPECT_EQ(app->audio.device_lists.outputs.size(), 2u);
}

TEST_F(AppCoreTest, TunerIsFedEveryFrameAndKeepsItsFloor) {
    // 4000 Hz is below the tuner's lowest rate and is raised to 8000.
    app->sync_tuner_rate(4000);
    EXPECT_EQ(app->audio.tuner.sample_rate(), 8000u);
    engine->run();
    engine->taps.assign(300, 0.1f);
    app->feed_tuner();
    // The samples pass through a buffer kept in the audio state, so its memory is reused from
    // frame to frame once it has grown.
    EXPECT_GE(app->audio.tap_buffer.capacity(), 300u);
    // The two rate changes below prove something only if samples were gathered, so the test stops
    // here when there are none.
    ASSERT_GT(app->audio.tuner.window_size(), 0u);
    app->sync_tuner_rate(8000);  // the same rate keeps what was gathered
    EXPECT_GT(app->audio.tuner.window_size(), 0u);
    app->sync_tuner_rate(44100);  // samples of the old rate are dropped
    EXPECT_EQ(app->audio.tuner.window_size(), 0u);
}

// ---- rig commands -----------------------------------------------------------------------------

TEST_F(AppCoreTest, SaveAsTrimsAndAsksBeforeReplacing) {
    // Edits the rack first, so that the rig being clean after the save is a change and not the
    // starting state.
    app->rig.current().tempo_bpm = 101.0f;
    apply({Action::SaveRigAs{"  Crunch  "}});
    EXPECT_EQ(app->rig.name(), "Crunch");
    EXPECT_EQ(app->rig.source(), RigSource::User);
    EXPECT_FALSE(app->rig.is_dirty());
    EXPECT_TRUE(fs::exists(presets() / "Crunch.kspreset.json"));
    // Saving also remembers the rig as the last one, with the user bank, for the next start.
    ASSERT_TRUE(app->state.stored.last_preset);
    EXPECT_EQ(app->state.stored.last_preset->bank, std::optional<std::string>("user"));

    app->rig.current().tempo_bpm = 102.0f;
    apply({Action::SaveRigAs{"crunch"}});
    // Names are compared without regard to case. The question carries the spelling already in the
    // bank, "Crunch" and not "crunch".
    EXPECT_EQ(app->state.ui_flags.pending_dialog, PendingDialog(PendingDialog::ConfirmReplace{"Crunch"}));
    // Still dirty, so nothing was saved while the question is open.
    EXPECT_TRUE(app->rig.is_dirty());
    apply({Action::AcceptPendingDialog{}});
    EXPECT_FALSE(app->rig.is_dirty());
    // Replacing keeps the existing spelling, so the bank does not end up with two files that
    // differ only in case.
    EXPECT_EQ(app->rig.name(), "Crunch");
    EXPECT_TRUE(app->state.ui_flags.pending_dialog.is_none());

    app->state.notice.clear();
    for (const char* blank : {" \t ", "\xE3\x80\x80\xC2\xA0"}) {  // ideographic and no-break spaces too
        app->state.notice.clear();
        apply({Action::SaveRigAs{blank}});
        EXPECT_EQ(notice(), "Give this voice a name before saving it");
    }
}

TEST_F(AppCoreTest, SaveCurrentOnAFactoryRigDoesNothing) {
    app->rig.current().tempo_bpm = 101.0f;
    apply({Action::SaveCurrentRig{}});
    EXPECT_TRUE(app->rig.is_dirty());
    // Accepts both a missing folder and an empty one, since creating the folder would not count as
    // saving a rig.
    EXPECT_FALSE(fs::exists(presets()) && !fs::is_empty(presets()));
}

// The long way out: the quit request asks, accepting it finds no user file and opens the save
// dialog, and the save that follows allows the close. In between, quit_after_save carries the
// intention from one step to the next.
TEST_F(AppCoreTest, QuitWithFactoryEditsNamesTheRigFirst) {
    app->rig.current().tempo_bpm = 101.0f;
    apply({Action::RequestQuit{}});
    apply({Action::AcceptPendingDialog{}});
    EXPECT_EQ(notice(), "Name this voice in your bank, then quit");
    EXPECT_TRUE(app->state.ui_flags.save_dialog_open);
    // Accepting the question must not close yet, or the edits would be lost before they have a
    // name.
    EXPECT_FALSE(app->state.close_allowed);
    apply({Action::SaveRigAs{"Mine"}});
    EXPECT_TRUE(app->state.close_allowed);
    EXPECT_FALSE(app->state.ui_flags.save_dialog_open);
}

TEST_F(AppCoreTest, LoadWithEditsAsksAndDeleteOfTheCurrentRigUnsavesIt) {
    // Makes a user rig to edit, load again and delete later on.
    apply({Action::SaveRigAs{"Crunch"}});
    app->rig.current().tempo_bpm = 130.0f;
    const std::string factory(domain::FACTORY_RIG_NAMES[1]);
    apply({Action::LoadRig{factory, RigBank::Factory}});
    ASSERT_TRUE(app->state.ui_flags.pending_dialog.get_if<PendingDialog::DiscardAndLoad>());
    apply({Action::CancelPendingDialog{}});
    // Cancelling keeps the edited rack; the load was only planned in the dialog.
    EXPECT_EQ(app->rig.current().tempo_bpm, 130.0f);
    apply({Action::LoadRig{factory, RigBank::Factory}});
    apply({Action::AcceptPendingDialog{}});
    EXPECT_EQ(app->rig.name(), factory);
    EXPECT_EQ(notice(), "Loaded " + factory);
    // A new rig may have another chain, so the module selection does not carry over from the old
    // one.
    EXPECT_EQ(app->state.ui_flags.selected_module, kNoModule);

    // No question this time, because the factory rig just loaded has no edits.
    apply({Action::LoadRig{"Crunch", RigBank::User}});
    EXPECT_EQ(app->rig.name(), "Crunch");
    apply({Action::RequestDeleteRig{"Crunch"}});
    apply({Action::AcceptPendingDialog{}});
    EXPECT_FALSE(fs::exists(presets() / "Crunch.kspreset.json"));
    // The file is gone but the sound stays: the rack remains loaded as an unsaved rig, so it can
    // be saved again.
    EXPECT_EQ(app->rig.name(), std::string(kUnsavedRigName));
    EXPECT_TRUE(app->rig.is_dirty());
    EXPECT_FALSE(app->state.stored.last_preset);
    auto loaded = storage::settings_store::load();
    ASSERT_TRUE(loaded.ok());
    // The forgotten rig is also cleared in the file, so the next start does not look for it.
    EXPECT_FALSE(loaded.value().last_preset);
}

// Two programs on one bank: the rigs one saves or deletes appear in and leave the other's list
// on its next status pass, and a click on a rig the other deleted says so and drops it.
TEST_F(AppCoreTest, TheRigListFollowsWhatAnotherProgramDoesInTheBank) {
    FakeEngine* other_engine = nullptr;
    // A second application over the same data directory, with its own engine and rig list, plays
    // the other program.
    std::unique_ptr<App> other = build_app(other_engine);
    // Looks at the user bank only, because a factory rig of the same name would hide a missing
    // entry.
    const auto listed = [](const App& a, const std::string& name) {
        const auto& list = a.rig.rig_list();
        return std::any_of(list.begin(), list.end(),
                           [&](const RigEntry& e) { return e.bank == RigBank::User && e.name == name; });
    };
    for (const char* name : {"Crunch", "Lead", "Clean"}) {
        SCOPED_TRACE(name);
        // Sent to the other application directly, since the fixture's apply() works on `app`.
        other->apply_actions(std::vector<Action>{Action::SaveRigAs{name}});
        ASSERT_TRUE(listed(*other, name));
        app->update_status();
        EXPECT_TRUE(listed(*app, name)) << "a rig saved by another program is not listed";
    }

    // Deleted elsewhere while this list still shows it, then clicked here.
    other->apply_actions(std::vector<Action>{Action::RequestDeleteRig{"Lead"}});
    other->apply_actions(std::vector<Action>{Action::AcceptPendingDialog{}});
    ASSERT_FALSE(fs::exists(presets() / "Lead.kspreset.json"));
    // No status pass has run here since the deletion, so the list is out of date on purpose.
    ASSERT_TRUE(listed(*app, "Lead"));
    apply({Action::LoadRig{"Lead", RigBank::User}});
    // Clicking the stale entry gives a clear message and also removes it from the list, without
    // waiting for the next status pass.
    EXPECT_EQ(notice(), "The file for Lead is no longer in the folder");
    EXPECT_FALSE(listed(*app, "Lead"));

    // Deleted by hand while nothing was clicked: gone on the next pass, the others kept.
    fs::remove(presets() / "Clean.kspreset.json");
    // Nothing tells the application about a file removed by hand; the status pass has to notice
    // the change in the folder.
    app->update_status();
    EXPECT_FALSE(listed(*app, "Clean"));
    EXPECT_TRUE(listed(*app, "Crunch"));
    // The whole folder gone: no user rigs.
    fs::remove_all(presets());
    // A missing folder reads as an empty bank and must not keep the old entries alive.
    app->update_status();
    EXPECT_FALSE(listed(*app, "Crunch"));
    other.reset();
}

TEST_F(AppCoreTest, QuitWithUserRigEditsSavesAndCloses) {
    apply({Action::SaveRigAs{"Crunch"}});
    app->rig.current().tempo_bpm = 140.0f;
    apply({Action::RequestQuit{}});
    // The `true` marks a user rig, which has a file to save to. The accept below can therefore
    // save under the rig's own name without asking for one.
    EXPECT_EQ(app->state.ui_flags.pending_dialog, PendingDialog(PendingDialog::UnsavedOnQuit{true}));
    apply({Action::AcceptPendingDialog{}});
    EXPECT_TRUE(app->state.close_allowed);
    // The close is allowed only when the rig is clean after the save, so the two checks belong
    // together.
    EXPECT_FALSE(app->rig.is_dirty());
}

TEST_F(AppCoreTest, DeletingAUserRigLeavesAFactoryRigOfTheSameNameAlone) {
    const std::string factory(domain::FACTORY_RIG_NAMES[3]);
    // Puts a user rig beside the factory rig of the same name, so that a name alone no longer says
    // which one is meant.
    apply({Action::SaveRigAs{factory}});
    apply({Action::LoadRig{factory, RigBank::Factory}});
    ASSERT_EQ(app->rig.source(), RigSource::Factory);
    apply({Action::RequestDeleteRig{factory}});
    apply({Action::AcceptPendingDialog{}});
    EXPECT_EQ(app->rig.name(), factory);
    // The deletion concerned the user bank. If it compared names only, the loaded factory rig
    // would be turned into an unsaved one.
    EXPECT_EQ(app->rig.source(), RigSource::Factory);
    EXPECT_FALSE(app->rig.is_dirty());
}

TEST_F(AppCoreTest, ExportAndImportTexts) {
    // An empty name is possible on the rig but not useful in a file, so the document gets "Custom
    // Rig" while the notice shows the name as it is.
    app->rig.set_name("");
    export_path = home / "out.kspreset.json";
    apply({Action::ExportRig{}});
    EXPECT_EQ(notice(), "Exported ");
    EXPECT_NE(read_file(*export_path).find("\"Custom Rig\""), std::string::npos);
    EXPECT_FALSE(app->rig.is_dirty() && app->rig.source() != RigSource::Factory);

    import_path = export_path;
    apply({Action::ImportRig{}});
    EXPECT_EQ(notice(), "Imported Custom Rig");
    EXPECT_EQ(app->rig.name(), "Custom Rig");
    // An imported rig is stored in the user's bank and is then the current rig.
    EXPECT_EQ(app->rig.source(), RigSource::User);

    import_path = home / "bad.kspreset.json";
    std::ofstream(*import_path) << "{ not json";
    apply({Action::ImportRig{}});
    // The position points at the "n" of "not", the third character, where a quoted key had to
    // begin.
    EXPECT_EQ(notice(), "Import failed: not valid preset JSON: key must be a string at line 1 column 3");

    // The document carries the trimmed name; the notice shows the rig's name as it is.
    export_path = home / "lead.kspreset.json";
    app->rig.set_name("\xC2\xA0 Lead ");
    apply({Action::ExportRig{}});
    // The dialog is offered the untrimmed name; trimming happens when the document is written.
    EXPECT_EQ(export_proposed, "\xC2\xA0 Lead ");
    EXPECT_EQ(notice(), "Exported \xC2\xA0 Lead ");
    EXPECT_NE(read_file(*export_path).find("\"name\": \"Lead\""), std::string::npos) << read_file(*export_path);

    export_path = home;  // a folder cannot be written as a file
    apply({Action::ExportRig{}});
    // The system's own text and number for a path that is a directory, here 21 as on Linux.
    EXPECT_EQ(notice(), "Export failed: Is a directory (os error 21)");

    // A folder that is not there is reported, not made.
    export_path = home / "no" / "such" / "x.kspreset.json";
    apply({Action::ExportRig{}});
    EXPECT_EQ(notice(), "Export failed: the folder " + (home / "no" / "such").string() + " does not exist");
    EXPECT_FALSE(fs::exists(home / "no"));
}

// Importing a rig over one of the same name, or over unsaved edits, asks first, as saving and
// loading do; the bank is untouched until the answer.
TEST_F(AppCoreTest, ImportAsksBeforeReplacingARigOrDiscardingEdits) {
    app->rig.current().tempo_bpm = 97.0f;
    apply({Action::SaveRigAs{"My Lead"}});
    const fs::path lead = presets() / "My Lead.kspreset.json";
    // The exact bytes are kept, to prove later that asking and cancelling leave the file alone.
    const std::string lead_before = read_file(lead);
    apply({Action::LoadRig{std::string(domain::FACTORY_RIG_NAMES[2]), RigBank::Factory}});
    app->rig.current().tempo_bpm = 133.0f;  // the loaded rig has unsaved edits

    // The file to import: a rig named "my lead".
    domain::RackState imported;
    // Three tempos tell the racks apart: 97 in the bank, 133 in the unsaved edits and 77 in the
    // file to import.
    imported.tempo_bpm = 77.0f;
    import_path = home / "shared.kspreset.json";
    // Differs from "My Lead" only in case, which is enough for the import to ask about the name.
    std::ofstream(*import_path) << domain::PresetDocument::from_rack_state("my lead", imported).encode().value();

    struct Case {
        const char* name;
        // One answer ends the import at the first question; two answers go on to the name
        // question.
        std::vector<Action> answers;  // to the edits prompt, then to the name prompt
        const char* stored;           // empty: nothing imported
        std::vector<std::string> files;
    };
    const std::vector<Case> cases{
        {"cancel the edits prompt", {Action::CancelPendingDialog{}}, "", {"My Lead"}},
        {"cancel the name prompt", {Action::AcceptPendingDialog{}, Action::CancelPendingDialog{}}, "", {"My Lead"}},
        {"keep both",
         {Action::AcceptPendingDialog{}, Action::KeepBothPendingDialog{}},
         "my lead 2",
         {"My Lead", "my lead 2"}},
        {"replace", {Action::AcceptPendingDialog{}, Action::AcceptPendingDialog{}}, "My Lead", {"My Lead"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Brings the bank back to one rig before each case; the original bytes of that rig are
        // written again just below, because a replace may have changed them.
        for (const auto& e : storage::preset_bank::list())
            if (e.name != "My Lead") fs::remove(e.path);
        std::ofstream(lead) << lead_before;
        apply({Action::LoadRig{std::string(domain::FACTORY_RIG_NAMES[2]), RigBank::Factory}});
        // Answers the question about discarding edits when the previous case left some behind.
        apply({Action::AcceptPendingDialog{}});
        app->rig.current().tempo_bpm = 133.0f;
        app->state.notice.clear();

        apply({Action::ImportRig{}});
        // The edits are asked about first and the name second, so a user who wants to keep the
        // edits is not asked about the name.
        ASSERT_TRUE(app->state.ui_flags.pending_dialog.get_if<PendingDialog::DiscardAndImport>());
        EXPECT_EQ(read_file(lead), lead_before);
        apply({c.answers[0]});
        if (c.answers.size() > 1) {
            // Points into the pending dialog itself, so it must be used before the next answer
            // replaces that dialog.
            const auto* over = app->state.ui_flags.pending_dialog.get_if<PendingDialog::ImportOverExisting>();
            ASSERT_TRUE(over);
            // The question names the rig in the bank with its own spelling, not the name from the
            // imported file.
            EXPECT_EQ(over->existing, "My Lead");
            EXPECT_EQ(read_file(lead), lead_before);
            EXPECT_EQ(app->rig.current().tempo_bpm, 133.0f);  // nothing discarded yet
            apply({c.answers[1]});
        }
        EXPECT_TRUE(app->state.ui_flags.pending_dialog.is_none());
        std::vector<std::string> files;
        for (const auto& e : storage::preset_bank::list()) files.push_back(e.name);
        // The file list shows the difference between the answers: keeping both adds "my lead 2",
        // while replacing leaves a single file.
        EXPECT_EQ(files, c.files);
        if (*c.stored == '\0') {
            // A cancel at either question leaves the bank, the edits and the notice untouched.
            EXPECT_EQ(read_file(lead), lead_before);
            EXPECT_EQ(app->rig.current().tempo_bpm, 133.0f);
            EXPECT_EQ(notice(), "<none>");
            continue;
        }
        EXPECT_EQ(notice(), std::string("Imported ") + c.stored);
        EXPECT_EQ(app->rig.name(), c.stored);
        EXPECT_EQ(app->rig.source(), RigSource::User);
        EXPECT_FALSE(app->rig.is_dirty());
        EXPECT_EQ(app->rig.current().tempo_bpm, 77.0f);
        auto stored = storage::preset_bank::read_document(presets() / (std::string(c.stored) + ".kspreset.json"));
        ASSERT_TRUE(stored);
        // The name inside the document has to match its file: renamed when both are kept, and in
        // the existing spelling when one is replaced.
        EXPECT_EQ(stored.value().name, c.stored);
        // Keeping both leaves the old file byte for byte the same; replacing has to change it.
        if (std::string_view(c.stored) == "my lead 2") EXPECT_EQ(read_file(lead), lead_before);
        else EXPECT_NE(read_file(lead), lead_before);
    }

    // Without edits and with a free name, nothing is asked.
    fs::remove(lead);
    // The last case ended with a clean rig and the file of that name has just been removed, so
    // neither question applies.
    apply({Action::ImportRig{}});
    EXPECT_TRUE(app->state.ui_flags.pending_dialog.is_none());
    EXPECT_EQ(notice(), "Imported my lead");
}

// The real dialog services with a zenity of the test's own first on PATH.
class FileDialogs : public AppCoreTest {
protected:
    void SetUp() override {
        // The base comes first, because the script folder is made inside its data directory.
        AppCoreTest::SetUp();
        bin = home / "bin";
        fs::create_directories(bin);
        // Kept to be restored later. getenv returns null for an unset variable, which a string
        // cannot be built from, so that case becomes an empty text.
        old_path = std::getenv("PATH") ? std::getenv("PATH") : "";
        ::setenv("PATH", (bin.string() + ":" + old_path).c_str(), 1);
        desktop = DesktopServices::system();
    }
    void TearDown() override {
        ::setenv("PATH", old_path.c_str(), 1);
        AppCoreTest::TearDown();
    }
    // Writes an executable shell script. What its body prints is the path the dialog answers with,
    // and writing it again changes the answer of the next dialog.
    void fake_zenity(const std::string& body) {
        const fs::path script = bin / "zenity";
        std::ofstream(script) << "#!/bin/sh\n" << body << "\n";
        fs::permissions(script, fs::perms::owner_all);
    }
    void make_system_app() {
        // Swaps the scripted dialogs for the real services. The new application and engine go into
        // the same fixture fields, so apply() and notice() work on them.
        app.reset();
        auto fake = std::make_unique<FakeEngine>();
        engine = fake.get();
        AppParts parts;
        parts.engine = std::move(fake);
        parts.clock = clock.source();
        parts.desktop = desktop;
        // Called from the dialog's worker, so the counter is atomic.
        parts.repaint = [this] { wakes.fetch_add(1); };
        app = std::make_unique<App>(std::move(parts));
    }

    fs::path bin;
    std::string old_path;
    DesktopServices desktop;
    std::atomic<int> wakes{0};
};

TEST_F(FileDialogs, TheDialogWaitsOnAWorkerWhileActionsGoOnAndItsCommandFollowsWhenItCloses) {
    const fs::path go = home / "go";
    const fs::path chosen = home / "Chosen.kspreset.json";
    app->rig.set_name("Chosen");
    export_path = chosen;
    // Uses the scripted dialogs to produce a valid preset file, which the real dialog is then made
    // to choose.
    apply({Action::ExportRig{}});
    // Until `go` exists the dialog stays open (at most a minute, so a broken test cannot hang).
    fake_zenity("i=0; while [ ! -e '" + go.string() + "' ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i+1)); done; echo '" +
                chosen.string() + "'");
    make_system_app();
    // Not through apply(), which would wait for the dialog to close and fail, because the script
    // is still waiting for its file.
    app->apply_actions(std::vector<Action>{Action::ImportRig{}});
    ASSERT_TRUE(app->file_dialog_open());
    // The interface goes on while the dialog is open: an edit applies at once, a second dialog
    // is not started over the open one.
    app->apply_actions(std::vector<Action>{Action::SetMasterLevel{-6.0f}, Action::ImportRig{}});
    // A status pass while the dialog is open must neither wait for it nor carry out its command.
    app->update_status();
    EXPECT_EQ(app->rig.current().master_level_db, -6.0f);
    EXPECT_TRUE(app->file_dialog_open());
    EXPECT_NE(app->rig.name(), "Chosen");
    // Creating this file ends the script's loop; it then prints the chosen path and exits.
    std::ofstream(go) << "";
    settle_file_dialog();
    // The edit made while the dialog was open is unsaved, so the import asks before dropping it.
    ASSERT_TRUE(app->state.ui_flags.pending_dialog.get_if<PendingDialog::DiscardAndImport>());
    // The dialog has closed, but the import is held back by the question about the edit.
    EXPECT_NE(app->rig.name(), "Chosen");
    app->apply_actions(std::vector<Action>{Action::AcceptPendingDialog{}});
    EXPECT_EQ(notice(), "Imported Chosen");
    EXPECT_EQ(app->rig.name(), "Chosen");
    // Without a wake from the worker, a window that is not being redrawn would not notice that the
    // dialog has closed.
    EXPECT_GE(wakes.load(), 1) << "the worker did not wake the window";
}

// zenity hands back what the user typed; a name without the preset ending is written with it.
TEST_F(FileDialogs, AnExportTypedWithoutItsEndingGetsIt) {
    make_system_app();
    app->rig.set_name("Gig");
    // One name without an ending and one with half of it: "gig2" becomes "gig2.kspreset.json", and
    // "gig3.json" becomes "gig3.kspreset.json" without a doubled ending.
    for (const char* typed : {"gig2", "gig3.json"}) {
        fake_zenity("echo '" + (home / typed).string() + "'");
        apply({Action::ExportRig{}});
        settle_file_dialog();
        EXPECT_EQ(notice(), "Exported Gig");
        // The typed path must not exist either, so the file was not first written there and then
        // copied.
        EXPECT_FALSE(fs::exists(home / typed)) << typed;
    }
    for (const char* written : {"gig2.kspreset.json", "gig3.kspreset.json"}) {
        // Read back as a document, to show that the corrected path holds a complete preset and not
        // just an empty file.
        auto document = storage::preset_bank::read_document(home / written);
        ASSERT_TRUE(document.ok()) << written;
        EXPECT_EQ(document.value().name, "Gig");
    }
}

TEST_F(FileDialogs, WithoutZenityEachCommandSaysSoInTheStatusLine) {
    ::setenv("PATH", bin.c_str(), 1);  // no zenity there
    make_system_app();
    // Covers the three commands that open a file dialog, with the notice cleared between them so
    // that each has to give its own answer.
    for (const Action& a : std::vector<Action>{Action::ImportRig{}, Action::ExportRig{}, Action::LoadCabinetIr{}}) {
        app->state.notice.clear();
        apply({a});
        EXPECT_EQ(notice(), "File dialogs need zenity (package zenity)");
        // The failed command must not count as an open dialog, or later ones would be held back.
        EXPECT_FALSE(app->file_dialog_open());
    }
}

TEST_F(AppCoreTest, RestoreOfTheLastRig) {
    const std::string factory(domain::FACTORY_RIG_NAMES[2]);
    // A user rig of the same name as a factory rig: without a bank word the user one wins.
    app->rig.current().tempo_bpm = 77.0f;
    // The user rig gets the tempo 77, which tells it apart from the factory rig of the same name.
    apply({Action::SaveRigAs{factory}});

    struct Case {
        const char* what;
        std::optional<std::string> bank;
        std::string name;
        std::string want_name;
        float want_tempo;  // 0: the default rig stays
        std::string want_notice;
    };
    // "Factory" with a capital letter is no bank tag, so it is treated as if no bank were stored,
    // and the user rig with 77 is found first.
    const Case cases[] = {
        {"no bank word: user first", std::nullopt, factory, factory, 77.0f, "<none>"},
        {"factory bank", std::string("factory"), factory, factory, -1.0f, "<none>"},
        {"unknown bank word counts as absent", std::string("Factory"), factory, factory, 77.0f, "<none>"},
        {"no match keeps the default", std::nullopt, "Nothing Like It", std::string(kDefaultRigName), 0.0f,
         "The file for Nothing Like It is no longer in the folder"},
        {"a user rig gone from the bank", std::string("user"), "Sunday Crunch", std::string(kDefaultRigName), 0.0f,
         "The file for Sunday Crunch is no longer in the folder"},
        {"a factory rig no longer made", std::string("factory"), "Old Glass", std::string(kDefaultRigName), 0.0f,
         "No factory voice named Old Glass"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        storage::StoredSettings stored;
        stored.last_preset = storage::StoredVoice{c.name, c.bank};
        // Starts again with the stored voice of the case and the default rig, while the user rig
        // saved above stays in the bank.
        make_app(stored);
        app->restore_last_rig();
        EXPECT_EQ(app->rig.name(), c.want_name);
        EXPECT_EQ(notice(), c.want_notice);
        app->update_status();
        if (c.want_notice != "<none>") {
            EXPECT_EQ(app->state.status_line, c.want_notice);
        }
        if (c.want_tempo > 0) {
            EXPECT_EQ(app->rig.current().tempo_bpm, c.want_tempo);
        }
        // A negative value stands for the factory rig: its tempo is not written down here, it only
        // has to differ from the user rig's 77.
        if (c.want_tempo < 0) {
            EXPECT_NE(app->rig.current().tempo_bpm, 77.0f);
        }
        // The restore comes before the audio start. Racks are sent only to a running engine, so
        // none may have been sent here.
        EXPECT_TRUE(engine->sent.empty());
    }
}

TEST_F(AppCoreTest, StartUpShowsTheInstallerNoteAndStartsAudioWithTheRestoredRig) {
    const std::string factory(domain::FACTORY_RIG_NAMES[4]);
    storage::StoredSettings stored;
    stored.last_preset = storage::StoredVoice{factory, std::string("factory")};
    // Different from the default 48000, so that the rate found at the start must come from the
    // stored settings.
    stored.audio.sample_rate = 44100;
    make_app(stored);
    // Already set after construction, before any status pass, so the window's first frame has a
    // text to show.
    EXPECT_EQ(app->state.status_line, "Starting audio");
    // The string is the installer's failure form. start_app sets it as an error, restores the rig,
    // starts the audio and ends with a status pass, in that order.
    start_app(*app, std::string("VST3 installation: The packaged VST3 bundle is incomplete."));
    EXPECT_EQ(app->rig.name(), factory);
    ASSERT_EQ(engine->started.size(), 1u);
    EXPECT_EQ(engine->started[0].sample_rate, 44100u);
    // The note is an error, so neither the restored rig nor the audio start pushes it out of the
    // line.
    EXPECT_EQ(app->state.status_line, "VST3 installation: The packaged VST3 bundle is incomplete.");
}

// The standalone program under the tables both hosts answer alike.
class StandaloneUnderTest final : public kestova::app::core::testing::HostUnderTest {
public:
    // Builds the application as the fixture above does, but with the export and folder answers
    // fixed; only the import file can be set from outside.
    StandaloneUnderTest() {
        AppParts parts;
        parts.engine = std::make_unique<FakeEngine>();
        parts.clock = clock_.source();
        parts.desktop.pick_ir_file = [] { return std::optional<fs::path>(); };
        parts.desktop.import_dialog = [this] { return import_; };
        parts.desktop.export_dialog = [](std::string_view) { return std::optional<fs::path>(); };
        parts.desktop.open_folder = [] { return result_core::Result<void, domain::RackError>(); };
        parts.desktop.take_folder_error = [] { return std::optional<std::string>(); };
        parts.desktop.dialogs_available = {};
        app_ = std::make_unique<App>(std::move(parts));
    }
    void act(std::vector<Action> actions) override {
        app_->apply_actions(actions);
        // The status pass runs before the check, so even actions that open no dialog get one pass.
        // The fixture's apply() differs in this.
        ASSERT_TRUE(::testkit::wait_until([&] {
            app_->update_status();
            return !app_->file_dialog_open();
        })) << "the file dialog never closed";
    }
    domain::RackState rack() override { return app_->rig.current(); }
    // Writes the rack directly, past the dispatcher and the undo history, so the tables can set up
    // a state without leaving an edit.
    void set_rack(const domain::RackState& rack) override { app_->rig.current() = rack; }
    UiFlags& flags() override { return app_->state.ui_flags; }
    // No notice and an empty one look the same here, both as an empty text.
    std::string status() override { return app_->state.notice.text().value_or(""); }
    std::optional<std::string> rig_name() override { return app_->rig.name(); }
    bool unsaved() override { return app_->rig.is_dirty(); }
    std::uint8_t slot() override { return app_->rig.active_slot() == Slot::A ? 0 : 1; }
    void answer_import(const fs::path& file) override { import_ = file; }
    // Names from the user bank only, in the order of the application's own list.
    std::vector<std::string> user_rigs() override {
        std::vector<std::string> names;
        for (const RigEntry& e : app_->rig.rig_list())
            if (e.bank == RigBank::User) names.push_back(e.name);
        return names;
    }

private:
    kestova::app::core::testing::FakeClock clock_;
    std::optional<fs::path> import_;
    // Declared last and so destroyed first: the application's callbacks use the clock and the
    // import path above, which have to outlive it.
    std::unique_ptr<App> app_;
};

// Runs the shared contract tests with this program as their one parameter. The maker ignores the
// directory it is given and returns a new application on each call.
INSTANTIATE_TEST_SUITE_P(Standalone, HostContract,
                         ::testing::Values(kestova::app::core::testing::HostMaker{
                             "Standalone",
                             [](const fs::path&) -> std::unique_ptr<kestova::app::core::testing::HostUnderTest> {
                                 return std::make_unique<StandaloneUnderTest>();
                             }}),
                         kestova::app::core::testing::host_name);

}  // namespace
