#pragma once
// A record held through a pointer with the behaviour of a plain value: it is
// copied deeply, compared by content and never empty. Large records inside a
// union (a weapon among definitions) are boxed so that every other member of
// a definition list does not pay for the weapon's size.

#include <cstddef>
#include <memory>
#include <utility>

#include "core/assert.hpp"

namespace tovek::defs {

template <class T>
class Box {
public:
    Box() : p_(std::make_unique<T>()) {}
    Box(const T& v) : p_(std::make_unique<T>(v)) {}             // NOLINT: implicit on purpose
    Box(T&& v) : p_(std::make_unique<T>(std::move(v))) {}       // NOLINT: implicit on purpose
    Box(const Box& o) : p_(o.p_ ? std::make_unique<T>(*o.p_) : nullptr) {}
    // A moved-from box holds nothing: it may be assigned to, copied, compared
    // or destroyed; reaching its record is a broken invariant.
    Box(Box&& o) noexcept = default;
    Box& operator=(const Box& o) {
        if (this != &o) p_ = o.p_ ? std::make_unique<T>(*o.p_) : nullptr;
        return *this;
    }
    Box& operator=(Box&& o) noexcept = default;

    // What a box holds outside itself: its record, made on the heap whenever
    // the box is (a reader of outside data reserves it before).
    static constexpr std::size_t heap_bytes() noexcept { return sizeof(T); }

    T& operator*() noexcept { return *get(); }
    const T& operator*() const noexcept { return *get(); }
    T* operator->() noexcept { return get(); }
    const T* operator->() const noexcept { return get(); }

    // Two moved-from boxes compare equal, and differ from every held value.
    friend bool operator==(const Box& a, const Box& b) {
        if (!a.p_ || !b.p_) return !a.p_ && !b.p_;
        return *a.p_ == *b.p_;
    }

private:
    T* get() const noexcept {
        TOVEK_ASSERT(p_ != nullptr, "use of a moved-from box");
        return p_.get();
    }

    std::unique_ptr<T> p_;
};

}  // namespace tovek::defs
