/*
 * Turns value calls into JSON text and feeds it to a capped sink. Each Writer call reads state_ to
 * decide whether a comma, a line break or nothing comes first, then sets it for the next call, so
 * begin, key, value and end calls must nest as the JSON does. In the compact layout, numbers and
 * short plain strings travel with their comma in one write. A streaming sink gathers text in its
 * buffer until a piece is full or flush() is called.
 */
#include "platform/json/writer.hpp"

#include "platform/json/number.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tovek::json {

// put() has already checked the cap and counts the byte itself. stream_write() can leave exactly
// 4096 bytes gathered, so a byte put after it makes a piece of 4097.
void Sink::append_byte(char byte) {
    out_->push_back(byte);
    if (stream_ != nullptr && out_->size() >= kStreamPiece) pass_on();
}

void Sink::stream_write(std::string_view bytes) {
    // What is gathered must leave first, or a long piece sent directly would overtake it. With
    // 4000 bytes held, 96 more still fit, while 97 send the 4000 on first.
    if (out_->size() + bytes.size() > kStreamPiece) pass_on();
    // A long piece (a long string) goes on as it is, not through the buffer.
    if (bytes.size() >= kStreamPiece) {
        stream_->take(bytes);
    } else {
        out_->append(bytes);
    }
}

// The buffer is cleared right after take(), so the stream must use or copy the bytes before
// returning. size_ is counted apart from the buffer, so the cap still covers the whole text.
void Sink::pass_on() {
    if (out_->empty()) return;
    stream_->take(*out_);
    out_->clear();
}

JsonStatus Sink::status() const {
    if (refused_) return core::fail(custom_error("output limit exceeded"));
    return core::ok_unit;
}

namespace {

// Index of the first byte at or after i that needs an escape.
std::size_t scan_unescaped(const char* s, std::size_t i, std::size_t n) noexcept {
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i bias = _mm_set1_epi8(static_cast<char>(0x80));
    // After the flip the limit is -96 as a signed byte: 0x1F becomes -97 and matches, while 0x20
    // becomes -96 and 0xC3 becomes 67, so neither does.
    const __m128i limit = _mm_set1_epi8(static_cast<char>(0x20 ^ 0x80));
    while (i + 16 <= n) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        // Unsigned x < 0x20 as a signed compare after flipping the top bit.
        const __m128i m = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, quote), _mm_cmpeq_epi8(x, backslash)),
                                       _mm_cmplt_epi8(_mm_xor_si128(x, bias), limit));
        const int mask = _mm_movemask_epi8(m);
        if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
        i += 16;
    }
#endif
    // Handles the tail of fewer than 16 bytes, or the whole text without SSE2.
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '"' || c == '\\' || c < 0x20) return i;
        ++i;
    }
    return n;
}

// A short string that needs no escape (most keys, names and hashes) goes
// out as one run with its comma (when `comma`), quotes and `suffix`: the
// comparing sink then checks one run instead of four. False, with nothing
// written, for any other string.
bool write_plain_string(Sink& sink, bool comma, std::string_view text, std::string_view suffix) {
    constexpr std::size_t kShort = 80;
    if (text.size() > kShort || suffix.size() > 1) return false;
    if (scan_unescaped(text.data(), 0, text.size()) != text.size()) return false;
    // Room for a comma, two quotes and one suffix byte around the text, which is why a longer
    // suffix is turned away above.
    char buf[kShort + 4];
    std::size_t n = 0;
    if (comma) buf[n++] = ',';
    buf[n++] = '"';
    std::memcpy(buf + n, text.data(), text.size());
    n += text.size();
    buf[n++] = '"';
    for (const char ch : suffix) buf[n++] = ch;
    sink.write(std::string_view(buf, n));
    return true;
}

// A number's text and the comma before it (when `comma`) go out in one
// write: the comparing sink then checks one run instead of two.
template <std::size_t N, class Format>
void write_number(Sink& sink, bool comma, Format format) {
    // N must cover the longest text format can produce; 20 fits both 18446744073709551615 and
    // -9223372036854775808.
    char buf[1 + N];
    std::size_t n = 0;
    if (comma) buf[n++] = ',';
    n += format(buf + n);
    sink.write(std::string_view(buf, n));
}

}  // namespace

void write_escaped_string(Sink& sink, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    sink.put('"');
    const char* s = text.data();
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        // Each round copies the run up to the next special byte, then writes its escape: a"b goes
        // out as a, \" and b.
        const std::size_t j = scan_unescaped(s, i, n);
        if (j > i) sink.write(std::string_view(s + i, j - i));
        if (j >= n) break;
        const unsigned char c = static_cast<unsigned char>(s[j]);
        switch (c) {
            case '"': sink.write("\\\""); break;
            case '\\': sink.write("\\\\"); break;
            case 0x08: sink.write("\\b"); break;
            case 0x09: sink.write("\\t"); break;
            case 0x0A: sink.write("\\n"); break;
            case 0x0C: sink.write("\\f"); break;
            case 0x0D: sink.write("\\r"); break;
            default: {
                const char esc[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
                sink.write(std::string_view(esc, 6));
            }
        }
        i = j + 1;
    }
    sink.put('"');
}

