/*
 * Names the argument kinds, builds the usage line of a chat command and writes commands as JSON.
 * Writing a command reaches the ChatArgument writer once for each entry of its arguments, and that
 * writer reaches name for the kind.
 */
#include "defs/chat_commands.hpp"

#include <array>

#include "defs/canonical.hpp"

namespace tovek::defs {

namespace {
// Indexed by the enumerator's value, so the order must follow ArgumentKind.
constexpr std::array<std::string_view, 5> kArgumentKindNames{"text", "player", "weather_profile", "tornado_profile",
                                                             "coastal_profile"};
}  // namespace

std::string_view name(ArgumentKind v) noexcept {
    const auto i = static_cast<std::size_t>(v);
    return i < kArgumentKindNames.size() ? kArgumentKindNames[i] : std::string_view();
}

std::string ChatCommand::syntax_text() const {
    // A declared syntax is returned as it stands, even when empty, and no slash is added.
    if (syntax) return *syntax;
    std::string out = "/" + name;
    for (const auto& a : arguments) {
        out += a.optional ? " [" : " <";
        out += a.name;
        out += a.optional ? "]" : ">";
    }
    return out;
}

void write(json::Writer& w, const ChatArgument& r) {
    Fields f(w);
    f.field("name", r.name)
        .field("kind", r.kind)
        .field("optional", r.optional)
        .field("rest", r.rest)
        .unless_empty("choices", r.choices)
        .unless_absent("after", r.after);
    f.end();
}

void write(json::Writer& w, const ChatCommand& r) {
    Fields f(w);
    // An absent syntax is left out rather than replaced by the generated usage. Empty arguments
    // are still written, unlike empty help.
    f.field("name", r.name)
        .field("description", r.description)
        .unless_absent("syntax", r.syntax)
        .unless_empty("help", r.help)
        .field("arguments", r.arguments);
    f.end();
}

}  // namespace tovek::defs
