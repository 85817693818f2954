#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <mutex>
#include <thread>

#include "backend/render/offline.hpp"
#include "backend/render/riff.hpp"
#include "domain/parameter/address.hpp"
#include "domain/rack_state.hpp"
#include "host.hpp"
#include "plugin/vst3/component.hpp"
#include "testkit/alloc_counter.hpp"

namespace kestova::plugin::vst3::test {
namespace {

std::string bus_name(const v3_bus_info& info) { return from_utf16(info.bus_name); }

TEST(Buses, CountsInfoAndArrangements) {
    Instance plug;
    EXPECT_EQ(plug.comp().get_bus_count(plug.component, V3_AUDIO, V3_INPUT), 1);
    EXPECT_EQ(plug.comp().get_bus_count(plug.component, V3_AUDIO, V3_OUTPUT), 1);
    EXPECT_EQ(plug.comp().get_bus_count(plug.component, V3_EVENT, V3_INPUT), 0);

    v3_bus_info info{};
    EXPECT_EQ(plug.comp().get_bus_info(plug.component, V3_AUDIO, V3_INPUT, 1, &info), V3_INVALID_ARG);
    EXPECT_EQ(plug.comp().get_bus_info(plug.component, V3_EVENT, V3_INPUT, 0, &info), V3_INVALID_ARG);
    ASSERT_EQ(plug.comp().get_bus_info(plug.component, V3_AUDIO, V3_INPUT, 0, &info), V3_OK);
    EXPECT_EQ(info.channel_count, 2);
    EXPECT_EQ(bus_name(info), "Stereo");
    EXPECT_EQ(info.flags, 1u);

    v3_speaker_arrangement mono = 0x80000, stereo = 3;
    // A mono output is refused and the input stays stereo.
    EXPECT_EQ(plug.proc().set_bus_arrangements(plug.processor, &stereo, 1, &mono, 1), V3_FALSE);
    EXPECT_EQ(plug.proc().set_bus_arrangements(plug.processor, nullptr, 0, &stereo, 1), V3_FALSE);
    v3_speaker_arrangement got = 0;
    ASSERT_EQ(plug.proc().get_bus_arrangement(plug.processor, V3_INPUT, 0, &got), V3_OK);
    EXPECT_EQ(got, 3u);

    ASSERT_EQ(plug.proc().set_bus_arrangements(plug.processor, &mono, 1, &stereo, 1), V3_OK);
    ASSERT_EQ(plug.comp().get_bus_info(plug.component, V3_AUDIO, V3_INPUT, 0, &info), V3_OK);
    EXPECT_EQ(info.channel_count, 1);
    EXPECT_EQ(bus_name(info), "Guitar In");
    ASSERT_EQ(plug.comp().get_bus_info(plug.component, V3_AUDIO, V3_OUTPUT, 0, &info), V3_OK);
    EXPECT_EQ(info.channel_count, 2);
    EXPECT_EQ(bus_name(info), "Stereo");
    ASSERT_EQ(plug.proc().get_bus_arrangement(plug.processor, V3_OUTPUT, 0, &got), V3_OK);
    EXPECT_EQ(got, 3u);
    EXPECT_EQ(plug.proc().get_bus_arrangement(plug.processor, V3_INPUT, 1, &got), V3_INVALID_ARG);

    EXPECT_EQ(plug.proc().can_process_sample_size(plug.processor, V3_SAMPLE_32), V3_TRUE);
    EXPECT_EQ(plug.proc().can_process_sample_size(plug.processor, V3_SAMPLE_64), V3_FALSE);
    EXPECT_EQ(plug.proc().get_latency_samples(plug.processor), 0u);
}

TEST(Setup, RatesAndBlockSizes) {
    Instance plug;
    struct Case {
        double rate;
        int32_t block;
        v3_result expected;
    };
    const Case cases[] = {
        {8000.0, 512, V3_OK},
        {384000.0, 512, V3_OK},
        {7999.9, 512, V3_INVALID_ARG},
        {std::numeric_limits<double>::quiet_NaN(), 512, V3_INVALID_ARG},
        {384000.5, 512, V3_INVALID_ARG},
        {44100.0, 9000, V3_INVALID_ARG},
        {44100.0, 0, V3_INVALID_ARG},
        {44100.0, 8192, V3_OK},
    };
    for (const auto& c : cases) EXPECT_EQ(plug.setup(c.rate, c.block), c.expected) << c.rate << " " << c.block;
    EXPECT_EQ(plug.setup(48000.0, 512, V3_SAMPLE_64), V3_FALSE);
    EXPECT_EQ(plug.proc().setup_processing(plug.processor, nullptr), V3_INVALID_ARG);
    plug.comp().set_active(plug.component, 1);
    EXPECT_EQ(plug.setup(48000.0), V3_INVALID_ARG);
}

// A host feeding a riff through the default rig hears exactly the engine's own offline render.
TEST(Process, RiffThroughDefaultRigMatchesOfflineRender) {
    const auto riff = backend::riff::render_riff(backend::riff::DemoRiff::RockRiff, 48000);
    const auto expected = backend::render::render_offline(domain::RackState::make_default(), 48000, riff);

    Instance plug;
    ASSERT_EQ(plug.setup(48000.0, 1024), V3_OK);
    plug.start();
    std::vector<float> left, right;
    for (std::size_t start = 0; start < riff.size(); start += 1024) {
        const std::size_t n = std::min<std::size_t>(1024, riff.size() - start);
        Block b(n);
        std::copy_n(riff.data() + start, n, b.in_left.data());
        std::copy_n(riff.data() + start, n, b.in_right.data());
        ASSERT_EQ(b.run(plug), V3_OK);
        left.insert(left.end(), b.out_left.begin(), b.out_left.end());
        right.insert(right.end(), b.out_right.begin(), b.out_right.end());
    }
    ASSERT_EQ(left.size(), expected.left.size());
    double energy = 0;
    for (std::size_t i = 0; i < left.size(); ++i) {
        ASSERT_EQ(left[i], expected.left[i]) << i;
        ASSERT_EQ(right[i], expected.right[i]) << i;
        energy += static_cast<double>(left[i]) * left[i];
    }
    EXPECT_GT(energy, 1.0);
}

// The delay switched off after a phrase and on again once the phrase has died away plays no
// more than it would have left on: it starts from silence, not from what it held.
TEST(Process, DelaySwitchedOnAgainPlaysNoGhostOfOldInput) {
    constexpr std::size_t kN = 256;
    const auto id = [](domain::ParameterKind kind, std::uint8_t control) {
        return *domain::ParameterAddress::to_id({kind, 13, control});
    };
    const std::uint32_t enabled = id(domain::ParameterKind::ModuleEnabled, 0);
    const std::uint32_t feedback = id(domain::ParameterKind::ModuleControl, 1);
    const auto rms_4_to_5s = [&](bool switch_off) {
        Instance plug;
        EXPECT_EQ(plug.setup(48000.0, kN), V3_OK);
        plug.start();
        double sum = 0.0;
        std::size_t count = 0;
        for (std::size_t b = 0; b < 5 * 48000 / kN; ++b) {
            ParamChanges changes;
            const double t = static_cast<double>(b * kN) / 48000.0;
            if (b == 0) {
                changes.add(enabled, {{0, 1.0}});
                changes.add(feedback, {{0, 0.6 / 0.92}});
            } else if (switch_off && b == 1 * 48000 / kN) {
                changes.add(enabled, {{0, 0.0}});
            } else if (switch_off && b == 4 * 48000 / kN) {
                changes.add(enabled, {{0, 1.0}});
            }
            Block block(kN);
            for (std::size_t i = 0; i < kN; ++i) {
                const std::size_t frame = b * kN + i;
                const float x = frame < 38400 ? 0.4f * std::sin(6.2831853f * 110.0f * frame / 48000.0f) : 0.0f;
                block.in_left[i] = block.in_right[i] = x;
            }
            EXPECT_EQ(block.run(plug, &changes), V3_OK);
            if (t < 4.0) continue;
            for (std::size_t i = 0; i < kN; ++i, count += 2) {
                sum += double(block.out_left[i]) * block.out_left[i] + double(block.out_right[i]) * block.out_right[i];
            }
        }
        return 10.0 * std::log10(std::max(sum / static_cast<double>(count), 1e-40));
    };
    const double left_on = rms_4_to_5s(false), again = rms_4_to_5s(true);
    std::printf("delay switched on again %.1f dBFS RMS, left on %.1f\n", again, left_on);
    EXPECT_TRUE(again <= left_on + 3.0 || again < -60.0) << again << " dBFS against " << left_on;
}

TEST(Process, MonoInputFeedsBothChannels) {
    const auto riff = backend::riff::render_riff(backend::riff::DemoRiff::CleanArp, 48000);
    const std::size_t n = 4096;
    Instance mono, stereo;
    v3_speaker_arrangement m = 0x80000, s = 3;
    ASSERT_EQ(mono.proc().set_bus_arrangements(mono.processor, &m, 1, &s, 1), V3_OK);
    mono.start();
    stereo.start();
    Block a(n, 1), b(n, 2);
    std::copy_n(riff.data(), n, a.in_left.data());
    std::fill(a.in_right.begin(), a.in_right.end(), 0.5f);  // not a channel of a mono bus
    std::copy_n(riff.data(), n, b.in_left.data());
    std::copy_n(riff.data(), n, b.in_right.data());
    ASSERT_EQ(a.run(mono), V3_OK);
    ASSERT_EQ(b.run(stereo), V3_OK);
    EXPECT_EQ(a.out_left, b.out_left);
    EXPECT_EQ(a.out_right, b.out_right);
}

TEST(Process, ThreePointQueueAppliesOnlyTheLastValue) {
    Instance plug;
    plug.start();
    ParamChanges changes;
    changes.add(0, {{0, 0.1}, {10, 0.9}, {20, 0.25}});
    changes.add(500, {{0, 1.0}});  // unknown ids never reach the rack
    Block b(64);
    {
        testkit::ThreadAllocCounter c;
        ASSERT_EQ(b.run(plug, &changes), V3_OK);
        EXPECT_TRUE(c.stats().clean());
    }
    EXPECT_DOUBLE_EQ(plug.ctrl().get_parameter_normalised(plug.controller, 0), static_cast<double>(0.25f));

    // n = 0 still applies changes and leaves the buffers alone.
    ParamChanges later;
    later.add(113, {{0, 0.5}});
    Block empty(8);
    empty.data.nframes = 0;
    ASSERT_EQ(empty.run(plug, &later), V3_OK);
    EXPECT_DOUBLE_EQ(plug.ctrl().get_parameter_normalised(plug.controller, 113), 0.5);
    EXPECT_EQ(empty.out_left[0], 7.0f);
}

TEST(Process, InactiveOutputsSilenceButTakesChanges) {
    Instance plug;
    Block b(32);
    std::fill(b.in_left.begin(), b.in_left.end(), 0.5f);
    ParamChanges changes;
    changes.add(0, {{0, 1.0}});
    ASSERT_EQ(b.run(plug, &changes), V3_OK);
    EXPECT_EQ(b.out.channel_silence_bitset, 3u);
    EXPECT_EQ(b.out_left, std::vector<float>(32, 0.0f));
    EXPECT_DOUBLE_EQ(plug.ctrl().get_parameter_normalised(plug.controller, 0), 1.0);

    plug.start();
    plug.comp().set_active(plug.component, 0);  // also stops processing
    plug.comp().set_active(plug.component, 1);
    Block c(32);
    std::fill(c.in_left.begin(), c.in_left.end(), 0.5f);
    ASSERT_EQ(c.run(plug), V3_OK);
    EXPECT_EQ(c.out.channel_silence_bitset, 3u);
}

TEST(Process, RejectsBadLayouts) {
    Instance plug;
    plug.start();
    {
        Block b(16);
        b.out.num_channels = 1;
        EXPECT_EQ(b.run(plug), V3_INVALID_ARG);
        EXPECT_EQ(b.out_left[0], 7.0f);
    }
    {
        Block b(16);
        b.out_ptrs[1] = b.out_left.data() + 4;  // overlapping channels
        EXPECT_EQ(b.run(plug), V3_INVALID_ARG);
    }
    {
        Block b(16);
        b.data.symbolic_sample_size = V3_SAMPLE_64;
        EXPECT_EQ(b.run(plug), V3_INVALID_ARG);
    }
    {
        ASSERT_EQ(plug.proc().set_processing(plug.processor, 0), V3_OK);
        plug.comp().set_active(plug.component, 0);
        ASSERT_EQ(plug.setup(48000.0, 32), V3_OK);
        plug.start();
        Block b(64);
        EXPECT_EQ(b.run(plug), V3_INVALID_ARG);
    }
    {
        Block b(16);
        b.in_ptrs[0] = nullptr;
        EXPECT_EQ(b.run(plug), V3_INVALID_ARG);
    }
    EXPECT_EQ(plug.proc().process(plug.processor, nullptr), V3_INVALID_ARG);
}

// The same buffers as input and output are processed in place.
TEST(Process, InPlaceBuffers) {
    const auto riff = backend::riff::render_riff(backend::riff::DemoRiff::LeadSolo, 48000);
    Instance a, b;
    a.start();
    b.start();
    Block copy(512), same(512);
    std::copy_n(riff.data(), 512, copy.in_left.data());
    std::copy_n(riff.data(), 512, copy.in_right.data());
    std::copy_n(riff.data(), 512, same.out_left.data());
    std::copy_n(riff.data(), 512, same.out_right.data());
    same.in_ptrs[0] = same.out_left.data();
    same.in_ptrs[1] = same.out_right.data();
    ASSERT_EQ(copy.run(a), V3_OK);
    ASSERT_EQ(same.run(b), V3_OK);
    EXPECT_EQ(copy.out_left, same.out_left);
}

// A started plug-in of the linked library (null when it could not be made) and one block of
// steady input carrying two of the host's changes (parameter 0 to 0.9, parameter 7 to 0), for the
// tests that hold one of the plug-in's locks while the audio plays it.
struct BlockUnderLock {
    std::unique_ptr<Instance> plug;
    Block block{256};
    ParamChanges changes;
    BlockUnderLock() {
        void* made = nullptr;
        if (create_component(v3_component_iid, &made) != V3_OK) return;
        plug = std::make_unique<Instance>(made);
        plug->start();
        std::fill(block.in_left.begin(), block.in_left.end(), 0.3f);
        std::fill(block.in_right.begin(), block.in_right.end(), 0.3f);
        changes.add(0, {{0, 0.9}});
        changes.add(7, {{0, 0.0}});
    }
    // Plays the block on an audio thread of its own, which must allocate nothing; the output's
    // silence flags.
    std::uint64_t run_on_audio_thread() {
        std::uint64_t flags = ~std::uint64_t{0};
        std::thread audio([&] {
            testkit::ThreadAllocCounter c;
            EXPECT_EQ(block.run(*plug, &changes), V3_OK);
            EXPECT_TRUE(c.stats().clean());
            flags = block.out.channel_silence_bitset;
        });
        audio.join();
        return flags;
    }
};

// A controller call in progress (its lock held) never costs the audio a block: process plays,
// allocates nothing, and the host's changes of the block reach the controller's reads once the
// call is over.
TEST(Process, HeldControllerLockNeverSilencesABlock) {
    BlockUnderLock b;
    ASSERT_NE(b.plug, nullptr);
    Instance& plug = *b.plug;
    std::unique_lock<std::mutex> held(engine_of(plug.component).controller_lock());
    const std::uint64_t flags = b.run_on_audio_thread();
    held.unlock();
    EXPECT_EQ(flags, 0u);
    EXPECT_NE(b.block.out_left, std::vector<float>(256, 0.0f));
    EXPECT_NEAR(plug.ctrl().get_parameter_normalised(plug.controller, 0), 0.9, 1e-6);
    EXPECT_EQ(plug.ctrl().get_parameter_normalised(plug.controller, 7), 0.0);
}

// Only loading a state or building a chain holds the engine lock. A block that meets it is
// silent; the host's changes of that block are kept and applied in the next block that gets the
// lock, and the controller keeps answering meanwhile.
TEST(Process, HeldEngineLockGivesSilenceAndKeepsChanges) {
    BlockUnderLock b;
    ASSERT_NE(b.plug, nullptr);
    Instance& plug = *b.plug;
    std::unique_lock<std::mutex> held(engine_of(plug.component).engine_lock());
    const std::uint64_t flags = b.run_on_audio_thread();
    EXPECT_EQ(flags, 3u);
    EXPECT_EQ(b.block.out_left, std::vector<float>(256, 0.0f));
    EXPECT_EQ(b.block.out_right, std::vector<float>(256, 0.0f));
    // Not yet applied anywhere; a controller set meanwhile does not wait for the lock.
    EXPECT_DOUBLE_EQ(plug.ctrl().get_parameter_normalised(plug.controller, 0), static_cast<double>(0.6666667f));
    EXPECT_EQ(plug.ctrl().set_parameter_normalised(plug.controller, 113, 0.5), V3_OK);
    MemoryStream state;
    EXPECT_EQ(plug.comp().get_state(plug.component, state.ptr()), V3_OK);
    held.unlock();

    Block next(256);
    ASSERT_EQ(next.run(plug), V3_OK);
    EXPECT_NEAR(plug.ctrl().get_parameter_normalised(plug.controller, 0), 0.9, 1e-6);
    EXPECT_EQ(plug.ctrl().get_parameter_normalised(plug.controller, 7), 0.0);
    const domain::RackState played = audio_rack(plug.component);
    EXPECT_FLOAT_EQ(played.tempo_bpm, 150.0f);
    EXPECT_FALSE(played.module(domain::ModuleKind::Gate).enabled);
}

// Output parameter changes as a host hands them over: it records every queue the plug-in asks
// for, and the plug-in never asks for one.
struct OutputChanges {
    ParamChanges::Table table{{&MemoryStream::qi, &MemoryStream::ref, &MemoryStream::ref},
                              {&ParamChanges::count, &get, &add}};
    const ParamChanges::Table* vtbl = &table;
    int asked = 0;
    v3_param_changes** ptr() { return reinterpret_cast<v3_param_changes**>(this); }
    static v3_param_value_queue** V3_API get(void*, int32_t) { return nullptr; }
    static v3_param_value_queue** V3_API add(void* p, v3_param_id*, int32_t*) {
        ++static_cast<OutputChanges*>(p)->asked;
        return nullptr;
    }
};

constexpr v3_param_id kMasterLevel = 0;
constexpr v3_param_id kBypass = 114;
constexpr double kDefaultLevel = static_cast<double>(0.6666667f);  // 0 dB on −24..+12

// The bus layouts hosts flush with, from nothing at all to a full stereo pair.
enum class Layout { NoBuses, NullBusArrays, ZeroChannels, ZeroChannelsWithArrays, NullChannels, Full };

void lay_out(Block& b, Layout layout) {
    switch (layout) {
        case Layout::NoBuses:
            b.data.num_input_buses = b.data.num_output_buses = 0;
            b.data.inputs = b.data.outputs = nullptr;
            break;
        case Layout::NullBusArrays: b.data.inputs = b.data.outputs = nullptr; break;
        case Layout::ZeroChannels:
            b.in.num_channels = b.out.num_channels = 0;
            b.in.channel_buffers_32 = b.out.channel_buffers_32 = nullptr;
            break;
        case Layout::ZeroChannelsWithArrays: b.in.num_channels = b.out.num_channels = 0; break;
        case Layout::NullChannels: b.in_ptrs[0] = b.in_ptrs[1] = b.out_ptrs[0] = b.out_ptrs[1] = nullptr; break;
        case Layout::Full: break;
    }
}

// A block of 0 samples takes its parameter changes whatever its buses hold, in and out of
// processing, allocates nothing, touches no buffer and no silence flag and asks for no output
// change; the values hold in the next block the chain plays. With samples to process, only the
// full layout is accepted: a refused block takes none of its changes.
TEST(Flush, TakesChangesWhateverTheBusesHold) {
    const Layout layouts[] = {Layout::NoBuses,      Layout::NullBusArrays,
                              Layout::ZeroChannels, Layout::ZeroChannelsWithArrays,
                              Layout::NullChannels, Layout::Full};
    for (const Layout layout : layouts) {
        for (const std::int32_t n : {0, 16}) {
            for (const bool with_changes : {true, false}) {
                for (const bool live : {true, false}) {
                    const auto where = ::testing::Message()
                                       << "layout " << static_cast<int>(layout) << " n " << n
                                       << (with_changes ? " changes" : " none") << (live ? " live" : " stopped");
                    void* made = nullptr;
                    ASSERT_EQ(create_component(v3_component_iid, &made), V3_OK);
                    Instance plug(made);
                    if (live) plug.start();
                    ParamChanges changes;
                    changes.add(kMasterLevel, {{0, 0.2}});
                    changes.add(kBypass, {{0, 1.0}});
                    OutputChanges output;
                    Block b(16);
                    lay_out(b, layout);
                    b.data.nframes = n;
                    b.data.output_params = output.ptr();
                    b.out.channel_silence_bitset = 0xA5;
                    const bool accepted = n == 0 || layout == Layout::Full;
                    {
                        testkit::ThreadAllocCounter c;
                        EXPECT_EQ(b.run(plug, with_changes ? &changes : nullptr), accepted ? V3_OK : V3_INVALID_ARG)
                            << where;
                        EXPECT_TRUE(c.stats().clean()) << where;
                    }
                    EXPECT_EQ(output.asked, 0) << where;
                    if (n == 0 || !accepted) {
                        EXPECT_EQ(b.out_left, std::vector<float>(16, 7.0f)) << where;
                        EXPECT_EQ(b.out_right, std::vector<float>(16, 7.0f)) << where;
                        EXPECT_EQ(b.out.channel_silence_bitset, 0xA5u) << where;
                    }

                    Block next(64);
                    ASSERT_EQ(next.run(plug), V3_OK) << where;
                    const bool taken = accepted && with_changes;
                    EXPECT_NEAR(plug.ctrl().get_parameter_normalised(plug.controller, kMasterLevel),
                                taken ? 0.2 : kDefaultLevel, 1e-6)
                        << where;
                    EXPECT_EQ(plug.ctrl().get_parameter_normalised(plug.controller, kBypass), taken ? 1.0 : 0.0)
                        << where;
                    const domain::RackState played = audio_rack(plug.component);
                    EXPECT_NEAR(played.master_level_db, taken ? -16.8f : 0.0f, 1e-4) << where;
                    EXPECT_EQ(played.bypass, taken) << where;
                }
            }
        }
    }
}

// A flush that meets the engine lock busy still answers at once and leaves the buses alone; its
// changes are kept and played from the next block that gets the lock.
TEST(Flush, BusyEngineLockKeepsTheChangesForTheNextBlock) {
    void* made = nullptr;
    ASSERT_EQ(create_component(v3_component_iid, &made), V3_OK);
    Instance plug(made);
    plug.start();
    ParamChanges changes;
    changes.add(kMasterLevel, {{0, 0.2}});
    Block flush(16);
    lay_out(flush, Layout::NoBuses);
    flush.data.nframes = 0;
    {
        std::unique_lock<std::mutex> held(engine_of(plug.component).engine_lock());
        std::thread audio([&] {
            testkit::ThreadAllocCounter c;
            EXPECT_EQ(flush.run(plug, &changes), V3_OK);
            EXPECT_TRUE(c.stats().clean());
        });
        audio.join();
    }
    EXPECT_NEAR(plug.ctrl().get_parameter_normalised(plug.controller, kMasterLevel), kDefaultLevel, 1e-6);
    Block next(64);
    ASSERT_EQ(next.run(plug), V3_OK);
    EXPECT_NEAR(plug.ctrl().get_parameter_normalised(plug.controller, kMasterLevel), 0.2, 1e-6);
    EXPECT_NEAR(audio_rack(plug.component).master_level_db, -16.8f, 1e-4);
}

// Bypass sent by a flush without buffers is part of the state the component then saves: loaded
// into a new component, and into a controller as its component state, it is still on.
TEST(Flush, BypassSentByFlushPersistsThroughState) {
    void* made = nullptr;
    ASSERT_EQ(create_component(v3_component_iid, &made), V3_OK);
    Instance plug(made);
    plug.start();
    ParamChanges changes;
    changes.add(kBypass, {{0, 1.0}});
    Block flush(16);
    lay_out(flush, Layout::NoBuses);
    flush.data.nframes = 0;
    ASSERT_EQ(flush.run(plug, &changes), V3_OK);
    MemoryStream saved;
    ASSERT_EQ(plug.comp().get_state(plug.component, saved.ptr()), V3_OK);

    void* other = nullptr;
    ASSERT_EQ(create_component(v3_component_iid, &other), V3_OK);
    Instance loaded(other);
    MemoryStream for_component, for_controller;
    for_component.bytes = for_controller.bytes = saved.bytes;
    ASSERT_EQ(loaded.comp().set_state(loaded.component, for_component.ptr()), V3_OK);
    EXPECT_EQ(loaded.ctrl().get_parameter_normalised(loaded.controller, kBypass), 1.0);
    EXPECT_TRUE(audio_rack(loaded.component).bypass);

    Instance controller;
    ASSERT_EQ(controller.ctrl().set_component_state(controller.controller, for_controller.ptr()), V3_OK);
    EXPECT_EQ(controller.ctrl().get_parameter_normalised(controller.controller, kBypass), 1.0);
}

// With the limiter off a bypassed chain passes the input straight through; a host still never
// receives a non-finite sample.
TEST(Process, NonFiniteSamplesBecomeZero) {
    Instance plug;
    plug.start();
    ParamChanges changes;
    changes.add(114, {{0, 1.0}});  // bypass
    changes.add(112, {{0, 0.0}});  // master Peak Guard off
    changes.add(111, {{0, 0.0}});  // Peak Guard module off
    Block b(64);
    std::fill(b.in_left.begin(), b.in_left.end(), 0.25f);
    std::fill(b.in_right.begin(), b.in_right.end(), 0.25f);
    b.in_left[3] = std::numeric_limits<float>::quiet_NaN();
    b.in_right[5] = std::numeric_limits<float>::infinity();
    ASSERT_EQ(b.run(plug, &changes), V3_OK);
    for (std::size_t i = 0; i < 64; ++i) {
        EXPECT_TRUE(std::isfinite(b.out_left[i])) << i;
        EXPECT_TRUE(std::isfinite(b.out_right[i])) << i;
    }
    EXPECT_EQ(b.out.channel_silence_bitset, 0u);
}

// Each channel is flagged silent on its own: a channel of zeros, negative zeros, denormals or
// non-finite samples only is silent, one sample anywhere in the block that is heard is not.
TEST(Process, SilenceFlagsFollowEachChannel) {
    constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    struct Channel {
        float fill;
        std::size_t at;
        float value;
    };
    struct Case {
        Channel left, right;
        std::uint32_t flags;
    };
    const Case cases[] = {
        {{0.0f, 3, kNan}, {0.25f, 0, 0.25f}, 1u},
        {{0.25f, 0, 0.25f}, {0.0f, 5, kInf}, 2u},
        {{1e-40f, 0, 1e-40f}, {-0.0f, 63, -kInf}, 3u},
        {{0.0f, 63, 0.5f}, {0.0f, 0, -0.5f}, 0u},
    };
    for (const Case& c : cases) {
        Instance plug;
        plug.start();
        ParamChanges changes;
        changes.add(114, {{0, 1.0}});  // bypass: the input passes straight through
        changes.add(112, {{0, 0.0}});  // master Peak Guard off
        changes.add(111, {{0, 0.0}});  // Peak Guard module off
        Block b(64);
        std::fill(b.in_left.begin(), b.in_left.end(), c.left.fill);
        std::fill(b.in_right.begin(), b.in_right.end(), c.right.fill);
        b.in_left[c.left.at] = c.left.value;
        b.in_right[c.right.at] = c.right.value;
        ASSERT_EQ(b.run(plug, &changes), V3_OK);
        EXPECT_EQ(b.out.channel_silence_bitset, c.flags) << c.left.fill << " " << c.right.fill;
        for (std::size_t i = 0; i < 64; ++i) ASSERT_TRUE(std::isfinite(b.out_left[i]) && std::isfinite(b.out_right[i]));
    }
}

// Twenty blocks of 3.0e38 (finite, so nothing zeroes them on the way in), then a clean signal:
// the plug-in plays again within a block, with every module kind alone in the chain and with the
// default rig, and allocates nothing in process on the way.
TEST(Process, HugeFiniteInputThenCleanInputPlaysWithinABlock) {
    constexpr std::uint32_t kEnabledIds[] = {7, 15, 20, 25, 33, 44, 50, 61, 69, 74, 80, 86, 91, 98, 106, 111};
    constexpr std::size_t kN = 512;
    for (int only = -1; only < 16; ++only) {
        Instance plug;
        ASSERT_EQ(plug.setup(48000.0, kN), V3_OK);
        plug.start();
        ParamChanges rig;
        if (only >= 0) {
            for (int k = 0; k < 16; ++k) rig.add(kEnabledIds[k], {{0, k == only ? 1.0 : 0.0}});
        }
        Block huge(kN), clean(kN);
        std::fill(huge.in_left.begin(), huge.in_left.end(), 3.0e38f);
        std::fill(huge.in_right.begin(), huge.in_right.end(), 3.0e38f);
        for (std::size_t i = 0; i < kN; ++i) {
            clean.in_left[i] = clean.in_right[i] = 0.3f * std::sin(0.0575f * static_cast<float>(i));
        }
        testkit::ThreadAllocCounter counter;
        for (int block = 0; block < 20; ++block) ASSERT_EQ(huge.run(plug, block == 0 ? &rig : nullptr), V3_OK);
        std::uint32_t flags[3] = {};
        float peak[3] = {};
        for (int block = 0; block < 3; ++block) {
            ASSERT_EQ(clean.run(plug), V3_OK);
            flags[block] = clean.out.channel_silence_bitset;
            for (std::size_t i = 0; i < kN; ++i) peak[block] = std::max(peak[block], std::fabs(clean.out_left[i]));
        }
        EXPECT_TRUE(counter.stats().clean()) << only;
        for (int block = 1; block < 3; ++block) {
            EXPECT_EQ(flags[block], 0u) << "module " << only << " block " << block;
            EXPECT_GT(peak[block], 0.01f) << "module " << only << " block " << block;
        }
    }
}

// The chain runs flushed to zero (the engine's float mode), and the host gets its own MXCSR back,
// sticky flags included: the chain's arithmetic raises the inexact flag, which must not leak out.
TEST(Process, GivesTheHostItsFloatModeBack) {
    Instance plug;
    plug.start();
    const auto riff = backend::riff::render_riff(backend::riff::DemoRiff::RockRiff, 48000);
    Block b(256);
    std::copy_n(riff.data(), 256, b.in_left.data());
    std::copy_n(riff.data(), 256, b.in_right.data());
    const unsigned original = _mm_getcsr();
    const unsigned host = (original & ~0x803Fu) | 0x1u;  // no FTZ/DAZ, the invalid flag raised
    _mm_setcsr(host);
    const auto result = b.run(plug);
    const unsigned after = _mm_getcsr();
    _mm_setcsr(original);
    ASSERT_EQ(result, V3_OK);
    EXPECT_EQ(after, host);
}

}  // namespace
}  // namespace kestova::plugin::vst3::test
