#pragma once
// What a key does on a screen with a text field (focus, submit, the chat
// keys, clipboard shortcuts, editing), the input method's events, and the
// clipboard results, applied only while the field is still as it was when
// the clipboard operation started.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/window/events.hpp"
#include "platform/window/key_code.hpp"
#include "ui/app_context.hpp"

namespace tovek::ui {

inline constexpr std::string_view kClipboardUnavailable = "Clipboard unavailable.";
inline constexpr std::string_view kEnterAName = "Enter a name (up to 32 UTF-8 bytes).";
inline constexpr std::size_t kMaxPreeditCharacters = 64;

// `key` is the shortcut code (with Control, a character key that types one
// ASCII letter acts as that letter's key); `text` what the key typed.
void handle_text_entry_key(AppContext& app, std::optional<window::KeyCode> key, std::optional<std::string> text,
                           bool repeat);
void handle_ime(AppContext& app, const window::Ime& event);

enum class ClipboardAction : std::uint8_t { Copy, Cut, Paste };
void clipboard_shortcut(AppContext& app, ClipboardAction action);
// Applies a waiting clipboard result; also run once per idle step.
void apply_pending_text_edit(AppContext& app);
// Enter on a text screen (or the front end's fields).
void submit_text_screen(AppContext& app);

// The first n characters of a UTF-8 text, never splitting one.
std::string take_chars(std::string_view text, std::size_t n);

}  // namespace tovek::ui
