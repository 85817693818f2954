// A reference to something callable, for callbacks that are only called while the call that
// takes them runs (an area's contents, a description built on demand). Unlike std::function
// it never copies the callable, so passing a lambda with any captures costs no allocation.
// It must not outlive what it refers to.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace gui_core {

template <class Signature>
class FunctionRef;

template <class R, class... Args>
class FunctionRef<R(Args...)> {
public:
    FunctionRef() = default;
    FunctionRef(std::nullptr_t) {}
    template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, FunctionRef> && std::is_invocable_r_v<R, F&, Args...>)
        FunctionRef(F&& f)
    noexcept {
        // An empty std::function (or null function pointer) stays empty here too.
        if constexpr (std::is_constructible_v<bool, const std::remove_reference_t<F>&>)
            if (!static_cast<bool>(f)) return;
        object_ = const_cast<void*>(static_cast<const void*>(std::addressof(f)));
        call_ = [](void* o, Args... args) -> R {
            return std::invoke(*static_cast<std::remove_reference_t<F>*>(o), std::forward<Args>(args)...);
        };
    }

    R operator()(Args... args) const { return call_(object_, std::forward<Args>(args)...); }
    explicit operator bool() const { return call_ != nullptr; }

private:
    void* object_ = nullptr;
    R (*call_)(void*, Args...) = nullptr;
};

}  // namespace gui_core
