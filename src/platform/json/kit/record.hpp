#pragma once
// Records described by a table of fields and read by one driver, on the text
// and on a buffered value, in object form and in array form.
//
// A record is value-initialised before reading, so its default member
// initialisers are the defaults of its absent keys; the driver only decides
// which absences are errors. Readers fill the record in place: a failed read
// leaves it partly written, and callers hand out only what read whole.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/json/cursor.hpp"
#include "platform/json/error.hpp"
#include "platform/json/kit/buffered.hpp"

namespace tovek::json {

enum class Presence : std::uint8_t {
    Required,         // object: "missing field"; array: "invalid length"
    Default,          // absent: the record's initial value, in both forms
    Optional,         // absent from an object: none; its array element must be there (null allowed)
    OptionalExcused,  // absent: none, in both forms (trailing array elements may be left off)
};

// What an object key that the record does not declare does.
enum class UnknownKeys : std::uint8_t {
    Refuse,  // "unknown field `k`, expected ..." at once, before its colon
    Skip,    // its value is skipped unread, without a nesting limit; it may repeat
};

// The count in "invalid length {n}, expected struct X with N elements" when
// an array form ends before a key that cannot be left off.
enum class LengthCount : std::uint8_t {
    KeyPosition,   // that key's position, counted from 0
    ElementsHeld,  // the number of elements the array holds
    // The number held when read from a buffered value, the key's position
    // when read from text: records whose buffered reader counts what it
    // holds while their text reader counts positions.
    ElementsHeldBuffered,
    // The rule of the document being read: the number held while the cursor
    // says its document counts what arrays hold (a server mod's metadata
    // reads its presentation so), the key's position otherwise and on
    // buffered values. One record table then serves both documents.
    AsDocument,
};

// The members (or elements) a record is read from on a buffered value: a
// whole container, or what is left of a tagged value without its tag.
struct BufferedRest {
    BufferedRef container;
    std::uint32_t skip_member = UINT32_MAX;  // object: this member (the tag) is not part of the rest
    std::uint32_t skip_leading = 0;          // array: this many leading elements (the tag) are not
};

using TextFieldReader = JsonStatus (*)(Cursor& c, void* record);
using BufferedFieldReader = JsonStatus (*)(BufferedRef v, void* record);
// A record-specific check after every key is settled; its error has no
// position (the record's closing step gives it one).
using RecordCheck = JsonStatus (*)(void* record);

struct FieldDesc {
    std::string_view key;
    Presence presence;
    TextFieldReader read_text;
    BufferedFieldReader read_buffered;
};

struct RecordOptions {
    UnknownKeys unknown_keys = UnknownKeys::Refuse;
    LengthCount length_count = LengthCount::KeyPosition;
};

struct RecordDesc {
    // Message name: "struct {name}", or "struct variant {variant_of}::{name}".
    std::string_view name;
    std::string_view variant_of;
    std::span<const FieldDesc> fields;  // declaration order (array form, key lists)
    RecordOptions options{};
    RecordCheck check = nullptr;

    std::string expected() const;                // "struct X" / "struct variant E::V"
    std::string expected_with_length() const;    // "... with N elements"
};

// A descriptor that knows the record type it fills.
template <class T>
struct RecordOf : RecordDesc {
    using value_type = T;
};

// Text path: at the value (whitespace first). '{' object form, '[' array
// form, anything else "invalid type: {found}, expected struct X".
JsonStatus read_record(Cursor& c, const RecordDesc& d, void* record);
// Buffered path: an object, an array, or the invalid-type error.
JsonStatus read_record(BufferedRef v, const RecordDesc& d, void* record);
// Buffered path on the rest of a tagged value (an object or an array).
JsonStatus read_record(const BufferedRest& rest, const RecordDesc& d, void* record);

// Text path inside an object whose first member the caller has taken (the
// tag of a tagged value): the remaining members, up to the closing brace,
// which is left to the caller. A member named `taken_key` fails as its
// repeat.
JsonStatus read_record_rest(Cursor& c, const RecordDesc& d, void* record, std::string_view taken_key);

// The index of `key` among the record's keys, or SIZE_MAX.
std::size_t match_key(const RecordDesc& d, std::string_view key) noexcept;
// "unknown field `k`, expected ..." with the record's keys.
JsonError unknown_field_of(const RecordDesc& d, std::string_view key);

}  // namespace tovek::json
