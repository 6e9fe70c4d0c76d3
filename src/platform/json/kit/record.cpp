/*
 * Fills a record from JSON by walking its field table, with one pair of routines for text and one
 * for buffered values. The object routines match each key to a field, note it as seen, call that
 * field's reader and then look for required keys that never came. The array routines pair elements
 * with fields by position and settle whatever a short array left off. Either way the record's own
 * check comes last, and the first error stops the read.
 */
#include "platform/json/kit/record.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/assert.hpp"

namespace tovek::json {
namespace {

// Which keys of one object were met. Records are the client's own tables,
// so their size is bounded here once.
class FieldSet {
public:
    static constexpr std::size_t kMax = 256;
    explicit FieldSet(const RecordDesc& d) {
        TOVEK_ASSERT(d.fields.size() <= kMax, "record descriptor has too many fields");
    }
    // Each word holds 64 flags: index 70 is word 1, bit 6. The constructor's assertion on the
    // field count is what keeps these accesses inside the array.
    bool test(std::size_t i) const noexcept { return (words_[i >> 6] >> (i & 63)) & 1u; }
    void set(std::size_t i) noexcept { words_[i >> 6] |= std::uint64_t{1} << (i & 63); }

private:
    std::uint64_t words_[kMax / 64] = {};
};

bool same_key(std::string_view a, std::string_view b) noexcept {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size()) == 0;
}

// match_key, trying first the key that follows the last one met: documents
// written by the canonical writers hold their keys in declaration order.
std::size_t match_key_from(const RecordDesc& d, std::string_view key, std::size_t next) noexcept {
    // For keys a, b, c met in that order each is found with one comparison; a key out of order
    // costs one comparison more than the plain scan. After the last field `next` equals the field
    // count, hence the range test.
    if (next < d.fields.size() && same_key(d.fields[next].key, key)) return next;
    return match_key(d, key);
}

// Called only once absent keys are settled, so a check can count on every required key having been
// read.
JsonStatus finish(const RecordDesc& d, void* record) {
    if (d.check != nullptr) return d.check(record);
    return core::ok_unit;
}

// After the members of an object: the first required key not met fails.
JsonStatus settle_object(const RecordDesc& d, const FieldSet& seen, void* record) {
    // When several required keys are missing, declaration order decides which one is named. The
    // other three presences all pass here; they differ only in array form.
    for (std::size_t i = 0; i < d.fields.size(); ++i) {
        if (!seen.test(i) && d.fields[i].presence == Presence::Required) {
            return core::fail(missing_field(d.fields[i].key));
        }
    }
    return finish(d, record);
}

enum class Path : std::uint8_t { Text, Buffered };

bool counts_held(LengthCount rule, Path path, bool document_counts_held) noexcept {
    switch (rule) {
        case LengthCount::KeyPosition: return false;
        case LengthCount::ElementsHeld: return true;
        case LengthCount::ElementsHeldBuffered: return path == Path::Buffered;
        case LengthCount::AsDocument: return path == Path::Text && document_counts_held;
    }
    return false;
}

// An array form that ended after `held` elements: keys that may be left off
// keep their initial values; the first other key fails.
JsonStatus settle_array(const RecordDesc& d, std::size_t held, Path path, bool document_counts_held = false) {
    for (std::size_t i = held; i < d.fields.size(); ++i) {
        const Presence p = d.fields[i].presence;
        if (p == Presence::Default || p == Presence::OptionalExcused) continue;
        // With keys a Required, b Default, c Required and an array of one element, the loop passes
        // over b and stops at i = 2. The message then says length 1 if held elements are counted,
        // or 2 if the key's position is.
        const std::size_t n = counts_held(d.options.length_count, path, document_counts_held) ? held : i;
        return core::fail(invalid_length(n, d.expected_with_length()));
    }
    return core::ok_unit;
}

// `first`: no member was taken yet; a member named `taken_key` (if any)
// repeats one that was.
JsonStatus text_object_members(Cursor& c, const RecordDesc& d, void* record, bool first,
                               std::string_view taken_key) {
    FieldSet seen(d);
    std::size_t next = 0;  // the key expected next in declaration order
    for (;; first = false) {
        auto more = c.next_key(first);
        if (!more.ok()) return core::fail(std::move(more).error());
        if (!*more) break;
        auto key = c.read_string();
        if (!key.ok()) return core::fail(std::move(key).error());
        // An empty `taken_key` turns this test off. It stands before the field lookup because the
        // tag need not be a field of the record, and a record that skips unknown keys would
        // otherwise let a second tag through.
        if (!taken_key.empty() && *key == taken_key) return core::fail(duplicate_field(taken_key));
        const std::size_t i = match_key_from(d, *key, next);
        if (i == SIZE_MAX) {
            if (d.options.unknown_keys == UnknownKeys::Refuse) return core::fail(unknown_field_of(d, *key));
            TOVEK_TRY_STATUS(c.expect_colon());
            TOVEK_TRY_STATUS(c.skip_value(false));
            // `next` stays as it was, so an undeclared key in between does not spoil the guess for
            // the following one. The loop header still clears `first`.
            continue;
        }
        // Tested before the colon and the value, so a field's reader never runs twice for one
        // object and a repeat cannot overwrite the first value.
        if (seen.test(i)) return core::fail(duplicate_field(d.fields[i].key));
        seen.set(i);
        next = i + 1;
        TOVEK_TRY_STATUS(c.expect_colon());
        TOVEK_TRY_STATUS(d.fields[i].read_text(c, record));
    }
    return settle_object(d, seen, record);
}

JsonStatus text_object_body(Cursor& c, const RecordDesc& d, void* record) {
    return text_object_members(c, d, record, true, {});
}

JsonStatus text_array_body(Cursor& c, const RecordDesc& d, void* record) {
    for (std::size_t i = 0; i < d.fields.size(); ++i) {
        // An element is asked for only while a field remains to take it; after the last field the
        // loop ends without looking at what follows.
        auto more = c.next_element(i == 0);
        if (!more.ok()) return core::fail(std::move(more).error());
        if (!*more) {
            TOVEK_TRY_STATUS(settle_array(d, i, Path::Text, c.counts_elements_held()));
            return finish(d, record);
        }
        TOVEK_TRY_STATUS(d.fields[i].read_text(c, record));
    }
    // Elements beyond the keys are the closing step's "trailing characters".
    return finish(d, record);
}

JsonStatus buffered_object(const BufferedRest& rest, const RecordDesc& d, void* record) {
    FieldSet seen(d);
    std::size_t next = 0;
    std::uint32_t ordinal = 0;
    for (const BufferedMember m : rest.container.members()) {
        // The ordinal also counts the member passed over, so it remains a position in the whole
        // container: with `skip_member` 1, members 0 and 2 are read. The default, UINT32_MAX,
        // leaves nothing out.
        if (ordinal++ == rest.skip_member) continue;
        const std::size_t i = match_key_from(d, m.key, next);
        if (i == SIZE_MAX) {
            if (d.options.unknown_keys == UnknownKeys::Refuse) return core::fail(unknown_field_of(d, m.key));
            continue;
        }
        if (seen.test(i)) return core::fail(duplicate_field(d.fields[i].key));
        seen.set(i);
        next = i + 1;
        TOVEK_TRY_STATUS(d.fields[i].read_buffered(m.value, record));
    }
    return settle_object(d, seen, record);
}

JsonStatus buffered_array(const BufferedRest& rest, const RecordDesc& d, void* record) {
    const std::uint32_t total = rest.container.size();
    // Clamping keeps the subtraction from wrapping: skipping 1 of 4 elements leaves 3, and
    // skipping 1 of 0 leaves 0.
    const std::uint32_t skip = std::min(rest.skip_leading, total);
    const std::size_t count = total - skip;
    BufferedRef e = rest.container.first_child();
    for (std::uint32_t i = 0; i < skip; ++i) e = e.next_sibling();
    const std::size_t n = d.fields.size();
    for (std::size_t i = 0; i < std::min(count, n); ++i) {
        TOVEK_TRY_STATUS(d.fields[i].read_buffered(e, record));
        e = e.next_sibling();
    }
    if (count < n) TOVEK_TRY_STATUS(settle_array(d, count, Path::Buffered));
    // Surplus elements are reported only after the fields were read, so a bad element among the
    // first n is the error that wins. Skipped elements are not counted: a tag and four more
    // elements against three fields give length 4.
    if (count > n) return core::fail(invalid_length(count, expect::elements_in_sequence(n)));
    return finish(d, record);
}

}  // namespace

