/*
 * Turns a rack into a little-endian byte record and back. encode writes the chain section and then
 * every parameter's normalised value in id order, and decode walks the same layout, so the two
 * must change together. The values carry no ids: position alone says which parameter a value
 * belongs to. decode works on a copy and assigns it to the caller's rack as its last step, so an
 * early error return changes nothing.
 */
#include "plugin/core/state/wire.hpp"

#include <cstring>

#include "domain/catalogue.hpp"
#include "domain/parameter/address.hpp"

namespace kestova::plugin::core::state::wire {
namespace {

constexpr std::uint8_t kTag[4] = {'K', 'S', '0', '1'};

// Low byte first whatever the machine's byte order: 2 goes out as 02 00.
void put_u16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Takes the float's bits through memcpy, since a pointer cast would break the aliasing rules, then
// sends them lowest byte first: 1.0 (0x3F800000) becomes 00 00 80 3F.
void put_f32(std::vector<std::uint8_t>& out, float v) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &v, 4);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}

// Does no bounds check: the caller makes sure four bytes are there.
float get_f32(const std::uint8_t* p) {
    const std::uint32_t bits = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                               (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
    float v = 0.0f;
    std::memcpy(&v, &bits, 4);
    return v;
}

}  // namespace

std::vector<std::uint8_t> encode(const domain::RackState& rack) {
    std::vector<std::uint8_t> out;
    const auto chain = rack.chain.as_slice();
    out.reserve(7 + chain.size() + 4 * domain::parameter::count);
    out.insert(out.end(), kTag, kTag + 4);
    put_u16(out, kFormatVersion);
    out.push_back(static_cast<std::uint8_t>(chain.size()));
    for (const auto kind : chain) out.push_back(static_cast<std::uint8_t>(kind));
    for (std::uint32_t id = 0; id < domain::parameter::count; ++id) {
        put_f32(out, domain::parameter::normalized_value(id, rack));
    }
    return out;
}

result_core::Result<void, std::string> decode(std::span<const std::uint8_t> record, domain::RackState& rack) {
    const std::size_t size = record.size();
    if (size <= 5) return std::string("state is too short to be a Kestova rack");
    if (std::memcmp(record.data(), kTag, 4) != 0) return std::string("state does not start with the Kestova tag");
    const std::uint16_t version = static_cast<std::uint16_t>(record[4] | (record[5] << 8));
    if (version == 0) return std::string("state format 0 is not supported");
    if (version > kFormatVersion) {
        return "state format " + std::to_string(version) + " is newer than this build supports";
    }

    domain::RackState next = rack;
    std::size_t values_at = 6;
    if (version == 1) {
        // Version 1 has no chain section: its values start at byte 6, and the chain becomes the
        // full one whatever the rack held.
        next.chain = domain::ChainOrder::full();
    } else {
        if (size < 7) return std::string("state is truncated before the rack chain header");
        const std::size_t n = record[6];
        if (n > domain::MODULE_KIND_COUNT) {
            return "state declares " + std::to_string(n) + " rack slots, more than this build supports";
        }
        // size is at least 7 here, so the unsigned subtraction cannot wrap.
        if (size - 7 < n) return std::string("state is truncated inside the rack chain");
        domain::ChainOrder chain;
        std::array<bool, domain::MODULE_KIND_COUNT> seen{};
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint8_t byte = record[7 + i];
            const auto kind = domain::module_kind_from_index(byte);
            if (!kind) return "state references unknown rack module slot " + std::to_string(byte);
            // byte may index seen only once the kind lookup above has accepted it.
            if (seen[byte]) {
                return "state repeats rack module " + std::string(domain::module_kind_id(*kind)) + " in the chain";
            }
            seen[byte] = true;
            chain.kinds[i] = *kind;
        }
        chain.length = static_cast<std::uint8_t>(n);
        next.chain = chain;
        values_at = 7 + n;
    }

    // Stops at the first value that lacks any of its four bytes; later parameters keep what next
    // copied from the rack, and bytes past the last value are ignored.
    for (std::uint32_t id = 0; id < domain::parameter::count && values_at + 4 <= size; ++id, values_at += 4) {
        domain::parameter::set_normalized(id, next, get_f32(record.data() + values_at));
    }
    next.sanitize();
    rack = next;
    return {};
}

}  // namespace kestova::plugin::core::state::wire
