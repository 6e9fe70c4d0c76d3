/*
 * Relates pixel positions to byte offsets in a text field and breaks longer texts into lines. For
 * a click, place_caret_at finds where the visible part starts and then which grapheme boundary
 * lies nearest in it. Wrapping cuts one line after another off a view of the text.
 */
#include "ui/text_fields.hpp"

#include "defs/utf8.hpp"
#include "ui/text_segments.hpp"

namespace tovek::ui {

namespace {

// Sum of the advances at scale 1, so widths subtract exactly.
std::uint64_t advance_units(std::string_view text, const draw2d::PixelFontTable& font) {
    std::uint64_t units = 0;
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x80) {
            units += font.advance(byte);
            ++at;
            continue;
        }
        const defs::utf8::Decoded d = defs::utf8::decode(text, at);
        at += d.size;
        // Malformed input is measured as U+FFFD.
        units += font.advance(d.valid ? d.cp : 0xFFFD);
    }
    return units;
}

// The start of the character that ends at `end` (> 0); a byte that ends no
// well-formed character stands alone.
std::size_t previous_character_start(std::string_view text, std::size_t end) {
    std::size_t p = end - 1;
    // A UTF-8 character has at most three continuation bytes, so three steps back suffice. For "é"
    // with end 2, p goes from 1 to 0, the decoded size 2 reaches end again, and 0 is returned.
    for (int k = 0; k < 3 && p > 0 && (static_cast<unsigned char>(text[p]) & 0xC0) == 0x80; ++k) --p;
    const defs::utf8::Decoded d = defs::utf8::decode(text, p);
    return p + d.size == end ? p : end - 1;
}

}  // namespace

std::size_t text_offset_at(std::string_view text, float x, float s, const draw2d::PixelFontTable& font) {
    const std::vector<std::size_t> bounds = grapheme_boundaries(text);
    float before = 0.0f;
    for (std::size_t i = 1; i < bounds.size(); ++i) {
        const float own = draw2d::measure_interface_text(text.substr(bounds[i - 1], bounds[i] - bounds[i - 1]), s, font);
        // The middle of a grapheme decides the side: with two graphemes 10 wide, x = 4 gives the
        // start of the first and x = 6 that of the second. Past the last middle the end is
        // returned.
        if (x < before + own / 2.0f) return bounds[i - 1];
        before += own;
    }
    return text.size();
}

std::size_t visible_text_start(const TextEditor& field, float field_width, float s,
                               const draw2d::PixelFontTable& font) {
    const std::string_view text = field.text;
    const std::size_t caret = std::min(field.caret, text.size());
    // At scale 2 a field 200 wide leaves 168 for text.
    const float limit = field_width - 16.0f * s;
    // Walk back from the caret while the text from there still fits: the
    // widths only grow as the start moves left, so the first cluster
    // boundary at or after the last fitting character boundary is the start.
    // Only the visible part is walked.
    std::uint64_t units = 0;
    std::size_t at = caret;
    while (at > 0) {
        const std::size_t before = previous_character_start(text, at);
        const std::uint64_t grown = units + advance_units(text.substr(before, at - before), font);
        if (static_cast<float>(grown) * s > limit) break;
        units = grown;
        at = before;
    }
    if (at == 0) return 0;
    // The walk went by characters and may have stopped inside a grapheme, so the start moves right
    // to a whole one. If none fits before the caret, the caret itself is the start.
    const std::size_t start = grapheme_boundary_at_or_after(text, at);
    return start >= caret ? caret : start;
}

void place_caret_at(TextEditor& field, float x, float field_width, float s, bool extend,
                    const draw2d::PixelFontTable& font) {
    // Depends on the old caret, so it must be computed before the caret is set.
    const std::size_t start = visible_text_start(field, field_width, s, font);
    field.caret = start + text_offset_at(std::string_view(field.text).substr(start), x, s, font);
    if (!extend) field.anchor = field.caret;
}

std::optional<std::string_view> next_wrapped_line(std::string_view& rest, float width, float s,
                                                  const draw2d::PixelFontTable& font) {
    if (rest.empty()) return std::nullopt;
    const std::string_view prefix = draw2d::fit_interface_text(rest, width, s, font);
    // Stopping when not even the first character fits keeps callers from looping without progress.
    if (prefix.empty()) return std::nullopt;
    std::string_view line = prefix;
    if (prefix.size() < rest.size()) {
        const std::size_t p = prefix.rfind(' ');
        // A space breaks the line only beyond the first third: in a prefix of 30 bytes one at 11
        // does, one at 10 does not, and the line is then cut at the full width.
        if (p != std::string_view::npos && p > prefix.size() / 3) line = prefix.substr(0, p);
    }
    rest.remove_prefix(line.size());
    // White space at the break belongs to neither line.
    while (!rest.empty()) {
        const defs::utf8::Decoded d = defs::utf8::decode(rest, 0);
        if (!d.valid || !defs::utf8::is_white_space(d.cp)) break;
        rest.remove_prefix(d.size);
    }
    return line;
}

// The lines are views into the caller's characters, which must outlive them. Text beyond max_lines
// is left out without a mark.
std::vector<std::string_view> wrap_text_spans(std::string_view text, float width, float s, std::size_t max_lines,
                                              const draw2d::PixelFontTable& font) {
    std::vector<std::string_view> lines;
    while (lines.size() < max_lines) {
        const auto line = next_wrapped_line(text, width, s, font);
        if (!line) break;
        lines.push_back(*line);
    }
    return lines;
}

}  // namespace tovek::ui