std::string RecordDesc::expected() const {
    return variant_of.empty() ? expect::structure(name) : expect::struct_variant(variant_of, name);
}

std::string RecordDesc::expected_with_length() const {
    return variant_of.empty() ? expect::structure_with(name, fields.size())
                              : expect::struct_variant_with(variant_of, name, fields.size());
}

std::size_t match_key(const RecordDesc& d, std::string_view key) noexcept {
    for (std::size_t i = 0; i < d.fields.size(); ++i) {
        const std::string_view k = d.fields[i].key;
        if (k.size() == key.size() && std::memcmp(k.data(), key.data(), k.size()) == 0) return i;
    }
    return SIZE_MAX;
}

JsonError unknown_field_of(const RecordDesc& d, std::string_view key) {
    std::vector<std::string_view> keys;
    keys.reserve(d.fields.size());
    for (const FieldDesc& f : d.fields) keys.push_back(f.key);
    return unknown_field(key, keys);
}

JsonStatus read_record(Cursor& c, const RecordDesc& d, void* record) {
    const int ch = c.peek();
    if (ch == '{') {
        TOVEK_TRY_STATUS(c.enter_container());
        // The body's status passes through the closing step instead of being returned directly,
        // because an error without a position receives one there. The array branch does the same.
        return c.close_object(text_object_body(c, d, record));
    }
    if (ch == '[') {
        TOVEK_TRY_STATUS(c.enter_container());
        return c.close_array(text_array_body(c, d, record));
    }
    if (ch == Cursor::kEnd) return core::fail(c.error_at_peek(Syntax::EofValue));
    return core::fail(c.invalid_type_at_peek(d.expected()));
}

// Neither enters nor closes the container, since the caller has done the first and still owes the
// second. `first` is false because the tag was already a member, so a separator must come before
// the next one.
JsonStatus read_record_rest(Cursor& c, const RecordDesc& d, void* record, std::string_view taken_key) {
    return text_object_members(c, d, record, false, taken_key);
}

JsonStatus read_record(BufferedRef v, const RecordDesc& d, void* record) {
    return read_record(BufferedRest{v}, d, record);
}

JsonStatus read_record(const BufferedRest& rest, const RecordDesc& d, void* record) {
    switch (rest.container.kind()) {
        case BufferedKind::Object: return buffered_object(rest, d, record);
        case BufferedKind::Array: return buffered_array(rest, d, record);
        default: return core::fail(invalid_type(rest.container.found(), d.expected()));
    }
}

}  // namespace tovek::json
