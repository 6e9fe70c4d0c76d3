#include "platform/json/budget.hpp"

#include <cstring>

namespace tovek::json {

namespace {

// The index just past the quote that closes the string whose contents start
// at `from`, or the text's end when none does. A quote is escaped exactly
// when an odd run of backslashes stands before it inside the string, so the
// contents are searched for quotes alone rather than byte by byte.
std::size_t string_end(std::string_view text, std::size_t from) noexcept {
    std::size_t at = from;
    for (;;) {
        const void* quote = std::memchr(text.data() + at, '"', text.size() - at);
        if (quote == nullptr) return text.size();
        const std::size_t q = static_cast<std::size_t>(static_cast<const char*>(quote) - text.data());
        std::size_t backslashes = 0;
        while (q - backslashes > from && text[q - backslashes - 1] == '\\') ++backslashes;
        if (backslashes % 2 == 0) return q + 1;
        at = q + 1;
    }
}

}  // namespace

JsonStatus check_document_budgets(std::string_view text, std::uint64_t max_bytes, std::uint32_t max_depth) {
    if (text.size() > max_bytes) return core::fail(custom_error("document byte budget exceeded"));
    std::uint32_t depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        switch (text[i]) {
            case '"': i = string_end(text, i + 1) - 1; break;
            case '[':
            case '{':
                if (depth >= max_depth) return core::fail(custom_error("JSON nesting budget exceeded"));
                ++depth;
                break;
            case ']':
            case '}':
                if (depth > 0) --depth;
                break;
            default: break;
        }
    }
    return core::ok_unit;
}

}  // namespace tovek::json
