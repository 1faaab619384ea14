// clang 14 cannot compile libstdc++ 12's <expected>: the library guards it
// behind C++20's conditionally trivial special members, which clang 14 lacks,
// so the header defines nothing. The core's headers and sources still name
// std::expected, in functions the fuzzers never call; this minimal stand-in,
// force-included into the targets that need it, lets them compile. Wherever
// the library has its own type this header adds nothing.
#pragma once

#include <expected>
#include <version>

#if !defined(__cpp_lib_expected)

#include <type_traits>
#include <utility>
#include <variant>

namespace std {

template <class E>
class unexpected {
public:
    constexpr explicit unexpected(E error) : error_(std::move(error)) {}
    constexpr E& error() & noexcept { return error_; }

private:
    E error_;
};

template <class E>
unexpected(E) -> unexpected<E>;

template <class T, class E>
class expected {
public:
    template <class U>
        requires(!std::is_same_v<std::remove_cvref_t<U>, expected> && std::is_constructible_v<T, U&&>)
    constexpr expected(U&& value) : state_(std::in_place_index<0>, std::forward<U>(value)) {}
    template <class G>
    constexpr expected(unexpected<G> failure) : state_(std::in_place_index<1>, std::move(failure.error())) {}

    constexpr bool has_value() const noexcept { return state_.index() == 0; }
    constexpr explicit operator bool() const noexcept { return has_value(); }
    constexpr T& operator*() & { return *std::get_if<0>(&state_); }
    constexpr const T& operator*() const& { return *std::get_if<0>(&state_); }
    constexpr T* operator->() { return std::get_if<0>(&state_); }
    constexpr const T* operator->() const { return std::get_if<0>(&state_); }
    constexpr E& error() & { return *std::get_if<1>(&state_); }
    constexpr const E& error() const& { return *std::get_if<1>(&state_); }

private:
    std::variant<T, E> state_;
};

}  // namespace std

#endif
