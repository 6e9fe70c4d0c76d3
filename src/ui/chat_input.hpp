#pragma once
// The chat line's keyboard behaviour: sending, switching channel, recalling
// sent messages and Tab completion of commands, player names and command
// arguments; the channel labels and keys the chat screen shows and filters
// by.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "defs/chat_commands.hpp"
#include "ui/app_context.hpp"

namespace tovek::ui {

inline constexpr std::size_t kChatLimit = 240;
inline constexpr Rgba kCommandHelpColour = {0.66f, 0.7f, 0.72f, 1.0f};
inline constexpr std::string_view kMessageQueueBusy = "Message queue is busy. Try again shortly.";

// "ALL", "TEAM", "SPECTATORS", "GLOBAL", a session channel's label or "CHAT".
std::string channel_label(const AppContext& app, std::uint8_t channel);
bool channel_team_only(const AppContext& app, std::uint8_t channel);
ChannelKey chat_channel_key(std::uint8_t channel, bool team_only, std::optional<std::uint8_t> local_team);
// The key of a message sent now in the selected channel.
ChannelKey selected_channel_key(const AppContext& app);
std::uint64_t count_channel_lines(const AppContext& app);
// Derives the chat filter from the selected channel; a new filter starts the
// view afresh.
void apply_chat_filter(AppContext& app);

void chat_channel_switch(AppContext& app, bool forward);
void recall_chat_history(AppContext& app, bool up);
// Enter on the chat screen.
void send_chat_input(AppContext& app);
// The OpenChat and OpenTeamChat actions.
void open_chat(AppContext& app, bool team);

struct CommandArgumentAt {
    std::string text;  // as read up to the caret
    std::size_t start = 0;
    std::size_t end = 0;
    const defs::ChatArgument* declaration = nullptr;
};
std::optional<CommandArgumentAt> chat_argument_at_caret(std::string_view input, std::size_t caret,
                                                        std::span<const defs::ChatCommand> commands);
std::pair<std::size_t, std::size_t> chat_word_at_caret(std::string_view input, std::size_t caret);
const defs::ChatCommand* find_chat_command(std::string_view text, std::span<const defs::ChatCommand> commands);

struct CompletionHandled {};
struct CompletionNoMatch {};
using CompletionResult = std::variant<CompletionHandled, CompletionNoMatch, std::string>;
CompletionResult complete_chat_input(AppContext& app, bool shift);

std::span<const defs::ChatCommand> session_commands(const AppContext& app);

}  // namespace tovek::ui
