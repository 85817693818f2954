#pragma once
// The component state record "KS01": the chain order and every parameter's normalised value, as
// the plug-in stores its rig inside a host project and hands out rig programs.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "domain/rack_state.hpp"
#include "result_core/result.hpp"

namespace kestova::plugin::core::state::wire {

inline constexpr std::uint16_t kFormatVersion = 2;
// The largest record the stream framing carries.
inline constexpr std::size_t kMaxRecordBytes = 65536;

// Tag, version 2, chain length and kinds, then the 115 normalised values (467 + chain bytes).
std::vector<std::uint8_t> encode(const domain::RackState& rack);

// Decodes onto the given rack: on success it holds the record's chain and values (values the record
// lacks keep their current ones) and is sanitised; on failure the text says why and the rack is
// untouched.
result_core::Result<void, std::string> decode(std::span<const std::uint8_t> record, domain::RackState& rack);

}  // namespace kestova::plugin::core::state::wire
