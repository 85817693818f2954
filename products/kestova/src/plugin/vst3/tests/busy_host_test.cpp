// A host keeps its controller side busy while the audio plays: a generic editor sets and reads
// parameters, an autosave asks for the state, automation arrives with the process data. None of it
// may cost the audio a block, and both sides must end up with the same rack.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "app/editor/editor_app.hpp"
#include "domain/parameter/address.hpp"
#include "gui_core/headless.hpp"
#include "host.hpp"
#include "plugin/vst3/component.hpp"
#include "plugin/core/plugin_bridge.hpp"
#include "plugin/core/state/wire.hpp"
#include "testkit/alloc_counter.hpp"

namespace kestova::plugin::vst3::test {
namespace {

namespace parameter = domain::parameter;

constexpr std::size_t kFrames = 32;
constexpr std::size_t kBlocksPerSecond = 48000 / kFrames;

// A plug-in object of the statically linked library, set up and processing.
struct Plugin {
    Instance plug;
    explicit Plugin(void* made) : plug(made) {
        EXPECT_EQ(plug.setup(48000.0, static_cast<int32_t>(kFrames)), V3_OK);
        plug.start();
    }
    static void* make() {
        void* made = nullptr;
        EXPECT_EQ(create_component(v3_component_iid, &made), V3_OK);
        return made;
    }
    Plugin() : Plugin(make()) {}
};

struct AudioRun {
    std::size_t silent = 0;
    std::size_t non_finite = 0;
    bool allocation_free = false;
};

// Plays `blocks` blocks of a steady 1500 Hz sine (one period per block) through the default rig,
// counting every block the plug-in flags as silent. Every 16th block carries host automation of
// the master level, so the host's changes race the controller's too. `done` counts finished blocks
// for the controller threads to pace themselves by.
AudioRun play(Instance& plug, std::size_t blocks, std::atomic<std::size_t>& done) {
    Block b(kFrames);
    for (std::size_t i = 0; i < kFrames; ++i) {
        b.in_left[i] = b.in_right[i] = 0.3f * std::sin(6.2831853f * static_cast<float>(i) / kFrames);
    }
    ParamChanges low, high;
    low.add(0, {{0, 0.55}});
    high.add(0, {{0, 0.85}});
    AudioRun run;
    testkit::ThreadAllocCounter counter;
    for (std::size_t n = 0; n < blocks; ++n) {
        ParamChanges* changes = n % 16 != 0 ? nullptr : (n / 16) % 2 ? &high : &low;
        if (b.run(plug, changes) != V3_OK) ++run.non_finite;
        if (b.out.channel_silence_bitset != 0) ++run.silent;
        for (std::size_t i = 0; i < kFrames; ++i) {
            if (!std::isfinite(b.out_left[i]) || !std::isfinite(b.out_right[i])) ++run.non_finite;
        }
        done.store(n + 1, std::memory_order_release);
    }
    run.allocation_free = counter.stats().clean();
    return run;
}

// Parameters a busy editor moves without the default rig ever falling silent: the master level
// (kept within -9..+12 dB), the tempo and the delay, which the default rig leaves off.
struct EditorMove {
    std::uint32_t id;
    double low, high;
};
constexpr EditorMove kMoves[] = {{0, 0.4, 1.0},  {113, 0.0, 1.0}, {92, 0.0, 1.0}, {93, 0.0, 1.0},
                                 {94, 0.0, 1.0}, {95, 0.0, 1.0},  {96, 0.0, 1.0}, {98, 0.0, 1.0}};

void move(Instance& plug, std::size_t step) {
    const EditorMove& m = kMoves[step % std::size(kMoves)];
    const double t = static_cast<double>((step * 7919) % 1000) / 999.0;
    EXPECT_EQ(plug.ctrl().set_parameter_normalised(plug.controller, m.id, m.low + (m.high - m.low) * t), V3_OK);
}

void read_everything(Instance& plug) {
    for (std::uint32_t id = 0; id < parameter::count; ++id) {
        const double v = plug.ctrl().get_parameter_normalised(plug.controller, id);
        EXPECT_TRUE(v >= 0.0 && v <= 1.0) << id;
    }
}

void save_state(Instance& plug) {
    MemoryStream s;
    EXPECT_EQ(plug.comp().get_state(plug.component, s.ptr()), V3_OK);
    EXPECT_GE(s.bytes.size(), 4u + 467u);
}

// Runs the controller threads beside the audio until it has played `blocks` blocks. Afterwards
// one more block takes the last sets, and both racks must then be the same.
AudioRun busy_run(Plugin& p, std::size_t blocks,
                  const std::vector<std::function<void(const std::atomic<std::size_t>&)>>& controllers) {
    std::atomic<std::size_t> done{0};
    std::vector<std::thread> threads;
    for (const auto& c : controllers) threads.emplace_back([&] { c(done); });
    AudioRun run = play(p.plug, blocks, done);
    for (auto& t : threads) t.join();
    Block last(kFrames);
    EXPECT_EQ(last.run(p.plug), V3_OK);
    MemoryStream state;
    EXPECT_EQ(p.plug.comp().get_state(p.plug.component, state.ptr()), V3_OK);
    const auto audio = core::state::wire::encode(audio_rack(p.plug.component));
    EXPECT_EQ(std::vector<std::uint8_t>(state.bytes.begin() + 4, state.bytes.end()), audio);
    return run;
}

// In accelerated time: 60 parameter sets a second and a 30 Hz read of every parameter, what a
// generic editor or our own does, with an autosave every second, paced by the audio's own clock.
TEST(BusyHost, PacedEditorNeverSilencesABlock) {
    Plugin p;
    constexpr std::size_t kBlocks = 100000;
    const auto editor = [&](const std::atomic<std::size_t>& done) {
        std::size_t sets = 0, reads = 0, saves = 0;
        while (true) {
            const std::size_t now = done.load(std::memory_order_acquire);
            if (now >= kBlocks) break;
            if (now * 60 >= sets * kBlocksPerSecond) move(p.plug, sets++);
            if (now * 30 >= reads * kBlocksPerSecond) {
                read_everything(p.plug);
                ++reads;
            }
            if (now >= saves * kBlocksPerSecond) {
                save_state(p.plug);
                ++saves;
            }
            std::this_thread::yield();
        }
    };
    const AudioRun run = busy_run(p, kBlocks, {editor});
    EXPECT_EQ(run.silent, 0u);
    EXPECT_EQ(run.non_finite, 0u);
    EXPECT_TRUE(run.allocation_free);
}

// A flood: two threads setting parameters, one reading every parameter and its text, one asking
// for the state, all as fast as they can.
TEST(BusyHost, FloodOfControllerCallsNeverSilencesABlock) {
    Plugin p;
    constexpr std::size_t kBlocks = 100000;
    const auto until_done = [&](std::function<void(std::size_t)> call) {
        return [call](const std::atomic<std::size_t>& done) {
            for (std::size_t step = 0; done.load(std::memory_order_acquire) < kBlocks; ++step) call(step);
        };
    };
    const AudioRun run = busy_run(
        p, kBlocks,
        {until_done([&](std::size_t step) { move(p.plug, 2 * step); }),
         until_done([&](std::size_t step) { move(p.plug, 2 * step + 1); }), until_done([&](std::size_t step) {
             read_everything(p.plug);
             v3_str_128 text{};
             EXPECT_EQ(
                 p.plug.ctrl().get_parameter_string_for_value(p.plug.controller, step % parameter::count, 0.5, text),
                 V3_OK);
             EXPECT_NE(p.plug.proc().get_tail_samples(p.plug.processor), 0u);  // the reverb is on
         }),
         until_done([&](std::size_t) { save_state(p.plug); })});
    EXPECT_EQ(run.silent, 0u);
    EXPECT_EQ(run.non_finite, 0u);
    EXPECT_TRUE(run.allocation_free);
}

// The open editor: one thread runs its passes and, between them, the idle turns that ask whether
// the plug-in changed, as fast as it can. Each of them reads the meters and the rate.
TEST(BusyHost, OpenEditorNeverSilencesABlock) {
    const std::filesystem::path home =
        std::filesystem::temp_directory_path() / ("kestova-busy-editor-" + std::to_string(::getpid()));
    ::setenv("KESTOVA_DATA_HOME", home.c_str(), 1);
    Plugin p;
    constexpr std::size_t kBlocks = 100000;
    gui_core::HeadlessContext h({1180, 760});
    app::editor::EditorApp editor(testing::host_bridge(p.plug.component));
    const auto pass = [&] {
        h.advance(0.016);
        h.run([&](gui_core::Ui& ui) { editor.ui(ui); });
    };
    pass();  // the first pass loads what later passes reuse; the audio has not started yet
    std::size_t passes = 0, turns = 0;
    const auto editor_thread = [&](const std::atomic<std::size_t>& done) {
        while (done.load(std::memory_order_acquire) < kBlocks) {
            pass();
            ++passes;
            for (int i = 0; i < 200 && done.load(std::memory_order_acquire) < kBlocks; ++i, ++turns)
                (void)editor.sync_from_plugin();
        }
    };
    const AudioRun run = busy_run(p, kBlocks, {editor_thread});
    EXPECT_GT(passes, 0u);
    EXPECT_GT(turns, 0u);
    EXPECT_EQ(run.silent, 0u) << passes << " passes, " << turns << " idle turns";
    EXPECT_EQ(run.non_finite, 0u);
    EXPECT_TRUE(run.allocation_free);
    std::filesystem::remove_all(home);
}

// A host saving the project in a loop while the audio plays.
TEST(BusyHost, GetStateInALoopNeverSilencesABlock) {
    Plugin p;
    constexpr std::size_t kBlocks = 10000;
    const AudioRun run = busy_run(p, kBlocks, {[&](const std::atomic<std::size_t>& done) {
                                      while (done.load(std::memory_order_acquire) < kBlocks) save_state(p.plug);
                                  }});
    EXPECT_EQ(run.silent, 0u);
    EXPECT_TRUE(run.allocation_free);
}

// The controller's reads follow both its own sets and the host's automation, in the order they
// happened: a set reaches the chain at the next block, and that block's own automation wins over
// it. (Races between the two are the flood's business: it checks both racks agree at the end.)
TEST(BusyHost, ReadsFollowSetsAndAutomationInOrder) {
    Plugin p;
    Instance& plug = p.plug;
    Block b(kFrames);
    ParamChanges to_02;
    to_02.add(0, {{0, 0.2}});
    ASSERT_EQ(b.run(plug, &to_02), V3_OK);
    EXPECT_NEAR(plug.ctrl().get_parameter_normalised(plug.controller, 0), 0.2, 1e-6);

    ASSERT_EQ(plug.ctrl().set_parameter_normalised(plug.controller, 0, 0.1), V3_OK);
    ASSERT_EQ(plug.ctrl().set_parameter_normalised(plug.controller, 0, 0.7), V3_OK);  // the newest wins
    EXPECT_NEAR(plug.ctrl().get_parameter_normalised(plug.controller, 0), 0.7, 1e-6);
    EXPECT_NEAR(audio_rack(plug.component).master_level_db, 36.0f * 0.2f - 24.0f, 1e-4);
    ASSERT_EQ(b.run(plug), V3_OK);
    EXPECT_NEAR(audio_rack(plug.component).master_level_db, 36.0f * 0.7f - 24.0f, 1e-4);
    EXPECT_NEAR(plug.ctrl().get_parameter_normalised(plug.controller, 0), 0.7, 1e-6);

    ASSERT_EQ(plug.ctrl().set_parameter_normalised(plug.controller, 0, 0.9), V3_OK);
    ParamChanges to_03;
    to_03.add(0, {{0, 0.3}});
    ASSERT_EQ(b.run(plug, &to_03), V3_OK);
    EXPECT_NEAR(plug.ctrl().get_parameter_normalised(plug.controller, 0), 0.3, 1e-6);
    EXPECT_NEAR(audio_rack(plug.component).master_level_db, 36.0f * 0.3f - 24.0f, 1e-4);

    // A controller set reaches the chain exactly as the same change sent with the block would.
    Plugin other;
    ParamChanges to_06;
    to_06.add(0, {{0, 0.6}});
    Block x(kFrames), y(kFrames);
    for (std::size_t i = 0; i < kFrames; ++i) x.in_left[i] = x.in_right[i] = y.in_left[i] = y.in_right[i] = 0.01f * i;
    Plugin fresh;
    ASSERT_EQ(fresh.plug.ctrl().set_parameter_normalised(fresh.plug.controller, 0, 0.6), V3_OK);
    ASSERT_EQ(x.run(fresh.plug), V3_OK);
    ASSERT_EQ(y.run(other.plug, &to_06), V3_OK);
    EXPECT_EQ(x.out_left, y.out_left);
    EXPECT_EQ(x.out_right, y.out_right);
}

// A loaded state replaces what came before it on both sides: a set the audio has not taken yet
// and automation the controller has not read yet are not applied over it afterwards.
TEST(BusyHost, LoadedStateSupersedesEarlierSetsAndAutomation) {
    Plugin p;
    Instance& plug = p.plug;
    Block b(kFrames);
    ParamChanges to_02;
    to_02.add(0, {{0, 0.2}});
    ASSERT_EQ(b.run(plug, &to_02), V3_OK);
    ASSERT_EQ(plug.ctrl().set_parameter_normalised(plug.controller, 113, 1.0), V3_OK);

    const auto record = core::state::wire::encode(domain::RackState::make_default());
    MemoryStream s;
    const auto n = static_cast<std::uint32_t>(record.size());
    for (int i = 0; i < 4; ++i) s.bytes.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
    for (const std::uint8_t byte : record) s.bytes.push_back(byte);
    ASSERT_EQ(plug.comp().set_state(plug.component, s.ptr()), V3_OK);
    // Later traffic on other parameters makes each side look at every word again.
    ASSERT_EQ(plug.ctrl().set_parameter_normalised(plug.controller, 92, 0.5), V3_OK);
    ParamChanges delay_feedback;
    delay_feedback.add(93, {{0, 0.5}});
    ASSERT_EQ(b.run(plug, &delay_feedback), V3_OK);

    EXPECT_DOUBLE_EQ(plug.ctrl().get_parameter_normalised(plug.controller, 0), static_cast<double>(0.6666667f));
    EXPECT_DOUBLE_EQ(plug.ctrl().get_parameter_normalised(plug.controller, 113), static_cast<double>(0.36363637f));
    // What a decode of the record holds, on both sides.
    domain::RackState loaded;
    ASSERT_TRUE(core::state::wire::decode(record, loaded).ok());
    domain::parameter::set_normalized(92, loaded, 0.5f);
    domain::parameter::set_normalized(93, loaded, 0.5f);
    loaded.sanitize();
    EXPECT_EQ(core::state::wire::encode(audio_rack(plug.component)), core::state::wire::encode(loaded));
    MemoryStream out;
    ASSERT_EQ(plug.comp().get_state(plug.component, out.ptr()), V3_OK);
    EXPECT_EQ(std::vector<std::uint8_t>(out.bytes.begin() + 4, out.bytes.end()), core::state::wire::encode(loaded));
}

}  // namespace
}  // namespace kestova::plugin::vst3::test
