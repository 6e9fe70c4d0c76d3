#pragma once
// Whether a presentation may be used: texts within their display budgets,
// identifiers well formed and unique, references resolved, numbers within
// what the client draws and plays, counts within the handle widths. The
// checks run in a fixed order and the first failure gives its message.

#include <cstddef>
#include <string_view>

#include "core/result.hpp"

namespace tovek::defs {

struct Burst;
struct ChatCommand;
struct Presentation;

// Handle widths of the wire representation.
inline constexpr std::size_t kMaxPresentationActions = 32;
inline constexpr std::size_t kMaxPresentationSignals = 65536;
inline constexpr std::size_t kMaxPresentationEvents = 65536;
inline constexpr std::size_t kMaxPresentationChannels = 254;
inline constexpr std::size_t kMaxBurstsPerList = 3;

// At most `n` bytes and no control character; the empty text passes.
bool is_bounded_text(std::string_view text, std::size_t n) noexcept;
// Not empty, no white space at either end, no control character.
bool is_trimmed_text(std::string_view text) noexcept;
// A usage text that is trimmed, bounded to 240 bytes and begins with the
// word "/<name>".
bool is_valid_command_syntax(const ChatCommand& command, std::string_view syntax) noexcept;

core::Status<> validate_burst(const Burst& burst);
core::Status<> validate_presentation(const Presentation& presentation);

}  // namespace tovek::defs
