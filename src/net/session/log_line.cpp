#include "net/session/log_line.hpp"

#include <cstdio>

namespace tovek::net {

namespace {

// Length of a well-formed UTF-8 sequence at the start of `s` and its code
// point, or 0 when it is not one.
std::size_t decode_one(std::string_view s, char32_t& out) {
    const auto b0 = static_cast<unsigned char>(s[0]);
    if (b0 < 0x80) {
        out = b0;
        return 1;
    }
    std::size_t n = 0;
    char32_t c = 0;
    char32_t min = 0;
    if ((b0 & 0xe0) == 0xc0) {
        n = 2, c = b0 & 0x1f, min = 0x80;
    } else if ((b0 & 0xf0) == 0xe0) {
        n = 3, c = b0 & 0x0f, min = 0x800;
    } else if ((b0 & 0xf8) == 0xf0) {
        n = 4, c = b0 & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (s.size() < n) return 0;
    for (std::size_t i = 1; i < n; ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if ((b & 0xc0) != 0x80) return 0;
        c = (c << 6) | (b & 0x3f);
    }
    if (c < min || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff)) return 0;
    out = c;
    return n;
}

bool needs_escape(char32_t c) {
    return c < 0x20 || (c >= 0x7f && c <= 0x9f) || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

void append_escape(std::string& out, std::uint32_t value) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "\\u{%x}", value);
    out += buf;
}

}  // namespace

std::string escape_log_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        char32_t c = 0;
        const std::size_t n = decode_one(text, c);
        if (n == 0) {
            append_escape(out, 0xfffd);
            text.remove_prefix(1);
            continue;
        }
        if (needs_escape(c)) {
            append_escape(out, c);
        } else {
            out.append(text.substr(0, n));
        }
        text.remove_prefix(n);
    }
    return out;
}

void StandardErrorSink::write_line(std::string_view line) {
    std::string text = escape_log_text(line);
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stderr);
}

LineSink& standard_error_sink() noexcept {
    static StandardErrorSink sink;
    return sink;
}

}  // namespace tovek::net
