#pragma once
// Just enough of a match for scripted players to play it the way a game
// server lets them: each player is known by its session number and has a
// body, stepped by its inputs with the client's own movement arithmetic, and
// a combat record the replicated states carry. Team requests are granted; a
// weapon choice respawns the player at its team's spawn with full
// magazines; a tool switch changes the held weapon; a gun's shot spends a
// round and hurts the nearest living enemy whose hit boxes (the simulation's,
// posed from the content's humanoid) its ray meets before the terrain, or
// damages the block that stops it; an automatic gun goes on firing at its
// interval while the trigger stays held; the dead respawn two seconds later;
// a spade damages the first block it reaches and removes a damaged one
// unless it is protected; a primed grenade is thrown when the trigger is let go, flies with the
// simulation's projectile step, and bursts when the fuse its weapon defines
// runs out, hurting whoever stands near; a grenade whose weapon makes smoke
// leaves a ball of smoke for the smoke's lifetime where it rested. Block
// edits place the player's colour or remove a block, never a protected one.
// Every terrain change goes to every player in delivery order, and the
// latest change of each cell is kept for players who load the world as it
// was first served. Chat goes to the channel's players, the one hurt hears
// where the damage came from, and declared feed events tell everyone of
// shots, hits and kills. Each team's
// flag stands at its base: an enemy that touches it carries it, and carrying
// it to the carrier's own base while that team's flag is home scores. Every
// request gets its result once; a request sent again gets the same answer.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "defs/events.hpp"
#include "net/session/session_content.hpp"
#include "protocol/game_message.hpp"
#include "protocol/terrain_order.hpp"
#include "world/world.hpp"

namespace tovek::test {

struct MatchSetup {
    net::SessionContent content;
    std::optional<world::World> world;  // present
    std::uint64_t session = 0;  // the first player's session number
    std::uint32_t epoch = 0;
    std::uint64_t revision = 0;            // the world's revision as served
    std::vector<world::Position> spawns;  // per team
    std::vector<world::Position> bases;   // per team: its anchor and flag home
    std::optional<protocol::WeatherState> weather;  // every state carries it
    // The roster's heading.
    std::string title = "Match";
    // The declared presentation events the match reports, by their index
    // among the content's events; an absent one is not sent.
    std::optional<std::uint32_t> fire_event;  // a shot, from the shooter's eye
    std::optional<std::uint32_t> hit_event;   // a hit, where it struck
    std::optional<std::uint32_t> kill_event;  // a kill, where the victim fell
    std::optional<std::uint32_t> burst_event;  // a grenade going off, on the ground it rested on
};

// The events a match reports, for a module's presentation to declare in
// this order: a shot (a flash at the muzzle), a hit (debris where it
// struck), a kill (a line in the combat feed, a notice to the one
// killed) and a grenade's burst (a flash and a ball of fire and earth where
// it went off). The flash's sparks use the model of `spark_model`, the
// debris and the earth (which take the ground's colour) that of
// `debris_model`, the ball of fire that of `fire_model`.
std::vector<defs::EventDef> match_events(const std::string& spark_model, const std::string& debris_model,
                                         const std::string& fire_model);
// Names those events in the setup, the first of them declared at `first`
// among all the content's events.
void name_match_events(MatchSetup& setup, std::uint32_t first);

struct MatchPlayer {
    std::uint64_t id = 0;
    protocol::CombatState combat;
    sim::PlayerBody body;
    sim::TickInput input;  // the latest applied
    std::uint16_t respawn_ticks = 0;
    std::uint32_t spawned_at = 0;  // the match's tick of its latest spawn
    // A team chosen while alive, joined at the next spawn.
    std::optional<std::uint8_t> next_team;
    std::string name;
    bool teamed = false;                // a team request was granted
    std::optional<std::uint16_t> ping;  // milliseconds, when measured
    std::uint32_t inputs = 0;           // inputs applied: the player's own clock
    // While the trigger of an automatic gun stays held after a shot: the
    // input count at which the next shot goes.
    std::optional<std::uint32_t> next_shot;
    // A primed throwable, thrown when the trigger is let go: its weapon and
    // the input count at which it was primed.
    std::optional<std::pair<std::uint8_t, std::uint32_t>> primed;
    // The last request of each kind and its answer: a request sent again
    // before its answer arrived gets the same answer, applied once.
    std::optional<protocol::Social> last_reply;
    std::optional<protocol::ActionResult> last_result;
    std::optional<protocol::EditResult> last_edit;
};

inline bool alive(const MatchPlayer& p) { return p.combat.life > 0 && p.combat.health > 0; }

// A message for one player's session, or for every player's (`to` 0). The
// sender puts the recipient's session number in.
struct Delivery {
    std::uint64_t to = 0;
    protocol::GameMessage message;
};

// A gun's shot or a throwable's throw as the match makes it: who, with
// which weapon, from where (the eye), and which way (a unit vector along the
// aim).
struct Discharge {
    std::uint64_t by = 0;
    std::uint8_t weapon = 0;
    bool thrown = false;
    world::Position from;
    std::array<double, 3> direction{};
};

class MatchPlay {
public:
    explicit MatchPlay(MatchSetup setup);

