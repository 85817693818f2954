/*
 * Tests reach the plug-in through raw VST3 function tables: an interface pointer leads to a word
 * that holds the table's address, and the pointer itself is passed back as the first argument.
 * Module keeps one loaded library for the process, Instance takes a component from its factory and
 * queries the other interfaces, and Block hands audio and optional parameter changes to the
 * processor. In the other direction, MemoryStream, ParamQueue and ParamChanges begin with a table
 * pointer of their own, so the plug-in can call them as host objects. A test that plays audio
 * calls setup, then start, then Block::run. The helpers at the end go past the interfaces to the
 * engine itself.
 */
#pragma once
// A small VST3 host for the tests: it loads the built bundle with dlopen the way a host does and
// provides the host-side objects the plug-in calls (streams, parameter changes).

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "backend/cabinet/ir.hpp"
#include "domain/rack_state.hpp"
#include "plugin/core/engine.hpp"
#include "plugin/vst3/component.hpp"
#include "plugin/vst3/vst3.hpp"

namespace kestova::plugin::vst3::test {

inline std::string module_path() {
    return std::string(KESTOVA_BUILD_DIR) + "/Kestova.vst3/Contents/x86_64-linux/Kestova.so";
}

// The loaded module, shared by every test of the binary.
struct Module {
    // If dlopen fails, this and the function pointers below stay null. Instance's default
    // constructor calls get_factory unchecked, so a test has to know the load succeeded first.
    void* handle = nullptr;
    void* (*get_factory)() = nullptr;
    bool (*module_entry)(void*) = nullptr;
    bool (*module_exit)() = nullptr;
    bool (*init_dll)() = nullptr;

    static Module& get() {
        // The function-local static runs the load once, on first use, even if several threads get
        // here together.
        static Module m = [] {
            Module mod;
            // RTLD_NOW makes an unresolved symbol fail here instead of at a later call, and
            // RTLD_LOCAL keeps the bundle's symbols from resolving those of libraries loaded
            // later.
            mod.handle = dlopen(module_path().c_str(), RTLD_NOW | RTLD_LOCAL);
            if (mod.handle != nullptr) {
                mod.get_factory = reinterpret_cast<void* (*)()>(dlsym(mod.handle, "GetPluginFactory"));
                mod.module_entry = reinterpret_cast<bool (*)(void*)>(dlsym(mod.handle, "ModuleEntry"));
                mod.module_exit = reinterpret_cast<bool (*)()>(dlsym(mod.handle, "ModuleExit"));
                mod.init_dll = reinterpret_cast<bool (*)()>(dlsym(mod.handle, "InitDll"));
                // VST3 on Linux wants ModuleEntry, given the dlopen handle, before the factory is
                // asked for. Doing it inside the initialiser puts it ahead of any get_factory call
                // made through get().
                if (mod.module_entry) mod.module_entry(mod.handle);
            }
            return mod;
        }();
        return m;
    }
};

template <class T>
T* table(void* iface) {
    // The first word of the object is the table's address, so one cast and one dereference reach
    // it. T must match the interface iface was queried for, as nothing checks it.
    return *static_cast<T**>(iface);
}

// Works on any interface pointer, because each VST3 table starts with the three v3_funknown
// entries.
inline v3_funknown* unknown(void* iface) { return table<v3_funknown>(iface); }
inline std::uint32_t add_ref(void* iface) { return unknown(iface)->ref(iface); }
inline std::uint32_t release(void* iface) { return unknown(iface)->unref(iface); }

// Table layouts as the host sees them.
struct FactoryTable {
    // These structs are laid over the plug-in's own tables, so the members must keep the order of
    // inheritance: base entries first, then what each derived interface adds.
    v3_funknown u;
    v3_plugin_factory f1;
    v3_plugin_factory_2 f2;
};
struct ComponentTable {
    v3_funknown u;
    v3_plugin_base b;
    v3_component c;
};
struct ProcessorTable {
    v3_funknown u;
    v3_audio_processor p;
};
struct ControllerTable {
    v3_funknown u;
    v3_plugin_base b;
    v3_edit_controller c;
};
struct UnitTable {
    v3_funknown u;
    v3_unit_information i;
};
struct ProgramDataTable {
    v3_funknown u;
    v3_program_list_data d;
};

inline FactoryTable* factory_table(void* f) { return table<FactoryTable>(f); }

// One plug-in instance with all the interfaces a host queries.
struct Instance {
    // Each non-null pointer here owns one reference, which the destructor gives back.
    void* component = nullptr;
    void* processor = nullptr;
    void* controller = nullptr;
    void* units = nullptr;
    void* programs = nullptr;

