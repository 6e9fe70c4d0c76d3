#pragma once
// Chat commands a presentation declares: description, usage, help lines and
// the ordered arguments with their kinds, choices and completion rules.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tovek::json {
class Writer;
}  // namespace tovek::json

namespace tovek::defs {

enum class ArgumentKind : std::uint8_t { Text, Player, WeatherProfile, TornadoProfile, CoastalProfile };
std::string_view name(ArgumentKind v) noexcept;

struct ChatArgument {
    std::string name;
    ArgumentKind kind = ArgumentKind::Text;
    bool optional = false;
    bool rest = false;
    std::vector<std::string> choices;
    std::optional<std::string> after;
    friend bool operator==(const ChatArgument&, const ChatArgument&) = default;
};

struct ChatCommand {
    std::string name;
    std::string description;
    std::optional<std::string> syntax;
    std::vector<std::string> help;
    std::vector<ChatArgument> arguments;
    friend bool operator==(const ChatCommand&, const ChatCommand&) = default;

    // The usage shown to players: the declared syntax, or "/name" followed
    // by "<arg>" for each required and "[arg]" for each optional argument.
    std::string syntax_text() const;
};

void write(json::Writer& w, const ChatArgument& r);
void write(json::Writer& w, const ChatCommand& r);

}  // namespace tovek::defs
