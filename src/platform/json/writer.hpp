#pragma once
// Output sinks and the JSON writer: the compact canonical text (no
// whitespace anywhere) and the pretty layout of the player's own files.
//
// A Sink appends to a caller's string, only counts bytes, compares what is
// written with an expected text, or streams it on in pieces (to be hashed,
// say, without building it); each may have a cap. A write that would make the content longer than the cap is refused
// and the refusal is sticky: later writes do nothing, and the caller checks
// `refused()` (or `status()`) once at the end. Sizes of large documents are
// measured with a counting sink, never by building the text.
//
// The Writer places commas, colons and (in the pretty layout) line breaks and
// indentation itself; record writers only call key() and the value writers.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "platform/json/error.hpp"

namespace tovek::json {

// Receives a streamed text in pieces, in order.
class TextStream {
public:
    virtual void take(std::string_view piece) = 0;

protected:
    ~TextStream() = default;
};

class Sink {
public:
    static constexpr std::size_t kNoCap = std::numeric_limits<std::size_t>::max();

    // Appends to `out` (whose existing content counts against the cap).
    static Sink into(std::string& out, std::size_t cap = kNoCap) noexcept { return Sink(&out, cap); }
    // Keeps nothing; counts the bytes written.
    static Sink counting(std::size_t cap = kNoCap) noexcept { return Sink(nullptr, cap); }
    // Keeps nothing; tells whether the text written is exactly `expected`
    // (which must outlive the sink) without building it. Capped at the
    // expected length: anything longer is refused, so it differs.
    static Sink comparing(std::string_view expected) noexcept {
        Sink sink(nullptr, expected.size());
        sink.expected_ = expected.data();
        return sink;
    }

    // Passes the text on to `to` in pieces of about kStreamPiece bytes,
    // gathered meanwhile in `buffer` (the caller's, emptied here): the text
    // is never held whole. flush() passes on the last piece.
    static constexpr std::size_t kStreamPiece = 4096;
    static Sink streaming(std::string& buffer, TextStream& to, std::size_t cap = kNoCap) {
        buffer.clear();
        Sink sink(&buffer, cap);
        sink.stream_ = &to;
        return sink;
    }
    // A streaming sink passes on what it still holds; other sinks keep it.
    void flush() {
        if (stream_ != nullptr) pass_on();
    }

    void write(std::string_view bytes) {
        if (refused_) return;
        const std::size_t n = bytes.size();
        if (n > cap_ - size_) {
            refused_ = true;
            return;
        }
        if (stream_) {
            stream_write(bytes);
        } else if (out_) {
            out_->append(bytes.data(), n);
        } else if (expected_ && !differs_ && !same_bytes(expected_ + size_, bytes.data(), n)) {
            differs_ = true;
        }
        size_ += n;
    }
    [[gnu::always_inline]] void put(char byte) {
        if (refused_ || size_ == cap_) {
            refused_ = true;
            return;
        }
        if (out_) {
            append_byte(byte);
        } else if (expected_ && expected_[size_] != byte) {
            differs_ = true;
        }
        ++size_;
    }

    // Bytes held (or counted), including what the string held at the start.
    std::size_t size() const noexcept { return size_; }
    bool refused() const noexcept { return refused_; }
    // A comparing sink: whether all that was written is the whole expected
    // text.
    bool matches() const noexcept { return expected_ != nullptr && !refused_ && !differs_ && size_ == cap_; }
    // A Data error "output limit exceeded" when refused.
    JsonStatus status() const;

private:
    // Most writes are short (a key, a number, a separator); comparing them
    // in place costs less than a call to memcmp.
    static bool same_bytes(const char* a, const char* b, std::size_t n) noexcept {
        if (n > 16) return std::memcmp(a, b, n) == 0;
        if (n >= 8) return load<std::uint64_t>(a) == load<std::uint64_t>(b) &&
                           load<std::uint64_t>(a + n - 8) == load<std::uint64_t>(b + n - 8);
        if (n >= 4) return load<std::uint32_t>(a) == load<std::uint32_t>(b) &&
                           load<std::uint32_t>(a + n - 4) == load<std::uint32_t>(b + n - 4);
        for (std::size_t i = 0; i < n; ++i) {
            if (a[i] != b[i]) return false;
        }
        return true;
    }
    template <class Word>
    static Word load(const char* p) noexcept {
        Word w;
        std::memcpy(&w, p, sizeof w);
        return w;
    }
    // Out of line, so that put() stays small enough to inline everywhere.
    void append_byte(char byte);
    void stream_write(std::string_view bytes);
    void pass_on();

    Sink(std::string* out, std::size_t cap) noexcept
        : out_(out), cap_(cap), size_(out ? out->size() : 0), refused_(size_ > cap) {}

    std::string* out_;
    TextStream* stream_ = nullptr;  // out_ then holds the piece being gathered
    const char* expected_ = nullptr;
    std::size_t cap_;
    std::size_t size_;
    bool refused_;
    bool differs_ = false;
};

// The JSON string of `text`: `"` and `\` backslashed; 0x08 0x09 0x0A 0x0C
// 0x0D as \b \t \n \f \r; other bytes below 0x20 as \u00xx (lower-case
// hex); everything else (slash, DEL, non-ASCII) raw. Escape-free runs are
// copied whole.
void write_escaped_string(Sink& sink, std::string_view text);

// Map keys are written in ascending order of their bytes compared as
// unsigned values, a prefix first: "B" < "a" < "ab" < "b" < "é". The
// standard string comparison already orders that way (its character traits
// compare char as unsigned), so std::map<std::string, X> iterates in writing
// order.

enum class Layout : std::uint8_t {
    Compact,  // canonical: no whitespace at all
    Pretty,   // LF + two spaces per level; "key": value; empty containers {} / []; no final LF
};

class Writer {
public:
    explicit Writer(Sink& sink, Layout layout = Layout::Compact) noexcept : sink_(sink), layout_(layout) {}

    Sink& sink() noexcept { return sink_; }
    bool refused() const noexcept { return sink_.refused(); }

    // Values (in an array or after a key, or the root).
    void null();
    void boolean(bool v);
    void u64(std::uint64_t v);
    void i64(std::int64_t v);
    void f32(float v);   // float32 text; non-finite as null
    void f64(double v);  // float64 text; non-finite as null
    void string(std::string_view text);
    // Ticks held for a duration, written as ticks / 60 in float64 text.
    void seconds_from_ticks(std::uint64_t ticks);
    // A value already written as JSON text elsewhere, placed as one value.
    void raw_value(std::string_view json);

    void begin_object();
    void end_object();
    void begin_array();
    void end_array();
    // The next member's key; the value follows with one value call.
    void key(std::string_view name);

private:
    void before_value();
    void newline_indent();

    Sink& sink_;
    Layout layout_;
    // Start: a container was just opened; AfterKey: a value is due for a
    // key (or the root); AfterValue: a separator comes before more.
    enum class State : std::uint8_t { Start, AfterKey, AfterValue };
    State state_ = State::AfterKey;
    std::uint32_t depth_ = 0;
};

}  // namespace tovek::json
