#pragma once
// Physical keys: where a key sits on the keyboard, not what it types. The
// names are the ones written in the settings file, and the numbering (the
// index into the name list) is what bindings store.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tovek::window {

inline constexpr std::size_t kKeyCodeCount = 194;
// Codes below this are the character keys, whose caption follows the
// keyboard layout.
inline constexpr std::uint8_t kCharacterKeyCount = 50;

enum class KeyCode : std::uint8_t {};

// The name of a code below kKeyCodeCount ("KeyA", "F24"); empty otherwise.
std::string_view key_code_name(KeyCode code) noexcept;
std::optional<KeyCode> key_code_from_name(std::string_view name) noexcept;

namespace keys {
// The codes that callers name directly; every other code is reached by name.
inline constexpr KeyCode Backquote{0};
inline constexpr KeyCode Digit0{5};
inline constexpr KeyCode KeyA{19};
inline constexpr KeyCode Slash{49};
inline constexpr KeyCode AltLeft{50};
inline constexpr KeyCode Backspace{52};
inline constexpr KeyCode ControlLeft{55};
inline constexpr KeyCode Enter{57};
inline constexpr KeyCode ShiftLeft{60};
inline constexpr KeyCode Space{62};
inline constexpr KeyCode Tab{63};
inline constexpr KeyCode Delete{72};
inline constexpr KeyCode ArrowDown{79};
inline constexpr KeyCode ArrowLeft{80};
inline constexpr KeyCode ArrowRight{81};
inline constexpr KeyCode ArrowUp{82};
inline constexpr KeyCode Escape{114};
inline constexpr KeyCode F1{159};
inline constexpr KeyCode F24{182};
inline constexpr KeyCode F35{193};
}  // namespace keys

// A key as the window reports it: a known code, or the platform's own
// number for a key that has none.
struct PhysicalKey {
    std::optional<KeyCode> code;
    std::uint32_t native = 0;  // the platform scan code when `code` is absent

    friend bool operator==(const PhysicalKey&, const PhysicalKey&) = default;
};

// "Code(KeyA)" or "Unidentified(n)", as diagnostics lines print a key.
std::string to_string(const PhysicalKey& key);

}  // namespace tovek::window
