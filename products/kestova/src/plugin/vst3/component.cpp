// The plug-in object: one allocation that is the component, the audio processor, the edit
// controller, the unit information, the program list data and the process context requirements at
// once, so the two halves of the host's view share one engine without a connection between them.
// This file holds the object (its interface ids and IPluginBase), the state streams both halves
// read and write, and create_component; the interfaces themselves are in processor.cpp,
// controller.cpp and programs.cpp.

#include "plugin/vst3/component.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "plugin/core/state/wire.hpp"
#include "plugin/vst3/component_object.hpp"

namespace kestova::plugin::vst3 {

// Eight ids lead to seven slots: FUnknown and IPluginBase share slot 0. A query for FUnknown
// through any table therefore gives the same pointer, which COM-style hosts rely on to tell
// whether two interfaces belong to one object.
const com::Offer ComponentFields::kOffers[8] = {
    {v3_funknown_iid, kSlotBase},
    {v3_plugin_base_iid, kSlotBase},
    {v3_component_iid, kSlotComponent},
    {v3_audio_processor_iid, kSlotProcessor},
    {v3_edit_controller_iid, kSlotController},
    {v3_unit_information_iid, kSlotUnit},
    {v3_program_list_data_iid, kSlotProgramData},
    {v3_process_context_requirements_iid, kSlotContextRequirements},
};

namespace {

struct PluginBaseTable {
    v3_funknown unknown;
    v3_plugin_base base;
};

// The slot given to unknown and terminate must be the one this table takes in make, because both
// find the object by subtracting that slot's position from self.
const PluginBaseTable kBaseTable{ComponentObject::unknown<kSlotBase>(), {&initialize, &terminate<kSlotBase>}};

// Keeps reading until n bytes have arrived, since a stream may deliver fewer than asked: for n =
// 10, a read of 6 is followed by one asking for 4. With n = 0 the stream is not touched.
std::optional<std::vector<std::uint8_t>> read_exact(v3_bstream** stream, std::size_t n) {
    std::vector<std::uint8_t> out(n);
    std::size_t done = 0;
    while (done < n) {
        // The stream counts bytes in an int32_t, so a larger remainder is asked for in pieces.
        const auto want = static_cast<int32_t>(std::min<std::size_t>(n - done, 0x7FFFFFFF));
        int32_t got = 0;
        const v3_result r = v3_cpp_obj(stream)->read(stream, out.data() + done, want, &got);
        // V3_FALSE is accepted as long as bytes came with it. A count below 1 would loop forever,
        // and one above want would carry done past n.
        if ((r != V3_OK && r != V3_FALSE) || got < 1 || got > want) return std::nullopt;
        done += static_cast<std::size_t>(got);
    }
    return out;
}

}  // namespace

namespace ibstream {

std::optional<std::vector<std::uint8_t>> read_length_prefixed(v3_bstream** stream) {
    if (stream == nullptr || *stream == nullptr) return std::nullopt;
    const auto prefix = read_exact(stream, 4);
    if (!prefix) return std::nullopt;
    // Lowest byte first: 2C 01 00 00 gives 44 + 256 = 300. Each byte is widened to unsigned before
    // its shift, so a top byte of 0x80 or more does not overflow a signed int.
    const std::uint32_t length =
        static_cast<std::uint32_t>((*prefix)[0]) | (static_cast<std::uint32_t>((*prefix)[1]) << 8) |
        (static_cast<std::uint32_t>((*prefix)[2]) << 16) | (static_cast<std::uint32_t>((*prefix)[3]) << 24);
    // Checked before read_exact allocates, so a corrupt prefix cannot ask for up to 4 GB.
    if (length > core::state::wire::kMaxRecordBytes) return std::nullopt;
    if (length == 0) return std::vector<std::uint8_t>{};
    return read_exact(stream, length);
}

v3_result write_length_prefixed(v3_bstream** stream, const std::vector<std::uint8_t>& record) {
    if (record.size() > core::state::wire::kMaxRecordBytes || stream == nullptr || *stream == nullptr)
        return V3_INVALID_ARG;
    const auto n = static_cast<std::uint32_t>(record.size());
    std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                                    static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 24)};
    // Prefix and record share one buffer, so the loop below resumes a short write at any byte,
    // even inside the prefix. After a failure, the bytes already accepted stay in the stream.
    bytes.insert(bytes.end(), record.begin(), record.end());
    std::size_t done = 0;
    while (done < bytes.size()) {
        const auto remaining = static_cast<int32_t>(bytes.size() - done);
        int32_t written = 0;
        const v3_result r = v3_cpp_obj(stream)->write(stream, bytes.data() + done, remaining, &written);
        if (r != V3_OK || written < 1 || written > remaining) return V3_FALSE;
        done += static_cast<std::size_t>(written);
    }
    return V3_OK;
}

}  // namespace ibstream

v3_result get_state(ComponentFields& f, v3_bstream** stream) {
    return ibstream::write_length_prefixed(stream, core::state::wire::encode(f.engine->controller_rack()));
}

// An empty record still goes to load_state, which decides whether to accept it. The latency check
// follows the load because a new rack may change the delay; the cell ignores it off the UI thread.
v3_result set_state(ComponentFields& f, v3_bstream** stream) {
    const auto record = ibstream::read_length_prefixed(stream);
    if (!record) return V3_INVALID_ARG;
    if (!f.engine->load_state(*record)) return V3_INVALID_ARG;
    f.handler->check_latency();
    return V3_OK;
}

v3_result create_component(const v3_tuid iid, void** result) noexcept {
    // The tables must stand in ComponentSlot order: make stores them by position, and their
    // methods subtract that same position to find the object.
    ComponentObject* obj = ComponentObject::make({&kBaseTable, &kComponentTable, &kProcessorTable, &kControllerTable,
                                                  &kUnitTable, &kProgramDataTable, &kContextRequirementsTable});
    if (obj == nullptr) return V3_NOMEM;
    const v3_result r = obj->query(iid, result);
    // Drops the reference from make. After a successful query the count goes 2 to 1 and the caller
    // owns the object; after a failed one it goes 1 to 0 and the object is deleted.
    obj->release();
    return r;
}

}  // namespace kestova::plugin::vst3

namespace kestova::plugin::vst3::testing {

std::shared_ptr<core::PluginBridge> host_bridge(void* interface_pointer) {
    // Every table of the object starts with FUnknown; the IPluginBase table is slot 0.
    void* base = nullptr;
    auto** unknown = static_cast<v3_funknown**>(interface_pointer);
    (*unknown)->query_interface(interface_pointer, v3_plugin_base_iid, &base);
    ComponentObject* obj = ComponentObject::of(base, kSlotBase);
    auto bridge = core::make_host_bridge(obj->fields.engine, obj->fields.handler);
    // Gives back the reference the query took, which kept the object alive while its fields were
    // read.
    obj->release();
    return bridge;
}

std::shared_ptr<app::core::RigKeeper> editor_rig(void* interface_pointer) {
    void* base = nullptr;
    auto** unknown = static_cast<v3_funknown**>(interface_pointer);
    (*unknown)->query_interface(interface_pointer, v3_plugin_base_iid, &base);
    ComponentObject* obj = ComponentObject::of(base, kSlotBase);
    // The shared pointer is copied before the release, so the rig stays valid even if the object
    // goes.
    auto rig = obj->fields.editor_rig;
    obj->release();
    return rig;
}

}  // namespace kestova::plugin::vst3::testing
