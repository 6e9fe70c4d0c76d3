/*
 * Turns keys, mouse buttons and wheel steps into short captions, and pressed keys into the key a
 * shortcut means. fixed_label gives the layout-independent text. refresh_key_labels fills a fresh
 * caption map from the window when the layout number differs from the caller's cached one, and
 * record_key_label then overwrites entries with what a press really typed, passing it through
 * normalize_key_label. No state is kept here: the caption map and the cached layout belong to the
 * caller.
 */
#include "ui/key_labels.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <array>

#include "defs/utf8.hpp"
#include "platform/window/window.hpp"

namespace tovek::ui {

using window::KeyCode;

namespace {

// Returns views of string literals or of the name table's own text, so nothing is allocated;
// fixed_label makes the copy that its caller owns.
std::string_view fixed_key_label(KeyCode code) noexcept {
    switch (code) {
        case KeyCode::Comma: return ",";
        case KeyCode::Period: return ".";
        case KeyCode::AltLeft: return "Left Alt";
        case KeyCode::AltRight: return "Right Alt";
        case KeyCode::CapsLock: return "Caps Lock";
        case KeyCode::ControlLeft: return "Left Ctrl";
        case KeyCode::ControlRight: return "Right Ctrl";
        case KeyCode::SuperLeft: return "Left Super";
        case KeyCode::SuperRight: return "Right Super";
        case KeyCode::ShiftLeft: return "Left Shift";
        case KeyCode::ShiftRight: return "Right Shift";
        case KeyCode::Delete: return "Del";
        case KeyCode::PageDown: return "PgDn";
        case KeyCode::PageUp: return "PgUp";
        case KeyCode::ArrowDown: return "\u2193";
        case KeyCode::ArrowLeft: return "\u2190";
        case KeyCode::ArrowRight: return "\u2192";
        case KeyCode::ArrowUp: return "\u2191";
        case KeyCode::NumLock: return "Num Lock";
        case KeyCode::Escape: return "Esc";
        case KeyCode::PrintScreen: return "Print Screen";
        case KeyCode::ScrollLock: return "Scroll Lock";
        default: break;
    }
    std::string_view name = window::key_code_name(code);
    // Cuts the enumerator-style prefix from names not listed above: "KeyW" reads "W" and "Digit1"
    // reads "1". A name without either prefix passes through whole.
    if (name.starts_with("Key")) name.remove_prefix(3);
    if (name.starts_with("Digit")) name.remove_prefix(5);
    return name;
}

// Writes one code point as UTF-8, with the lead byte giving the length and six bits in each
// following byte. U+00C4 takes the two-byte branch: 0xC0 | 3 is 0xC3 and 0x80 | 4 is 0x84. The
// value isn't checked, so it must be a valid code point.
std::string encode(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// The full upper-case mapping of one character, when it is one character.
std::optional<char32_t> single_upper(char32_t c) {
    if (c >= U'a' && c <= U'z') return c - U'a' + U'A';
    if (c < 0x80) return c;
    UChar src[2];
    int32_t src_len = 0;
    // The macro writes without a bounds check; two units are the most that one code point takes in
    // UTF-16, so src is large enough.
    U16_APPEND_UNSAFE(src, src_len, static_cast<UChar32>(c));
    UChar dst[8];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = u_strToUpper(dst, 8, src, src_len, "", &status);
    if (U_FAILURE(status) || n <= 0) return std::nullopt;
    UChar32 first = 0;
    int32_t at = 0;
    U16_NEXT(dst, at, n, first);
    // Units left over mean that the mapping has several characters. U+00DF becomes "SS": one unit
    // is read, n is 2, and the caller keeps the original character.
    if (at != n) return std::nullopt;
    return static_cast<char32_t>(first);
}

// The order in which the layout's captions are read.
constexpr std::array<KeyCode, 50> kCharacterKeysInLabelOrder = [] {
    // The three groups add up to 26 + 10 + 14 = 50 keys, which must match the array size: a
    // shorter list would leave value-initialised keys at the end.
    std::array<KeyCode, 50> keys{};
    std::size_t n = 0;
    // Counts through the underlying values, so the letters must stay consecutive in KeyCode, as
    // must the digits below.
    for (auto c = static_cast<std::uint8_t>(KeyCode::KeyA); c <= static_cast<std::uint8_t>(KeyCode::KeyZ); ++c)
        keys[n++] = static_cast<KeyCode>(c);
    for (auto c = static_cast<std::uint8_t>(KeyCode::Digit0); c <= static_cast<std::uint8_t>(KeyCode::Digit9); ++c)
        keys[n++] = static_cast<KeyCode>(c);
    for (const KeyCode k : {KeyCode::Backquote, KeyCode::Backslash, KeyCode::BracketLeft, KeyCode::BracketRight,
                            KeyCode::Comma, KeyCode::Equal, KeyCode::Minus, KeyCode::Period, KeyCode::Quote,
                            KeyCode::Semicolon, KeyCode::Slash, KeyCode::IntlBackslash, KeyCode::IntlRo,
                            KeyCode::IntlYen})
        keys[n++] = k;
    return keys;
}();

}  // namespace

std::string fixed_label(const settings::BoundInput& input) {
    switch (input.kind) {
        case settings::BoundInput::Kind::Mouse: return "Mouse " + std::to_string(input.button);
        case settings::BoundInput::Kind::WheelUp: return "Wheel up";
        case settings::BoundInput::Kind::WheelDown: return "Wheel down";
        case settings::BoundInput::Kind::Key: break;
    }
    return std::string(fixed_key_label(input.key));
}

std::optional<std::string> normalize_key_label(std::string_view text) {
    if (text.empty() || text.size() > 32) return std::nullopt;
    std::size_t characters = 0;
    char32_t only = 0;
    for (std::size_t at = 0; at < text.size();) {
        const defs::utf8::Decoded d = defs::utf8::decode(text, at);
        at += d.size;
        // Starting at 0x21 shuts out the space together with the control codes; the second range
        // is DEL and the C1 controls, and the ICU test catches wider blanks such as U+00A0.
        if (!d.valid || d.cp < 0x21 || (d.cp >= 0x7F && d.cp <= 0x9F) || u_isUWhiteSpace(static_cast<UChar32>(d.cp)))
            return std::nullopt;
        // Holds the latest character, so it is meaningful below just when the count is one.
        only = d.cp;
        ++characters;
    }
    if (characters == 1) {
        if (const auto upper = single_upper(only)) return encode(*upper);
    }
    return std::string(text);
}

std::optional<KeyLabels> refresh_key_labels(const window::Window& window,
                                            std::optional<std::uint64_t>& cached_layout) {
    const std::uint64_t layout = window.keyboard_layout();
    // An empty cache compares unequal to any layout number, so the first call reads the captions.
    if (cached_layout == layout) return std::nullopt;
    cached_layout = layout;
    KeyLabels labels;
    for (const KeyCode code : kCharacterKeysInLabelOrder) {
        std::optional<std::string> text = window.key_label(code);
        // A key without usable text gets no entry at all, so whoever looks it up must cope with a
        // missing caption.
        if (!text || text->empty() || text->size() > 64) continue;
        labels[code] = std::move(*text);
    }
    return labels;
}

void record_key_label(KeyLabels& labels, const window::KeyboardInput& event) {
    // Releases are ignored, as are presses without a known physical code, which would have no map
    // entry to amend.
    if (event.state != window::ElementState::Pressed || !event.physical.code) return;
    if (!is_character_key(*event.physical.code) || event.logical.empty()) return;
    if (auto label = normalize_key_label(event.logical)) labels[*event.physical.code] = std::move(*label);
}

// Example with Ctrl held: a key whose position is KeyQ but which types "a" yields KeyA, and one
// typing "c" yields KeyA + 2, which is KeyC. Without Ctrl, or for a key outside the character
// range, the physical code is returned unchanged.
std::optional<KeyCode> shortcut_key_code(KeyCode code, const window::KeyboardInput& event, bool ctrl_held) {
    switch (code) {
        case KeyCode::AltLeft:
        case KeyCode::AltRight:
        case KeyCode::ControlLeft:
        case KeyCode::ControlRight:
        case KeyCode::SuperLeft:
        case KeyCode::SuperRight:
        case KeyCode::ShiftLeft:
        case KeyCode::ShiftRight: return std::nullopt;
        default: break;
    }
    if (!ctrl_held || !is_character_key(code)) return code;
    // A letter from A to Z is one byte in UTF-8, so empty or longer text can't be one; digits and
    // punctuation fall through to none at the end.
    if (event.logical.size() != 1) return std::nullopt;
    const char c = event.logical[0];
    if (c >= 'a' && c <= 'z') return static_cast<KeyCode>(static_cast<std::uint8_t>(KeyCode::KeyA) + (c - 'a'));
    if (c >= 'A' && c <= 'Z') return static_cast<KeyCode>(static_cast<std::uint8_t>(KeyCode::KeyA) + (c - 'A'));
    return std::nullopt;
}

}  // namespace tovek::ui
