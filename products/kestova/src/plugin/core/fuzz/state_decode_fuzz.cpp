// libFuzzer target: the component state decoder on arbitrary bytes. A refused record leaves the
// rack untouched; an accepted one gives a valid rack that encodes to a well-formed record.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>

#include "domain/rack_state.hpp"
#include "plugin/core/state/wire.hpp"

namespace {
void check(bool condition) {
    if (!condition) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using kestova::domain::RackState;
    namespace wire = kestova::plugin::core::state::wire;
    RackState rack;
    rack.master_level_db = -7.0f;
    const RackState before = rack;
    const auto decoded = wire::decode(std::span<const std::uint8_t>(data, size), rack);
    if (!decoded) {
        check(rack == before);
        check(!decoded.error().empty());
        return 0;
    }
    check(rack.chain.length <= 16);
    check(std::isfinite(rack.master_level_db) && std::isfinite(rack.tempo_bpm));
    const auto record = wire::encode(rack);
    check(record.size() == 467u + rack.chain.length);
    RackState again;
    check(wire::decode(record, again).ok());
    check(again.chain == rack.chain);
    return 0;
}
