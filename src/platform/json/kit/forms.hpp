#pragma once
// Value forms: one type per form, each reading its C++ value from the text
// and from a buffered value with the same acceptance and messages. Record
// tables are built from them with field<&Record::member, Form>(key, presence).
//
//   struct Capability { std::string id; bool exclusive = false; };
//   inline constexpr FieldDesc kCapabilityFields[] = {
//       field<&Capability::id, form::Str>("id"),
//       field<&Capability::exclusive, form::Bool>("exclusive"),
//   };
//   inline constexpr RecordOf<Capability> kCapability{{"Capability", {}, kCapabilityFields}};
//   ... read_document<form::Rec<&kCapability>>(text)
//
// Every form has:
//   using value_type = T;
//   static JsonStatus read(Cursor&, T&);      // text path
//   static JsonStatus read(BufferedRef, T&);  // buffered path

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/cursor.hpp"
#include "platform/json/error.hpp"
#include "platform/json/kit/buffered.hpp"
#include "platform/json/kit/buffered_scalar.hpp"
#include "platform/json/kit/json_value.hpp"
#include "platform/json/kit/names.hpp"
#include "platform/json/kit/record.hpp"
#include "platform/json/kit/tagged.hpp"
#include "platform/json/kit/untagged.hpp"
#include "platform/json/scalar.hpp"
#include "platform/json/value.hpp"

