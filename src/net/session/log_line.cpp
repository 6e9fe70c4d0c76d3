/*
 * Escapes text that a terminal could act on and writes it to standard error through one shared
 * sink.
 */
#include "net/session/log_line.hpp"

#include <cstdio>

#include "defs/utf8.hpp"

namespace tovek::net {

namespace {

void append_escape(std::string& out, std::uint32_t value) {
    // The longest escape has eight hex digits, 12 characters plus the terminator, so it fits.
    char buf[16];
    std::snprintf(buf, sizeof buf, "\\u{%x}", value);
    out += buf;
}

}  // namespace

std::string escape_log_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const defs::utf8::Decoded d = defs::utf8::decode(text, at);
        if (!d.valid) {
            append_escape(out, 0xfffd);
        } else if (defs::utf8::acts_on_terminal(d.cp)) {
            append_escape(out, d.cp);
        } else {
            out.append(text.substr(at, d.size));
        }
        // Bad bytes must also report a nonzero size, or the loop would not end.
        at += d.size;
    }
    return out;
}

void StandardErrorSink::write_line(std::string_view line) {
    std::string text = escape_log_text(line);
    // Added after escaping, which would otherwise escape the feed too.
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stderr);
}

LineSink& standard_error_sink() noexcept {
    static StandardErrorSink sink;
    return sink;
}

}  // namespace tovek::net
