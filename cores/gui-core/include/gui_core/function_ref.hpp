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

namespace detail {
template <class T>
inline constexpr bool is_std_function = false;
template <class S>
inline constexpr bool is_std_function<std::function<S>> = true;
}  // namespace detail

template <class R, class... Args>
class FunctionRef<R(Args...)> {
public:
    FunctionRef() = default;
    FunctionRef(std::nullptr_t) {}
    template <class F>
    requires(!std::is_same_v<std::remove_cvref_t<F>, FunctionRef> && std::is_invocable_r_v<R, F&, Args...>)
        FunctionRef(F&& f)
    noexcept {
        using Callable = std::remove_cvref_t<F>;
        if constexpr (std::is_function_v<std::remove_reference_t<F>>) {
            bind_function(&f);
        } else if constexpr (std::is_pointer_v<Callable> && std::is_function_v<std::remove_pointer_t<Callable>>) {
            if (f != nullptr) bind_function(f);
        } else {
            // An empty std::function stays empty here too.
            if constexpr (detail::is_std_function<Callable>)
                if (!f) return;
            using Object = std::remove_reference_t<F>;
            target_.object = const_cast<void*>(static_cast<const void*>(std::addressof(f)));
            call_ = [](Target t, Args... args) -> R {
                return std::invoke(*static_cast<Object*>(t.object), std::forward<Args>(args)...);
            };
        }
    }

    R operator()(Args... args) const { return call_(target_, std::forward<Args>(args)...); }
    explicit operator bool() const { return call_ != nullptr; }

private:
    union Target {
        void* object;
        void (*function)();
    };

    template <class Fn>
    void bind_function(Fn* fn) {
        target_.function = reinterpret_cast<void (*)()>(fn);
        call_ = [](Target t, Args... args) -> R {
            return std::invoke(reinterpret_cast<Fn*>(t.function), std::forward<Args>(args)...);
        };
    }

    Target target_{nullptr};
    R (*call_)(Target, Args...) = nullptr;
};

}  // namespace gui_core
