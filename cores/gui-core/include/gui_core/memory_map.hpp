// Typed per-context memory: one value per (id, type), temporary or persisted.
#pragma once

#include <any>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <unordered_map>
#include <utility>

#include "gui_core/id.hpp"

namespace gui_core {

// How a value type is written into and read back from the saved memory. Specialise it
// for every type that is stored with insert_persisted.
template <class T>
struct Persist;

namespace detail {
template <class T>
concept Persistable = requires(const T& v, std::string_view s) {
    { Persist<T>::name } -> std::convertible_to<std::string_view>;
    { Persist<T>::encode(v) } -> std::convertible_to<std::string>;
    { Persist<T>::decode(s) } -> std::convertible_to<std::optional<T>>;
};
template <class T>
struct PodPersist {
    static std::string encode(const T& v) {
        std::string s(sizeof(T), '\0');
        std::memcpy(s.data(), &v, sizeof(T));
        return s;
    }
    static std::optional<T> decode(std::string_view s) {
        if (s.size() != sizeof(T)) return std::nullopt;
        T v;
        std::memcpy(&v, s.data(), sizeof(T));
        return v;
    }
};
}  // namespace detail

template <>
struct Persist<bool> {
    static constexpr std::string_view name = "bool";
    static std::string encode(bool v) { return v ? "1" : "0"; }
    static std::optional<bool> decode(std::string_view s) {
        if (s == "1") return true;
        if (s == "0") return false;
        return std::nullopt;
    }
};
#define GUI_CORE_POD_PERSIST(T, N)                  \
    template <>                                     \
    struct Persist<T> : detail::PodPersist<T> {     \
        static constexpr std::string_view name = N; \
    };
GUI_CORE_POD_PERSIST(std::int32_t, "i32")
GUI_CORE_POD_PERSIST(std::uint32_t, "u32")
GUI_CORE_POD_PERSIST(std::int64_t, "i64")
GUI_CORE_POD_PERSIST(std::uint64_t, "u64")
GUI_CORE_POD_PERSIST(std::uint8_t, "u8")
GUI_CORE_POD_PERSIST(float, "f32")
GUI_CORE_POD_PERSIST(double, "f64")
#undef GUI_CORE_POD_PERSIST
template <>
struct Persist<std::string> {
    static constexpr std::string_view name = "string";
    static std::string encode(const std::string& v) { return v; }
    static std::optional<std::string> decode(std::string_view s) { return std::string(s); }
};

class IdTypeMap {
public:
    template <class T>
    static std::uint64_t type_key() {
        if constexpr (detail::Persistable<T>) {
            return Id::make(std::string_view(Persist<T>::name)).value();
        } else {
            return Id::make(std::string_view(typeid(T).name())).with("native").value();
        }
    }

    template <class T>
    void insert_temp(Id id, T value) {
        auto& e = map_[{id, type_key<T>()}];
        assign(e.value, std::move(value));
        e.persisted = false;
        e.stored.reset();
        e.encode = nullptr;
    }
    // The value, or nothing when absent, of another type, or still in stored form.
    template <class T>
    std::optional<T> get_temp(Id id) const {
        auto it = map_.find({id, type_key<T>()});
        if (it == map_.end() || !it->second.value.has_value()) return std::nullopt;
        if (const T* p = std::any_cast<T>(&it->second.value)) return *p;
        return std::nullopt;
    }
    template <class T>
    T* get_temp_ptr(Id id) {
        auto it = map_.find({id, type_key<T>()});
        if (it == map_.end()) return nullptr;
        return std::any_cast<T>(&it->second.value);
    }
    template <class T>
    const T* get_temp_ptr(Id id) const {
        auto it = map_.find({id, type_key<T>()});
        if (it == map_.end()) return nullptr;
        return std::any_cast<T>(&it->second.value);
    }
    template <class T>
    T& get_temp_mut_or_default(Id id) {
        if (T* p = get_temp_ptr<T>(id)) return *p;
        insert_temp<T>(id, T{});
        return *get_temp_ptr<T>(id);
    }

    template <class T>
    void insert_persisted(Id id, T value) {
        static_assert(detail::Persistable<T>, "specialise gui_core::Persist<T> to persist this type");
        auto& e = map_[{id, type_key<T>()}];
        assign(e.value, std::move(value));
        e.persisted = true;
        e.stored.reset();
        e.encode = &encode_any<T>;
    }
    // Like get_temp, but an entry still in stored form (after load) is decoded first.
    template <class T>
    std::optional<T> get_persisted(Id id) {
        static_assert(detail::Persistable<T>, "specialise gui_core::Persist<T> to persist this type");
        auto it = map_.find({id, type_key<T>()});
        if (it == map_.end()) return std::nullopt;
        Entry& e = it->second;
        if (!e.value.has_value() && e.stored) {
            auto v = Persist<T>::decode(*e.stored);
            if (!v) return std::nullopt;
            e.value = *v;
            e.stored.reset();
            e.encode = &encode_any<T>;
        }
        if (const T* p = std::any_cast<T>(&e.value)) return *p;
        return std::nullopt;
    }

    template <class T>
    bool remove(Id id) {
        return map_.erase({id, type_key<T>()}) > 0;
    }
    template <class T>
    bool contains(Id id) const {
        return map_.count({id, type_key<T>()}) > 0;
    }
    template <class T>
    void remove_by_type() {
        const auto k = type_key<T>();
        std::erase_if(map_, [k](const auto& kv) { return kv.first.second == k; });
    }
    void clear() { map_.clear(); }
    std::size_t len() const { return map_.size(); }
    bool is_empty() const { return map_.empty(); }

    // The persisted part as bytes (entries still in stored form are kept as they are).
    std::string save() const;
    // Adds the saved entries in stored form (replacing entries with the same key).
    // Malformed input changes nothing and returns false.
    bool load(std::string_view bytes);

private:
    struct Entry {
        std::any value;
        std::optional<std::string> stored;  // encoded bytes not yet decoded
        bool persisted = false;
        std::string (*encode)(const std::any&) = nullptr;
    };
    struct KeyHash {
        std::size_t operator()(const std::pair<Id, std::uint64_t>& k) const noexcept {
            return static_cast<std::size_t>(k.first.value() ^ (k.second * 0x9e3779b97f4a7c15ull));
        }
    };
    // A value of the type held already is assigned in place: a state stored again every frame
    // (an animation's, a widget's) allocates nothing once it is there.
    template <class T>
    static void assign(std::any& to, T value) {
        if (T* held = std::any_cast<T>(&to)) *held = std::move(value);
        else to = std::move(value);
    }
    template <class T>
    static std::string encode_any(const std::any& a) {
        return Persist<T>::encode(*std::any_cast<T>(&a));
    }
    std::unordered_map<std::pair<Id, std::uint64_t>, Entry, KeyHash> map_;
};

}  // namespace gui_core
