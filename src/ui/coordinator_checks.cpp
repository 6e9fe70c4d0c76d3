/*
 * Trims Unicode white space by decoding whole UTF-8 characters from both ends, stopping at the
 * first invalid or visible one.
 */
#include "ui/coordinator_checks.hpp"

#include "defs/utf8.hpp"

namespace tovek::ui {

std::string trim_white_space(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size()) {
        const auto d = defs::utf8::decode(text, start);
        if (!d.valid || !defs::utf8::is_white_space(d.cp)) break;
        start += d.size;
    }
    std::size_t end = text.size();
    while (end > start) {
        std::size_t back = end - 1;
        while (back > start && !defs::utf8::is_boundary(text, back)) --back;
        const auto d = defs::utf8::decode(text, back);
        // The decoded character must end exactly at end, so stray trailing bytes are not cut off
        // with a space.
        if (!d.valid || back + d.size != end || !defs::utf8::is_white_space(d.cp)) break;
        end = back;
    }
    return std::string(text.substr(start, end - start));
}

}  // namespace tovek::ui
