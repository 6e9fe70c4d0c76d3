#pragma once
// The rows of the in-game menu and the replay screen: which are listed in
// which session and replay state, which are active, their captions, and
// what activating the selected row does on every list screen, including
// the server directory editor.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "ui/app_context.hpp"

namespace tovek::ui {

enum class MenuEntry : std::uint8_t {
    Resume = 0, ChooseTeam = 1, LeaveTeam = 2, ChooseLoadout = 3, SwitchGrenade = 4, Settings = 5, Help = 6,
    SaveMap = 7, Replays = 8, PausePlayback = 9, PlaybackSpeed = 10, StepForward = 11, BackTenSeconds = 12,
    ForwardTenSeconds = 13, RestartPlayback = 14, Leave = 15, Quit = 16,
};

// The order the menu lists its kinds in.
inline constexpr std::array<MenuEntry, 17> kMenuOrder = {
    MenuEntry::Resume, MenuEntry::PausePlayback, MenuEntry::PlaybackSpeed, MenuEntry::StepForward,
    MenuEntry::BackTenSeconds, MenuEntry::ForwardTenSeconds, MenuEntry::RestartPlayback, MenuEntry::ChooseTeam,
    MenuEntry::LeaveTeam, MenuEntry::ChooseLoadout, MenuEntry::SwitchGrenade, MenuEntry::Settings, MenuEntry::Help,
    MenuEntry::Replays, MenuEntry::SaveMap, MenuEntry::Leave, MenuEntry::Quit,
};

// What the menu lists and enables: the kinds come in kMenuOrder, then these
// flags.
struct MenuEntries {
    bool team_listed = false;
    bool leave_team_listed = false;
    bool choice_listed = false;
    bool grenade_listed = false;
    bool playback = false;
    bool at_end = false;
    bool seek_pending = false;
    bool paused = false;
    bool file_busy = false;
    SessionState session_state = SessionState::Idle;
};

enum class ReplayMenuItem : std::uint8_t {
    RecordNextJoin, StopRecording, SaveRecording, OpenReplay, PausePlayback, PlaybackSpeed, StepForward,
    BackTenSeconds, ForwardTenSeconds, RestartPlayback, StopPlayback, Back,
};
inline constexpr std::size_t kReplayItemCount = 12;

MenuEntries menu_entries(const AppContext& app);
bool menu_entry_enabled(MenuEntry kind, const MenuEntries& flags);
bool menu_entry_selectable(MenuEntry kind, const AppContext& app);
std::string menu_entry_caption(MenuEntry kind, const AppContext& app);
// The listed entries in order.
std::vector<MenuEntry> listed_menu_entries(const AppContext& app);

bool replay_item_listed(ReplayMenuItem item, const AppContext& app);
bool menu_entry_available(ReplayMenuItem item, const AppContext& app);
std::string replay_item_caption(ReplayMenuItem item, const AppContext& app);
std::vector<ReplayMenuItem> listed_replay_items(const AppContext& app);

// Performs the selected row of the current list screen.
void activate_menu_row(AppContext& app);

void open_coordinator_editor(AppContext& app, bool existing, std::size_t index);
// Enter on the coordinator address or key screen.
void commit_coordinator_field(AppContext& app);

inline constexpr std::string_view kDefaultControlsRestored = "Default controls restored.";
inline constexpr std::string_view kWaitForReplayFile = "Wait for the replay file operation to finish.";
inline constexpr std::string_view kReplayNavigationUnavailable = "Replay navigation is unavailable right now.";
inline constexpr std::string_view kLeaveServerFirst = "Leave the server before recording or opening a replay.";
inline constexpr std::uint16_t kCoordinatorPort = 27778;

}  // namespace tovek::ui