    Instance() {
        void* factory = Module::get().get_factory();
        factory_table(factory)->f1.create_instance(factory, kClassId, v3_component_iid, &component);
        // The component holds its own reference, so the factory's can be dropped as soon as the
        // instance is made.
        release(factory);
        query_all();
    }
    // Takes over a component reference made some other way (the statically linked library).
    explicit Instance(void* made) : component(made) { query_all(); }
    void query_all() {
        if (component == nullptr) return;
        unknown(component)->query_interface(component, v3_audio_processor_iid, &processor);
        unknown(component)->query_interface(component, v3_edit_controller_iid, &controller);
        unknown(component)->query_interface(component, v3_unit_information_iid, &units);
        unknown(component)->query_interface(component, v3_program_list_data_iid, &programs);
    }
    ~Instance() {
        // The queried interfaces go first and the component, from which they were obtained, last.
        for (void* p : {programs, units, controller, processor, component}) {
            if (p != nullptr) release(p);
        }
    }
    // A copy would release the same references a second time.
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    // These accessors return only the function table, so the caller still passes the matching
    // pointer, as in comp().set_active(component, 1). The pointer must not be null.
    v3_component& comp() const { return table<ComponentTable>(component)->c; }
    v3_audio_processor& proc() const { return table<ProcessorTable>(processor)->p; }
    v3_edit_controller& ctrl() const { return table<ControllerTable>(controller)->c; }
    v3_unit_information& unit() const { return table<UnitTable>(units)->i; }
    v3_program_list_data& prog() const { return table<ProgramDataTable>(programs)->d; }

    // Belongs before start(), since VST3 takes a new processing setup only while the component is
    // inactive. block is the largest frame count a later process call may carry.
    v3_result setup(double rate, int32_t block = 8192, int32_t size = V3_SAMPLE_32) const {
        v3_process_setup s{V3_REALTIME, size, block, rate};
        return proc().setup_processing(processor, &s);
    }
    void start() const {
        // Activation has to precede set_processing, which VST3 allows only on an active component.
        comp().set_active(component, 1);
        proc().set_processing(processor, 1);
    }
};

// A memory stream; it can deliver or take one byte per call and answer reads with kResultFalse.
struct MemoryStream {
    struct Table {
        v3_funknown u;
        v3_bstream s;
    };
    // Must stay the first member: ptr() passes off the object's address as the address of a table
    // pointer.
    const Table* vtbl;
    std::vector<std::uint8_t> bytes;
    // Only the read position. Writes append at the end and leave it alone, so a state just written
    // can be read from its start without a seek.
    std::size_t pos = 0;
    bool one_byte = false;
    bool reads_answer_false = false;

    MemoryStream();
    v3_bstream** ptr() { return reinterpret_cast<v3_bstream**>(this); }

