/*
 * Translates session state into the plain inputs that the HUD and the scoreboard draw from.
 * content_of comes first, and its result is passed to fill and fill_scoreboard, which may run in
 * either order because they write to separate vectors. The inputs receive spans over this object's
 * members, so they hold only until the next call of the same method and must not outlive the feed.
 */
#include "client/presentation/hud_feed.hpp"

#include "net/session/session_views_match.hpp"

namespace tovek::client {
namespace {

// Replaces the contents of out with copies of the content's T records in their order; clear and
// reserve let a refill reuse the storage.
template <class T>
void copy_definitions(const net::SessionContent& content, std::vector<T>& out) {
    out.clear();
    const std::size_t n = content.count<T>();
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) out.push_back(*content.nth<T>(i));
}

}  // namespace

std::uint8_t roster_membership(std::uint8_t team) noexcept {
    if (team == protocol::TEAM_STATE_UNASSIGNED) return ui::kNoTeamChosen;
    if (team == protocol::TEAM_STATE_SPECTATOR) return ui::kSpectator;
    return ui::kOnTeam;
}

// The result borrows: its spans and pointers lead into the presentation or into this feed's
// copies, so it must not be kept past either one or past a change of content.
HudContent HudFeed::content_of(const net::ClientSession& session, const present::PlayerPresentation* presentation) {
    HudContent c;
    if (presentation != nullptr) {
        c.weapons = presentation->weapons;
        c.teams = presentation->teams;
        c.control_points = presentation->control_points;
        c.phase_labels = presentation->player_lifecycle;
        c.ui = &presentation->ui;
        // Left null when the presentation has no palette, so readers must test the pointer.
        if (presentation->palette) c.palette = &*presentation->palette;
        return c;
    }
    const auto& content = session.record().content;
    if (!content) return c;
    // New content can land at an address used before, so the weapon and team counts are compared
    // along with the pointer. A match on all three skips the copying.
    if (copied_from_ != &*content || weapons_.size() != content->weapons() || teams_.size() != content->teams()) {
        copy_definitions(*content, weapons_);
        copy_definitions(*content, teams_);
        copy_definitions(*content, control_points_);
        copied_from_ = &*content;
    }
    // Taken after the copying, since refilling the vectors may move their storage. Phase labels,
    // ui and palette stay empty on this path.
    c.weapons = weapons_;
    c.teams = teams_;
    c.control_points = control_points_;
    return c;
}

void HudFeed::fill(const net::ClientSession& session, const HudContent& content, ui::HudInputs& in) {
    in.weapons = content.weapons;
    in.teams = content.teams;
    in.point_defs = content.control_points;
    in.phase_labels = content.phase_labels;
    in.ui = content.ui;
    in.palette = content.palette;

    // Without an own combat state in.own is left as it was passed in.
    if (const sim::CombatState* c = net::own_combat(session)) {
        ui::HudOwnPlayer& own = in.own;
        own.health = c->health;
        own.max_health = c->max_health;
        own.held = c->weapon;
        own.blocks = c->blocks;
        own.rounds = c->magazine;
        own.reserve = c->reserve;
        own.use_remaining = c->task_remaining;
        own.use_total = c->task_total;
        own.reload_ticks = c->reload_ticks;
        own.respawn_ticks = c->respawn_ticks;
        own.air = c->fraction;
        own.life = c->life;
        own.team = c->team;
        // Cleared first, so a missing action reads as no jetpack; fuel and jetpack_item are then
        // not written, and jetpack_active tells whether they apply.
        own.jetpack_active.reset();
        if (c->action) {
            own.fuel = c->action->fuel;
            own.jetpack_item = c->action->weapon;
            own.jetpack_active = c->action->active;
        }
        own.loadout_choice.reset();
        if (c->loadout) own.loadout_choice = ui::HudLoadoutChoice{c->loadout->index, c->loadout->item};
    }

    // Cleared first, so an objective from an earlier frame does not outlast the match state it
    // came from.
    in.objective.reset();
    if (const auto o = net::match_objectives(session)) {
        ui::HudObjective obj;
        obj.deadline_active = o->stage.has_value();
        // The 0 is only a filler: phase has meaning while deadline_active is set, and winning_team
        // below while round_finished is set.
        obj.phase = o->stage.value_or(0);
        obj.remaining_ticks = o->stage_remaining_ticks;
        obj.round_finished = o->round_winner.has_value();
        obj.winning_team = o->round_winner.value_or(0);
        obj.next_round_ticks = o->next_round_ticks;
        points_.resize(o->control_points.size());
        for (std::size_t i = 0; i < points_.size(); ++i) {
            const protocol::CaptureMarker& m = o->control_points[i];
            points_[i] = ui::HudControlPoint{m.position, m.owner, m.capturer, m.progress, m.contested};
        }
        // A span over points_, so it is taken once the resize and the fill are done.
        obj.points = points_;
        in.objective = obj;
    }

    const auto roster = net::roster_entries(session);
    // Resizing keeps the surviving entries and their strings, so assigning a name of similar
    // length reuses its buffer. Each field must be written again, as the entry may have held
    // another player.
    players_.resize(roster.size());
    for (std::size_t i = 0; i < roster.size(); ++i) {
        players_[i].id = roster[i].id;
        players_[i].name.assign(roster[i].name);
    }
    in.players = players_;

    const auto lines = net::client_panel_lines(session);
    // Same reuse as the player list: a shorter panel drops its tail and a longer one gains lines,
    // which are all overwritten below.
    panel_lines_.resize(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        panel_lines_[i].text.assign(lines[i].text);
        panel_lines_[i].upper = lines[i].upper;
        panel_lines_[i].color = lines[i].rgb;
    }
    in.panel_lines = panel_lines_;
}

