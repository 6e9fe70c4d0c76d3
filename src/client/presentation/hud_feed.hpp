#pragma once
// The session's match state as the HUD and the scoreboard take it: the own
// player's health, ammunition and timers, the objectives with their control
// points, the roster as player list and scoreboard rows, the replicated
// players' life states and the client mods' panel lines. The lists live
// here between frames so that a steady match fills them without
// allocating; each fill replaces what the previous frame left.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "present/player_presentation.hpp"
#include "ui/hud.hpp"
#include "ui/scoreboard.hpp"

namespace tovek::net {
class ClientSession;
struct SessionContent;
}  // namespace tovek::net

namespace tovek::client {

// The session content the HUD reads: the player presentation's records
// when it exists, else the session's own definitions (copied once per
// content, not per frame).
struct HudContent {
    std::span<const defs::WeaponDef> weapons;
    std::span<const defs::TeamDef> teams;
    std::span<const defs::ControlPointDef> control_points;
    std::span<const std::string> phase_labels;
    const defs::Ui* ui = nullptr;
    const defs::Palette* palette = nullptr;
};

class HudFeed {
public:
    // Fills the own player, objective, player list and panel lines of `in`
    // from the session; `in.view` must already say whose view it is.
    void fill(const net::ClientSession& session, const HudContent& content, ui::HudInputs& in);
    // The scoreboard's inputs besides the window: players, own id and
    // life, replicated lives and the team scores.
    void fill_scoreboard(const net::ClientSession& session, const HudContent& content, double tick_position,
                         ui::ScoreboardInputs& in);
    // The session content as HudContent; without a presentation the
    // definitions are copied when the content changes.
    HudContent content_of(const net::ClientSession& session, const present::PlayerPresentation* presentation);

private:
    std::vector<ui::HudControlPoint> points_;
    std::vector<ui::HudPlayer> players_;
    std::vector<ui::HudPanelLine> panel_lines_;
    std::vector<ui::ScoreboardPlayer> board_players_;
    std::vector<ui::ScoreboardLife> lives_;
    std::vector<ui::ScoreboardTeamScore> scores_;
    // The copied definitions of a session without a presentation.
    const net::SessionContent* copied_from_ = nullptr;
    std::vector<defs::WeaponDef> weapons_;
    std::vector<defs::TeamDef> teams_;
    std::vector<defs::ControlPointDef> control_points_;
};

// Scoreboard membership of a roster entry's team byte.
std::uint8_t roster_membership(std::uint8_t team) noexcept;

}  // namespace tovek::client
