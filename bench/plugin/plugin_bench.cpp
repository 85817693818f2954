// The plug-in's process against the bare chain it plays, on the same input, at 48000 Hz in
// blocks of 256 frames: a strummed riff and a plucked phrase (the demo riffs "Rock Riff" and
// "Clean Arp"), each with the plug-in's default rig.
//
// The plug-in is the built bundle, opened with dlopen and made through its factory's
// createInstance, set up and started as a host does, and called through its IAudioProcessor table
// with the host's own input and output buffers and an empty parameter-change list (what a host
// hands over when nothing is automated). BM_*Automated also sends one automated point of the
// master level with every block, and hands the same rack to the reference chain each block.
// The reference is a PreparedChain of the same rig, fed the same blocks by copying them into
// its buffers, with flush-to-zero and denormals-are-zero set as the plug-in sets them.
//
// Times are the benchmark thread's CPU time (CLOCK_THREAD_CPUTIME_ID), so other processes on the
// machine do not count against either side. One iteration plays the whole phrase through each
// side in turn. "plugin_vs_chain" is the plug-in's time over the chain's; "plugin_rt" and
// "chain_rt" are audio time over processing time.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "backend/chain/float_mode.hpp"
#include "backend/chain/prepared.hpp"
#include "backend/render/riff.hpp"
#include "domain/parameter/address.hpp"
#include "domain/rack_state.hpp"
#include "plugin/vst3/vst3.hpp"

namespace {

using kestova::backend::PreparedChain;
using kestova::backend::riff::DemoRiff;
using kestova::domain::RackState;

constexpr std::uint32_t kRate = 48000;
constexpr std::size_t kBlock = 256;

double thread_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

template <class T>
T& table(void* iface) {
    return **static_cast<T**>(iface);
}

struct ProcessorTable {
    v3_funknown unknown;
    v3_audio_processor processor;
};
struct ComponentTable {
    v3_funknown unknown;
    v3_plugin_base base;
    v3_component component;
};
struct FactoryTable {
    v3_funknown unknown;
    v3_plugin_factory factory;
};

// The host's parameter changes of one block: no queue, or one queue with one point.
class Changes {
public:
    Changes() = default;
    void set(v3_param_id id, double value) {
        queue_.id = id;
        queue_.value = value;
        count_ = 1;
    }
    v3_param_changes** ptr() { return reinterpret_cast<v3_param_changes**>(&self_); }

private:
    struct Queue {
        const void* table;
        v3_param_id id = 0;
        double value = 0;
    };
    static v3_result V3_API query(void*, const v3_tuid, void** obj) {
        *obj = nullptr;
        return V3_NO_INTERFACE;
    }
    static uint32_t V3_API ref(void*) { return 1; }
    static v3_param_id V3_API queue_id(void* q) { return static_cast<Queue*>(q)->id; }
    static int32_t V3_API point_count(void*) { return 1; }
    static v3_result V3_API point(void* q, int32_t, int32_t* offset, double* value) {
        *offset = 0;
        *value = static_cast<Queue*>(q)->value;
        return V3_OK;
    }
    static v3_result V3_API add_point(void*, int32_t, double, int32_t*) { return V3_FALSE; }
    static int32_t V3_API count(void* p) { return static_cast<Self*>(p)->owner->count_; }
    static v3_param_value_queue** V3_API data(void* p, int32_t) {
        return reinterpret_cast<v3_param_value_queue**>(&static_cast<Self*>(p)->owner->queue_);
    }
    static v3_param_value_queue** V3_API add_data(void*, v3_param_id*, int32_t*) { return nullptr; }

    struct QueueTable {
        v3_funknown unknown;
        v3_param_value_queue queue;
    };
    struct ChangesTable {
        v3_funknown unknown;
        v3_param_changes changes;
    };
    static inline const QueueTable kQueue{{&query, &ref, &ref}, {&queue_id, &point_count, &point, &add_point}};
    static inline const ChangesTable kChanges{{&query, &ref, &ref}, {&count, &data, &add_data}};
    struct Self {
        const void* table;
        Changes* owner;
    };