    static MemoryStream* self(void* p) { return static_cast<MemoryStream*>(p); }
    static v3_result V3_API qi(void*, const v3_tuid, void** obj) {
        *obj = nullptr;
        return V3_NO_INTERFACE;
    }
    // Stands in for both ref and unref. The count is constant because the test owns the object,
    // which must outlive the plug-in's use of it.
    static uint32_t V3_API ref(void*) { return 1; }
    static v3_result V3_API read(void* p, void* buffer, int32_t n, int32_t* got) {
        auto* s = self(p);
        // With 4 bytes left, a request for 10 delivers 4, or 1 if one_byte is set. At the end it
        // delivers 0 and the result code does not change.
        std::size_t k = std::min<std::size_t>(static_cast<std::size_t>(n), s->bytes.size() - s->pos);
        if (s->one_byte) k = std::min<std::size_t>(k, 1);
        std::memcpy(buffer, s->bytes.data() + s->pos, k);
        s->pos += k;
        *got = static_cast<int32_t>(k);
        // The bytes and the count are already delivered when this answers V3_FALSE, so a reader
        // that goes by the result code alone would drop data it has received.
        return s->reads_answer_false ? V3_FALSE : V3_OK;
    }
    static v3_result V3_API write(void* p, void* buffer, int32_t n, int32_t* written) {
        auto* s = self(p);
        // In one_byte mode a write of 10 takes 1 and reports 1, so the caller has to loop to store
        // the rest.
        const int32_t k = s->one_byte ? std::min(n, 1) : n;
        const auto* b = static_cast<const std::uint8_t*>(buffer);
        s->bytes.insert(s->bytes.end(), b, b + k);
        *written = k;
        return V3_OK;
    }
    static v3_result V3_API seek(void*, int64_t, int32_t, int64_t*) { return V3_NOT_IMPLEMENTED; }
    static v3_result V3_API tell(void* p, int64_t* pos) {
        *pos = static_cast<int64_t>(self(p)->pos);
        return V3_OK;
    }
};

inline const MemoryStream::Table kStreamTable{
    {&MemoryStream::qi, &MemoryStream::ref, &MemoryStream::ref},
    {&MemoryStream::read, &MemoryStream::write, &MemoryStream::seek, &MemoryStream::tell}};
// Defined after kStreamTable, whose address it needs.
inline MemoryStream::MemoryStream() : vtbl(&kStreamTable) {}

// Input parameter changes: one queue per parameter with its points.
struct ParamQueue {
    struct Table {
        v3_funknown u;
        v3_param_value_queue q;
    };
    // First member for the same reason as in MemoryStream. There is no constructor, so whoever
    // builds a queue sets it, as ParamChanges::add does.
    const Table* vtbl;
    v3_param_id id;
    // Pairs of sample offset and value, handed out in the order given, without sorting.
    std::vector<std::pair<int32_t, double>> points;

    static ParamQueue* self(void* p) { return static_cast<ParamQueue*>(p); }
    static v3_param_id V3_API get_id(void* p) { return self(p)->id; }
    static int32_t V3_API count(void* p) { return static_cast<int32_t>(self(p)->points.size()); }
    static v3_result V3_API get_point(void* p, int32_t i, int32_t* offset, double* value) {
        auto* q = self(p);
        // An index out of range leaves offset and value untouched.
        if (i < 0 || static_cast<std::size_t>(i) >= q->points.size()) return V3_INVALID_ARG;
        *offset = q->points[static_cast<std::size_t>(i)].first;
        *value = q->points[static_cast<std::size_t>(i)].second;
        return V3_OK;
    }
    static v3_result V3_API add_point(void*, int32_t, double, int32_t*) { return V3_FALSE; }
};

// The stream's qi and ref can be shared because they never look at the object pointer.
inline const ParamQueue::Table kQueueTable{
    {&MemoryStream::qi, &MemoryStream::ref, &MemoryStream::ref},
    {&ParamQueue::get_id, &ParamQueue::count, &ParamQueue::get_point, &ParamQueue::add_point}};

struct ParamChanges {
    struct Table {
        v3_funknown u;
        v3_param_changes c;
    };
    const Table* vtbl;
    std::vector<ParamQueue> queues;