namespace tovek::json {

// Who pays for the memory a value read from an outside document takes: the
// charge of the read (the cursor's, or on a buffered value the charge it was
// built under), when it has one. Every form that takes memory of its own
// reserves it there before taking it: a list each growth of its capacity, a
// map each entry, a string its buffer beyond the inline one; a record or an
// element held inline is paid for by the list or map that holds it, and
// reserves only what its own fields take. So a parsed form is charged whole,
// at any depth, and a document of a few bytes per element cannot grow into
// far more memory than was admitted. Nothing is given back while the read
// lasts (what is built is kept); documents read without a charge (those
// the program trusts for their size) pay nothing.
namespace detail {

inline JsonStatus charge(Cursor& c, std::size_t bytes) {
    BufferCharge* to = c.charge();
    if (to != nullptr && bytes != 0) return to->reserve(bytes);
    return core::ok_unit;
}
inline JsonStatus charge(BufferedRef v, std::size_t bytes) {
    BufferCharge* to = v.owner().decoded_charge();
    if (to != nullptr && bytes != 0) return to->reserve(bytes);
    return core::ok_unit;
}

// Bytes a string holds outside itself: its buffer when it is longer than
// the inline one.
inline std::size_t outside_bytes(const std::string& s) noexcept {
    return s.capacity() > std::string().capacity() ? s.capacity() + 1 : 0;
}
// The least a string of n bytes holds outside itself, known before it is made.
inline std::size_t outside_bytes_for(std::size_t n) noexcept {
    return n > std::string().capacity() ? n + 1 : 0;
}

// A string made from the text, its buffer reserved first. It is built at
// its exact size (assigning into an empty string may take more) and any
// more the library took is charged when known.
template <class Source>
JsonStatus charged_assign(Source& from, std::string_view text, std::string& out) {
    const std::size_t least = outside_bytes_for(text.size());
    TOVEK_TRY_STATUS(charge(from, least));
    out = std::string(text);
    const std::size_t held = outside_bytes(out);
    return held > least ? charge(from, held - least) : core::ok_unit;
}

// A map entry's node header (colour and three links) besides the entry.
inline constexpr std::size_t kMapNodeBytes = 4 * sizeof(void*);

template <class T, class U>
JsonStatus assign(JsonResult<U>&& r, T& out) {
    if (!r.ok()) return core::fail(std::move(r).error());
    out = static_cast<T>(std::move(r).value());
    return core::ok_unit;
}

// Opens a container of the text path at the value: the end of the text, or
// another kind of value, is refused with the form's expected text.
JsonStatus enter_text_container(Cursor& c, char bracket, std::string_view expected);
// The same for an array of exactly n elements, whose expected text is built
// only when the value is refused.
JsonStatus enter_text_array_of_length(Cursor& c, std::uint64_t n);
}  // namespace detail

// Memory a value takes that no form makes for it (a record it holds through
// a pointer, made when the value is): the reader reserves it here, from the
// charge of the read, before making it.
inline JsonStatus reserve_held(Cursor& c, std::size_t bytes) { return detail::charge(c, bytes); }
inline JsonStatus reserve_held(BufferedRef v, std::size_t bytes) { return detail::charge(v, bytes); }
inline JsonStatus reserve_held(const BufferedRest& rest, std::size_t bytes) {
    return detail::charge(rest.container, bytes);
}

// Space reserved before reading a buffered sequence is capped at this many
// bytes of elements; the list grows past it as elements arrive.
inline constexpr std::size_t kListReserveBytes = std::size_t{1} << 20;

namespace form {

template <class T, const std::string_view* Expected>
struct Unsigned {
    using value_type = T;
    static constexpr std::uint64_t kMax = std::numeric_limits<T>::max();
    static JsonStatus read(Cursor& c, T& out) { return detail::assign(read_unsigned(c, kMax, *Expected), out); }
    static JsonStatus read(BufferedRef v, T& out) { return detail::assign(read_unsigned(v, kMax, *Expected), out); }
};

template <class T, const std::string_view* Expected>
struct Signed {
    using value_type = T;
    static constexpr std::int64_t kMin = std::numeric_limits<T>::min();
    static constexpr std::int64_t kMax = std::numeric_limits<T>::max();
    static JsonStatus read(Cursor& c, T& out) { return detail::assign(read_signed(c, kMin, kMax, *Expected), out); }
    static JsonStatus read(BufferedRef v, T& out) {
        return detail::assign(read_signed(v, kMin, kMax, *Expected), out);
    }
};

using U8 = Unsigned<std::uint8_t, &expect::u8>;
using U16 = Unsigned<std::uint16_t, &expect::u16>;
using U32 = Unsigned<std::uint32_t, &expect::u32>;
using U64 = Unsigned<std::uint64_t, &expect::u64>;
using Usize = Unsigned<std::uint64_t, &expect::usize>;  // the same range, named "usize" in messages
using I32 = Signed<std::int32_t, &expect::i32>;
using I64 = Signed<std::int64_t, &expect::i64>;

struct Bool {
    using value_type = bool;
    static JsonStatus read(Cursor& c, bool& out) { return detail::assign(read_bool(c), out); }
    static JsonStatus read(BufferedRef v, bool& out) { return detail::assign(read_bool(v), out); }
};

struct F32 {
    using value_type = float;
    static JsonStatus read(Cursor& c, float& out) { return detail::assign(read_f32(c), out); }
    static JsonStatus read(BufferedRef v, float& out) { return detail::assign(read_f32(v), out); }
};

struct F64 {
    using value_type = double;
    static JsonStatus read(Cursor& c, double& out) { return detail::assign(read_f64(c), out); }
    static JsonStatus read(BufferedRef v, double& out) { return detail::assign(read_f64(v), out); }
};

struct Str {
    using value_type = std::string;
    static JsonStatus read(Cursor& c, std::string& out) { return read_from(c, out); }
    static JsonStatus read(BufferedRef v, std::string& out) { return read_from(v, out); }

private:
    template <class Source>
    static JsonStatus read_from(Source& from, std::string& out) {
        auto s = read_string_view(from);
        if (!s.ok()) return core::fail(std::move(s).error());
        return detail::charged_assign(from, *s, out);
    }
};

// Any JSON value, held free (later duplicate keys replace earlier ones).
// Under a charge the value is buffered first, so its whole tree is reserved
// before it is built.
struct Json {
    using value_type = JsonValue;
    static JsonStatus read(Cursor& c, JsonValue& out) {
        if (c.charge() == nullptr) return detail::assign(read_json_value(c), out);
        auto v = capture_value(c);
        if (!v.ok()) return core::fail(std::move(v).error());
        return read(v->root(), out);
    }
    static JsonStatus read(BufferedRef v, JsonValue& out) {
        TOVEK_TRY_STATUS(detail::charge(v, json_value_bytes(v)));
        return detail::assign(to_json_value(v), out);
    }
};

// null gives none; anything else is read as F.
template <class F>
struct Opt {
    using value_type = std::optional<typename F::value_type>;
    static JsonStatus read(Cursor& c, value_type& out) {
        auto was_null = read_null(c);
        if (!was_null.ok()) return core::fail(std::move(was_null).error());
        if (*was_null) {
            out.reset();
            return core::ok_unit;
        }
        return F::read(c, out.emplace());
    }
    static JsonStatus read(BufferedRef v, value_type& out) {
        if (v.kind() == BufferedKind::Null) {
            out.reset();
            return core::ok_unit;
        }
        return F::read(v, out.emplace());
    }
};

// A sequence; the first failing element ends the read.
template <class F>
struct List {
    using element_type = typename F::value_type;
    using value_type = std::vector<element_type>;
    static JsonStatus read(Cursor& c, value_type& out) {
        TOVEK_TRY_STATUS(detail::enter_text_container(c, '[', expect::sequence));
        return c.close_array(body(c, out));
    }
    static JsonStatus read(BufferedRef v, value_type& out) {
        if (v.kind() != BufferedKind::Array) return core::fail(invalid_type(v.found(), expect::sequence));
        out.clear();
        // The count is known: the first growth takes it whole, up to a cap.
        const std::size_t cap = std::max<std::size_t>(1, kListReserveBytes / sizeof(element_type));
        const std::size_t first = std::min<std::size_t>(v.size(), cap);
        for (BufferedRef e : v.elements()) {
            TOVEK_TRY_STATUS(room_for_one(v, out, first));
            TOVEK_TRY_STATUS(F::read(e, out.emplace_back()));
        }
        return core::ok_unit;
    }

private:
    static JsonStatus body(Cursor& c, value_type& out) {
        out.clear();
        for (bool first = true;; first = false) {
            auto more = c.next_element(first);
            if (!more.ok()) return core::fail(std::move(more).error());
            if (!*more) return core::ok_unit;
            TOVEK_TRY_STATUS(room_for_one(c, out, 1));
            TOVEK_TRY_STATUS(F::read(c, out.emplace_back()));
        }
    }