void Writer::newline_indent() {
    static constexpr std::string_view kSpaces = "                                                                ";
    sink_.put('\n');
    std::size_t k = static_cast<std::size_t>(depth_) * 2;
    while (k > 0) {
        const std::size_t m = k < kSpaces.size() ? k : kSpaces.size();
        sink_.write(kSpaces.substr(0, m));
        k -= m;
    }
}

// Inlined into every value writer: after a key (most values) it does nothing.
inline void Writer::before_value() {
    // key() has already placed the separator. A new Writer starts in this state too, so the root
    // value gets no leading line break.
    if (state_ == State::AfterKey) return;
    if (state_ == State::AfterValue) sink_.put(',');
    if (layout_ == Layout::Pretty) newline_indent();
}

void Writer::null() {
    before_value();
    sink_.write("null");
    state_ = State::AfterValue;
}

void Writer::boolean(bool v) {
    before_value();
    sink_.write(v ? std::string_view("true") : std::string_view("false"));
    state_ = State::AfterValue;
}

void Writer::u64(std::uint64_t v) {
    // Compact skips before_value() because the comma goes out with the digits; calling it there as
    // well would double the comma.
    if (layout_ == Layout::Pretty) before_value();
    write_number<20>(sink_, layout_ == Layout::Compact && state_ == State::AfterValue,
                     [v](char* out) { return format_u64(v, out); });
    state_ = State::AfterValue;
}

void Writer::i64(std::int64_t v) {
    if (layout_ == Layout::Pretty) before_value();
    write_number<20>(sink_, layout_ == Layout::Compact && state_ == State::AfterValue,
                     [v](char* out) { return format_i64(v, out); });
    state_ = State::AfterValue;
}

void Writer::f32(float v) {
    if (layout_ == Layout::Pretty) before_value();
    write_number<kFloatTextMax>(sink_, layout_ == Layout::Compact && state_ == State::AfterValue,
                                [v](char* out) { return format_f32(v, out); });
    state_ = State::AfterValue;
}

void Writer::f64(double v) {
    if (layout_ == Layout::Pretty) before_value();
    write_number<kFloatTextMax>(sink_, layout_ == Layout::Compact && state_ == State::AfterValue,
                                [v](char* out) { return format_f64(v, out); });
    state_ = State::AfterValue;
}

void Writer::seconds_from_ticks(std::uint64_t ticks) { f64(static_cast<double>(ticks) / 60.0); }

void Writer::string(std::string_view text) {
    // write_plain_string() writes nothing when it declines, so the fallback can still place the
    // comma itself.
    if (layout_ == Layout::Pretty || !write_plain_string(sink_, state_ == State::AfterValue, text, {})) {
        before_value();
        write_escaped_string(sink_, text);
    }
    state_ = State::AfterValue;
}

// The text is passed on unchecked, so it must be exactly one complete JSON value; the pretty
// layout does not re-indent its inner lines.
void Writer::raw_value(std::string_view json) {
    before_value();
    sink_.write(json);
    state_ = State::AfterValue;
}

void Writer::begin_object() {
    before_value();
    sink_.put('{');
    ++depth_;
    state_ = State::Start;
}

void Writer::end_object() {
    // Lowered before the line break so that the brace lines up with the line that opened the
    // object. Start means nothing was written since then, which gives {} with no break.
    --depth_;
    if (state_ != State::Start && layout_ == Layout::Pretty) newline_indent();
    sink_.put('}');
    state_ = State::AfterValue;
}

void Writer::begin_array() {
    before_value();
    sink_.put('[');
    ++depth_;
    state_ = State::Start;
}

void Writer::end_array() {
    --depth_;
    if (state_ != State::Start && layout_ == Layout::Pretty) newline_indent();
    sink_.put(']');
    state_ = State::AfterValue;
}

void Writer::key(std::string_view name) {
    const bool compact = layout_ == Layout::Compact;
    // A key does its own separating, since before_value() does nothing after it. For a second
    // member b, the compact text ,"b": goes out in a single write.
    if (!compact || !write_plain_string(sink_, state_ == State::AfterValue, name, ":")) {
        if (state_ == State::AfterValue) sink_.put(',');
        if (!compact) newline_indent();
        write_escaped_string(sink_, name);
        if (compact) {
            sink_.put(':');
        } else {
            sink_.write(": ");
        }
    }
    state_ = State::AfterKey;
}

}  // namespace tovek::json
