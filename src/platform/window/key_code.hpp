#pragma once
// Physical keys: where a key sits on the keyboard, not what it types. The
// names are the ones written in the settings file, and the numbering (the
// index into the name list) is what bindings store.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tovek::window {

inline constexpr std::size_t kKeyCodeCount = 194;
// Codes below this are the character keys, whose caption follows the
// keyboard layout.
inline constexpr std::uint8_t kCharacterKeyCount = 50;

// One list drives both the enumeration and the name table, so a key's code
// and its written name cannot drift apart.
#define TOVEK_KEY_CODES(X)                                                                                      \
    X(Backquote) X(Backslash) X(BracketLeft) X(BracketRight) X(Comma) X(Digit0) X(Digit1) X(Digit2) X(Digit3)   \
    X(Digit4) X(Digit5) X(Digit6) X(Digit7) X(Digit8) X(Digit9) X(Equal) X(IntlBackslash) X(IntlRo) X(IntlYen)  \
    X(KeyA) X(KeyB) X(KeyC) X(KeyD) X(KeyE) X(KeyF) X(KeyG) X(KeyH) X(KeyI) X(KeyJ) X(KeyK) X(KeyL) X(KeyM)     \
    X(KeyN) X(KeyO) X(KeyP) X(KeyQ) X(KeyR) X(KeyS) X(KeyT) X(KeyU) X(KeyV) X(KeyW) X(KeyX) X(KeyY) X(KeyZ)     \
    X(Minus) X(Period) X(Quote) X(Semicolon) X(Slash)                                                           \
    X(AltLeft) X(AltRight) X(Backspace) X(CapsLock) X(ContextMenu) X(ControlLeft) X(ControlRight) X(Enter)      \
    X(SuperLeft) X(SuperRight) X(ShiftLeft) X(ShiftRight) X(Space) X(Tab)                                       \
    X(Convert) X(KanaMode) X(Lang1) X(Lang2) X(Lang3) X(Lang4) X(Lang5) X(NonConvert)                           \
    X(Delete) X(End) X(Help) X(Home) X(Insert) X(PageDown) X(PageUp)                                            \
    X(ArrowDown) X(ArrowLeft) X(ArrowRight) X(ArrowUp)                                                          \
    X(NumLock) X(Numpad0) X(Numpad1) X(Numpad2) X(Numpad3) X(Numpad4) X(Numpad5) X(Numpad6) X(Numpad7)          \
    X(Numpad8) X(Numpad9) X(NumpadAdd) X(NumpadBackspace) X(NumpadClear) X(NumpadClearEntry) X(NumpadComma)     \
    X(NumpadDecimal) X(NumpadDivide) X(NumpadEnter) X(NumpadEqual) X(NumpadHash) X(NumpadMemoryAdd)             \
    X(NumpadMemoryClear) X(NumpadMemoryRecall) X(NumpadMemoryStore) X(NumpadMemorySubtract) X(NumpadMultiply)   \
    X(NumpadParenLeft) X(NumpadParenRight) X(NumpadStar) X(NumpadSubtract)                                      \
    X(Escape) X(Fn) X(FnLock) X(PrintScreen) X(ScrollLock) X(Pause)                                             \
    X(BrowserBack) X(BrowserFavorites) X(BrowserForward) X(BrowserHome) X(BrowserRefresh) X(BrowserSearch)      \
    X(BrowserStop) X(Eject) X(LaunchApp1) X(LaunchApp2) X(LaunchMail) X(MediaPlayPause) X(MediaSelect)          \
    X(MediaStop) X(MediaTrackNext) X(MediaTrackPrevious) X(Power) X(Sleep) X(AudioVolumeDown)                   \
    X(AudioVolumeMute) X(AudioVolumeUp) X(WakeUp)                                                               \
    X(Meta) X(Hyper) X(Turbo) X(Abort) X(Resume) X(Suspend) X(Again) X(Copy) X(Cut) X(Find) X(Open) X(Paste)    \
    X(Props) X(Select) X(Undo) X(Hiragana) X(Katakana)                                                          \
    X(F1) X(F2) X(F3) X(F4) X(F5) X(F6) X(F7) X(F8) X(F9) X(F10) X(F11) X(F12) X(F13) X(F14) X(F15) X(F16)      \
    X(F17) X(F18) X(F19) X(F20) X(F21) X(F22) X(F23) X(F24) X(F25) X(F26) X(F27) X(F28) X(F29) X(F30) X(F31)    \
    X(F32) X(F33) X(F34) X(F35)

enum class KeyCode : std::uint8_t {
#define TOVEK_KEY_ENUMERATOR(name) name,
    TOVEK_KEY_CODES(TOVEK_KEY_ENUMERATOR)
#undef TOVEK_KEY_ENUMERATOR
};

// The written names, indexed by code.
inline constexpr std::array kKeyNames = {
#define TOVEK_KEY_NAME(name) std::string_view(#name),
    TOVEK_KEY_CODES(TOVEK_KEY_NAME)
#undef TOVEK_KEY_NAME
};
static_assert(kKeyNames.size() == kKeyCodeCount);

// The name of a code below kKeyCodeCount ("KeyA", "F24"); empty otherwise.
std::string_view key_code_name(KeyCode code) noexcept;
std::optional<KeyCode> key_code_from_name(std::string_view name) noexcept;

namespace keys {
// The codes that callers name directly; every other code is reached by name.
inline constexpr KeyCode Backquote = KeyCode::Backquote;
inline constexpr KeyCode Digit0 = KeyCode::Digit0;
inline constexpr KeyCode KeyA = KeyCode::KeyA;
inline constexpr KeyCode Slash = KeyCode::Slash;
inline constexpr KeyCode AltLeft = KeyCode::AltLeft;
inline constexpr KeyCode Backspace = KeyCode::Backspace;
inline constexpr KeyCode ControlLeft = KeyCode::ControlLeft;
inline constexpr KeyCode Enter = KeyCode::Enter;
inline constexpr KeyCode ShiftLeft = KeyCode::ShiftLeft;
inline constexpr KeyCode Space = KeyCode::Space;
inline constexpr KeyCode Tab = KeyCode::Tab;
inline constexpr KeyCode Delete = KeyCode::Delete;
inline constexpr KeyCode ArrowDown = KeyCode::ArrowDown;
inline constexpr KeyCode ArrowLeft = KeyCode::ArrowLeft;
inline constexpr KeyCode ArrowRight = KeyCode::ArrowRight;
inline constexpr KeyCode ArrowUp = KeyCode::ArrowUp;
inline constexpr KeyCode Escape = KeyCode::Escape;
inline constexpr KeyCode F1 = KeyCode::F1;
inline constexpr KeyCode F24 = KeyCode::F24;
inline constexpr KeyCode F35 = KeyCode::F35;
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
