#pragma once
// Splitting a chat-command line into arguments and quoting a value so that it
// splits back as one argument. Positions are byte offsets into the line.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace tovek::defs {

struct CommandArgument {
    std::string text;    // unquoted: as written; quoted: between the quotes, escapes removed
    std::size_t start;   // first byte (the opening quote of a quoted argument)
    std::size_t end;     // after the last byte, the closing quote, or the line's end when unclosed
    bool quoted;
    bool closed;

    friend bool operator==(const CommandArgument&, const CommandArgument&) = default;
};

inline constexpr std::string_view kInvalidCommandPosition = "Invalid command position.";
inline constexpr std::string_view kSpaceAfterClosingQuote = "Put a space after the closing quote.";
inline constexpr std::string_view kCloseQuotedName = "Close the quoted player name with a double quote.";

// The argument that begins at or after `position`; nothing when only white
// space follows. The error's message is one of the three texts above.
core::Result<std::optional<CommandArgument>> next_command_argument(std::string_view line, std::size_t position,
                                                                   bool allow_unclosed);

// The value itself when it can stand unquoted, else its quoted form.
std::string quote_command_argument(std::string_view value);

}  // namespace tovek::defs
