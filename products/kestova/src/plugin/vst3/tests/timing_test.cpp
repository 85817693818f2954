// What the host is told of the chain's delay and ring-out, against what impulses through the
// plug-in show, and how a change of the delay reaches the host's handler.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "domain/rack_state.hpp"
#include "host.hpp"
#include "plugin/core/state/wire.hpp"
#include "plugin/vst3/component.hpp"

namespace kestova::plugin::vst3::test {
namespace timing_test {
namespace {

using domain::ModuleKind;
using domain::RackState;

constexpr v3_param_id kPitchOn = 20;
constexpr v3_param_id kLevel = 0;

RackState only(std::initializer_list<ModuleKind> kinds) {
    RackState rack;
    rack.chain = domain::ChainOrder::from_kinds(kinds);
    for (auto& m : rack.modules) m.enabled = false;
    for (const ModuleKind kind : kinds) rack.module(kind).enabled = true;
    rack.master_limiter = false;
    return rack;
}

RackState with_pitch(RackState rack) {
    rack.module(ModuleKind::Pitch).enabled = true;
    return rack;
}

v3_result load(const Instance& plug, const RackState& rack) {
    const auto record = core::state::wire::encode(rack);
    MemoryStream s;
    const auto n = static_cast<std::uint32_t>(record.size());
    for (int i = 0; i < 4; ++i) s.bytes.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
    s.bytes.insert(s.bytes.end(), record.begin(), record.end());
    return plug.comp().set_state(plug.component, s.ptr());
}

// The plug-in's output for a mono input, played in host blocks of 512.
std::vector<float> play(const Instance& plug, const std::vector<float>& input) {
    constexpr std::size_t kBlock = 512;
    std::vector<float> out;
    out.reserve(input.size());
    for (std::size_t at = 0; at < input.size(); at += kBlock) {
        const std::size_t n = std::min(kBlock, input.size() - at);
        Block b(n, 1);
        std::copy_n(input.begin() + static_cast<std::ptrdiff_t>(at), n, b.in_left.begin());
        EXPECT_EQ(b.run(plug), V3_OK);
        for (std::size_t i = 0; i < n; ++i) out.push_back(0.5f * (b.out_left[i] + b.out_right[i]));
    }
    return out;
}

struct Response {
    std::size_t onset;     // frames until half the response's energy has come out
    std::size_t ring_out;  // frames after the impulse until it stays below -80 dB of its peak
};

Response measure(std::span<const float> y) {
    double total = 0.0;
    float peak = 0.0f;
    for (const float v : y) {
        total += double{v} * v;
        peak = std::max(peak, std::fabs(v));
    }
    Response r{0, 0};
    double run = 0.0;
    bool half = false;
    for (std::size_t i = 0; i < y.size(); ++i) {
        run += double{y[i]} * y[i];
        if (!half && run >= total / 2) {
            r.onset = i;
            half = true;
        }
        if (std::fabs(y[i]) > peak * 1e-4f) r.ring_out = i;
    }
    return r;
}

struct TimingCase {
    std::string name;
    RackState rack;
    double rate;
    bool endless;
};

// Impulses a second apart, each measured until the next: its median energy delay (averaged over
// the impulses) against the latency, its ring-out against the tail.
TEST(Timing, ReportedLatencyAndTailMatchImpulsesThroughTheRack) {
    const std::vector<TimingCase> cases = {
        {"default rig", RackState::make_default(), 48000, true},
        {"default rig and Drop Pitch", with_pitch(RackState::make_default()), 48000, true},
        {"Drop Pitch only", only({ModuleKind::Pitch}), 48000, false},
        {"Drop Pitch only at 96 kHz", only({ModuleKind::Pitch}), 96000, false},
        {"Tube Amp only", only({ModuleKind::Amp}), 48000, false},
        {"Cabinet only", only({ModuleKind::Cab}), 48000, false},
        {"amp, cabinet and Drop Pitch", only({ModuleKind::Pitch, ModuleKind::Amp, ModuleKind::Cab}), 48000, false},
    };
    for (const TimingCase& c : cases) {
        SCOPED_TRACE(c.name);
        Instance plug;
        ASSERT_EQ(plug.setup(c.rate), V3_OK);
        ASSERT_EQ(load(plug, c.rack), V3_OK);
        plug.start();
        const auto latency = plug.proc().get_latency_samples(plug.processor);
        const auto tail = plug.proc().get_tail_samples(plug.processor);

        const auto rate = static_cast<std::size_t>(c.rate);
        const std::size_t settle = rate / 2;
        const std::size_t gap = rate;
        constexpr std::size_t kImpulses = 12;
        std::vector<float> input(settle + kImpulses * gap, 0.0f);
        const auto impulse_at = [&](std::size_t k) { return settle + k * gap + 97 * k; };
        for (std::size_t k = 0; k < kImpulses; ++k) input[impulse_at(k)] = 0.5f;
        const std::vector<float> out = play(plug, input);

        double onsets = 0.0;
        std::size_t longest = 0;
        for (std::size_t k = 0; k < kImpulses; ++k) {
            const std::size_t at = impulse_at(k);
            const std::size_t end = settle + (k + 1) * gap;
            const Response r = measure(std::span<const float>(out).subspan(at, end - at));
            onsets += static_cast<double>(r.onset);
            longest = std::max(longest, r.ring_out);
            if (!c.endless) {
                EXPECT_LE(r.ring_out, tail) << "impulse " << k;
            }
        }
        // Over impulses that meet the shifter's taps all over their sweep.
        const double onset = onsets / kImpulses;

        if (c.rack.module(ModuleKind::Pitch).enabled) {
            // Drop Pitch's delay, within a tenth.
            EXPECT_GT(latency, 0u);
            EXPECT_NEAR(onset, static_cast<double>(latency), 0.1 * latency);
        } else {
            // A few frames of oversampling filters and convolution count as none.
            EXPECT_EQ(latency, 0u);
            EXPECT_LE(onset, 48.0);
        }
        if (c.endless) {
            EXPECT_EQ(tail, kInfiniteTail);
        } else {
            // Long enough for every impulse, and not so long that a host keeps playing silence.
            EXPECT_GT(longest, 0u);
            EXPECT_LE(tail, 2 * longest + rate / 20);
        }
    }
}

TEST(Timing, TailCountsEveryModuleThatRings) {
    Instance plug;
    // The default rig's reverb rings for as long as Freeze holds it.
    EXPECT_EQ(plug.proc().get_tail_samples(plug.processor), kInfiniteTail);
    plug.ctrl().set_parameter_normalised(plug.controller, 106, 0.0);  // reverb off
    const auto without_reverb = plug.proc().get_tail_samples(plug.processor);
    EXPECT_NE(without_reverb, kInfiniteTail);
    EXPECT_GT(without_reverb, 0u);                                   // the amp and the cabinet still ring
    plug.ctrl().set_parameter_normalised(plug.controller, 80, 1.0);  // chorus on
    EXPECT_EQ(plug.proc().get_tail_samples(plug.processor), kInfiniteTail);

    // An enabled delay that is not in the chain rings nothing; gain stages ring not at all.
    RackState rack = only({ModuleKind::Gate, ModuleKind::Comp, ModuleKind::Tremolo, ModuleKind::Limiter});
    rack.module(ModuleKind::Delay).enabled = true;
    ASSERT_EQ(load(plug, rack), V3_OK);
    EXPECT_EQ(plug.proc().get_tail_samples(plug.processor), 0u);
    // Bypassed, the plug-in passes its input through at once.
    rack = with_pitch(RackState::make_default());
    rack.bypass = true;
    ASSERT_EQ(load(plug, rack), V3_OK);
    EXPECT_EQ(plug.proc().get_tail_samples(plug.processor), 0u);
    EXPECT_EQ(plug.proc().get_latency_samples(plug.processor), 0u);
}

// A host's component handler that records each restart with the thread it came on.
struct RestartHandler {
    struct Table {
        v3_funknown u;
        v3_component_handler h;
    };
    const Table* vtbl;
    std::mutex lock;
    std::vector<std::pair<int32_t, std::thread::id>> restarts;
    // What the host reads when told, as a host does.
    void* processor = nullptr;
    std::vector<std::uint32_t> latencies;

