#pragma once
// The text cursor: one per document read, passed by reference to every
// reader of that document. It owns the token syntax (whitespace, strings,
// numbers, literals), the nesting depth, the container separators and
// closing steps, and turns byte points into line/column positions.
//
// Position rules (a point is a byte index; line = 1 + line feeds before it,
// column = bytes since the last line feed):
// - peek errors (error_at_peek): just after the byte examined, or the end;
// - errors "here" (error_here): the current position;
// - position-less errors (templates) take the position of the closing step
//   of the innermost container they leave (close_object / close_array) or
//   of attach_position; a position, once set, is kept.
// After a failure the cursor is not reused.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/json/charge.hpp"
#include "platform/json/error.hpp"
#include "platform/json/number.hpp"

namespace tovek::json {

class Cursor {
public:
    static constexpr int kEnd = -1;
    // 127 containers may be open; entering the 128th fails.
    static constexpr std::uint8_t kInitialDepth = 128;

    // The text is not copied: it must outlive the cursor.
    explicit Cursor(std::string_view text) noexcept : text_(text) {}

    std::string_view text() const noexcept { return text_; }
    std::size_t pos() const noexcept { return pos_; }

    // Whether the document being read counts, in "invalid length", the
    // elements a short array form holds rather than the missing key's
    // position, for records that follow their document's rule.
    bool counts_elements_held() const noexcept { return counts_elements_held_; }
    void set_counts_elements_held(bool on) noexcept { counts_elements_held_ = on; }

    // The ledger that values buffered while this document is read reserve
    // their memory from (none by default). Set once for the whole read, it
    // reaches tagged and untagged values however deep they lie, without
    // every reader on the way passing it along.
    BufferCharge* charge() const noexcept { return charge_; }
    void set_charge(BufferCharge* charge) noexcept { charge_ = charge; }

    // Skips whitespace (space, tab, LF, CR only) and shows the next byte
    // (0..255) without consuming it, or kEnd.
    int peek() noexcept {
        skip_whitespace();
        return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : kEnd;
    }
    void consume() noexcept { ++pos_; }
    void skip_whitespace() noexcept {
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c != ' ' && c != '\n' && c != '\r' && c != '\t') return;
            ++pos_;
        }
    }

    // --- positions -------------------------------------------------------
    struct Position {
        std::uint32_t line;
        std::uint32_t column;
    };
    Position position_at(std::size_t point) const noexcept;
    // Point = just after the byte at pos() (after peek), or the end.
    JsonError error_at_peek(Syntax s) const;
    JsonError error_at_peek(JsonError e) const;
    // Point = pos().
    JsonError error_here(Syntax s) const;
    JsonError error_here(JsonError e) const;
    // Gives a position-less error the current position; keeps an existing one.
    JsonError attach_position(JsonError e) const;

    // --- containers ------------------------------------------------------
    // At a peeked '[' or '{': takes one level of depth and consumes the
    // bracket; at the last level fails with "recursion limit exceeded" at
    // the bracket, which stays unconsumed and the depth unchanged.
    JsonStatus enter_container();
    void leave_container() noexcept { ++depth_left_; }

    // Element check of an array. `first` for the first element. true: an
    // element follows (not consumed); false: ']' is next (not consumed).
    // Errors: "EOF while parsing a list", "expected `,` or `]`",
    // "trailing comma", "EOF while parsing a value" (after a comma).
    JsonResult<bool> next_element(bool first);
    // Key check of an object. true: a key follows and its opening quote is
    // consumed (read it with read_string); false: '}' is next (not consumed).
    // Errors: "EOF while parsing an object", "expected `,` or `}`",
    // "trailing comma", "key must be a string", "EOF while parsing a value".
    JsonResult<bool> next_key(bool first);
    // The colon after a key: "EOF while parsing an object" / "expected `:`".
    JsonStatus expect_colon();

    // Closing steps. end_object: '}' consumed; ',' → "trailing comma"; other
    // byte → "trailing characters"; end → "EOF while parsing an object".
    // end_array: ']' consumed; ',' then ']' → "trailing comma", ',' then
    // anything else → "trailing characters"; other byte → "trailing
    // characters"; end → "EOF while parsing a list".
    JsonStatus end_object();
    JsonStatus end_array();
    // Runs the closing step even after a failed body (whose error wins and
    // the step's own error is dropped), leaves the container, and attaches
    // the position reached to a position-less error.
    JsonStatus close_object(JsonStatus body);
    JsonStatus close_array(JsonStatus body);

    // --- tokens ----------------------------------------------------------
    // After the opening quote: reads to the closing quote and consumes it.
    // The view points into the text when there was no escape, else into the
    // scratch buffer; it stays valid until the next read_string. Faults are
    // positioned just after the byte that shows them (for bytes that are not
    // UTF-8, the first byte that cannot continue a valid sequence).
    JsonResult<std::string_view> read_string();
    // At '-' or a digit: one JSON number, classified.
    JsonResult<Number> read_number();
    // After the first letter of `word` ("null", "true", "false") was
    // consumed: the rest. A wrong byte → "expected ident" just after it;
    // the end → "EOF while parsing a value".
    JsonStatus read_literal_rest(std::string_view word);

    // The invalid-type error for the value at the next byte: a literal,
    // number or string is read first (its own errors win) and the error is
    // positioned after it; '[' and '{' are described as "sequence" / "map"
    // without being consumed; the end gives "EOF while parsing a value"; any
    // other byte "expected value".
    JsonError invalid_type_at_peek(std::string_view expected);

    // Reads and drops one well-formed value, without recursion. `limited`
    // counts its containers against the depth; unlimited skipping (unknown
    // settings keys) still checks the grammar. Numbers are not converted,
    // so no "number out of range" arises here.
    JsonStatus skip_value(bool limited = true);

    // After the root value: only whitespace may follow ("trailing characters").
    JsonStatus finish_document();

private:
    JsonResult<std::string_view> read_string_slow(std::size_t start, std::size_t run_end);
    JsonStatus skip_string();
    // Length of the UTF-8 sequence at i (a byte >= 0x80), or the error.
    JsonResult<std::size_t> checked_utf8(std::size_t i);

    std::string_view text_;
    std::size_t pos_ = 0;
    std::uint8_t depth_left_ = kInitialDepth;
    bool counts_elements_held_ = false;
    BufferCharge* charge_ = nullptr;
    std::string scratch_;
};

}  // namespace tovek::json