    // The lowest session number from the first one that no player holds.
    std::uint64_t free_session() const;
    // A player with this session number, standing at `body`, not yet alive.
    void join(std::uint64_t id, const sim::PlayerBody& body);
    void leave(std::uint64_t id);
    const MatchPlayer* player(std::uint64_t id) const;
    const world::World& world() const noexcept { return *setup_.world; }

    // The answers to one request of the player (none for other messages).
    std::vector<Delivery> answer(std::uint64_t id, const protocol::GameMessage& request);
    // One server tick: respawns, grenade flight and fuses, flags; returns
    // what it changed that players hear.
    std::vector<Delivery> step();
    // Applies one input of the player (a body step, held triggers) and
    // returns what it changed that players hear.
    std::vector<Delivery> input(std::uint64_t id, const sim::TickInput& input);
    void set_ping(std::uint64_t id, std::uint16_t milliseconds);
    const std::map<std::uint64_t, MatchPlayer>& players() const noexcept { return players_; }
    // Server ticks stepped so far.
    std::uint32_t tick() const noexcept { return tick_; }
    // Told of every shot and throw as it is made, before it has any effect,
    // with the match as it then stands: a test can see where players aim
    // even where a shot hits nobody.
    void watch(std::function<void(const Discharge&)> watcher) { watcher_ = std::move(watcher); }

    // What a player hears each tick. The session and tick are filled in.
    protocol::ReplicatedState state_for(std::uint64_t id) const;
    protocol::ObjectiveState objective() const;
    protocol::ObserverView view_for(std::uint64_t id) const;
    // What the player's map shows: its side's players and every team's
    // anchor; none when the content declares no navigation. The tick is
    // filled in.
    std::optional<protocol::NavigationState> navigation_for(std::uint64_t id) const;
    // Every player with its team, score and ping.
    protocol::social::Roster roster(std::uint32_t revision) const;
    // What a player who loaded the world as first served needs to see it as
    // it is now: the latest change of every cell changed since, oldest
    // first, each page's changes building on one another from the served
    // revision, so that the changes still to come build on them. Their
    // sequence is left to whoever numbers what that player is sent.
    std::vector<protocol::Change> changes_since_served() const;

private:
    struct Grenade {
        sim::ThrownGrenade record;
        std::uint16_t remaining = 0;
    };
    struct Smoke {
        protocol::SmokeRecord record;
        std::uint32_t lifetime = 0;  // ticks
    };
    struct Flag {
        std::uint64_t carrier = 0;
        std::uint16_t score = 0;
        std::uint16_t generation = 0;
    };

    const defs::WeaponDef* weapon(std::uint8_t index) const { return setup_.content.weapon(index); }
    void spawn(MatchPlayer& p);
    void fire(MatchPlayer& p, const protocol::ActionRequest& request, protocol::ActionResult& result,
              std::vector<Delivery>& out);
    // One round of the held gun along the aim; the hits it scored.
    std::uint8_t shoot(MatchPlayer& p, float yaw, float pitch, std::vector<Delivery>& out);
    // A sound block takes damage, a damaged one breaks; a protected one
    // stands.
    void damage_block(const world::Cell3& cell, std::vector<Delivery>& out);
    void prime(MatchPlayer& p, protocol::ActionResult& result);
    void throw_grenade(MatchPlayer& p, std::uint8_t weapon, float yaw, float pitch, float speed);
    void burst(const Grenade& grenade, std::vector<Delivery>& out);
    // Where a grenade's burst is announced: on the ground it rests on.
    world::Position burst_point(const Grenade& grenade) const;
    protocol::social::Result relay_chat(const MatchPlayer& sender, const protocol::social::Chat& chat,
                                        std::vector<Delivery>& out) const;
    // A declared feed event for every player.
    void announce(std::optional<std::uint32_t> event, const MatchPlayer& actor, std::uint8_t weapon,
                  const MatchPlayer* target, const world::Position& at, std::int32_t value,
                  std::vector<Delivery>& out) const;
    protocol::EditOutcome edit(MatchPlayer& p, const protocol::EditRequest& request, std::vector<Delivery>& out);
    // Writes a cell and announces the change to every player.
    void change_cell(const world::Cell3& cell, world::Voxel voxel, std::vector<Delivery>& out);
    // Damage from `from` (none: no direction); the victim hears of it.
    void hurt(MatchPlayer& victim, MatchPlayer& shooter, std::uint8_t weapon, std::uint32_t damage,
              const std::optional<world::Position>& from, std::vector<Delivery>& out);
    // The smoke a grenade of a smoke-making weapon leaves where it rests.
    void release_smoke(const Grenade& grenade);

    MatchSetup setup_;
    std::map<std::uint64_t, MatchPlayer> players_;
    std::vector<Grenade> grenades_;
    std::vector<Smoke> smoke_;
    std::vector<Flag> flags_;
    std::function<void(const Discharge&)> watcher_;
    std::uint32_t next_grenade_ = 1;
    std::uint32_t tick_ = 0;
    std::uint64_t revision_ = 0;
    std::uint64_t sequence_ = 0;
    std::map<protocol::PageKey, std::uint64_t> page_revisions_;
    // The latest change of each changed cell, by world-relative cell.
    std::map<std::array<std::uint64_t, 3>, protocol::Change> latest_changes_;
};

}  // namespace tovek::test
