/*
 * Gathers session state into the scene the map draws, and converts between the map window and
 * world cells. MapFeed::fill copies teams, points, contacts, reports, signals and players into
 * vectors it owns and gives the scene spans over them, so the scene is valid until the next fill
 * and not beyond the feed. map_viewer decides whose position the map is seen from. map_cell_at and
 * overview_quad share one projection, so a picked cell matches the picture beneath it.
 */
#include "client/presentation/map_feed.hpp"

#include "render/overview_mapping.hpp"

#include <algorithm>

#include "net/session/match_requests.hpp"
#include "net/session/session_record.hpp"
#include "net/session/session_views_match.hpp"

namespace tovek::client {
namespace {

// Player leaves the switch by break, so a value outside the enumerators also ends as Player
// instead of running off the end.
ui::MapContactKind contact_kind(protocol::SubjectKind k) noexcept {
    switch (k) {
        case protocol::SubjectKind::Anchor: return ui::MapContactKind::Anchor;
        case protocol::SubjectKind::Marker: return ui::MapContactKind::Marker;
        case protocol::SubjectKind::Player: break;
    }
    return ui::MapContactKind::Player;
}

}  // namespace

// Gives the content's first navigation record, or null before content exists. The pointer leads
// into the session's content and must not be kept across a change of it.
const defs::Navigation* session_navigation(const net::ClientSession& session) noexcept {
    const auto& content = session.record().content;
    return content ? content->nth<defs::Navigation>(0) : nullptr;
}

namespace {
// The one place where the window's rectangle, origin and size become a projection; building it
// separately for picking and drawing could let the two drift apart.
render::OverviewProjection projection_of(const ui::MapWindow& window) {
    return {{window.rect[0], window.rect[1]}, {window.rect[2], window.rect[3]}, window.origin, window.size,
            window.min_cell};
}
}  // namespace

std::optional<ui::MapCell> map_cell_at(const world::WorldBounds& b, const ui::MapWindow& window, float x, float y) {
    // The map is flat, so only the x and z bounds (indices 0 and 2) are passed on and height plays
    // no part.
    const auto cell = render::overview_cell_at(projection_of(window), x, y, {b.min[0], b.min[2], b.max[0], b.max[2]});
    if (!cell) return std::nullopt;
    return ui::MapCell{cell->x, cell->z, cell->fx, cell->fz};
}

ui::OverviewQuad overview_quad(const TerrainOverview& overview, const ui::MapWindow& window) {
    // Without bounds there is no picture to place, so the caller gets a default quad.
    if (!overview.bounds()) return {};
    const world::WorldBounds& b = *overview.bounds();
    const render::OverviewProjection p = projection_of(window);
    const render::OverviewScreenRect r =
        render::overview_screen_rect(p, {b.min[0], b.min[2], b.max[0], b.max[2]}, {overview.width(), overview.height()});
    return ui::OverviewQuad{{r.x, r.y, r.width, r.height}, {r.ua, r.va, r.ub, r.vb}};
}

// Gives the own player while spawned, or the observed player while observing; outside play and in
// other views there is no viewer.
std::optional<ui::MapViewer> map_viewer(const net::ClientSession& session, float own_yaw, double tick_fraction) {
    const net::SessionRecord& r = session.record();
    if (r.state != net::SessionPhase::Playing) return std::nullopt;
    if (r.view == net::view_own) {
        // Life 0 means that the own player has not spawned, so the body position is not used.
        if (r.combat.life == 0) return std::nullopt;
        return ui::MapViewer{r.body.position, r.combat.team, true, session.session_id().value_or(0), own_yaw};
    }
    // Observing starts before the first observed state arrives, and until then there is nobody to
    // centre on.
    if (r.view != net::view_observing || !session.latest_observed_state()) return std::nullopt;
    const auto latest = session.latest_observed_state();
    const auto sample = session.observed_sample(tick_fraction);
    // The sample at this tick fraction gives smooth motion. Without one, position falls back to
    // the session's body and yaw to the latest state, while team and id come from the latest state
    // either way.
    const world::Position at = sample ? sample->body.position : r.body.position;
    return ui::MapViewer{at, latest->team, false, latest->id, sample ? sample->yaw : latest->yaw};
}

bool MapFeed::fill(const net::ClientSession& session, const HudContent& content,
                   std::span<const defs::SignalDef> signal_defs,
                   std::span<const std::vector<std::uint16_t>> point_links, float own_yaw, double tick_fraction,
                   ui::MapScene& scene) {
    const net::SessionRecord& r = session.record();
    const defs::Navigation* navigation = session_navigation(session);
    // Returns before the scene is touched, so after false it still holds what it held before and
    // should not be taken as current.
    if (navigation == nullptr || !r.world) return false;
    scene.playing = r.state == net::SessionPhase::Playing;
    scene.viewer = map_viewer(session, own_yaw, tick_fraction);
    scene.bounds = r.world->bounds;
    scene.tick = r.tick;
    // Limited for the scene alone, so 1.3 becomes 1; map_viewer above receives the fraction
    // unclamped.
    scene.tick_fraction = static_cast<float>(std::clamp(tick_fraction, 0.0, 1.0));

    teams_.resize(content.teams.size());
    for (std::size_t i = 0; i < teams_.size(); ++i) {
        teams_[i].label.assign(content.teams[i].label);
        teams_[i].color = content.teams[i].color;
    }
    scene.teams = teams_;

    const auto objectives = net::match_objectives(session);
    const defs::ControlPointUi* point_ui = content.ui && content.ui->control_points ? &*content.ui->control_points : nullptr;
    // Needs both live objectives and the content's control point settings. The points below are
    // filled from the objectives even when this is false.
    scene.control_points_shown = objectives.has_value() && point_ui != nullptr;
    // The loop reads the markers and the definitions by the same index, so the shorter list sets
    // the count: 5 markers with 3 definitions give 3 points.
    points_.resize(objectives ? std::min(objectives->control_points.size(), content.control_points.size()) : 0);
    for (std::size_t i = 0; i < points_.size(); ++i) {
        const protocol::CaptureMarker& m = objectives->control_points[i];
        ui::MapControlPoint& p = points_[i];
        p.position = m.position;
        p.owner = m.owner;
        p.contested = m.contested;
        p.label.assign(content.control_points[i].label);
        // The entry is reused from the previous fill, so without clearing, the links would pile up
        // frame after frame.
        p.links.clear();
        // point_links may be shorter than the point list; points past its end have no links.
        if (i < point_links.size())
            for (const std::uint16_t link : point_links[i]) p.links.push_back(link);
    }
    scene.control_points = points_;
    // Without these settings the colour and text keep their earlier values, which
    // control_points_shown being false covers.
    if (point_ui != nullptr) {
        scene.neutral_color = point_ui->neutral_color;
        scene.contested_text = point_ui->contested;
    }

    const auto& contacts = r.navigation.tracker.contacts();
    contacts_.resize(contacts.size());
    for (std::size_t i = 0; i < contacts.size(); ++i) {
        const net::NavigationContact& c = contacts[i];
        ui::MapContact& out = contacts_[i];
        out.kind = contact_kind(c.payload.kind);
        out.id = c.payload.id;
        out.team = c.payload.team;
        out.position = c.payload.position;
        out.yaw = c.payload.yaw;
        // A player's flag is its alive state: the dead are not drawn.
        out.display = out.kind != ui::MapContactKind::Player || c.payload.kind_flag;
        out.last_seen = c.received;
        // A contact with no loss time is still being seen; once lost, it stays in the list with
        // its last known position.
        out.current = !c.lost_since.has_value();
        // Reset explicitly, because the entry may have carried another contact in the last fill.
        // The removal sequence below is cleared for the same reason.
        out.expires.reset();
        out.latest_sequence = c.tick;
        out.removal_sequence.reset();
    }
    scene.contacts = contacts_;
    scene.hold_ticks = navigation->hold_ticks;
    scene.fade_ticks = navigation->fade_ticks;
    scene.anchor_label = navigation->anchor_label;
    scene.marker_label = navigation->marker_label;

    const auto& reports = r.navigation.sensor_reports.entries();
    reports_.resize(reports.size());
    for (std::size_t i = 0; i < reports.size(); ++i)
        reports_[i] = ui::MapSensorReport{reports[i].position, reports[i].observed, reports[i].expires};
    scene.reports = reports_;
    // Cleared first, so that a clock pair from an earlier fill is not used when the session has
    // none.
    scene.report_clock.reset();
    if (const auto& clock = r.navigation.sensor_reports.clock()) scene.report_clock = ui::ReportClock{clock->server, clock->local};

    // Signals show to a player placing them: the own body spawned, no team
    // change awaiting the server (the side they belong to may be changing).
    scene.signals_allowed = scene.playing && r.view == net::view_own && r.combat.life != 0 &&
                            !net::last_team_request(session.social()).has_value();
    // Copied whether or not signals are allowed; signals_allowed is passed separately for the
    // reader to apply.
    const auto& signals = r.navigation.signals.entries();
    signals_.resize(signals.size());
    for (std::size_t i = 0; i < signals.size(); ++i) {
        const protocol::MapSignal& in = signals[i];
        signals_[i] = ui::MapSignal{in.issuer, in.position, in.issued, in.expires, in.kind, in.team};
    }
    scene.signals = signals_;
    scene.signal_defs = signal_defs;

    const auto roster = net::roster_entries(session);
    const auto replicated = net::replicated_players(session);
    replicated_ids_.clear();
    for (const protocol::ReplicatedPlayer& p : replicated) replicated_ids_.push_back(p.id);
    // binary_search below needs ascending order. Sorting once also avoids scanning the replicated
    // players for each roster entry.
    std::sort(replicated_ids_.begin(), replicated_ids_.end());
    players_.resize(roster.size());
    for (std::size_t i = 0; i < roster.size(); ++i) {
        players_[i].id = roster[i].id;
        players_[i].name.assign(roster[i].name);
        // Tells whether this roster player is among those currently replicated; one who is not
        // keeps a row with id and name.
        players_[i].present = std::binary_search(replicated_ids_.begin(), replicated_ids_.end(), roster[i].id);
    }
    scene.players = players_;
    return true;
}

}  // namespace tovek::client
