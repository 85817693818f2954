#pragma once
// A value or the error that kept it from being made; every layer reports its failures with this one
// type, each with its own error type.
//
// Result<T, E> holds exactly one of a T and an E and converts from either. When they are the same
// type (a text value or a failure text) a plain T is the value and a failure says failure(). value()
// on a failure and error() on a success are faults of the caller (std::bad_variant_access).
// Result<void, E> is success or an E.

#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace result_core {

template <class T, class E>
class Result {
public:
    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    Result(E error) requires(!std::is_same_v<T, E>) : v_(std::in_place_index<1>, std::move(error)) {}

    static Result success(T value) { return Result(std::in_place_index<0>, std::move(value)); }
    static Result failure(E error) { return Result(std::in_place_index<1>, std::move(error)); }

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    const E& error() const& { return std::get<1>(v_); }
    E&& error() && { return std::get<1>(std::move(v_)); }

    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

private:
    template <std::size_t I, class A>
    Result(std::in_place_index_t<I> i, A&& a) : v_(i, std::forward<A>(a)) {}

    std::variant<T, E> v_;
};

template <class E>
class Result<void, E> {
public:
    Result() = default;
    Result(E error) : error_(std::move(error)) {}

    static Result success() { return {}; }
    static Result failure(E error) { return Result(std::move(error)); }

    bool ok() const { return !error_; }
    explicit operator bool() const { return ok(); }

    const E& error() const& { return error_.value(); }
    E&& error() && { return std::move(error_).value(); }

private:
    std::optional<E> error_;
};

}  // namespace result_core
