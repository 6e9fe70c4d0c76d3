/*
 * Reads a value whose tag selects one of several variant readers. Text is first tried in a single
 * pass on a copy of the cursor, which works only when the tag leads the object and the variant has
 * a text reader. Otherwise the members other than the tag are buffered, the container is closed,
 * and the variant reads from that buffer. A value that is already buffered is not copied: the tag
 * is located in it and the variant is told which part to leave out.
 */
#include "platform/json/kit/tagged.hpp"

#include <vector>

#include "platform/json/kit/buffered_builder.hpp"
#include "platform/json/kit/names.hpp"

namespace tovek::json {
namespace {

// The names are gathered only to word an unknown-variant error; a successful match does not build
// this list.
std::vector<std::string_view> variant_names(const TaggedDesc& d) {
    std::vector<std::string_view> names;
    names.reserve(d.variants.size());
    for (const VariantDesc& v : d.variants) names.push_back(v.name);
    return names;
}

std::size_t match_variant(const TaggedDesc& d, std::string_view name) noexcept {
    for (std::size_t i = 0; i < d.variants.size(); ++i) {
        if (d.variants[i].name == name) return i;
    }
    return SIZE_MAX;
}

// The tag's value on the text path: a string naming a variant.
JsonResult<std::size_t> text_tag(Cursor& c, const TaggedDesc& d) {
    // Shared by the trial and the buffering bodies. A number is refused here although the buffered
    // reader takes one as a position.
    const int ch = c.peek();
    if (ch == Cursor::kEnd) return core::fail(c.error_at_peek(Syntax::EofValue));
    if (ch != '"') return core::fail(c.invalid_type_at_peek(expect::variant_identifier));
    c.consume();
    auto s = c.read_string();
    if (!s.ok()) return core::fail(std::move(s).error());
    const std::size_t i = match_variant(d, *s);
    if (i == SIZE_MAX) return core::fail(c.error_here(unknown_variant(*s, variant_names(d))));
    return i;
}

// The tag's value on a buffered value: a name, or a position.
JsonResult<std::size_t> buffered_tag(BufferedRef v, const TaggedDesc& d) {
    if (v.kind() == BufferedKind::String) {
        const std::size_t i = match_variant(d, v.string());
        if (i == SIZE_MAX) return core::fail(unknown_variant(v.string(), variant_names(d)));
        return i;
    }
    if (v.kind() == BufferedKind::Unsigned) {
        // The range is tested on the unsigned value before the cast to size_t, so a huge number
        // cannot be narrowed into a valid index. With three variants, 0 to 2 pass and 3 fails.
        if (v.unsigned_value() >= d.variants.size()) {
            return core::fail(invalid_value(v.found(), expect::variant_index(d.variants.size())));
        }
        return static_cast<std::size_t>(v.unsigned_value());
    }
    return core::fail(invalid_type(v.found(), expect::variant_identifier));
}

struct TextTagged {
    // SIZE_MAX means that no tag has been met, which serves both the repeat test and the
    // missing-tag test.
    std::size_t variant = SIZE_MAX;
    BufferedValue rest;
};

JsonStatus text_object_body(Cursor& c, const TaggedDesc& d, BufferedBuilder& b, TextTagged& t) {
    TOVEK_TRY(const std::uint32_t container, b.open(BufferedKind::Object));
    std::uint32_t members = 0;
    for (bool first = true;; first = false) {
        auto more = c.next_key(first);
        if (!more.ok()) return core::fail(std::move(more).error());
        if (!*more) break;
        auto key = c.read_string();
        if (!key.ok()) return core::fail(std::move(key).error());
        if (*key == d.tag) {
            // Checked before the colon, so the value of a second tag is never read, even when it
            // equals the first.
            if (t.variant != SIZE_MAX) return core::fail(duplicate_field(d.tag));
            TOVEK_TRY_STATUS(c.expect_colon());
            TOVEK_TRY(t.variant, text_tag(c, d));
            continue;
        }
        // Key and value must enter the builder in this order, and `members` counts just these
        // pairs. The tag is never added, so {"x": 1, "kind": "a"} with tag "kind" leaves a
        // buffered object of one member.
        TOVEK_TRY_STATUS(b.add_key(*key));
        TOVEK_TRY_STATUS(c.expect_colon());
        TOVEK_TRY_STATUS(b.capture());
        ++members;
    }
    // The tag may be the last member, so its absence is known only once the whole object has been
    // walked.
    if (t.variant == SIZE_MAX) return core::fail(missing_field(d.tag));
    b.close(container, members);
    return core::ok_unit;
}

JsonStatus text_array_body(Cursor& c, const TaggedDesc& d, BufferedBuilder& b, TextTagged& t) {
    auto more = c.next_element(true);
    if (!more.ok()) return core::fail(std::move(more).error());
    if (!*more) return core::fail(missing_field(d.tag));
    // The tag is taken before the buffered array is opened, so the buffer begins at the second
    // element: ["a", 1, 2] leaves two elements and nothing for the variant to skip.
    TOVEK_TRY(t.variant, text_tag(c, d));
    TOVEK_TRY(const std::uint32_t container, b.open(BufferedKind::Array));
    std::uint32_t elements = 0;
    for (;;) {
        auto next = c.next_element(false);
        if (!next.ok()) return core::fail(std::move(next).error());
        if (!*next) break;
        TOVEK_TRY_STATUS(b.capture());
        ++elements;
    }
    b.close(container, elements);
    return core::ok_unit;
}

// An object whose first member is the tag, read on a copy of the cursor:
// true when the variant read whole.
bool read_tag_first_trial(Cursor& trial, const TaggedDesc& d, void* out) {
    // Every early return drops its error on purpose: the caller reads the value again on the
    // buffered path, which produces the error that is reported.
    if (!trial.enter_container().ok()) return false;
    auto more = trial.next_key(true);
    if (!more.ok() || !*more) return false;
    auto key = trial.read_string();
    if (!key.ok() || *key != d.tag) return false;
    if (!trial.expect_colon().ok()) return false;
    auto variant = text_tag(trial, d);
    if (!variant.ok()) return false;
    const VariantDesc& v = d.variants[*variant];
    if (v.read_after_tag == nullptr) return false;
    // The variant counts as read only if the closing step succeeds too; a fault at the brace also
    // sends the value to the buffered path.
    return trial.close_object(v.read_after_tag(trial, out, d.tag)).ok();
}

// The trial: true when the variant read whole (the cursor then stands after
// the object); false leaves the cursor where it was. What the trial built
// is charged through a tally and given back when it fails, since the value
// is then read again from its buffered form.
bool read_tag_first(Cursor& c, const TaggedDesc& d, void* out) {
    BufferCharge* const charge = c.charge();
    ChargeTally tally(charge);
    Cursor trial = c;
    if (charge != nullptr) trial.set_charge(&tally);
    if (!read_tag_first_trial(trial, d, out)) {
        tally.give_back();
        return false;
    }
    // The tally is a local of this function, so the original charge must be put back before the
    // trial becomes the caller's cursor; otherwise that cursor would keep a pointer to a dead
    // object.
    trial.set_charge(charge);
    c = std::move(trial);
    return true;
}

}  // namespace

JsonStatus read_tagged(Cursor& c, const TaggedDesc& d, void* out, BufferCharge* charge) {
    const int ch = c.peek();
    if (ch != '{' && ch != '[') {
        if (ch == Cursor::kEnd) return core::fail(c.error_at_peek(Syntax::EofValue));
        return core::fail(c.invalid_type_at_peek(expect::tagged_enum(d.name)));
    }
    if (ch == '{' && read_tag_first(c, d, out)) return core::ok_unit;
    // The failed trial entered the container on its own copy, so this cursor has still to enter
    // it. Arrays come here directly, without a trial.
    TOVEK_TRY_STATUS(c.enter_container());
    TextTagged t;
    BufferedBuilder b(c, charge);
    if (ch == '{') {
        TOVEK_TRY_STATUS(c.close_object(text_object_body(c, d, b, t)));
    } else {
        TOVEK_TRY_STATUS(c.close_array(text_array_body(c, d, b, t)));
    }
    t.rest = b.finish();
    // The variant is read after the container was closed, so the cursor already stands past the
    // value whether or not this succeeds. `t` owns the buffer and must outlive the call. No skip
    // is set because the tag was never buffered.
    return d.variants[t.variant].read(BufferedRest{t.rest.root()}, out);
}

TagOrKey next_tag_or_key_content(PairWalker& pairs, std::string_view tag) noexcept {
    // At the end nothing is advanced, so a further call gives the same answer; the ordinal is then
    // the number of pairs taken.
    if (!(pairs.next != pairs.end)) return {TagOrKeyKind::End, pairs.taken, {}, pairs.object};
    const BufferedMember m = *pairs.next;
    ++pairs.next;
    const std::uint32_t ordinal = pairs.taken++;
    return {m.key == tag ? TagOrKeyKind::Tag : TagOrKeyKind::Key, ordinal, m.key, m.value};
}

JsonStatus read_tagged(BufferedRef v, const TaggedDesc& d, void* out) {
    if (v.kind() == BufferedKind::Object) {
        std::size_t variant = SIZE_MAX;
        std::uint32_t tag_member = UINT32_MAX;
        PairWalker pairs(v);
        // The walk goes on after the tag is found, since a second tag further along must still be
        // refused. In {"x": 1, "kind": "a"} with tag "kind", `tag_member` becomes 1 and the
        // variant's reader is told to leave out that member.
        for (;;) {
            const TagOrKey step = next_tag_or_key_content(pairs, d.tag);
            if (step.what == TagOrKeyKind::End) break;
            if (step.what == TagOrKeyKind::Key) continue;
            if (variant != SIZE_MAX) return core::fail(duplicate_field(d.tag));
            TOVEK_TRY(variant, buffered_tag(step.value, d));
            tag_member = step.ordinal;
        }
        if (variant == SIZE_MAX) return core::fail(missing_field(d.tag));
        return d.variants[variant].read(BufferedRest{v, tag_member, 0}, out);
    }
    if (v.kind() == BufferedKind::Array) {
        if (v.size() == 0) return core::fail(missing_field(d.tag));
        TOVEK_TRY(const std::size_t variant, buffered_tag(v.first_child(), d));
        // Here the tag is still the first element of the array, so the variant is told to skip one
        // leading element.
        return d.variants[variant].read(BufferedRest{v, UINT32_MAX, 1}, out);
    }
    return core::fail(invalid_type(v.found(), expect::tagged_enum(d.name)));
}

}  // namespace tovek::json
