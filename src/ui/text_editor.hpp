#pragma once
// The one single-line editor behind every text field: caret and selection as
// byte offsets on character boundaries, moves by grapheme and by word, and
// inserted text filtered of control and bidirectional-override characters
// and held to the field's byte limit.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "platform/window/key_code.hpp"

namespace tovek::ui {

// Which field the current screen edits; the limit is on the whole text.
enum class TextFieldKind : std::uint8_t {
    None = 0,
    Chat = 1,
    PlayerName = 2,
    Address = 3,
    CoordinatorKey = 4,
    ServerSearch = 5,
    ModSetting = 6,
    MapExportFile = 7,
    ReplayFile = 8,
};

// The byte limit of a field kind; none for no field, and for a client-mod
// setting, whose limit is the setting's own.
std::optional<std::size_t> text_field_limit(TextFieldKind kind) noexcept;

class TextEditor {
public:
    static constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();

    std::string text;
    std::string preedit;  // the input method's composition, shown after the caret
    std::size_t caret = 0;
    std::size_t anchor = 0;

    std::size_t selection_start() const noexcept { return caret < anchor ? caret : anchor; }
    std::size_t selection_end() const noexcept { return caret < anchor ? anchor : caret; }

    // The editing keys (Ctrl+A, Backspace, Delete, Home, End, Left, Right);
    // false for any other key, which changes nothing.
    bool handle_key(window::KeyCode key, bool shift, bool ctrl);
    // Replaces the selection by the accepted graphemes of `inserted`: those
    // without control or bidirectional-override characters, while the whole
    // text stays within `limit` bytes.
    void insert_text(std::string_view inserted, std::size_t limit);

    std::size_t next_boundary(std::size_t position) const;
    std::size_t previous_boundary(std::size_t position) const;

    // Sets the text with the caret and anchor at its end.
    void set_text(std::string_view value);
};

// Whether a character keeps its grapheme out of an inserted text.
bool is_filtered_text_character(char32_t c) noexcept;

}  // namespace tovek::ui
