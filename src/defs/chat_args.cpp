/*
 * Splits a command line one argument at a time and quotes values so that they survive that split.
 * next_command_argument keeps no state: the end of one result serves as the position of the next
 * call, until an empty optional reports that only white space was left. quote_command_argument
 * escapes exactly the two characters that the quoted branch of the splitter unescapes, so a change
 * to one must be matched in the other.
 */
#include "defs/chat_args.hpp"

#include "defs/utf8.hpp"

namespace tovek::defs {
namespace {

core::Error message(std::string_view text) { return core::invalid_input(std::string(text)); }

bool white_space_at(std::string_view line, std::size_t at) noexcept {
    const auto d = utf8::decode(line, at);
    return d.valid && utf8::is_white_space(d.cp);
}

}  // namespace

core::Result<std::optional<CommandArgument>> next_command_argument(std::string_view line, std::size_t position,
                                                                   bool allow_unclosed) {
    // The length is tested first, then a position inside a multi-byte character is refused, since
    // decoding would start in its middle.
    if (position > line.size() || !utf8::is_boundary(line, position)) {
        return core::fail(message(kInvalidCommandPosition));
    }
    std::size_t at = position;
    while (at < line.size() && white_space_at(line, at)) at += utf8::decode(line, at).size;
    if (at == line.size()) return std::optional<CommandArgument>();

    const std::size_t start = at;
    // A quote opens a quoted argument only as its first byte. In ab"c d" the arguments are ab"c
    // and d", quotes kept, and backslashes are likewise plain text there.
    if (line[at] != '"') {
        while (at < line.size() && !white_space_at(line, at)) at += utf8::decode(line, at).size;
        return std::optional<CommandArgument>(
            CommandArgument{std::string(line.substr(start, at - start)), start, at, false, true});
    }

    std::string text;
    ++at;  // the opening quote
    while (at < line.size()) {
        const char c = line[at];
        if (c == '\\') {
            if (at + 1 < line.size() && (line[at + 1] == '"' || line[at + 1] == '\\')) {
                text.push_back(line[at + 1]);
                at += 2;
            } else {
                // A backslash before anything else, or at the end, is kept;
                // the character after it is read by the same rules.
                text.push_back('\\');
                at += 1;
            }
            continue;
        }
        if (c == '"') {
            const std::size_t end = at + 1;
            // Refused even when allow_unclosed is set: "ab"c fails, while "ab" c gives ab with end
            // 4.
            if (end < line.size() && !white_space_at(line, end)) return core::fail(message(kSpaceAfterClosingQuote));
            return std::optional<CommandArgument>(CommandArgument{std::move(text), start, end, true, true});
        }
        const std::size_t size = utf8::decode(line, at).size;
        text.append(line.substr(at, size));
        at += size;
    }
    if (!allow_unclosed) return core::fail(message(kCloseQuotedName));
    // The text so far is returned with closed false: for "ab c it is ab c, from 0 to 5.
    return std::optional<CommandArgument>(CommandArgument{std::move(text), start, line.size(), true, false});
}

std::string quote_command_argument(std::string_view value) {
    // An empty value needs quotes, because unquoted it would leave no argument at all.
    bool plain = !value.empty() && !value.starts_with("sha256:");
    for (std::size_t at = 0; plain && at < value.size();) {
        const auto d = utf8::decode(value, at);
        if (value[at] == '"' || value[at] == '\\' || (d.valid && utf8::is_white_space(d.cp))) plain = false;
        at += d.size;
    }
    if (plain) return std::string(value);
    std::string out;
    out.reserve(value.size() + 2);
    out.push_back('"');
    // Going byte by byte is enough: in UTF-8 neither a quote nor a backslash occurs inside a
    // multi-byte character.
    for (char c : value) {
        if (c == '"' || c == '\\') out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

}  // namespace tovek::defs
