/*
 * Turns key actions on the chat line into edits, sends, channel changes and completions, all kept
 * in the shared state of AppContext. The selected channel number and the local team together give
 * a ChannelKey, which decides both the sent lines that can be recalled and the messages the view
 * lets through. The recall cursor counts within the lines of that key, so opening, switching and
 * filtering recount it. Completion stores its last result, and the next call goes on from it only
 * while text and caret still match. The parsing helpers work on byte offsets into UTF-8 text.
 */
#include "ui/chat_input.hpp"

#include <algorithm>

#include "defs/chat_args.hpp"
#include "defs/presentation.hpp"
#include "defs/utf8.hpp"
#include "ui/app_screens.hpp"
#include "ui/coordinator_checks.hpp"
#include "ui/lower_case.hpp"
#include "ui/text_segments.hpp"

namespace tovek::ui {

namespace {

bool has_role(const AppContext& app) {
    return app.playing() && app.session.participation() != Participation::None;
}

// Empty for spectators and outside play; chat_channel_key then falls back to the open scope even
// for a team-only channel.
std::optional<std::uint8_t> local_team(const AppContext& app) {
    if (!app.playing() || app.session.participation() != Participation::OnTeam) return std::nullopt;
    return app.session.own_team();
}

std::size_t declared_channels(const AppContext& app) {
    const defs::Presentation* p = app.session.presentation();
    return p == nullptr ? 0 : p->channels.size();
}

// size is set even when the result is false, because the loops below step by it. An invalid
// sequence counts as text, not as white space.
bool white_space_at(std::string_view text, std::size_t at, std::size_t& size) {
    const auto d = defs::utf8::decode(text, at);
    size = d.size;
    return d.valid && defs::utf8::is_white_space(d.cp);
}

bool holds_white_space(std::string_view text) {
    std::size_t size = 0;
    for (std::size_t i = 0; i < text.size(); i += size)
        if (white_space_at(text, i, size)) return true;
    return false;
}

bool ends_in_white_space(std::string_view text) {
    if (text.empty()) return false;
    // The last byte may lie inside a multi-byte character, so step back to where that character
    // starts before decoding it.
    std::size_t back = text.size() - 1;
    while (back > 0 && !defs::utf8::is_boundary(text, back)) --back;
    std::size_t size = 0;
    return white_space_at(text, back, size) && back + size == text.size();
}

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The first word of a text: up to the first white space.
std::string_view first_word(std::string_view text) {
    std::size_t size = 0;
    for (std::size_t i = 0; i < text.size(); i += size)
        if (white_space_at(text, i, size)) return text.substr(0, i);
    return text;
}

// Needs the slash and at least one character after it, and compares byte for byte. The result
// points into commands and lives no longer than they do.
const defs::ChatCommand* command_named(std::string_view word, std::span<const defs::ChatCommand> commands) {
    if (word.size() < 2 || word[0] != '/') return nullptr;
    for (const auto& c : commands)
        if (c.name == word.substr(1)) return &c;
    return nullptr;
}

void reset_view(AppContext& app) {
    // A cursor equal to the line count means no sent line is being recalled. The count depends on
    // chat_channel, so the channel must be set before this runs.
    app.state.history_cursor = count_channel_lines(app);
    app.state.chat.draft.clear();
    app.state.chat.clear_pointer_state();
    app.state.chat.completion.reset();
    app.state.messages.scroll = 0;
    app.state.messages.unread = 0;
}

}  // namespace

std::span<const defs::ChatCommand> session_commands(const AppContext& app) {
    const defs::Presentation* p = app.session.presentation();
    if (p == nullptr) return {};
    return p->commands;
}

std::string channel_label(const AppContext& app, std::uint8_t channel) {
    if (channel == 0) return "ALL";
    if (channel == 1) {
        if (app.playing() && app.session.participation() == Participation::OnTeam) return "TEAM";
        if (app.playing() && app.session.participation() == Participation::Spectating) return "SPECTATORS";
        return "GLOBAL";
    }
    const defs::Presentation* p = app.session.presentation();
    // Declared channels start at number 2: channel 2 is index 0 of the presentation's list.
    const std::size_t i = channel - 2u;
    if (p != nullptr && app.session.content() != nullptr && i < p->channels.size()) return p->channels[i].label;
    return "CHAT";
}

bool channel_team_only(const AppContext& app, std::uint8_t channel) {
    if (channel == 0) return false;
    if (channel == 1) return true;
    const defs::Presentation* p = app.session.presentation();
    const std::size_t i = channel - 2u;
    return p != nullptr && i < p->channels.size() && p->channels[i].team_only;
}

// The team scope needs both a team-only channel and a team. Channel 1 on team 3 gives {team, 3,
// 1}; without a team it gives {open, 0, 1}, still apart from channel 0.
ChannelKey chat_channel_key(std::uint8_t channel, bool team_only, std::optional<std::uint8_t> team) {
    if (team_only && team) return ChannelKey{kScopeTeam, *team, channel};
    return ChannelKey{kScopeOpen, 0, channel};
}

ChannelKey selected_channel_key(const AppContext& app) {
    const std::uint8_t channel = app.state.chat_channel;
    return chat_channel_key(channel, channel_team_only(app, channel), local_team(app));
}

std::uint64_t count_channel_lines(const AppContext& app) {
    return count_lines_in_channel(app.state.sent_history, selected_channel_key(app));
}

void apply_chat_filter(AppContext& app) {
    const ChannelKey key = selected_channel_key(app);
    InterfaceMessages& m = app.state.messages;
    // An unchanged key keeps the scroll position. The key also changes when the local team does,
    // even if the channel number stays the same.
    if (key == m.filter) return;
    app.state.history_cursor = count_lines_in_channel(app.state.sent_history, key);
    m.filter = key;
    m.scroll = 0;
    m.unread = 0;
    ChatLog& chat = app.state.chat;
    // Any value other than message_counter defeats the early return in ChatLog::rewrap, so the
    // lines are built anew for this filter.
    chat.wrapped_revision = m.message_counter - 1;
    chat.regions.clear();
    chat.clear_pointer_state();
}

void chat_channel_switch(AppContext& app, bool forward) {
    // Two built-in channels plus at most 253 declared ones make 255, so the highest number, 254,
    // fits the 8-bit channel.
    const std::uint32_t count = 2 + static_cast<std::uint32_t>(std::min<std::size_t>(declared_channels(app), 253));
    std::uint32_t channel = app.state.chat_channel;
    // Adding count - 1 steps back without going below zero: from 0 with four channels, (0 + 3) % 4
    // gives 3.
    channel = forward ? (channel + 1) % count : (channel + count - 1) % count;
    // Without a role channel 1 is passed over: forwards to 2, or to 0 if no channel is declared,
    // and backwards to 0.
    if (channel == 1 && !has_role(app)) channel = forward && count > 2 ? 2 : 0;
    app.state.chat_channel = static_cast<std::uint8_t>(channel);
    app.state.history_cursor = count_channel_lines(app);
}

// The cursor runs from 0, the oldest line of this channel, to n, the unsent draft. With three
// lines sent, the first step up goes from 3 to 2, the newest line, and a step down returns to 3
// and the draft.
void recall_chat_history(AppContext& app, bool up) {
    InterfaceState& s = app.state;
    s.chat.clear_pointer_state();
    const ChannelKey key = selected_channel_key(app);
    const std::uint64_t n = count_lines_in_channel(s.sent_history, key);
    // Save the typed text before leaving the draft position, or stepping back down could not
    // restore it.
    if (s.history_cursor == n) s.chat.draft = s.edit.text;
    s.history_cursor = up ? (s.history_cursor > 0 ? s.history_cursor - 1 : 0) : std::min(s.history_cursor + 1, n);
    // The draft stands unless the loop finds a line, which is the case when the cursor equals n.
    std::string text = s.chat.draft;
    std::uint64_t index = 0;
    for (const SentMessage& m : s.sent_history) {
        // Testing a one-element history applies the same matching rule as the count, so index and
        // cursor number the same lines.
        if (count_lines_in_channel(std::deque<SentMessage>{m}, key) == 0) continue;
        if (index++ == s.history_cursor) {
            text = m.text;
            break;
        }
    }
    s.edit.set_text(text);
    s.edit.preedit.clear();
    s.chat.completion.reset();
}

void send_chat_input(AppContext& app) {
    // Input of white space alone trims to nothing and closes the chat without sending.
    const std::string text = trim_white_space(app.state.edit.text);
    if (text.empty()) {
        leave_chat(app);
        return;
    }
    // On failure the screen and the typed text stay as they are, so Enter can be pressed again.
    if (!app.session.send_chat(app.state.chat_channel, text)) {
        app.state.hint_text = std::string(kMessageQueueBusy);
        return;
    }
    if (app.state.sent_history.size() >= kSentHistoryCapacity) app.state.sent_history.pop_front();
    // The key is the one at the time of sending: a line sent to one team is not recalled after
    // joining another.
    app.state.sent_history.push_back({text, selected_channel_key(app)});
    leave_chat(app);
}

void open_chat(AppContext& app, bool team) {
    // Read before set_screen, so that it records the capture state the game had before the switch.
    app.state.chat_recapture = app.shell.cursor_captured();
    set_screen(app, Screen::Chat);
    // A request for team chat opens channel 0 unless the session is playing and has a player in
    // view.
    app.state.chat_channel = team && app.playing() && app.session.player_viewed() ? 1 : 0;
    app.state.edit = TextEditor{};
    reset_view(app);
}

std::optional<CommandArgumentAt> chat_argument_at_caret(std::string_view input, std::size_t caret,
                                                        std::span<const defs::ChatCommand> commands) {
    caret = std::min(caret, input.size());
    // Only the text before the caret is split, so the last token holds just the part typed so far.
    const std::string_view before = input.substr(0, caret);
    std::vector<defs::CommandArgument> tokens;
    for (std::size_t pos = 0;;) {
        auto next = defs::next_command_argument(before, pos, true);
        if (!next || !*next) break;
        tokens.push_back(**next);
        // A token that ends no further than the search began would repeat forever.
        if ((*next)->end <= pos) break;
        pos = (*next)->end;
    }
    if (tokens.empty() || tokens.front().quoted) return std::nullopt;
    const defs::ChatCommand* command = command_named(tokens.front().text, commands);
    if (command == nullptr) return std::nullopt;
    CommandArgumentAt at;
    std::size_t position = 0;  // 0: the first argument after the command word
    const defs::CommandArgument& last = tokens.back();
    // A finished token before the caret means a new, empty argument begins at the caret. Otherwise
    // the caret is still in the last token: for "/cmd Bob" with the caret at 8, start is 5 and
    // position is 2 - 2 = 0.
    if (last.closed && last.end < caret) {
        at.start = caret;
        position = tokens.size() - 1;
    } else {
        if (tokens.size() == 1) return std::nullopt;  // the caret is in the command word
        at.start = last.start;
        at.text = last.text;
        position = tokens.size() - 2;
    }
    // Read again from the full input, so that end also covers the part of the argument behind the
    // caret. If the next token starts further on, end equals start and completion only inserts.
    auto whole = defs::next_command_argument(input, at.start, true);
    if (!whole) return std::nullopt;
    at.end = *whole && (*whole)->start == at.start ? (*whole)->end : at.start;
    // An argument beyond the declared ones is still returned, with a null declaration, and then
    // gets no candidates. Token 0 is the command word, so tokens[position] is the token just
    // before the argument.
    if (position < command->arguments.size()) {
        const defs::ChatArgument& declared = command->arguments[position];
        // A declaration with a condition applies only after its token.
        if (!declared.after || tokens[position].text == *declared.after) at.declaration = &declared;
    }
    return at;
}

// Gives the byte range a completion replaces. In "hi bob, all" with the caret at 5 it is 3 to 6,
// so the comma stays. Punctuation ends the word only from the caret on; before it, it belongs to
// the word.
std::pair<std::size_t, std::size_t> chat_word_at_caret(std::string_view input, std::size_t caret) {
    caret = std::min(caret, input.size());
    std::size_t start = 0;
    std::size_t size = 0;
    for (std::size_t i = 0; i < caret; i += size)
        if (white_space_at(input, i, size)) start = i + size;
    std::size_t end = caret;
    while (end < input.size()) {
        if (std::string_view(",;!?:").find(input[end]) != std::string_view::npos) break;
        if (white_space_at(input, end, size)) break;
        end += size;
    }
    return {start, end};
}

// Unlike a direct command_named on the first word, this skips leading white space.
const defs::ChatCommand* find_chat_command(std::string_view text, std::span<const defs::ChatCommand> commands) {
    std::size_t start = 0;
    std::size_t size = 0;
    while (start < text.size() && white_space_at(text, start, size)) start += size;
    return command_named(first_word(text.substr(start)), commands);
}

CompletionResult complete_chat_input(AppContext& app, bool shift) {
    InterfaceState& s = app.state;
    TextEditor& edit = s.edit;
    const auto commands = session_commands(app);
    const bool has_selection = edit.caret != edit.anchor;
    // Taking the state out ends the cycle on every path that does not store it again.
    std::optional<CompletionState> previous = std::exchange(s.chat.completion, std::nullopt);
    // Typing, moving the caret, selecting or composing since the last completion makes the
    // candidates stale, so they are gathered afresh.
    if (previous && !(edit.text == previous->completed && edit.caret == previous->caret && !has_selection &&
                      edit.preedit.empty()))
        previous.reset();
    const bool cycling = previous && previous->cycling;

    CompletionState state;
    if (previous) {
        state = *previous;
    } else if (!has_selection && edit.preedit.empty()) {
        // A selection or a preedit completes nothing: the key then acts as
        // it would with no candidates (switching channel, or a usage line).
        state.base = edit.text;
        // This views state.base, which must stay unchanged while the candidates are gathered.
        const std::string_view input = state.base;
        std::string prefix;
        const auto argument = chat_argument_at_caret(input, edit.caret, commands);
        if (argument) {
            state.span_start = argument->start;
            state.span_end = argument->end;
            prefix = lower_case(argument->text);
        } else {
            const auto [start, end] = chat_word_at_caret(input, edit.caret);
            state.span_start = start;
            state.span_end = end;
            prefix = lower_case(input.substr(start, edit.caret - start));
        }
        const std::string_view before = input.substr(0, state.span_start);
        auto& candidates = state.candidates;
        if (trim_white_space(before).empty() && prefix.size() > 1 && prefix[0] == '/') {
            // A complete command name offers nothing, even if longer names begin with it, so the
            // key reaches the usage line below.
            if (command_named(first_word(input), commands) == nullptr) {
                // Command names compare byte for byte with the lower-cased prefix.
                const std::string_view typed = std::string_view(prefix).substr(1);
                for (const auto& c : commands)
                    if (starts_with(c.name, typed)) candidates.push_back({0, 0, "/" + c.name, "/" + c.name});
            }
        } else if (!starts_with(input, "/") && !prefix.empty()) {
            // In plain chat the name goes in as it is; as a command argument it is quoted below so
            // that it reads as one token.
            for (const RosterEntry& p : app.session.roster())
                if (starts_with(lower_case(p.name), prefix)) candidates.push_back({1, p.player_id, p.name, p.name});
        } else if (argument && argument->declaration != nullptr && !prefix.empty()) {
            const defs::ChatArgument& declared = *argument->declaration;
            if (declared.kind == defs::ArgumentKind::Player) {
                for (const RosterEntry& p : app.session.roster())
                    if (starts_with(lower_case(p.name), prefix))
                        candidates.push_back({1, p.player_id, defs::quote_command_argument(p.name), p.name});
            } else {
                const std::vector<std::string> names = declared.kind == defs::ArgumentKind::Text
                                                           ? declared.choices
                                                           : app.session.profile_names(declared.kind);
                for (const auto& name : names)
                    if (starts_with(lower_case(name), prefix))
                        candidates.push_back({0, 0, defs::quote_command_argument(name), name});
            }
        }
        // Ties fall back to the inserted text, which keeps the cycling order fixed and puts equal
        // entries side by side, as std::unique needs. Two players of the same name leave one
        // candidate.
        std::sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
            const std::string la = lower_case(a.shown);
            const std::string lb = lower_case(b.shown);
            return la != lb ? la < lb : a.inserted < b.inserted;
        });
        candidates.erase(std::unique(candidates.begin(), candidates.end(),
                                     [](const auto& a, const auto& b) { return a.inserted == b.inserted; }),
                         candidates.end());
    }

    if (!state.candidates.empty()) {
        s.chat.clear_pointer_state();
        const std::uint64_t m = state.candidates.size();
        if (cycling)
            state.index = shift ? (state.index + m - 1) % m : (state.index + 1) % m;
        else
            state.index = shift ? m - 1 : 0;
        const CompletionCandidate& c = state.candidates[state.index];
        // Each candidate goes into the original text, not over the previous candidate. "hi bo"
        // with "Bob" replaces bytes 3 to 5 and gives "hi Bob " with the caret at 7.
        const std::string_view base = state.base;
        const bool at_end = state.span_end >= base.size();
        std::string next(base.substr(0, state.span_start));
        next += c.inserted;
        if (at_end) next += ' ';
        const std::size_t caret = next.size();
        next += base.substr(std::min<std::size_t>(state.span_end, base.size()));
        // A result over the limit leaves the text alone and stores no cycle, yet the key still
        // counts as handled.
        if (next.size() <= kChatLimit) {
            edit.text = next;
            edit.preedit.clear();
            edit.caret = edit.anchor = caret;
            state.cycling = true;
            state.completed = next;
            state.caret = caret;
            // A single candidate leaves nothing to cycle through. The move comes last because c
            // and base refer into state.
            if (m > 1) s.chat.completion = std::move(state);
        }
        return CompletionHandled{};
    }

    const std::string_view input = edit.text;
    if (!starts_with(input, "/")) return CompletionNoMatch{};
    const bool plain_end = edit.caret == input.size() && !has_selection && edit.preedit.empty();
    const std::string trimmed = trim_white_space(input);
    // A complete command standing alone gets a space, ready for its first argument, if the limit
    // leaves room for one more byte.
    if (plain_end && !holds_white_space(trimmed) && find_chat_command(input, commands) != nullptr &&
        !ends_in_white_space(input) && input.size() < kChatLimit) {
        edit.insert_text(" ", kChatLimit);
    }
    // Read edit.text again, since the insertion above may have invalidated input.
    const defs::ChatCommand* command = command_named(first_word(edit.text), commands);
    if (command != nullptr && !holds_white_space(trim_white_space(edit.text)) && edit.preedit.empty())
        return command->syntax_text();
    return CompletionHandled{};
}

}  // namespace tovek::ui
