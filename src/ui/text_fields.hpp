#pragma once
// Where text meets the pointer and the field's width: the byte offset under
// a pointer x, the first byte a single-line field shows so that the caret
// stays visible, placing the caret at a click, and wrapping text into lines.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "draw2d/interface_text.hpp"
#include "ui/text_editor.hpp"

namespace tovek::ui {

// The start of the first grapheme cluster whose middle lies right of x, or
// the text's length.
std::size_t text_offset_at(std::string_view text, float x, float s,
                           const draw2d::PixelFontTable& font = draw2d::builtin_pixel_font());
// The first byte of the field shown: whole clusters are dropped from the
// front until the text up to the caret fits the field width less 16·s; the
// caret when none fits. Linear in the text's length.
std::size_t visible_text_start(const TextEditor& field, float field_width, float s,
                               const draw2d::PixelFontTable& font = draw2d::builtin_pixel_font());
// Moves the caret to x (relative to the field's left edge); the anchor
// follows unless extending the selection.
void place_caret_at(TextEditor& field, float x, float field_width, float s, bool extend,
                    const draw2d::PixelFontTable& font = draw2d::builtin_pixel_font());

// Splits text into at most `max_lines` lines that fit the width: the
// longest fitting prefix, broken at its last space when that lies beyond its
// first third; each next line starts after the white space that follows.
// One step of that split: the next line of `rest`, which moves past it and
// the white space after it; none when nothing is left or nothing fits.
std::optional<std::string_view> next_wrapped_line(std::string_view& rest, float width, float s,
                                                  const draw2d::PixelFontTable& font = draw2d::builtin_pixel_font());
std::vector<std::string_view> wrap_text_spans(std::string_view text, float width, float s, std::size_t max_lines,
                                              const draw2d::PixelFontTable& font = draw2d::builtin_pixel_font());

}  // namespace tovek::ui
