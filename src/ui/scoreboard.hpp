#pragma once
// The scoreboard shown while its key is held in a match: every player of
// the session grouped by team, then the spectators, then the players
// without a team, with scores, status, kills, deaths and ping, cut into
// pages that fit the window. Rebuilt every frame from its inputs.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "defs/body.hpp"
#include "defs/presentation.hpp"
#include "draw2d/interface_geometry.hpp"
#include "ui/rect.hpp"

namespace tovek::ui {

// Membership of a roster entry.
inline constexpr std::uint8_t kNoTeamChosen = 0;
inline constexpr std::uint8_t kSpectator = 1;
inline constexpr std::uint8_t kOnTeam = 2;

struct ScoreboardPlayer {
    std::string name;
    std::uint64_t id = 0;
    std::optional<std::uint16_t> ping;
    std::uint8_t membership = kNoTeamChosen;
    std::uint8_t team = 0;  // meaningful on a team
    std::uint16_t kills = 0;
    std::uint16_t deaths = 0;
    bool ready = false;
};

// A replicated player state, for the alive column of other players.
struct ScoreboardLife {
    std::uint64_t id = 0;
    std::uint64_t updated_tick = 0;
    bool alive = false;
    bool retained = false;
    bool present = false;
};

struct ScoreboardTeamScore {
    std::uint16_t score = 0;
    std::uint16_t rounds = 0;
    bool marker_held = false;  // the holder list is not empty
    std::uint16_t marker_count = 0;
};

struct ScoreboardRow {
    enum class Kind : std::uint8_t { GroupHeader, ColumnHeader, Player };
    Kind kind = Kind::GroupHeader;
    std::size_t value = 0;  // group index, or index into the players
    friend bool operator==(const ScoreboardRow&, const ScoreboardRow&) = default;
};

struct ScoreboardPages {
    std::vector<ScoreboardRow> rows;
    std::vector<std::size_t> starts;  // row indices where pages start; starts with 0
};

// Rows per page for a window h pixels high at scale s: at least 3.
std::uint64_t scoreboard_rows_per_page(float height, float s) noexcept;
// Groups (teams 0 … T − 1, then spectators, then the unassigned) in order,
// sorted within, paginated so a group's header keeps its first rows with it
// and repeats at the top of a page its members continue on.
ScoreboardPages paginate_scoreboard(std::span<const ScoreboardPlayer> players, std::size_t team_count,
                                    std::uint64_t rows_per_page);

struct ScoreboardInputs {
    float width = 0;
    float height = 0;
    float s = 1;
    std::span<const ScoreboardPlayer> players;
    std::optional<std::uint64_t> own_id;
    bool own_alive = false;
    std::span<const ScoreboardLife> lives;
    double tick_position = 0;  // the session's tick plus the frame's fraction
    std::span<const defs::TeamDef> teams;
    const defs::Ui* ui = nullptr;
    std::string_view roster_title;
    // Present with the objective state, one entry per team it covers.
    std::optional<std::span<const ScoreboardTeamScore>> objective;
};

struct ScoreboardResult {
    std::uint64_t page = 0;  // clamped
    std::uint64_t pages = 1;
    std::uint64_t rows_per_page = 3;
    std::uint64_t rows_shown = 0;
    std::uint64_t not_ready = 0;
    Rect panel{};
    // "scoreboard_player id=… status=…" per team row shown.
    std::vector<std::pair<std::uint64_t, std::string_view>> statuses;
};

// Draws the scoreboard at the given page (clamped to the last).
ScoreboardResult layout_scoreboard(draw2d::InterfaceGeometry& geometry, const ScoreboardInputs& in, std::uint64_t page);

// "scoreboard_stats page=… pages=… …" for the diagnostics window.
std::string scoreboard_stats_line(const ScoreboardResult& result, std::size_t teams, std::size_t players,
                                  std::uint64_t vertices, std::uint64_t clipped);
// The diagnostics window's lines of a drawn scoreboard: "scoreboard_player
// id=… status=…" per team row shown, then its "scoreboard_stats …" over the
// frame's interface vertices so far.
std::vector<std::string> scoreboard_diagnostic_lines(const ScoreboardResult& result, const ScoreboardInputs& in,
                                                     std::span<const draw2d::HudVertex> vertices);

}  // namespace tovek::ui
