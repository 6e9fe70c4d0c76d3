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

// Who pays for the memory a list or map builds from the text. Free: nobody
// (documents the program trusts for their size). Charged: the cursor's
// charge (an outside document's parsed form, such as a session manifest):
// each growth of a list and each entry of a map reserves its memory before
// it is made, and a kept string its own bytes, so a document of a few bytes
// per element cannot grow into far more memory than was admitted. Nothing
// is given back while the read lasts: what is built is kept. Values read
// from a buffered value are never charged here: their bytes were charged
// when they were buffered.
enum class Growth : std::uint8_t { Free, Charged };

namespace detail {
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

template <Growth G>
JsonStatus charge_growth(Cursor& c, std::size_t bytes) {
    if constexpr (G == Growth::Charged) {
        BufferCharge* charge = c.charge();
        if (charge != nullptr && bytes != 0) return charge->reserve(bytes);
    }
    return core::ok_unit;
}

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
    static JsonStatus read(Cursor& c, std::string& out) { return detail::assign(read_string_value(c), out); }
    static JsonStatus read(BufferedRef v, std::string& out) {
        auto s = read_string_view(v);
        if (!s.ok()) return core::fail(std::move(s).error());
        out.assign(s->data(), s->size());
        return core::ok_unit;
    }
};

// Any JSON value, held free (later duplicate keys replace earlier ones).
struct Json {
    using value_type = JsonValue;
    static JsonStatus read(Cursor& c, JsonValue& out) { return detail::assign(read_json_value(c), out); }
    static JsonStatus read(BufferedRef v, JsonValue& out) { return detail::assign(to_json_value(v), out); }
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
template <class F, Growth G = Growth::Free>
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
        const std::size_t cap = std::max<std::size_t>(1, kListReserveBytes / sizeof(element_type));
        out.reserve(std::min<std::size_t>(v.size(), cap));
        for (BufferedRef e : v.elements()) TOVEK_TRY_STATUS(F::read(e, out.emplace_back()));
        return core::ok_unit;
    }

private:
    static JsonStatus body(Cursor& c, value_type& out) {
        out.clear();
        for (bool first = true;; first = false) {
            auto more = c.next_element(first);
            if (!more.ok()) return core::fail(std::move(more).error());
            if (!*more) return core::ok_unit;
            if constexpr (G == Growth::Charged) {
                // The list grows by doubling, each step charged before it is taken.
                if (out.size() == out.capacity()) {
                    const std::size_t grown = std::max<std::size_t>(1, 2 * out.capacity());
                    TOVEK_TRY_STATUS(detail::charge_growth<G>(c, (grown - out.capacity()) * sizeof(element_type)));
                    out.reserve(grown);
                }
            }
            TOVEK_TRY_STATUS(F::read(c, out.emplace_back()));
            TOVEK_TRY_STATUS(detail::charge_growth<G>(c, detail::outside_bytes(out.back())));
        }
    }
};

// An object with text keys, held in byte order of the keys; a repeated key
// keeps the value read last.
template <class F, Growth G = Growth::Free>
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
            mapped_type item{};
            TOVEK_TRY_STATUS(F::read(m.value, item));
            out.insert_or_assign(std::string(m.key), std::move(item));
        }
        return core::ok_unit;
    }

private:
    static JsonStatus body(Cursor& c, value_type& out) {
        out.clear();
        for (bool first = true;; first = false) {
            auto more = c.next_key(first);
            if (!more.ok()) return core::fail(std::move(more).error());
            if (!*more) return core::ok_unit;
            auto k = c.read_string();
            if (!k.ok()) return core::fail(std::move(k).error());
            std::string key(*k);
            TOVEK_TRY_STATUS(c.expect_colon());
            TOVEK_TRY_STATUS(detail::charge_growth<G>(
                c, detail::kMapNodeBytes + sizeof(typename value_type::value_type) + detail::outside_bytes(key)));
            mapped_type item{};
            TOVEK_TRY_STATUS(F::read(c, item));
            TOVEK_TRY_STATUS(detail::charge_growth<G>(c, detail::outside_bytes(item)));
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

template <class F>
using ChargedList = List<F, Growth::Charged>;
template <class F>
using ChargedMap = Map<F, Growth::Charged>;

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
