/*
 * Keeps what the interface needs from a session and rebuilds it only when its source changes. The
 * presentation and the tool table are built together by follow, which both of their accessors call
 * first, while the roster is cached separately under the identity of the held roster.
 * Participation is not cached and is worked out from the session on each call. The pointers and
 * the span handed out refer to data kept here, so a later call can change what they show.
 */
#include "client/presentation/session_interface.hpp"

#include "net/session/session_record.hpp"
#include "net/session/session_views_match.hpp"
#include "present/merged_presentation.hpp"
#include "protocol/social_message.hpp"

namespace tovek::client {
namespace {

ui::ToolTable tool_table(const net::SessionContent& content, const defs::Presentation& presentation) {
    ui::ToolTable t;
    // Definitions of other kinds are passed over; the weapons keep the order of the definitions.
    for (const auto& d : content.definitions)
        if (const auto* w = defs::payload_if<defs::WeaponDef>(d)) t.tools.weapons.push_back(*w);
    t.tools.ui.selection = presentation.ui.selection;
    t.loadouts = content.loadout_table;
    for (const defs::ResolvedLoadout& l : content.loadout_table) {
        present::PreparedLoadout p;
        p.id = l.id;
        // A loadout without a team list stays without one, which is distinct from having an empty
        // list.
        if (l.teams) {
            p.teams.emplace();
            for (std::uint16_t team : *l.teams) p.teams->push_back(static_cast<std::uint8_t>(team));
        }
        for (const defs::ResolvedLoadoutItem& item : l.items) p.items.push_back({item.weapon, item.primary, item.rounds, item.reserve});
        t.tools.loadouts.push_back(std::move(p));
    }
    return t;
}

}  // namespace

void SessionInterface::follow(const net::ClientSession& session) {
    const auto& content = session.record().content;
    if (!content) {
        // The whole object is reset, the roster cache included, but only if something was built,
        // so repeated calls without content do nothing.
        if (built_) *this = SessionInterface{};
        return;
    }
    // Content counts as the same when its composition, the address of its definitions and their
    // number all match; the definitions themselves are not compared.
    if (built_ && composition_ == content->composition && definitions_ == content->definitions.data() &&
        definition_count_ == content->definitions.size())
        return;
    composition_ = content->composition;
    definitions_ = content->definitions.data();
    definition_count_ = content->definitions.size();
    built_ = true;
    // Content without a composition gets a default presentation, so both accessors answer null
    // only while there is no content. The tool table reads this presentation and must be built
    // after it.
    presentation_ = composition_ ? present::merged_presentation(*composition_) : defs::Presentation{};
    tools_ = tool_table(*content, *presentation_);
}

const defs::Presentation* SessionInterface::presentation(const net::ClientSession& session) {
    follow(session);
    return presentation_ ? &*presentation_ : nullptr;
}

const ui::ToolTable* SessionInterface::tools(const net::ClientSession& session) {
    follow(session);
    return tools_ ? &*tools_ : nullptr;
}

std::span<const ui::RosterEntry> SessionInterface::roster(const net::ClientSession& session) {
    const net::HeldRoster& held = session.social().roster;
    // The same held roster as last time: the entries built from it still stand.
    if (held.is(roster_of_)) return roster_;
    roster_of_ = held.identity();
    const auto entries = net::roster_entries(session);
    roster_.resize(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        roster_[i].player_id = entries[i].id;
        roster_[i].name.assign(entries[i].name);
        // Teams below the spectator value are real teams. The spectator value itself gives no team
        // but sets spectating, and a higher value gives neither.
        roster_[i].team = entries[i].team < protocol::TEAM_STATE_SPECTATOR ? std::optional(entries[i].team)
                                                                                 : std::nullopt;
        roster_[i].spectating = entries[i].team == protocol::TEAM_STATE_SPECTATOR;
    }
    return roster_;
}

// The roster's entry for the own player is what the server made of it.
// Until a roster lists the player, the own record tells: the own body
// viewed on its team, or a life spawned, is on a team; a followed player is
// watched by a spectator.
ui::Participation SessionInterface::participation(const net::ClientSession& session) const {
    if (const auto own = session.own_player_id()) {
        for (const auto& e : net::roster_entries(session)) {
            if (e.id != *own) continue;
            if (e.team < protocol::TEAM_STATE_SPECTATOR) return ui::Participation::OnTeam;
            if (e.team == protocol::TEAM_STATE_SPECTATOR) return ui::Participation::Spectating;
            // A listed entry settles the answer even when it names neither a team nor the
            // spectators; the own record is not asked then.
            return ui::Participation::None;
        }
    }
    // Outside play the view and the spawn count are not consulted, so a player whom no roster
    // lists takes no part.
    if (session.state() != net::SessionPhase::Playing) return ui::Participation::None;
    const net::SessionRecord& r = session.record();
    if (r.view == net::view_own) return ui::Participation::OnTeam;
    if (r.view == net::view_observing) return ui::Participation::Spectating;
    return r.own_player.spawn_counter != 0 ? ui::Participation::OnTeam : ui::Participation::None;
}

}  // namespace tovek::client
