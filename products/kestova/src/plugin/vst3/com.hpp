#pragma once
// The object model shared by every host-visible object: one allocation holding a reference count,
// the interface table pointers and the object's own fields. An interface pointer is the address of
// one table slot; a table's methods find the object by subtracting their slot's position.
//
// Object<Fields> is the one FUnknown of them all. Fields names its slot count (kSlots) and the
// interface ids queryInterface answers with the slot of each (kOffers); every table begins with
// the FUnknown of its own slot, unknown<S>(). The last release deletes the object, so any last
// work (letting go of the host) belongs in the fields' destructor. The count may be taken and
// dropped from any thread.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "plugin/vst3/vst3.hpp"

namespace kestova::plugin::vst3::com {

inline bool same_id(const v3_tuid a, const v3_tuid b) { return std::memcmp(a, b, 16) == 0; }

// A shared slot function: one function serves many slots whatever their arguments.
inline int32_t V3_API result_one(void*) { return 1; }

// An interface id queryInterface answers, and the slot whose table it hands out for it.
struct Offer {
    const std::uint8_t* iid;
    std::size_t slot;
};

template <class Fields>
struct Object {
    static constexpr std::size_t kSlots = Fields::kSlots;

    struct Header {
        std::atomic<std::int64_t> strong{1};
        const void* tables[kSlots] = {};
    };
    Header head;
    Fields fields;

    // A new object on the tables, in slot order, with one reference owned by the caller; null when
    // out of memory.
    static Object* make(const std::array<const void*, kSlots>& tables) noexcept {
        auto* obj = new (std::nothrow) Object();
        if (obj == nullptr) return nullptr;
        for (std::size_t s = 0; s < kSlots; ++s) obj->head.tables[s] = tables[s];
        return obj;
    }

    // The object that holds the table slot `self` at position `slot`.
    static Object* of(void* self, std::size_t slot) {
        return reinterpret_cast<Object*>(static_cast<char*>(self) - offsetof(Header, tables) - slot * sizeof(void*));
    }
    template <std::size_t S>
    static Fields& fields_of(void* self) {
        return of(self, S)->fields;
    }

    // The interface pointer of a slot, as queryInterface hands it out (no reference taken).
    void* interface(std::size_t slot) { return &head.tables[slot]; }

    v3_result query(const v3_tuid iid, void** result) {
        if (result == nullptr) return V3_INVALID_ARG;
        *result = nullptr;
        if (iid == nullptr) return V3_INVALID_ARG;
        for (const Offer& offer : Fields::kOffers) {
            if (!same_id(iid, offer.iid)) continue;
            add_ref();
            *result = interface(offer.slot);
            return V3_OK;
        }
        return V3_NO_INTERFACE;
    }

    std::uint32_t add_ref() {
        const std::int64_t before = head.strong.fetch_add(1);
        if (before == INT64_MAX) std::abort();
        return static_cast<std::uint32_t>(before + 1);
    }

    std::uint32_t release() {
        const std::int64_t after = head.strong.fetch_sub(1) - 1;
        if (after == 0) delete this;
        return static_cast<std::uint32_t>(after);
    }

    // The FUnknown at the head of slot S's table.
    template <std::size_t S>
    static constexpr v3_funknown unknown() {
        return v3_funknown{&query_at<S>, &add_ref_at<S>, &release_at<S>};
    }

private:
    template <std::size_t S>
    static v3_result V3_API query_at(void* self, const v3_tuid iid, void** result) noexcept {
        return of(self, S)->query(iid, result);
    }
    template <std::size_t S>
    static std::uint32_t V3_API add_ref_at(void* self) noexcept {
        return of(self, S)->add_ref();
    }
    template <std::size_t S>
    static std::uint32_t V3_API release_at(void* self) noexcept {
        return of(self, S)->release();
    }
};

}  // namespace kestova::plugin::vst3::com
