#pragma once
// Lists and maps of an outside document whose parsed form is charged as it
// is built (a session manifest's): each growth of a list and each entry of
// a map reserves its memory from the cursor's charge before it is made,
// and a kept string its own bytes, so a document of a few bytes per element
// cannot grow into far more memory than was admitted. Acceptance and
// messages are those of the kit's List and Map. Values read from a buffered
// value take the kit's forms: their bytes were charged when buffered.
// Nothing is given back while the read lasts: what is built is kept.

#include <algorithm>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "platform/json/kit/forms.hpp"

namespace tovek::defs::charged {

// Bytes a kept value holds outside itself: a string longer than its inline
// buffer.
inline std::size_t outside_bytes(const std::string& s) noexcept {
    return s.capacity() > std::string().capacity() ? s.capacity() + 1 : 0;
}
template <class T>
std::size_t outside_bytes(const T&) noexcept {
    return 0;
}

// A map entry's node header (colour and three links) besides the entry.
inline constexpr std::size_t kMapNodeBytes = 4 * sizeof(void*);

inline json::JsonStatus reserve(json::Cursor& c, std::size_t bytes) {
    json::BufferCharge* charge = c.charge();
    if (charge == nullptr || bytes == 0) return core::ok_unit;
    return charge->reserve(bytes);
}

template <class F>
struct List {
    using element_type = typename F::value_type;
    using value_type = std::vector<element_type>;
    static json::JsonStatus read(json::Cursor& c, value_type& out) {
        TOVEK_TRY_STATUS(json::detail::enter_text_container(c, '[', json::expect::sequence));
        return c.close_array(body(c, out));
    }
    static json::JsonStatus read(json::BufferedRef v, value_type& out) { return json::form::List<F>::read(v, out); }

private:
    static json::JsonStatus body(json::Cursor& c, value_type& out) {
        out.clear();
        for (bool first = true;; first = false) {
            auto more = c.next_element(first);
            if (!more.ok()) return core::fail(std::move(more).error());
            if (!*more) return core::ok_unit;
            // The list grows by doubling, each step charged before it is taken.
            if (out.size() == out.capacity()) {
                const std::size_t grown = std::max<std::size_t>(1, 2 * out.capacity());
                TOVEK_TRY_STATUS(reserve(c, (grown - out.capacity()) * sizeof(element_type)));
                out.reserve(grown);
            }
            TOVEK_TRY_STATUS(F::read(c, out.emplace_back()));
            TOVEK_TRY_STATUS(reserve(c, outside_bytes(out.back())));
        }
    }
};

template <class F>
struct Map {
    using mapped_type = typename F::value_type;
    using value_type = std::map<std::string, mapped_type>;
    static json::JsonStatus read(json::Cursor& c, value_type& out) {
        TOVEK_TRY_STATUS(json::detail::enter_text_container(c, '{', json::expect::map));
        return c.close_object(body(c, out));
    }
    static json::JsonStatus read(json::BufferedRef v, value_type& out) { return json::form::Map<F>::read(v, out); }

private:
    static json::JsonStatus body(json::Cursor& c, value_type& out) {
        out.clear();
        for (bool first = true;; first = false) {
            auto more = c.next_key(first);
            if (!more.ok()) return core::fail(std::move(more).error());
            if (!*more) return core::ok_unit;
            auto k = c.read_string();
            if (!k.ok()) return core::fail(std::move(k).error());
            std::string key(*k);
            TOVEK_TRY_STATUS(c.expect_colon());
            TOVEK_TRY_STATUS(reserve(c, kMapNodeBytes + sizeof(typename value_type::value_type) + outside_bytes(key)));
            mapped_type item{};
            TOVEK_TRY_STATUS(F::read(c, item));
            TOVEK_TRY_STATUS(reserve(c, outside_bytes(item)));
            // Canonical text lists keys in ascending order, so each new key
            // usually goes at the end; the hint makes that insertion constant
            // time, and any other key still lands where it belongs.
            if (out.empty() || out.rbegin()->first < key) {
                out.emplace_hint(out.end(), std::move(key), std::move(item));
            } else {
                out.insert_or_assign(std::move(key), std::move(item));
            }
        }
    }
};

}  // namespace tovek::defs::charged
