#pragma once
// The object model shared by every host-visible object: one allocation holding a strong count, a
// weak count, the interface table pointers and the object's own fields. An interface pointer is
// the address of one table slot; a table's methods find the object by subtracting their slot's
// position.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "plugin/vst3.hpp"

namespace kestova::plugin::com {

template <std::size_t Tables>
struct Header {
    std::atomic<std::int64_t> strong{1};
    std::int64_t weak = 1;
    const void* tables[Tables] = {};
};

// A shared slot function: one function serves many slots whatever their arguments.
inline int32_t V3_API result_one(void*) { return 1; }

// The header of the object that holds the table slot `self` at position `slot`.
template <std::size_t Tables>
Header<Tables>* header_of(void* self, std::size_t slot) {
    return reinterpret_cast<Header<Tables>*>(static_cast<char*>(self) - offsetof(Header<Tables>, tables) -
                                             slot * sizeof(void*));
}

template <std::size_t Tables>
std::uint32_t add_ref(Header<Tables>* h) {
    const std::int64_t before = h->strong.fetch_add(1);
    if (before == INT64_MAX) std::abort();
    return static_cast<std::uint32_t>(before + 1);
}

inline bool same_id(const v3_tuid a, const v3_tuid b) { return std::memcmp(a, b, 16) == 0; }

}  // namespace kestova::plugin::com
