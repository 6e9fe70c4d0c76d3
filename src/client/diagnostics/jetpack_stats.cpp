/*
 * Gathers the jetpack state a client session holds and prints it as one log record.
 * jetpack_stats_of reads the session, reduces each source to a small status through jetpack_status
 * or tool_status, and stores it as finished JSON text. jetpack_stats_line later splices those
 * texts into one object and needs no session, so a JetpackStats can be kept or compared before
 * printing.
 */
#include "client/diagnostics/jetpack_stats.hpp"

#include "net/session/session_views_match.hpp"
#include "platform/json/writer.hpp"

namespace tovek::client {
namespace {

// The text goes in as it stands, so it must already be one complete JSON value.
void value_or_null(json::Writer& w, const std::optional<std::string>& value) {
    if (value) {
        w.raw_value(*value);
    } else {
        w.null();
    }
}

}  // namespace

ui::JetpackStatus jetpack_status(const std::optional<sim::JetpackState>& state) {
    ui::JetpackStatus s;
    if (!state) return s;
    s.fuel = static_cast<float>(state->fuel);
    s.ignition = static_cast<float>(state->ignition);
    s.recovery = static_cast<float>(state->recovery);
    s.recharge_remainder = static_cast<float>(state->recharge_remainder);
    s.weapon = state->weapon;
    s.active = state->active;
    return s;
}

ui::ToolStatus tool_status(std::uint64_t player, const std::optional<protocol::PlayerLink>& link) {
    ui::ToolStatus s;
    s.id = player;
    if (!link) return s;
    s.weapon = link->index;
    s.active = link->flag;
    return s;
}

JetpackStats jetpack_stats_of(const net::ClientSession& session, const PeerView& view, float fraction) {
    const net::SessionRecord& r = session.record();
    JetpackStats j;
    // The owner stays none, printed as null, both without an own player id and when no replicated
    // player carries that id.
    if (const auto own = session.own_player_id()) {
        for (const protocol::ReplicatedPlayer& p : net::replicated_players(session)) {
            if (p.id == *own) j.owner = ui::tool_state_json(tool_status(p.id, p.link));
        }
    }
    j.confirmed = ui::jetpack_state_json(jetpack_status(r.confirmed_jetpack));
    j.predicted = ui::jetpack_state_json(jetpack_status(r.combat.action));
    const net::SnapshotWindow window = session.snapshot_window(fraction);
    j.visible = interpolated_peer_states(window.histories, window.render_time, view, [](const present::PlayerPose& p) {
        std::optional<protocol::PlayerLink> link;
        // A pose without a jetpack passes no link, so tool_status fills in the id and leaves
        // weapon and active at their defaults.
        if (p.jetpack_equipped) link = protocol::PlayerLink{p.jetpack_weapon, p.jetpack_active};
        return ui::tool_state_json(tool_status(p.player, link));
    });
    if (const auto observed = session.observed_sample(fraction)) {
        j.observer = ui::tool_state_json(tool_status(observed->id, observed->link));
    }
    return j;
}

std::string jetpack_stats_line(const JetpackStats& stats) {
    std::string out = "jetpack_stats ";
    json::Sink sink = json::Sink::into(out);
    json::Writer w(sink);
    w.begin_object();
    // The sorted key order is kept by hand here; a new key has to be written at its alphabetical
    // place.
    w.key("confirmed");
    value_or_null(w, stats.confirmed);
    w.key("observer");
    value_or_null(w, stats.observer);
    w.key("owner");
    value_or_null(w, stats.owner);
    w.key("predicted");
    value_or_null(w, stats.predicted);
    w.key("visible");
    w.begin_array();
    for (const std::string& v : stats.visible) w.raw_value(v);
    w.end_array();
    w.end_object();
    return out;
}

}  // namespace tovek::client
