// A host compares the state it reads back with the one it wrote to tell whether a project changed:
// the plug-in's state must come back from its own record to the bit.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "domain/catalogue.hpp"
#include "domain/factory_rigs.hpp"
#include "domain/parameter/address.hpp"
#include "domain/rack_state.hpp"
#include "plugin/core/engine.hpp"
#include "plugin/core/state/wire.hpp"

namespace kestova::plugin::core::test {
namespace {

using domain::RackState;
namespace parameter = domain::parameter;
namespace wire = state::wire;

struct Rack {
    std::string name;
    RackState rack;
};

// Every control, switch and master value at one end of its range.
RackState at_ends(bool high) {
    RackState rack = RackState::make_default();
    for (const auto& d : domain::MODULE_CATALOGUE) {
        auto& block = rack.modules[domain::to_index(d.kind)];
        block.enabled = high;
        for (std::size_t i = 0; i < d.controls.size(); ++i)
            block.values[i] = high ? d.controls[i].max : d.controls[i].min;
    }
    rack.master_level_db = high ? domain::MASTER_LEVEL_MAX_DB : domain::MASTER_LEVEL_MIN_DB;
    rack.tempo_bpm = high ? domain::TEMPO_MAX_BPM : domain::TEMPO_MIN_BPM;
    rack.master_limiter = high;
    rack.bypass = high;
    return rack;
}

std::vector<Rack> racks() {
    std::vector<Rack> out;
    for (const std::string_view name : domain::FACTORY_RIG_NAMES)
        out.push_back({std::string(name), *domain::builder::factory_rig(name)});
    out.push_back({"every control at its minimum", at_ends(false)});
    out.push_back({"every control at its maximum", at_ends(true)});
    return out;
}

// The parameters whose four bytes differ, with both values' bits.
std::string differences(const std::vector<std::uint8_t>& written, const std::vector<std::uint8_t>& read) {
    if (written.size() != read.size()) return "the records differ in length";
    const std::size_t values_at = 7 + written[6];
    std::string out;
    for (std::uint32_t id = 0; id < parameter::count; ++id) {
        const std::size_t at = values_at + 4 * id;
        std::uint32_t a = 0, b = 0;
        for (int i = 3; i >= 0; --i) {
            a = (a << 8) | written[at + i];
            b = (b << 8) | read[at + i];
        }
        if (a == b) continue;
        char line[128];
        std::snprintf(line, sizeof line, "%s: %08x read back as %08x\n", parameter::title(id).c_str(), a, b);
        out += line;
    }
    return out;
}

// The state an instance holding the rack writes, given back to it (and to a fresh instance, as a
// project opened again), is written again byte for byte.
TEST(StateRoundTrip, AStateReadBackIsTheStateWrittenToTheBit) {
    ASSERT_EQ(domain::FACTORY_RIG_NAMES.size(), 36u);
    for (const Rack& r : racks()) {
        SCOPED_TRACE(r.name);
        PluginEngine holding;
        holding.replace_rack(r.rack);
        const std::vector<std::uint8_t> written = wire::encode(holding.controller_rack());

        ASSERT_TRUE(holding.load_state(written).ok());
        const std::vector<std::uint8_t> again = wire::encode(holding.controller_rack());
        EXPECT_TRUE(again == written) << differences(written, again);

        PluginEngine reopened;
        ASSERT_TRUE(reopened.load_state(written).ok());
        const std::vector<std::uint8_t> read = wire::encode(reopened.controller_rack());
        EXPECT_TRUE(read == written) << differences(written, read);
    }
}

// A fresh instance's record, the first one a host keeps.
TEST(StateRoundTrip, AFreshInstancesStateComesBackToTheBit) {
    PluginEngine fresh;
    const std::vector<std::uint8_t> written = wire::encode(fresh.controller_rack());
    PluginEngine loaded;
    ASSERT_TRUE(loaded.load_state(written).ok());
    const std::vector<std::uint8_t> read = wire::encode(loaded.controller_rack());
    EXPECT_TRUE(read == written) << differences(written, read);
}

}  // namespace
}  // namespace kestova::plugin::core::test