void HudFeed::fill_scoreboard(const net::ClientSession& session, const HudContent& content, double tick_position,
                              ui::ScoreboardInputs& in) {
    const auto roster = net::roster_entries(session);
    board_players_.resize(roster.size());
    for (std::size_t i = 0; i < roster.size(); ++i) {
        const auto& e = roster[i];
        ui::ScoreboardPlayer& p = board_players_[i];
        p.name.assign(e.name);
        p.id = e.id;
        p.ping = e.ping;
        p.membership = roster_membership(e.team);
        // Spectators and undecided players get team 0, which is also a valid index, so membership
        // has to be read before team.
        p.team = p.membership == ui::kOnTeam ? e.team : 0;
        p.kills = e.kills;
        p.deaths = e.deaths;
        p.ready = e.ready;
    }
    in.players = board_players_;
    in.own_id = session.session_id();
    const sim::CombatState* own = net::own_combat(session);
    // No own combat state counts as not alive, the same as zero health.
    in.own_alive = own != nullptr && own->health != 0;

    // Other players' life states are the session's sightings: one from the
    // latest replicated state counts while that state stands, one from a
    // navigation update only for the interpolation delay after it came.
    const auto sightings = net::player_sightings(session);
    // One row per sighting in the session's order, which need not match the roster rows; the id
    // links the two.
    lives_.resize(sightings.size());
    for (std::size_t i = 0; i < sightings.size(); ++i) {
        const net::NavigationSighting& s = sightings[i];
        lives_[i] = ui::ScoreboardLife{s.id, s.received, s.alive, s.from_players, s.fresh};
    }
    in.lives = lives_;
    in.tick_position = tick_position;
    in.teams = content.teams;
    in.ui = content.ui;
    in.roster_title = net::roster_title(session);

    // Stays empty without objectives, which readers can tell apart from a score list with no
    // teams.
    in.objective.reset();
    if (const auto o = net::match_objectives(session)) {
        scores_.resize(o->teams.size());
        for (std::size_t i = 0; i < scores_.size(); ++i) {
            const protocol::TeamObjective& t = o->teams[i];
            const bool lying = net::team_marker_present(session, i);
            // A carrier of 0 means that nobody holds the flag. The last field counts markers lying
            // in the world, at most 1 here, looked up by the same team index i.
            scores_[i] = ui::ScoreboardTeamScore{t.score, 0, t.flag.carrier != 0, static_cast<std::uint16_t>(lying ? 1 : 0)};
        }
        in.objective = std::span<const ui::ScoreboardTeamScore>(scores_);
    }
}

}  // namespace tovek::client
