#pragma once
// A record held through a pointer with the behaviour of a plain value: it is
// copied deeply, compared by content and never empty. Large records inside a
// union (a weapon among definitions) are boxed so that every other member of
// a definition list does not pay for the weapon's size.

#include <memory>
#include <utility>

namespace tovek::defs {

template <class T>
class Box {
public:
    Box() : p_(std::make_unique<T>()) {}
    Box(const T& v) : p_(std::make_unique<T>(v)) {}             // NOLINT: implicit on purpose
    Box(T&& v) : p_(std::make_unique<T>(std::move(v))) {}       // NOLINT: implicit on purpose
    Box(const Box& o) : p_(std::make_unique<T>(*o.p_)) {}
    // A moved-from box may only be assigned to or destroyed.
    Box(Box&& o) noexcept = default;
    Box& operator=(const Box& o) {
        if (this != &o) p_ = std::make_unique<T>(*o.p_);
        return *this;
    }
    Box& operator=(Box&& o) noexcept = default;

    T& operator*() noexcept { return *p_; }
    const T& operator*() const noexcept { return *p_; }
    T* operator->() noexcept { return p_.get(); }
    const T* operator->() const noexcept { return p_.get(); }

    friend bool operator==(const Box& a, const Box& b) { return *a.p_ == *b.p_; }

private:
    std::unique_ptr<T> p_;
};

}  // namespace tovek::defs
