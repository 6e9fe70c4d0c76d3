/*
 * Writes whole lines to the standard streams and turns arbitrary text into a form that is harmless
 * to print. The two parts are independent: line() sends its text unchanged, so a caller with
 * outside text passes it through inert_text first.
 */
#include "client/output.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace tovek::client {

void StandardStream::line(std::string_view text) {
    std::string buffer;
    // Text and newline share one buffer so that they normally leave in a single write.
    buffer.reserve(text.size() + 1);
    buffer.append(text);
    buffer.push_back('\n');
    const char* p = buffer.data();
    std::size_t left = buffer.size();
    while (left > 0) {
        const ssize_t n = ::write(fd_, p, left);
        // A signal interrupted the call before anything was written, so it is repeated. A partial
        // write advances the pointer and continues with the rest.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // closed or broken: the line is lost, the client goes on
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

LineOutput& standard_error() noexcept {
    static StandardStream stream(STDERR_FILENO);
    return stream;
}

LineOutput& standard_output() noexcept {
    static StandardStream stream(STDOUT_FILENO);
    return stream;
}

namespace {

void escape(std::string& out, std::uint32_t code) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "\\u{%x}", code);
    out += buf;
}

}  // namespace

std::string inert_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b0 = static_cast<unsigned char>(text[i]);
        std::size_t len = b0 < 0x80 ? 1 : (b0 >> 5) == 0x6 ? 2 : (b0 >> 4) == 0xE ? 3 : (b0 >> 3) == 0x1E ? 4 : 0;
        std::uint32_t code = len == 1 ? b0 : len == 2 ? (b0 & 0x1Fu) : len == 3 ? (b0 & 0x0Fu) : (b0 & 0x07u);
        // The length test comes first, so a sequence cut off by the end of the text is never read
        // past it.
        bool valid = len != 0 && i + len <= text.size();
        for (std::size_t k = 1; valid && k < len; ++k) {
            const auto b = static_cast<unsigned char>(text[i + k]);
            if ((b & 0xC0) != 0x80) valid = false;
            code = (code << 6) | (b & 0x3Fu);
        }
        if (valid) {
            const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
            valid = code >= least[len] && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
        }
        if (!valid) {
            escape(out, b0);
            // Only one byte is skipped, so a valid character right after a bad one is still
            // recognised.
            ++i;
            continue;
        }
        const bool control = code < 0x20 || (code >= 0x7F && code <= 0x9F);
        const bool bidi = (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
        if (control || bidi) {
            escape(out, code);
        } else {
            out.append(text.substr(i, len));
        }
        i += len;
    }
    return out;
}

}  // namespace tovek::client
