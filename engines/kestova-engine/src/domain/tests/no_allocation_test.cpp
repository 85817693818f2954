#include <gtest/gtest.h>

#include "domain/catalogue.hpp"
#include "domain/factory_rigs.hpp"
#include "domain/rack_state.hpp"
#include "testkit/alloc_counter.hpp"

namespace kestova::domain {
namespace {

using K = ModuleKind;

// The editor, the plug-in's parameter path and the audio thread use these per frame or per
// block: none of them may touch the heap.
TEST(NoAllocation, ValueFunctionsEditsAndFactoryRigs) {
    float sink = 0.0f;
    RackState r;
    testkit::ThreadAllocCounter counter;
    for (const ModuleDescriptor& d : MODULE_CATALOGUE) {
        for (const ControlDescriptor& c : d.controls) {
            sink += c.clamp(1e9f) + c.to_normalized(c.default_value) + c.from_normalized(0.3f);
            r.set_control(d.kind, c.id, c.from_normalized(0.7f));
            sink += r.control(d.kind, c.id);
        }
    }
    r.remove_module(K::Amp);
    r.add_module(K::Amp);
    r.move_module(K::Amp, 0);
    r.swap_modules(K::Gate, K::Limiter);
    r.reset_module(K::Cab);
    r.sanitize();
    sink += static_cast<float>(r.active_module_count());
    for (const auto name : FACTORY_RIG_NAMES) {
        const auto rig = builder::factory_rig(name);
        sink += rig->tempo_bpm;
    }
    const RackState copy = r;
    EXPECT_TRUE(counter.stats().clean());
    EXPECT_NE(sink, 0.0f);
    EXPECT_EQ(copy, r);
}

}  // namespace
}  // namespace kestova::domain
