/*
 * Turns a GPU error value into text in two forms: a short one for people, and a structured one
 * whose quoted fields stay on a single line because control characters are escaped. Out of memory
 * is the case both forms treat apart, since neither shows its description.
 */
#include "platform/gpu/error.hpp"

#include <string_view>

namespace tovek::gpu {

namespace {
// Quotes a text as a debug form does: backslash and double quote escaped,
// control characters as \n, \t or \u{..}.
std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    static const char* hex = "0123456789abcdef";
                    out += "\\u{";
                    if (c >= 16) out += hex[c >> 4];
                    out += hex[c & 15];
                    out += '}';
                } else {
                    // Bytes from 0x80 up pass through unchanged, so UTF-8 sequences stay whole.
                    out += char(c);
                }
        }
    }
    out += '"';
    return out;
}
}  // namespace

const char* error_filter_name(ErrorFilter filter) noexcept {
    switch (filter) {
        case ErrorFilter::Validation: return "Validation";
        case ErrorFilter::OutOfMemory: return "OutOfMemory";
        case ErrorFilter::Internal: return "Internal";
    }
    // Reached for a value that matches no case, so the result is never null.
    return "?";
}

std::string Error::display_text() const {
    return type == ErrorFilter::OutOfMemory ? std::string("Out of Memory") : description;
}

std::string Error::debug_text() const {
    std::string out = error_filter_name(type);
    out += " { source: " + quoted(source);
    if (type != ErrorFilter::OutOfMemory) out += ", description: " + quoted(description);
    out += " }";
    return out;
}

}  // namespace tovek::gpu