    ParamChanges();
    // Add every queue before the block runs: get() returns pointers into the vector, which a
    // push_back may move. Adding the same id twice makes two queues, not a merged one.
    void add(v3_param_id id, std::vector<std::pair<int32_t, double>> points) {
        queues.push_back(ParamQueue{&kQueueTable, id, std::move(points)});
    }
    v3_param_changes** ptr() { return reinterpret_cast<v3_param_changes**>(this); }
    static ParamChanges* self(void* p) { return static_cast<ParamChanges*>(p); }
    static int32_t V3_API count(void* p) { return static_cast<int32_t>(self(p)->queues.size()); }
    // i must lie between 0 and count() - 1, as it is not checked. The cast relies on vtbl being
    // ParamQueue's first member.
    static v3_param_value_queue** V3_API get(void* p, int32_t i) {
        return reinterpret_cast<v3_param_value_queue**>(&self(p)->queues[static_cast<std::size_t>(i)]);
    }
    static v3_param_value_queue** V3_API add_data(void*, v3_param_id*, int32_t*) { return nullptr; }
};

inline const ParamChanges::Table kChangesTable{{&MemoryStream::qi, &MemoryStream::ref, &MemoryStream::ref},
                                               {&ParamChanges::count, &ParamChanges::get, &ParamChanges::add_data}};
inline ParamChanges::ParamChanges() : vtbl(&kChangesTable) {}

// One process call over host buffers.
struct Block {
    std::vector<float> in_left, in_right, out_left, out_right;
    float* in_ptrs[2] = {};
    float* out_ptrs[2] = {};
    v3_audio_bus_buffers in{};
    v3_audio_bus_buffers out{};
    v3_process_data data{};

    // Inputs start silent and outputs at 7.0, so a sample the plug-in failed to write stands out
    // from silence.
    explicit Block(std::size_t n, int32_t in_channels = 2)
        : in_left(n), in_right(n), out_left(n, 7.0f), out_right(n, 7.0f) {
        // From here on the object points into itself (vectors, pointer arrays, buses), so use a
        // Block where it was built and do not resize its vectors.
        in_ptrs[0] = in_left.data();
        in_ptrs[1] = in_right.data();
        out_ptrs[0] = out_left.data();
        out_ptrs[1] = out_right.data();
        in.num_channels = in_channels;
        in.channel_buffers_32 = in_ptrs;
        out.num_channels = 2;
        out.channel_buffers_32 = out_ptrs;
        data.process_mode = V3_REALTIME;
        data.symbolic_sample_size = V3_SAMPLE_32;
        data.nframes = static_cast<int32_t>(n);
        data.num_input_buses = 1;
        data.num_output_buses = 1;
        data.inputs = &in;
        data.outputs = &out;
    }
    v3_result run(const Instance& plug, ParamChanges* changes = nullptr) {
        // Set anew on each run, so changes from one call are not replayed when the same Block is
        // run again without any.
        data.input_params = changes ? changes->ptr() : nullptr;
        return plug.proc().process(plug.processor, &data);
    }
};

inline std::string from_utf16(const int16_t* s) {
    std::string out;
    // Stops at the terminator or after 128 units, the size of a VST3 string, so a full string
    // without a terminator is not overrun.
    for (std::size_t i = 0; i < 128 && s[i] != 0; ++i) {
        // Units from 0x8000 up are negative as int16_t and would pass the first test below without
        // this cast.
        const auto u = static_cast<std::uint16_t>(s[i]);
        if (u < 0x80) {
            out.push_back(static_cast<char>(u));
        } else if (u < 0x800) {
            // For 0x00E9 the two bytes are 0xC0 | 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
            out.push_back(static_cast<char>(0xC0 | (u >> 6)));
            out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
        } else {
            // For 0x20AC the three bytes are 0xE2, 0x82 and 0xAC, carrying 4, 6 and 6 bits.
            out.push_back(static_cast<char>(0xE0 | (u >> 12)));
            out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
        }
    }
    return out;
}

// The engine behind any interface pointer of a plug-in object made by create_component, so that a
// test can hold its locks the way a state being loaded or a busy controller call does.
inline core::PluginEngine& engine_of(void* iface) { return testing::host_bridge(iface)->engine(); }
// A copy of the rack the chain plays, taken under the engine lock.
inline domain::RackState audio_rack(void* iface) { return engine_of(iface).audio_rack(); }
// The custom cabinet response the engine keeps for new chains, taken under the engine lock.
inline std::shared_ptr<const backend::CabinetIr> custom_ir(void* iface) { return engine_of(iface).custom_ir(); }

}  // namespace kestova::plugin::vst3::test