    // The list grows by doubling (at least to `least`), each step charged
    // before it is taken; the capacity is what is charged, so what the
    // elements hold inline is paid for here.
    template <class Source>
    static JsonStatus room_for_one(Source& from, value_type& out, std::size_t least) {
        if (out.size() < out.capacity()) return core::ok_unit;
        const std::size_t grown = std::max({std::size_t{1}, 2 * out.capacity(), least});
        TOVEK_TRY_STATUS(detail::charge(from, (grown - out.capacity()) * sizeof(element_type)));
        out.reserve(grown);
        return core::ok_unit;
    }
};

// An object with text keys, held in byte order of the keys; a repeated key
// keeps the value read last.
template <class F>
struct Map {
    using mapped_type = typename F::value_type;
    using value_type = std::map<std::string, mapped_type>;
    static JsonStatus read(Cursor& c, value_type& out) {
        TOVEK_TRY_STATUS(detail::enter_text_container(c, '{', expect::map));
        return c.close_object(body(c, out));
    }
    static JsonStatus read(BufferedRef v, value_type& out) {
        if (v.kind() != BufferedKind::Object) return core::fail(invalid_type(v.found(), expect::map));
        out.clear();
        for (const BufferedMember m : v.members()) {
            std::string key;
            TOVEK_TRY_STATUS(charged_key(v, m.key, key));
            mapped_type item{};
            TOVEK_TRY_STATUS(F::read(m.value, item));
            out.insert_or_assign(std::move(key), std::move(item));
        }
        return core::ok_unit;
    }

private:
    // The entry's node and its key's buffer, reserved before either is made
    // (a repeated key is paid for again: the charge only grows while the
    // read lasts).
    template <class Source>
    static JsonStatus charged_key(Source& from, std::string_view text, std::string& key) {
        TOVEK_TRY_STATUS(detail::charge(from, detail::kMapNodeBytes + sizeof(typename value_type::value_type)));
        return detail::charged_assign(from, text, key);
    }