    static v3_result V3_API qi(void* self, const v3_tuid iid, void** out) {
        *out = nullptr;
        if (std::memcmp(iid, v3_funknown_iid, 16) == 0 || std::memcmp(iid, v3_component_handler_iid, 16) == 0)
            *out = self;
        return *out ? V3_OK : V3_NO_INTERFACE;
    }
    static uint32_t V3_API ref(void*) { return 1; }
    static v3_result V3_API edit(void*, v3_param_id) { return V3_OK; }
    static v3_result V3_API perform(void*, v3_param_id, double) { return V3_OK; }
    static v3_result V3_API restart(void* self, int32_t flags) {
        auto* h = static_cast<RestartHandler*>(self);
        std::uint32_t latency = 0;
        if (h->processor != nullptr) latency = table<ProcessorTable>(h->processor)->p.get_latency_samples(h->processor);
        std::lock_guard<std::mutex> guard(h->lock);
        h->restarts.emplace_back(flags, std::this_thread::get_id());
        h->latencies.push_back(latency);
        return V3_OK;
    }
    static constexpr Table kTable{{&qi, &ref, &ref}, {&edit, &perform, &edit, &restart}};

    RestartHandler() : vtbl(&kTable) {}
    RestartHandler(const RestartHandler&) = delete;
    v3_component_handler** ptr() { return reinterpret_cast<v3_component_handler**>(this); }
    std::size_t count() {
        std::lock_guard<std::mutex> guard(lock);
        return restarts.size();
    }
};

class LatencyChange : public ::testing::Test {
protected:
    void SetUp() override {
        handler_.processor = plug_.processor;
        ASSERT_EQ(plug_.setup(48000, 512), V3_OK);
        ASSERT_EQ(plug_.ctrl().set_component_handler(plug_.controller, handler_.ptr()), V3_OK);
        plug_.start();
        ASSERT_EQ(plug_.proc().get_latency_samples(plug_.processor), 0u);
    }
    void TearDown() override {
        // Every restart came on the thread that gave the handler, with the latency flag.
        for (const auto& [flags, thread] : handler_.restarts) {
            EXPECT_EQ(flags, V3_RESTART_LATENCY_CHANGED);
            EXPECT_EQ(thread, ui_thread_);
        }
        plug_.ctrl().set_component_handler(plug_.controller, nullptr);
    }
    // What the host read when it was told last.
    std::uint32_t told() {
        std::lock_guard<std::mutex> guard(handler_.lock);
        return handler_.latencies.empty() ? 0 : handler_.latencies.back();
    }
    // A block of the host's automation, played on a thread of its own as the host's audio thread.
    void automate_on_audio_thread(v3_param_id id, double value) {
        std::thread audio([&] {
            ParamChanges changes;
            changes.add(id, {{0, value}});
            Block b(512);
            EXPECT_EQ(b.run(plug_, &changes), V3_OK);
        });
        audio.join();
    }

