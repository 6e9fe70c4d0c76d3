/*
 * Reads and writes one bound input as JSON, where a variant name says which kind of input it is
 * and carries a payload for a key or a mouse button. The two read functions take the same grammar
 * from different sources, one straight from the text and one from an already buffered value. Both
 * turn the name into its index in one table, cast that index to the kind, then read the payload
 * that kind calls for. They assign `out` only on success, so a refused value leaves the caller's
 * object as it was.
 */
#include "settings/bound_input.hpp"

#include <array>

#include "platform/json/kit/buffered_scalar.hpp"
#include "platform/json/kit/names.hpp"
#include "platform/json/scalar.hpp"

namespace tovek::settings {
namespace {

using namespace json;

// The order must match BoundInput::Kind, because an index here is cast straight to the enum:
// "wheel_up" is at 2, which is Kind::WheelUp.
constexpr std::array<std::string_view, 4> kVariantNames = {"key", "mouse", "wheel_up", "wheel_down"};
// Upper bound for a button, so that the cast to uint16_t after reading cannot lose bits.
constexpr std::uint64_t kMaxButton = UINT16_MAX;

BoundInput::Kind kind_at(std::size_t i) noexcept { return static_cast<BoundInput::Kind>(i); }

// The wheel kinds are complete as a bare string; these two need the object form.
bool needs_payload(BoundInput::Kind kind) noexcept {
    return kind == BoundInput::Kind::Key || kind == BoundInput::Kind::Mouse;
}

// "key" or "mouse" alone: a unit variant where the variant carries a value.
JsonError missing_payload() { return invalid_type(Found::other("unit variant"), "newtype variant"); }

// After the opening quote of a bare variant name.
JsonStatus read_text_string(Cursor& c, BoundInput& out) {
    auto s = c.read_string();
    if (!s.ok()) return core::fail(std::move(s).error());
    const std::size_t i = match_name(kVariantNames, *s);
    if (i == SIZE_MAX) return core::fail(c.error_here(unknown_variant(*s, kVariantNames)));
    if (needs_payload(kind_at(i))) return core::fail(c.error_here(missing_payload()));
    // Only the wheel kinds get here, so key and button take fixed filler values. Equality compares
    // every field, and the same filler everywhere makes two equal wheel inputs compare equal.
    out = BoundInput{kind_at(i), KeyCode::Backquote, 0};
    return core::ok_unit;
}

// After the opening brace: one variant member, then the closing brace.
JsonStatus read_text_object(Cursor& c, BoundInput& out) {
    const int ch = c.peek();
    if (ch == Cursor::kEnd) return core::fail(c.error_at_peek(Syntax::EofObject));
    if (ch == '}') return core::fail(c.error_at_peek(Syntax::ExpectedValue));
    if (ch != '"') return core::fail(c.error_at_peek(Syntax::KeyMustBeString));
    c.consume();
    auto s = c.read_string();
    if (!s.ok()) return core::fail(std::move(s).error());
    const std::size_t i = match_name(kVariantNames, *s);
    if (i == SIZE_MAX) return core::fail(c.error_here(unknown_variant(*s, kVariantNames)));
    TOVEK_TRY_STATUS(c.expect_colon());
    BoundInput input{kind_at(i), KeyCode::Backquote, 0};
    switch (input.kind) {
        case BoundInput::Kind::Key: {
            TOVEK_TRY(const std::size_t code, read_name(c, kKeyNames));
            input.key = static_cast<KeyCode>(code);
            break;
        }
        case BoundInput::Kind::Mouse: {
            TOVEK_TRY(const std::uint64_t button, read_unsigned(c, kMaxButton, expect::u16));
            input.button = static_cast<std::uint16_t>(button);
            break;
        }
        case BoundInput::Kind::WheelUp:
        case BoundInput::Kind::WheelDown: {
            // The object form of a wheel input must carry null: {"wheel_up": null} passes and
            // {"wheel_up": 1} fails.
            TOVEK_TRY(const bool was_null, read_null(c));
            if (!was_null) return core::fail(c.invalid_type_at_peek(expect::unit));
            break;
        }
    }
    // A second member fails here, as its comma is not the closing brace: {"mouse": 1, "key":
    // "KeyW"} ends in ExpectedValue.
    const int close = c.peek();
    if (close == '}') {
        c.consume();
        out = input;
        return core::ok_unit;
    }
    if (close == Cursor::kEnd) return core::fail(c.error_at_peek(Syntax::EofObject));
    return core::fail(c.error_at_peek(Syntax::ExpectedValue));
}

}  // namespace

JsonStatus BoundInputForm::read(Cursor& c, BoundInput& out) {
    const int ch = c.peek();
    if (ch == '"') {
        c.consume();
        return read_text_string(c, out);
    }
    if (ch == '{') {
        TOVEK_TRY_STATUS(c.enter_container());
        // The result is held so that leave_container also runs when the object is refused, keeping
        // it paired with enter_container.
        auto r = read_text_object(c, out);
        c.leave_container();
        return r;
    }
    if (ch == Cursor::kEnd) return core::fail(c.error_at_peek(Syntax::EofValue));
    return core::fail(c.error_at_peek(Syntax::ExpectedValue));
}

JsonStatus BoundInputForm::read(BufferedRef v, BoundInput& out) {
    if (v.kind() == BufferedKind::String) {
        const std::size_t i = match_name(kVariantNames, v.string());
        if (i == SIZE_MAX) return core::fail(unknown_variant(v.string(), kVariantNames));
        if (needs_payload(kind_at(i))) return core::fail(missing_payload());
        out = BoundInput{kind_at(i), KeyCode::Backquote, 0};
        return core::ok_unit;
    }
    if (v.kind() != BufferedKind::Object) return core::fail(invalid_type(v.found(), expect::string_or_map));
    // The buffered form knows its size up front, so empty and many-member objects are both refused
    // here; first_child below relies on there being a member.
    if (v.size() != 1) return core::fail(invalid_value(Found::map(), expect::map_with_single_key));
    const BufferedRef key = v.first_child();
    const std::size_t i = match_name(kVariantNames, key.string());
    if (i == SIZE_MAX) return core::fail(unknown_variant(key.string(), kVariantNames));
    // A member's value follows its key as the next sibling.
    const BufferedRef payload = key.next_sibling();
    BoundInput input{kind_at(i), KeyCode::Backquote, 0};
    switch (input.kind) {
        case BoundInput::Kind::Key: {
            TOVEK_TRY(const std::size_t code, read_name(payload, kKeyNames));
            input.key = static_cast<KeyCode>(code);
            break;
        }
        case BoundInput::Kind::Mouse: {
            TOVEK_TRY(const std::uint64_t button, read_unsigned(payload, kMaxButton, expect::u16));
            input.button = static_cast<std::uint16_t>(button);
            break;
        }
        case BoundInput::Kind::WheelUp:
        case BoundInput::Kind::WheelDown:
            if (payload.kind() != BufferedKind::Null) return core::fail(invalid_type(payload.found(), expect::unit));
            break;
    }
    out = input;
    return core::ok_unit;
}

void write(Writer& w, const BoundInput& input) {
    switch (input.kind) {
        case BoundInput::Kind::Key:
            w.begin_object();
            w.key("key");
            w.string(key_name(input.key));
            w.end_object();
            return;
        case BoundInput::Kind::Mouse:
            w.begin_object();
            w.key("mouse");
            w.u64(input.button);
            w.end_object();
            return;
        case BoundInput::Kind::WheelUp: w.string("wheel_up"); return;
        case BoundInput::Kind::WheelDown: w.string("wheel_down"); return;
    }
}

}  // namespace tovek::settings
