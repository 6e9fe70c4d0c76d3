#pragma once
// Result<T>: a value or an error, without exceptions. E defaults to the
// common error value; decoders with their own small error types (the
// protocol's four-valued decode error) use Result<T, TheirError>.

#include <cassert>
#include <type_traits>
#include <utility>
#include <variant>

#include "core/assert.hpp"
#include "core/error.hpp"

namespace tovek::core {

template <class E>
struct Unexpected {
    E error;
};
template <class E>
Unexpected(E) -> Unexpected<E>;

// Wraps an error so that it converts into any Result<T, E>.
template <class E>
Unexpected<std::decay_t<E>> fail(E&& error) {
    return {std::forward<E>(error)};
}

template <class T, class E = Error>
class [[nodiscard]] Result {
public:
    using value_type = T;
    using error_type = E;

    template <class U = T,
              class = std::enable_if_t<std::is_constructible_v<T, U&&> &&
                                       !std::is_same_v<std::decay_t<U>, Result>>>
    Result(U&& value) : v_(std::in_place_index<0>, std::forward<U>(value)) {}
    template <class G>
    Result(Unexpected<G> e) : v_(std::in_place_index<1>, std::move(e.error)) {}

    bool ok() const noexcept { return v_.index() == 0; }
    explicit operator bool() const noexcept { return ok(); }

    T& value() & {
        TOVEK_ASSERT(ok(), "result holds an error");
        return *std::get_if<0>(&v_);
    }
    const T& value() const& {
        TOVEK_ASSERT(ok(), "result holds an error");
        return *std::get_if<0>(&v_);
    }
    T&& value() && {
        TOVEK_ASSERT(ok(), "result holds an error");
        return std::move(*std::get_if<0>(&v_));
    }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    E& error() & {
        TOVEK_ASSERT(!ok(), "result holds a value");
        return *std::get_if<1>(&v_);
    }
    const E& error() const& {
        TOVEK_ASSERT(!ok(), "result holds a value");
        return *std::get_if<1>(&v_);
    }
    E&& error() && {
        TOVEK_ASSERT(!ok(), "result holds a value");
        return std::move(*std::get_if<1>(&v_));
    }

    template <class U>
    T value_or(U&& fallback) const& {
        return ok() ? value() : static_cast<T>(std::forward<U>(fallback));
    }

private:
    std::variant<T, E> v_;
};

// Result of an operation that yields nothing but may fail.
struct Unit {
    friend bool operator==(Unit, Unit) = default;
};
template <class E = Error>
using Status = Result<Unit, E>;
inline constexpr Unit ok_unit{};

}  // namespace tovek::core

// Propagate an error from an expression of Result type; bind the value.
#define TOVEK_CONCAT_INNER(a, b) a##b
#define TOVEK_CONCAT(a, b) TOVEK_CONCAT_INNER(a, b)
#define TOVEK_TRY_IMPL(tmp, decl, expr)                 \
    auto tmp = (expr);                                  \
    if (!tmp.ok()) return ::tovek::core::fail(std::move(tmp).error()); \
    decl = std::move(tmp).value()
#define TOVEK_TRY(decl, expr) TOVEK_TRY_IMPL(TOVEK_CONCAT(tovek_try_, __LINE__), decl, expr)
#define TOVEK_TRY_STATUS(expr)                                                  \
    do {                                                                        \
        auto tovek_status_ = (expr);                                            \
        if (!tovek_status_.ok()) return ::tovek::core::fail(std::move(tovek_status_).error()); \
    } while (0)