    Instance plug_;
    RestartHandler handler_;
    const std::thread::id ui_thread_ = std::this_thread::get_id();
};

TEST_F(LatencyChange, HostControlSwitchingDropPitchTellsTheHost) {
    plug_.ctrl().set_parameter_normalised(plug_.controller, kPitchOn, 1.0);
    ASSERT_EQ(handler_.count(), 1u);
    EXPECT_EQ(told(), 1440u);  // half of Drop Pitch's 60 ms window at 48 kHz
    // A change that leaves the delay as it is tells nothing.
    plug_.ctrl().set_parameter_normalised(plug_.controller, kLevel, 0.3);
    plug_.ctrl().set_parameter_normalised(plug_.controller, kPitchOn, 1.0);
    EXPECT_EQ(handler_.count(), 1u);
    plug_.ctrl().set_parameter_normalised(plug_.controller, kPitchOn, 0.0);
    ASSERT_EQ(handler_.count(), 2u);
    EXPECT_EQ(told(), 0u);
}

TEST_F(LatencyChange, AutomationIsToldOnTheUiThreadNotTheAudioThread) {
    automate_on_audio_thread(kPitchOn, 1.0);
    EXPECT_EQ(handler_.count(), 0u);
    // The host's next look at the parameters, on its UI thread, tells it.
    (void)plug_.ctrl().get_parameter_normalised(plug_.controller, kPitchOn);
    ASSERT_EQ(handler_.count(), 1u);
    EXPECT_EQ(told(), 1440u);
    automate_on_audio_thread(kPitchOn, 0.0);
    EXPECT_EQ(handler_.count(), 1u);
    (void)plug_.ctrl().get_parameter_normalised(plug_.controller, kLevel);
    ASSERT_EQ(handler_.count(), 2u);
    EXPECT_EQ(told(), 0u);
}

TEST_F(LatencyChange, EditorSwitchingDropPitchTellsTheHostFromTheUiThreadOnly) {
    const auto bridge = testing::host_bridge(plug_.component);
    // An editor on a thread of its own (a frame surface) changes it: the host hears of it on its
    // UI thread.
    std::thread editor([&] {
        bridge->begin_edit(kPitchOn);
        bridge->set_parameter(kPitchOn, 1.0f);
        bridge->end_edit(kPitchOn);
    });
    editor.join();
    EXPECT_EQ(handler_.count(), 0u);
    (void)plug_.ctrl().get_parameter_normalised(plug_.controller, kPitchOn);
    ASSERT_EQ(handler_.count(), 1u);
    EXPECT_EQ(told(), 1440u);
    // An editor on the UI thread: at once.
    bridge->begin_edit(kPitchOn);
    bridge->set_parameter(kPitchOn, 0.0f);
    ASSERT_EQ(handler_.count(), 2u);
    EXPECT_EQ(told(), 0u);
    bridge->end_edit(kPitchOn);
    // A whole rig with Drop Pitch, as a rig load replaces it and marks the project changed.
    bridge->replace_rack(with_pitch(RackState::make_default()));
    bridge->mark_project_changed();
    ASSERT_EQ(handler_.count(), 3u);
    EXPECT_EQ(told(), 1440u);
}

TEST_F(LatencyChange, StateLoadAndRateTellTheNewDelay) {
    ASSERT_EQ(load(plug_, with_pitch(RackState::make_default())), V3_OK);
    ASSERT_EQ(handler_.count(), 1u);
    EXPECT_EQ(told(), 1440u);
    // At another rate the window is another number of frames; the host asks after the set-up.
    plug_.comp().set_active(plug_.component, 0);
    ASSERT_EQ(plug_.setup(96000, 512), V3_OK);
    EXPECT_EQ(plug_.proc().get_latency_samples(plug_.processor), 2048u);  // the window's 4096-frame cap
    (void)plug_.ctrl().get_parameter_normalised(plug_.controller, kLevel);
    EXPECT_EQ(handler_.count(), 1u);
}

}  // namespace
}  // namespace timing_test
}  // namespace kestova::plugin::vst3::test
