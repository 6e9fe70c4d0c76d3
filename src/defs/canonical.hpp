#pragma once
// The building blocks of every record writer of this library: one value
// writer per value form and an object helper whose field calls state the
// record's key order and the rule for absent or empty values. The bytes of
// each form (numbers, strings, separators) come from the JSON writer.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "defs/values.hpp"
#include "platform/json/writer.hpp"
#include "world/position.hpp"

namespace tovek::defs {

using json::Writer;

// The name of an enumerator from its table, in enumerator order; empty for a
// value outside the table.
template <class E, std::size_t N>
std::string_view name_of(E v, const std::array<std::string_view, N>& names) noexcept {
    const auto i = static_cast<std::size_t>(v);
    return i < N ? names[i] : std::string_view();
}

// Scalars.
inline void value(Writer& w, bool v) { w.boolean(v); }
inline void value(Writer& w, float v) { w.f32(v); }
inline void value(Writer& w, double v) { w.f64(v); }
inline void value(Writer& w, std::string_view v) { w.string(v); }
// Literals must not decay to bool.
inline void value(Writer& w, const char* v) { w.string(v); }
inline void value(Writer& w, const std::string& v) { w.string(v); }
template <class T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
void value(Writer& w, T v) {
    if constexpr (std::is_signed_v<T>) {
        w.i64(v);
    } else {
        w.u64(v);
    }
}
// Unit enums are written as their names.
template <class E>
    requires std::is_enum_v<E>
void value(Writer& w, E v) {
    w.string(name(v));
}
void value(Writer& w, const world::EncodedPosition& v);

// Containers and nested records (declared first so that each can hold the
// others).
template <class T, std::size_t N>
void value(Writer& w, const std::array<T, N>& v);
template <class T>
void value(Writer& w, const std::vector<T>& v);
template <class T>
void value(Writer& w, const std::map<std::string, T>& v);
template <class T>
void value(Writer& w, const std::optional<T>& v);
template <class R>
    requires requires(Writer& w, const R& r) { write(w, r); }
void value(Writer& w, const R& r) {
    write(w, r);
}

template <class T, std::size_t N>
void value(Writer& w, const std::array<T, N>& v) {
    w.begin_array();
    for (const auto& e : v) value(w, e);
    w.end_array();
}
template <class T>
void value(Writer& w, const std::vector<T>& v) {
    w.begin_array();
    for (const auto& e : v) value(w, e);
    w.end_array();
}
// Keys in ascending byte order: the map's own order.
template <class T>
void value(Writer& w, const std::map<std::string, T>& v) {
    w.begin_object();
    for (const auto& [k, e] : v) {
        w.key(k);
        value(w, e);
    }
    w.end_object();
}
// An optional written in place is null when absent.
template <class T>
void value(Writer& w, const std::optional<T>& v) {
    if (v) {
        value(w, *v);
    } else {
        w.null();
    }
}

// Durations held as ticks, written as seconds (ticks / 60 in float64).
void write_tick_seconds(Writer& w, std::uint16_t ticks);
void write_tick_seconds(Writer& w, std::uint32_t ticks);
void write_tick_seconds_range(Writer& w, const DurationRange& range);

// One open object. Each call writes one key in the order of the calls.
class Fields {
public:
    explicit Fields(Writer& w) : w_(w) { w_.begin_object(); }
    Fields(const Fields&) = delete;
    Fields& operator=(const Fields&) = delete;

    // Closes the object.
    void end() { w_.end_object(); }

    Writer& writer() noexcept { return w_; }

    // Always written (an absent optional as null).
    template <class T>
    Fields& field(std::string_view key, const T& v) {
        w_.key(key);
        value(w_, v);
        return *this;
    }
    // Left out when absent.
    template <class T>
    Fields& unless_absent(std::string_view key, const std::optional<T>& v) {
        if (v) field(key, *v);
        return *this;
    }
    // Left out when the list or map is empty.
    template <class C>
    Fields& unless_empty(std::string_view key, const C& v) {
        if (!v.empty()) field(key, v);
        return *this;
    }
    // Left out when false.
    Fields& unless_false(std::string_view key, bool v) {
        if (v) field(key, v);
        return *this;
    }
    // Left out when zero (0.0 or -0.0); not-a-number is written.
    Fields& unless_zero(std::string_view key, float v) {
        if (!(v == 0.0f)) field(key, v);
        return *this;
    }
    Fields& seconds16(std::string_view key, std::uint16_t ticks) {
        w_.key(key);
        write_tick_seconds(w_, ticks);
        return *this;
    }
    Fields& seconds32(std::string_view key, std::uint32_t ticks) {
        w_.key(key);
        write_tick_seconds(w_, ticks);
        return *this;
    }
    Fields& seconds_range(std::string_view key, const DurationRange& range) {
        w_.key(key);
        write_tick_seconds_range(w_, range);
        return *this;
    }

private:
    Writer& w_;
};

// A record whose fields are all float32, described by a table of names and
// members in written order.
template <class R>
struct FloatField {
    std::string_view key;
    float R::*member;
};
template <class R, std::size_t N>
void write_float_fields(Fields& f, const R& r, const std::array<FloatField<R>, N>& table) {
    for (const auto& e : table) f.field(e.key, r.*e.member);
}

// The canonical text of a record or value, written into a fresh string.
template <class T>
std::string canonical_json_text(const T& v) {
    std::string out;
    json::Sink sink = json::Sink::into(out);
    Writer w(sink);
    value(w, v);
    return out;
}

// Writes a record or value through `sink`; fails only when the sink refuses.
template <class T>
json::JsonStatus serialize_canonical(const T& v, json::Sink& sink) {
    Writer w(sink);
    value(w, v);
    return sink.status();
}

}  // namespace tovek::defs