    Self self_{&kChanges, this};
    Queue queue_{&kQueue};
    int32_t count_ = 0;
};

// One plug-in object made through the bundle's factory, set up and processing.
class Plugin {
public:
    Plugin() {
        const std::string path = std::string(KESTOVA_BUILD_DIR) + "/Kestova.vst3/Contents/x86_64-linux/Kestova.so";
        module_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (module_ == nullptr) {
            std::fprintf(stderr, "cannot open %s: %s\n", path.c_str(), dlerror());
            std::exit(1);
        }
        auto entry = reinterpret_cast<bool (*)(void*)>(dlsym(module_, "ModuleEntry"));
        auto get_factory = reinterpret_cast<void* (*)()>(dlsym(module_, "GetPluginFactory"));
        if (entry == nullptr || get_factory == nullptr || !entry(module_)) std::exit(1);
        void* factory = get_factory();
        table<FactoryTable>(factory).factory.create_instance(factory, kestova::plugin::vst3::kClassId, v3_component_iid,
                                                             &component_);
        table<FactoryTable>(factory).unknown.unref(factory);
        if (component_ == nullptr) std::exit(1);
        table<ComponentTable>(component_).unknown.query_interface(component_, v3_audio_processor_iid, &processor_);
        if (processor_ == nullptr) std::exit(1);
        v3_speaker_arrangement stereo = kestova::plugin::vst3::kSpeakerStereo;
        proc().set_bus_arrangements(processor_, &stereo, 1, &stereo, 1);
        v3_process_setup setup{V3_REALTIME, V3_SAMPLE_32, static_cast<int32_t>(kBlock), static_cast<double>(kRate)};
        proc().setup_processing(processor_, &setup);
        table<ComponentTable>(component_).component.set_active(component_, 1);
        proc().set_processing(processor_, 1);

        in_.num_channels = 2;
        in_.channel_buffers_32 = in_ptrs_;
        out_.num_channels = 2;
        out_.channel_buffers_32 = out_ptrs_;
        out_ptrs_[0] = out_left_.data();
        out_ptrs_[1] = out_right_.data();
        data_.process_mode = V3_REALTIME;
        data_.symbolic_sample_size = V3_SAMPLE_32;
        data_.nframes = static_cast<int32_t>(kBlock);
        data_.num_input_buses = 1;
        data_.num_output_buses = 1;
        data_.inputs = &in_;
        data_.outputs = &out_;
    }
    ~Plugin() {
        proc().set_processing(processor_, 0);
        table<ComponentTable>(component_).component.set_active(component_, 0);
        table<ProcessorTable>(processor_).unknown.unref(processor_);
        table<ComponentTable>(component_).unknown.unref(component_);
    }
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    // One block of the host's: the same input on both channels.
    void process(const float* input, Changes& changes) {
        in_ptrs_[0] = const_cast<float*>(input);
        in_ptrs_[1] = const_cast<float*>(input);
        data_.input_params = changes.ptr();
        proc().process(processor_, &data_);
        benchmark::DoNotOptimize(out_left_.data());
    }

private:
    v3_audio_processor& proc() { return table<ProcessorTable>(processor_).processor; }

    void* module_ = nullptr;
    void* component_ = nullptr;
    void* processor_ = nullptr;
    std::vector<float> out_left_ = std::vector<float>(kBlock), out_right_ = std::vector<float>(kBlock);
    float* in_ptrs_[2] = {};
    float* out_ptrs_[2] = {};
    v3_audio_bus_buffers in_{};
    v3_audio_bus_buffers out_{};
    v3_process_data data_{};
};

const std::vector<float>& phrase(DemoRiff riff) {
    static std::vector<float> phrases[kestova::backend::riff::kRiffCount];
    std::vector<float>& p = phrases[static_cast<std::size_t>(riff)];
    if (p.empty()) {
        p = kestova::backend::riff::render_riff(riff, kRate);
        p.resize(p.size() / kBlock * kBlock);
    }
    return p;
}

// The master level's point of block b: a slow sweep between -12 and 0 dB.
double automated_level(std::size_t b) {
    const double db = -6.0 + 6.0 * std::sin(static_cast<double>(b) * 0.01);
    return (db + 24.0) / 36.0;
}

void run(benchmark::State& state, DemoRiff riff, bool automated) {
    const std::vector<float>& input = phrase(riff);
    const std::size_t blocks = input.size() / kBlock;
    Plugin plugin;
    Changes changes;
    RackState rack = RackState::make_default();
    PreparedChain chain(kRate, rack);
    std::vector<float> l(kBlock), r(kBlock);
    double plugin_seconds = 0.0, chain_seconds = 0.0;
    std::size_t frames = 0;
    for (auto _ : state) {
        const double t0 = thread_seconds();
        for (std::size_t b = 0; b < blocks; ++b) {
            if (automated) changes.set(0, automated_level(b));
            plugin.process(input.data() + b * kBlock, changes);
        }
        const double t1 = thread_seconds();
        {
            const kestova::backend::ScopedRealtimeFloatMode float_mode;
            for (std::size_t b = 0; b < blocks; ++b) {
                if (automated) {
                    kestova::domain::parameter::set_normalized(0, rack, static_cast<float>(automated_level(b)));
                    rack.sanitize();
                    chain.apply_rack(rack);
                }
                std::copy_n(input.data() + b * kBlock, kBlock, l.data());
                std::copy_n(input.data() + b * kBlock, kBlock, r.data());
                chain.process(l, r);
                benchmark::DoNotOptimize(l.data());
            }
        }
        const double t2 = thread_seconds();
        plugin_seconds += t1 - t0;
        chain_seconds += t2 - t1;
        frames += blocks * kBlock;
    }
    const double audio = static_cast<double>(frames) / kRate;
    state.counters["plugin_vs_chain"] = chain_seconds > 0 ? plugin_seconds / chain_seconds : 0.0;
    state.counters["plugin_rt"] = plugin_seconds > 0 ? audio / plugin_seconds : 0.0;
    state.counters["chain_rt"] = chain_seconds > 0 ? audio / chain_seconds : 0.0;
    state.SetItemsProcessed(static_cast<std::int64_t>(frames));
    state.SetLabel(std::string(kestova::backend::riff::label(riff)));
}

void BM_Riff(benchmark::State& state) { run(state, DemoRiff::RockRiff, false); }
void BM_PluckedPhrase(benchmark::State& state) { run(state, DemoRiff::CleanArp, false); }
void BM_RiffAutomated(benchmark::State& state) { run(state, DemoRiff::RockRiff, true); }
void BM_PluckedPhraseAutomated(benchmark::State& state) { run(state, DemoRiff::CleanArp, true); }
BENCHMARK(BM_Riff)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PluckedPhrase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RiffAutomated)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PluckedPhraseAutomated)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
