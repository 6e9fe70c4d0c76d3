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
        units += font.advance(d.valid ? d.cp : 0xFFFD);
    }
    return units;
}

}  // namespace

std::size_t text_offset_at(std::string_view text, float x, float s, const draw2d::PixelFontTable& font) {
    const std::vector<std::size_t> bounds = grapheme_boundaries(text);
    float before = 0.0f;
    for (std::size_t i = 1; i < bounds.size(); ++i) {
        const float own = draw2d::measure_interface_text(text.substr(bounds[i - 1], bounds[i] - bounds[i - 1]), s, font);
        if (x < before + own / 2.0f) return bounds[i - 1];
        before += own;
    }
    return text.size();
}

std::size_t visible_text_start(const TextEditor& field, float field_width, float s,
                               const draw2d::PixelFontTable& font) {
    const std::string_view text = field.text;
    const std::size_t caret = std::min(field.caret, text.size());
    const float limit = field_width - 16.0f * s;
    const std::uint64_t total = advance_units(text.substr(0, caret), font);
    const auto fits = [&](std::uint64_t units) { return static_cast<float>(units) * s <= limit; };
    if (fits(total)) return 0;
    // The first character boundary from which the rest up to the caret
    // fits; the widths only shrink as the start moves right, so the answer
    // is the first cluster boundary at or after it.
    std::uint64_t dropped = 0;
    std::size_t at = 0;
    while (at < caret && !fits(total - dropped)) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x80) {
            dropped += font.advance(byte);
            ++at;
            continue;
        }
        const defs::utf8::Decoded d = defs::utf8::decode(text, at);
        at += d.size;
        dropped += font.advance(d.valid ? d.cp : 0xFFFD);
    }
    const std::size_t start = grapheme_boundary_at_or_after(text, at);
    return start >= caret ? caret : start;
}

void place_caret_at(TextEditor& field, float x, float field_width, float s, bool extend,
                    const draw2d::PixelFontTable& font) {
    const std::size_t start = visible_text_start(field, field_width, s, font);
    field.caret = start + text_offset_at(std::string_view(field.text).substr(start), x, s, font);
    if (!extend) field.anchor = field.caret;
}

std::vector<std::string_view> wrap_text_spans(std::string_view text, float width, float s, std::size_t max_lines,
                                              const draw2d::PixelFontTable& font) {
    std::vector<std::string_view> lines;
    while (!text.empty() && lines.size() < max_lines) {
        const std::string_view prefix = draw2d::fit_interface_text(text, width, s, font);
        if (prefix.empty()) break;
        std::string_view line = prefix;
        if (prefix.size() < text.size()) {
            const std::size_t p = prefix.rfind(' ');
            if (p != std::string_view::npos && p > prefix.size() / 3) line = prefix.substr(0, p);
        }
        lines.push_back(line);
        text.remove_prefix(line.size());
        while (!text.empty()) {
            const defs::utf8::Decoded d = defs::utf8::decode(text, 0);
            if (!d.valid || !defs::utf8::is_white_space(d.cp)) break;
            text.remove_prefix(d.size);
        }
    }
    return lines;
}

}  // namespace tovek::ui
