#pragma once
// A value or an error, for the operations of this library and of the file formats built on it.

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace json_core {

// A reader or writer failure. A reader message ends with " at line L column C".
struct Error {
    std::string message;
    friend bool operator==(const Error&, const Error&) = default;
};

template <class T, class E = Error>
class Result {
public:
    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    Result(E error) : v_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    const E& error() const& { return std::get<1>(v_); }
    E&& error() && { return std::get<1>(std::move(v_)); }

    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

private:
    std::variant<T, E> v_;
};

}  // namespace json_core
