/*
 * Pins the record layout from both directions: exact bytes for the default rig, a round trip with
 * a shortened chain, each refusal with its text, and records that end early. Version 1 records are
 * built from header, since encode writes only the current version. The sizes and offsets follow
 * from 7 leading bytes, one byte per chain slot and four per value.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "domain/catalogue.hpp"
#include "domain/factory_rigs.hpp"
#include "domain/parameter/address.hpp"
#include "domain/rack_state.hpp"
#include "plugin/core/state/wire.hpp"

namespace kestova::plugin::core::test {
namespace {

using domain::ModuleKind;
using domain::RackState;
namespace wire = state::wire;

// Tag and version only, six bytes: the shortest record that passes the length check.
std::vector<std::uint8_t> header(std::uint16_t version) {
    return {'K', 'S', '0', '1', static_cast<std::uint8_t>(version & 0xFF), static_cast<std::uint8_t>(version >> 8)};
}

// Byte for byte what hosts have stored in projects: any change breaks old sessions.
TEST(StateWire, GoldenBytesOfTheDefaultRig) {
    const auto bytes = wire::encode(RackState::make_default());
    // 7 leading bytes, 16 chain bytes and 115 values of 4 bytes: 7 + 16 + 460 = 483.
    ASSERT_EQ(bytes.size(), 483u);
    const std::uint8_t head[] = {'K', 'S', '0', '1', 2, 0, 16, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    EXPECT_EQ(std::memcmp(bytes.data(), head, sizeof head), 0);
    const std::uint8_t level[] = {0xAB, 0xAA, 0x2A, 0x3F};    // 0.6666667
    const std::uint8_t gate_on[] = {0x00, 0x00, 0x80, 0x3F};  // 1.0
    const std::uint8_t tempo[] = {0x8C, 0x2E, 0xBA, 0x3E};    // 0.36363637
    const std::uint8_t bypass[] = {0, 0, 0, 0};
    // Values start at 7 + 16 = 23, which puts id 7 at byte 51, id 113 at 475 and id 114, the last,
    // at 479.
    EXPECT_EQ(std::memcmp(bytes.data() + 23, level, 4), 0);
    EXPECT_EQ(std::memcmp(bytes.data() + 23 + 4 * 7, gate_on, 4), 0);
    EXPECT_EQ(std::memcmp(bytes.data() + 23 + 4 * 113, tempo, 4), 0);
    EXPECT_EQ(std::memcmp(bytes.data() + 23 + 4 * 114, bypass, 4), 0);
}

TEST(StateWire, ShortChainRoundTrips) {
    RackState rack = *domain::builder::factory_rig("5150 Modern Chug");
    rack.chain = domain::ChainOrder::from_kinds({ModuleKind::Gate, ModuleKind::Amp, ModuleKind::Cab});
    rack.bypass = true;
    const auto bytes = wire::encode(rack);
    // 7 + 3 + 460: the chain bytes shrink, but parameters of modules outside the chain are still
    // written.
    EXPECT_EQ(bytes.size(), 470u);
    RackState back;
    ASSERT_TRUE(wire::decode(bytes, back).ok());
    EXPECT_EQ(back.chain, rack.chain);
    // Compared with a float tolerance, because turning a normalised value into a control's own
    // units and back may round.
    for (const auto id : domain::parameter::all_ids()) {
        EXPECT_FLOAT_EQ(domain::parameter::normalized_value(id, back), domain::parameter::normalized_value(id, rack))
            << id;
    }
    EXPECT_TRUE(back.bypass);
}

TEST(StateWire, DecodeErrors) {
    auto with = [](std::vector<std::uint8_t> v, std::initializer_list<std::uint8_t> more) {
        for (const auto b : more) v.push_back(b);
        return v;
    };
    struct Case {
        std::vector<std::uint8_t> record;
        const char* text;
    };
    // Each record passes the checks that come before the one it is meant to fail. {3, 0, 5}
    // declares three slots but carries two, 16 is the first index past the 16 kinds, and {3, 0, 5,
    // 0} names kind 0 twice.
    const Case cases[] = {
        {{'K', 'S', '0', '1', 2}, "state is too short to be a Kestova rack"},
        {{'K', 'S', '0', '2', 2, 0}, "state does not start with the Kestova tag"},
        {header(0), "state format 0 is not supported"},
        {header(3), "state format 3 is newer than this build supports"},
        {header(2), "state is truncated before the rack chain header"},
        {with(header(2), {17}), "state declares 17 rack slots, more than this build supports"},
        {with(header(2), {3, 0, 5}), "state is truncated inside the rack chain"},
        {with(header(2), {2, 16, 0}), "state references unknown rack module slot 16"},
        {with(header(2), {3, 0, 5, 0}), "state repeats rack module gate in the chain"},
    };
    for (const auto& c : cases) {
        RackState rack;
        rack.master_level_db = -3.0f;
        const RackState before = rack;
        const auto decoded = wire::decode(c.record, rack);
        ASSERT_FALSE(decoded.ok()) << c.text;
        EXPECT_EQ(decoded.error(), c.text);
        EXPECT_EQ(rack, before) << c.text;
    }
}

TEST(StateWire, ShortRecordsFillOnlyWhatTheyCarry) {
    RackState rack;
    rack.chain = domain::ChainOrder::from_kinds({ModuleKind::Amp});
    rack.master_level_db = -6.0f;
    // Six bytes carry no values, so only the chain changes, from Amp alone to full, and the level
    // can be compared exactly.
    ASSERT_TRUE(wire::decode(header(1), rack).ok());
    EXPECT_EQ(rack.chain, domain::ChainOrder::full());
    EXPECT_EQ(rack.master_level_db, -6.0f);

    // Chain and the first ten values only.
    RackState source;
    source.master_level_db = 12.0f;
    source.module(ModuleKind::Gate).values[0] = -20.0f;
    source.chain = domain::ChainOrder::from_kinds({ModuleKind::Cab, ModuleKind::Amp});
    auto bytes = wire::encode(source);
    // The 49 bytes left hold ids 0 to 9. The target's own id 10 and tempo (id 113) lie past the
    // cut, so they must stay at 50 and 90.
    bytes.resize(7 + 2 + 4 * 10);
    RackState target;
    target.tempo_bpm = 90.0f;
    target.module(ModuleKind::Comp).values[2] = 50.0f;  // id 10: beyond the record
    ASSERT_TRUE(wire::decode(bytes, target).ok());
    EXPECT_EQ(target.chain, source.chain);
    EXPECT_EQ(target.master_level_db, 12.0f);
    EXPECT_FLOAT_EQ(target.module(ModuleKind::Gate).values[0], -20.0f);
    EXPECT_EQ(target.module(ModuleKind::Comp).values[2], 50.0f);
    EXPECT_EQ(target.tempo_bpm, 90.0f);
}

}  // namespace
}  // namespace kestova::plugin::core::test