    static JsonStatus body(Cursor& c, value_type& out) {
        out.clear();
        for (bool first = true;; first = false) {
            auto more = c.next_key(first);
            if (!more.ok()) return core::fail(std::move(more).error());
            if (!*more) return core::ok_unit;
            auto k = c.read_string();
            if (!k.ok()) return core::fail(std::move(k).error());
            std::string key;
            TOVEK_TRY_STATUS(charged_key(c, *k, key));
            TOVEK_TRY_STATUS(c.expect_colon());
            mapped_type item{};
            TOVEK_TRY_STATUS(F::read(c, item));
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

// Every list and map is charged; these names stay for the readers that
// spelled the charge out.
template <class F>
using ChargedList = List<F>;
template <class F>
using ChargedMap = Map<F>;

// Exactly N elements. Fewer: "invalid length n, expected an array of length
// N"; more: "trailing characters" on the text, "invalid length n, expected
// N elements in sequence" on a buffered value.
template <class F, std::size_t N>
struct Fixed {
    using element_type = typename F::value_type;
    using value_type = std::array<element_type, N>;
    static JsonStatus read(Cursor& c, value_type& out) {
        TOVEK_TRY_STATUS(detail::enter_text_array_of_length(c, N));
        return c.close_array(body(c, out));
    }
    static JsonStatus read(BufferedRef v, value_type& out) {
        if (v.kind() != BufferedKind::Array) return core::fail(invalid_type(v.found(), expect::array_of_length(N)));
        const std::size_t count = v.size();
        BufferedRef e = v.first_child();
        for (std::size_t i = 0; i < std::min(count, N); ++i, e = e.next_sibling()) {
            TOVEK_TRY_STATUS(F::read(e, out[i]));
        }
        if (count < N) return core::fail(invalid_length(count, expect::array_of_length(N)));
        if (count > N) return core::fail(invalid_length(count, expect::elements_in_sequence(N)));
        return core::ok_unit;
    }

private:
    static JsonStatus body(Cursor& c, value_type& out) {
        for (std::size_t i = 0; i < N; ++i) {
            auto more = c.next_element(i == 0);
            if (!more.ok()) return core::fail(std::move(more).error());
            if (!*more) return core::fail(invalid_length(i, expect::array_of_length(N)));
            TOVEK_TRY_STATUS(F::read(c, out[i]));
        }
        return core::ok_unit;
    }
};

// A unit enum E whose values are the indexes of the names in *Names (a
// std::array<std::string_view, K>), in declaration order.
template <class E, const auto* Names>
struct Enum {
    using value_type = E;
    static JsonStatus read(Cursor& c, E& out) { return detail::assign(read_name(c, NameSpan(*Names)), out); }
    static JsonStatus read(BufferedRef v, E& out) { return detail::assign(read_name(v, NameSpan(*Names)), out); }
};

// A nested record (D points to a RecordOf<T>).
template <const auto* D>
struct Rec {
    using value_type = typename std::remove_cvref_t<decltype(*D)>::value_type;
    static JsonStatus read(Cursor& c, value_type& out) { return read_record(c, *D, &out); }
    static JsonStatus read(BufferedRef v, value_type& out) { return read_record(v, *D, &out); }
};

// An internally tagged value (D points to a TaggedOf<T>).
template <const auto* D>
struct Tagged {
    using value_type = typename std::remove_cvref_t<decltype(*D)>::value_type;
    static JsonStatus read(Cursor& c, value_type& out) { return read_tagged(c, *D, &out); }
    static JsonStatus read(BufferedRef v, value_type& out) { return read_tagged(v, *D, &out); }
};

// An untagged value (D points to an UntaggedOf<T>).
template <const auto* D>
struct Untagged {
    using value_type = typename std::remove_cvref_t<decltype(*D)>::value_type;
    static JsonStatus read(Cursor& c, value_type& out) { return read_untagged(c, *D, &out); }
    static JsonStatus read(BufferedRef v, value_type& out) { return read_untagged(v, *D, &out); }
};

// A record-specific conversion given as two functions.
template <class T, JsonStatus (*Text)(Cursor&, T&), JsonStatus (*Buffered)(BufferedRef, T&)>
struct Custom {
    using value_type = T;
    static JsonStatus read(Cursor& c, T& out) { return Text(c, out); }
    static JsonStatus read(BufferedRef v, T& out) { return Buffered(v, out); }
};

}  // namespace form

// --- record tables -----------------------------------------------------------

namespace detail {
template <auto Member>
struct member_of;
template <class R, class T, T R::*M>
struct member_of<M> {
    using record = R;
    using type = T;
};

template <auto Member, class Form>
JsonStatus read_field_text(Cursor& c, void* record) {
    using R = typename member_of<Member>::record;
    return Form::read(c, static_cast<R*>(record)->*Member);
}
template <auto Member, class Form>
JsonStatus read_field_buffered(BufferedRef v, void* record) {
    using R = typename member_of<Member>::record;
    return Form::read(v, static_cast<R*>(record)->*Member);
}
}  // namespace detail

template <auto Member, class Form>
constexpr FieldDesc field(std::string_view key, Presence presence = Presence::Required) {
    static_assert(std::is_same_v<typename detail::member_of<Member>::type, typename Form::value_type>,
                  "the form does not hold the member's type");
    return FieldDesc{key, presence, &detail::read_field_text<Member, Form>,
                     &detail::read_field_buffered<Member, Form>};
}

// A variant of a tagged std::variant-like T, read as the record *D into
// alternative I.
template <class T, std::size_t I, const auto* D>
JsonStatus variant_record(const BufferedRest& rest, void* out) {
    auto& alternative = static_cast<T*>(out)->template emplace<I>();
    return read_record(rest, *D, &alternative);
}

// The same, read straight from the text of an object whose first member was
// the tag.
template <class T, std::size_t I, const auto* D>
JsonStatus variant_record_after_tag(Cursor& c, void* out, std::string_view tag) {
    auto& alternative = static_cast<T*>(out)->template emplace<I>();
    return read_record_rest(c, *D, &alternative, tag);
}

// A shape of an untagged std::variant-like T: Form read into alternative I.
template <class T, std::size_t I, class Form>
JsonStatus untagged_shape(BufferedRef v, void* out) {
    typename Form::value_type value{};
    TOVEK_TRY_STATUS(Form::read(v, value));
    static_cast<T*>(out)->template emplace<I>(std::move(value));
    return core::ok_unit;
}

// --- entry points ------------------------------------------------------------

// A whole document: the value, then only whitespace. A position-less error
// takes the position reached. Values buffered on the way (tagged and
// untagged ones) are charged to `charge` when one is given.
template <class Form>
JsonResult<typename Form::value_type> read_document(std::string_view text, BufferCharge* charge = nullptr) {
    Cursor c(text);
    c.set_charge(charge);
    typename Form::value_type value{};
    auto r = Form::read(c, value);
    if (!r.ok()) return core::fail(c.attach_position(std::move(r).error()));
    TOVEK_TRY_STATUS(c.finish_document());
    return value;
}

// One value at the cursor, inside a larger read (no document checks).
template <class Form>
JsonResult<typename Form::value_type> read_value(Cursor& c) {
    typename Form::value_type value{};
    TOVEK_TRY_STATUS(Form::read(c, value));
    return value;
}

// A value from a buffered value, by reference (the tree stays intact).
template <class Form>
JsonResult<typename Form::value_type> read_buffered(BufferedRef v) {
    typename Form::value_type value{};
    TOVEK_TRY_STATUS(Form::read(v, value));
    return value;
}

// Consuming: the buffered value is released once the value is read.
template <class Form>
JsonResult<typename Form::value_type> read_buffered(BufferedValue&& v) {
    BufferedValue owned = std::move(v);
    return read_buffered<Form>(owned.root());
}

}  // namespace tovek::json
