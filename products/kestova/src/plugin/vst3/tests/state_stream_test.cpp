#include <gtest/gtest.h>

#include "domain/factory_rigs.hpp"
#include "domain/rack_state.hpp"
#include "host.hpp"
#include "plugin/core/state/wire.hpp"

namespace kestova::plugin::vst3::test {
namespace {

using domain::ModuleKind;
using domain::RackState;
namespace wire = core::state::wire;

std::vector<std::uint8_t> header(std::uint16_t version) {
    return {'K', 'S', '0', '1', static_cast<std::uint8_t>(version & 0xFF), static_cast<std::uint8_t>(version >> 8)};
}

std::vector<std::uint8_t> prefixed(const std::vector<std::uint8_t>& record) {
    const auto n = static_cast<std::uint32_t>(record.size());
    std::vector<std::uint8_t> out{static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                                  static_cast<std::uint8_t>(n >> 16), static_cast<std::uint8_t>(n >> 24)};
    for (const auto b : record) out.push_back(b);
    return out;
}

TEST(StateStream, GetStateWritesThePrefixedRecordOneBytePerCall) {
    Instance plug;
    MemoryStream s;
    s.one_byte = true;
    ASSERT_EQ(plug.comp().get_state(plug.component, s.ptr()), V3_OK);
    EXPECT_EQ(s.bytes, prefixed(wire::encode(RackState::make_default())));
    EXPECT_EQ(plug.comp().get_state(plug.component, nullptr), V3_INVALID_ARG);
}

TEST(StateStream, SetStateReadsOneBytePerCallAndFalseAnswers) {
    RackState rack = *domain::builder::factory_rig("Djent Precision");
    rack.chain = domain::ChainOrder::from_kinds({ModuleKind::Gate, ModuleKind::Amp, ModuleKind::Cab});
    for (const bool answer_false : {false, true}) {
        Instance plug;
        MemoryStream in;
        in.bytes = prefixed(wire::encode(rack));
        in.one_byte = true;
        in.reads_answer_false = answer_false;
        ASSERT_EQ(plug.ctrl().set_component_state(plug.controller, in.ptr()), V3_OK);
        MemoryStream out;
        ASSERT_EQ(plug.ctrl().get_state(plug.controller, out.ptr()), V3_OK);
        // What a decode of the same record onto the default rig holds.
        RackState expected;
        ASSERT_TRUE(wire::decode(wire::encode(rack), expected).ok());
        EXPECT_EQ(out.bytes, prefixed(wire::encode(expected)));
        EXPECT_EQ(in.pos, in.bytes.size());
    }
}

// What a host does to tell whether its project changed: the state it gives back is the state it
// reads, to the bit, on the component and on the controller (the record of a fresh instance used
// to come back with one value a unit in the last place lower).
TEST(StateStream, AStateGivenBackIsReadBackToTheBit) {
    Instance plug;
    MemoryStream written;
    ASSERT_EQ(plug.comp().get_state(plug.component, written.ptr()), V3_OK);
    MemoryStream to_component;
    to_component.bytes = written.bytes;
    ASSERT_EQ(plug.comp().set_state(plug.component, to_component.ptr()), V3_OK);
    MemoryStream from_component;
    ASSERT_EQ(plug.comp().get_state(plug.component, from_component.ptr()), V3_OK);
    EXPECT_TRUE(from_component.bytes == written.bytes);
    MemoryStream to_controller;
    to_controller.bytes = written.bytes;
    ASSERT_EQ(plug.ctrl().set_component_state(plug.controller, to_controller.ptr()), V3_OK);
    MemoryStream from_controller;
    ASSERT_EQ(plug.ctrl().get_state(plug.controller, from_controller.ptr()), V3_OK);
    EXPECT_TRUE(from_controller.bytes == written.bytes);
}

TEST(StateStream, FailedSetStateLeavesTheRackUnchanged) {
    Instance plug;
    plug.ctrl().set_parameter_normalised(plug.controller, 0, 0.25);
    MemoryStream before;
    ASSERT_EQ(plug.comp().get_state(plug.component, before.ptr()), V3_OK);

    std::vector<std::vector<std::uint8_t>> bad;
    auto repeat = header(2);
    for (const std::uint8_t b : {2, 8, 8}) repeat.push_back(b);
    bad.push_back(prefixed(repeat));
    bad.push_back({0x01, 0x00, 0x01, 0x00});  // 65537: refused before the record is read
    bad.push_back({0x10, 0x00});              // the stream ends inside the prefix
    auto cut = prefixed(wire::encode(RackState::make_default()));
    cut.pop_back();  // the record ends one byte short
    bad.push_back(cut);
    for (const auto& bytes : bad) {
        MemoryStream s;
        s.bytes = bytes;
        EXPECT_EQ(plug.comp().set_state(plug.component, s.ptr()), V3_INVALID_ARG);
        if (bytes.size() == 4) {
            EXPECT_EQ(s.pos, 4u);
        }
        MemoryStream after;
        ASSERT_EQ(plug.comp().get_state(plug.component, after.ptr()), V3_OK);
        EXPECT_EQ(after.bytes, before.bytes);
    }
    EXPECT_EQ(plug.comp().set_state(plug.component, nullptr), V3_INVALID_ARG);
}

}  // namespace
}  // namespace kestova::plugin::vst3::test
