// 64-bit widget ids made from strings, numbers and salts.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace gui_core {

namespace detail {
// Starting value and multiplier of the 64-bit FNV-1a hash. Changing either changes every id built
// through make or with.
inline constexpr std::uint64_t kFnvOffset = 0xcbf29ce484222325ull;
inline constexpr std::uint64_t kFnvPrime = 0x100000001b3ull;
// Takes the running hash as h, so calls can be chained over several pieces; zero bytes leave h
// unchanged.
constexpr std::uint64_t fnv1a(std::uint64_t h, const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i) {
        h ^= p[i];
        h *= kFnvPrime;
    }
    return h;
}
// Adds its constant before the shifts and multiplies, so that an input of zero does not stay zero.
constexpr std::uint64_t mix64(std::uint64_t z) {
    z += 0x9e3779b97f4a7c15ull;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}
// Byte tags keep a string salt and a number salt with equal bytes apart.
inline std::uint64_t hash_str(std::uint64_t h, std::string_view s) {
    const unsigned char tag = 's';
    h = fnv1a(h, &tag, 1);
    return fnv1a(h, s.data(), s.size());
}
inline std::uint64_t hash_u64(std::uint64_t h, std::uint64_t v) {
    const unsigned char tag = 'n';
    h = fnv1a(h, &tag, 1);
    // The number is hashed as its eight bytes in memory, so results depend on the machine's byte
    // order.
    return fnv1a(h, &v, sizeof v);
}
}  // namespace detail

// Holds just the hash, not the text or numbers behind it, so two ids are equal exactly when their
// 64-bit values are.
class Id {
public:
    constexpr Id() = default;
    // Takes v as it is, without finish, so 0 gives the null id.
    static constexpr Id from_value(std::uint64_t v) { return Id(v); }
    // Root ids.
    static Id make(std::string_view s) { return Id(finish(detail::hash_str(detail::kFnvOffset, s))); }
    // Without this overload a literal would convert equally well to string_view and std::string,
    // and the call would be ambiguous. s must not be null.
    static Id make(const char* s) { return make(std::string_view(s)); }
    static Id make(const std::string& s) { return make(std::string_view(s)); }
    template <class N, std::enable_if_t<std::is_integral_v<N>, int> = 0>
    static Id make(N n) {
        // Widening first makes the integer type irrelevant: 1 and 1ull give the same id, and
        // negative numbers are sign-extended.
        return Id(finish(detail::hash_u64(detail::kFnvOffset, static_cast<std::uint64_t>(n))));
    }
    template <class N, std::enable_if_t<std::is_integral_v<N>, int> = 0>
    static Id make(std::pair<std::string_view, N> p) {
        return Id(finish(
            detail::hash_u64(detail::hash_str(detail::kFnvOffset, p.first), static_cast<std::uint64_t>(p.second))));
    }

    // Child ids: this id combined with a salt.
    Id with(std::string_view s) const { return Id(finish(detail::hash_str(seed(), s))); }
    Id with(const char* s) const { return with(std::string_view(s)); }
    Id with(const std::string& s) const { return with(std::string_view(s)); }
    // The xor keeps an id salt apart from a number salt; without it, with(other) would equal
    // with(other.value()).
    Id with(Id other) const { return Id(finish(detail::hash_u64(seed() ^ 0x1d, other.value_))); }
    template <class N, std::enable_if_t<std::is_integral_v<N>, int> = 0>
    Id with(N n) const {
        return Id(finish(detail::hash_u64(seed(), static_cast<std::uint64_t>(n))));
    }
    template <class N, std::enable_if_t<std::is_integral_v<N>, int> = 0>
    Id with(std::pair<std::string_view, N> p) const {
        return Id(finish(detail::hash_u64(detail::hash_str(seed(), p.first), static_cast<std::uint64_t>(p.second))));
    }
    template <class N, std::enable_if_t<std::is_integral_v<N>, int> = 0>
    Id with(std::pair<const char*, N> p) const {
        // Template deduction does not convert a pair holding a const char* to one holding a
        // string_view, hence this overload.
        return with(std::pair<std::string_view, N>(p.first, p.second));
    }

    constexpr std::uint64_t value() const { return value_; }
    constexpr bool is_null() const { return value_ == 0; }
    friend constexpr bool operator==(Id, Id) = default;
    friend constexpr auto operator<=>(Id, Id) = default;

private:
    constexpr explicit Id(std::uint64_t v) : value_(v) {}
    // Mixing separates a child from a longer root: without it, make("a").with(1) would equal make
    // of the pair ("a", 1).
    std::uint64_t seed() const { return detail::mix64(value_); }
    // Zero is kept for "no id".
    static constexpr std::uint64_t finish(std::uint64_t h) { return h == 0 ? 1 : h; }
    std::uint64_t value_ = 0;
};

inline constexpr Id kNullId{};

}  // namespace gui_core

template <>
struct std::hash<gui_core::Id> {
    // The value is already a hash, so it is not hashed again.
    std::size_t operator()(gui_core::Id id) const noexcept { return static_cast<std::size_t>(id.value()); }
};
