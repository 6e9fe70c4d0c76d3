/*
 * Turns text typed by the player into an absolute path with the right extension, and reduces a
 * map's name to plain characters for use in a file name. replay_file_name and map_file_name differ
 * only in the messages and extension they pass to typed_file_name, which trims first and then
 * checks what is left. Trimming and the control check walk the text through code_point_at, which
 * consumes at least one byte per call, so their loops end on any input.
 */
#include "frontend/file_names.hpp"

#include <cstdint>

namespace tovek::frontend {
namespace {

// The UTF-8 sequence at text[i]: its code point and length; a broken
// sequence counts as one byte of U+FFFD.
std::pair<std::uint32_t, std::size_t> code_point_at(std::string_view text, std::size_t i) noexcept {
    const auto b = static_cast<unsigned char>(text[i]);
    // The lead byte gives the length: 0xC2 >> 5 is 0x6, so two bytes. A stray continuation byte
    // such as 0x85 fits no pattern and gives 0.
    const std::size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    if (n == 0 || i + n > text.size()) return {0xFFFD, 1};
    // The mask keeps the lead byte's payload bits. For C2 A0 it is 0x1F, leaving 2; shifting by
    // six and adding 0x20 gives 0xA0, the no-break space.
    std::uint32_t cp = n == 1 ? b : b & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    return {cp, n};
}

bool is_white_space(std::uint32_t cp) noexcept {
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
           cp == 0x3000;
}

// Unicode white space removed at both ends.
std::string_view trim(std::string_view text) noexcept {
    std::size_t start = 0;
    while (start < text.size()) {
        const auto [cp, n] = code_point_at(text, start);
        if (!is_white_space(cp)) break;
        start += n;
    }
    // Scans forward, as code points are decoded from their lead byte, and moves end past each one
    // that is not white space. " a b " gives start 1 and end 4, so the inner space stays; text of
    // white space alone gives an empty view.
    std::size_t end = start;
    for (std::size_t i = start; i < text.size();) {
        const auto [cp, n] = code_point_at(text, i);
        i += n;
        if (!is_white_space(cp)) end = i;
    }
    return text.substr(start, end - start);
}

bool has_control(std::string_view text) noexcept {
    for (std::size_t i = 0; i < text.size();) {
        const auto [cp, n] = code_point_at(text, i);
        // Covers the C0 controls, DEL and the C1 range. A tab at either end was trimmed before
        // this check, so only an inner one is refused.
        if (cp < 32 || (cp >= 127 && cp <= 159)) return true;
        i += n;
    }
    return false;
}

// Only text is folded, and only in ASCII, so suffix must be given in lower case.
bool ends_with_ignoring_case(std::string_view text, std::string_view suffix) noexcept {
    if (text.size() < suffix.size()) return false;
    const std::string_view tail = text.substr(text.size() - suffix.size());
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        char c = tail[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != suffix[i]) return false;
    }
    return true;
}

core::Result<std::string> typed_file_name(std::string_view typed, std::string_view empty_message,
                                          std::string_view relative_message, std::string_view extension) {
    const std::string_view text = trim(typed);
    if (text.empty() || has_control(text)) return core::fail(core::invalid_input(std::string(empty_message)));
    // An absolute path on this platform begins at the root.
    if (text.front() != '/') return core::fail(core::invalid_input(std::string(relative_message)));
    std::string path(text);
    if (!ends_with_ignoring_case(path, extension)) path += extension;
    return path;
}

}  // namespace

core::Result<std::string> replay_file_name(std::string_view typed) {
    return typed_file_name(typed, "Enter a replay filename.", "Enter the full path to the replay file.", ".treplay");
}

core::Result<std::string> map_file_name(std::string_view typed) {
    return typed_file_name(typed, "Enter a map filename.", "Enter the full path to the map file.", ".tmap");
}

// Works on bytes, so each byte of a non-ASCII letter is dropped: "Über 7" gives "ber7". A name
// with no kept character gives an empty string.
std::string map_file_name_part(std::string_view map_name) {
    std::string part;
    for (const char c : map_name) {
        const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
        if (!kept) continue;
        part += c;
        if (part.size() == 80) break;
    }
    return part;
}

}  // namespace tovek::frontend
