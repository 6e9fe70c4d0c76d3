/*
 * Keeps the rules of a small capture-the-flag shooter on the server's side and turns each player's
 * inputs and requests into answers and events for the players. A player joins, picks a team and
 * spawns by choosing a weapon; input then moves it and fires what is held, answer handles its
 * requests, and step advances what runs on the match's own clock: respawns, smoke, grenades and
 * flags. Shots, edits and bursts meet in hurt and change_cell, which alter health and terrain and
 * append deliveries. The functions from state_for on only read this shared state and shape it for
 * one client. Zero means nobody as a flag's carrier and everybody as a delivery's receiver, so no
 * player may have the id 0.
 */
#include "net/loopback/server/match_play.hpp"

#include <algorithm>
#include <cmath>

#include "net/session/prediction.hpp"
#include "sim/hit_volumes.hpp"
#include "sim/player_body.hpp"
#include "sim/projectile_sweep.hpp"
#include "sim/smoke_field.hpp"

namespace tovek::test {

namespace soc = protocol::social;
namespace act = protocol::action;

namespace {

// Health at every spawn, and the whole that hurt divides into quarters for its feedback.
constexpr std::uint8_t kFullHealth = 100;
// Counted down once per step, so two seconds at the sixty ticks a second used throughout.
constexpr std::uint16_t kRespawnTicks = 120;
// Air lasts twenty seconds with the eye under water and comes back within
// two above it.
constexpr float kAirSpent = 1.0f / (20 * 60);
// Added for each input with the eye above water: a player with no air left is full again after 120
// inputs.
constexpr float kAirTaken = 1.0f / (2 * 60);
constexpr std::uint8_t kBlocks = 50;
// Measured from the eye to the middle of the block, not to its nearest face.
constexpr double kEditReach = 6.5;
// Measured on the ground plane only, so a player above or below a base reaches its flag too.
constexpr double kFlagReach = 1.5;
// A grenade's burst hurts within this many cells, less with distance.
constexpr double kBlastRadius = 4.0;
constexpr double kPi = 3.14159265358979323846;
// Damage a block keeps after its first hit, in the voxel's top six bits.
constexpr std::uint32_t kDamaged = 32u << 26;

// A throw's speed after the trigger was held `held` inputs: from the
// slowest towards the fastest over the charge time; a throwable without
// one is always thrown at its fastest.
float throw_speed(const defs::ThrowingDef& t, std::uint32_t held) {
    // With a charge time of 60, 30 inputs held give half the way from slowest to fastest; 90 are
    // cut to the full charge. The test for zero also keeps the division from having no divisor.
    const float charge = t.charge_ticks == 0 ? 1.0f : std::min(1.0f, static_cast<float>(held) / t.charge_ticks);
    return t.minimum_speed + (t.maximum_speed - t.minimum_speed) * charge;
}

// A unit vector: yaw 0 looks along +z, a quarter turn along +x, and a positive pitch looks up.
std::array<double, 3> direction_of(float yaw, float pitch) {
    return {std::sin(yaw) * std::cos(pitch), std::sin(pitch), std::cos(yaw) * std::cos(pitch)};
}


// Leaves the height out, as the flag rules need.
double horizontal(const world::Position& a, const world::Position& b) {
    const auto d = a.difference(b);
    return std::sqrt(d[0] * d[0] + d[2] * d[2]);
}

// Directions are computed in double for throws and the watcher; the ray casts take floats.
sim::Vec3f vec3f(const std::array<double, 3>& d) {
    return {static_cast<float>(d[0]), static_cast<float>(d[1]), static_cast<float>(d[2])};
}

// A social event for the players it is delivered to; the sender numbers it
// for each of them.
protocol::GameMessage event_message(protocol::social::EventKind event) {
    // Session, epoch and number stay 0 here, because one event may go to several players.
    return protocol::Social{0, 0, protocol::social::Event{0, std::move(event)}};
}

// The sector (of sixteen, clockwise in the view's yaw) that `from` lies in,
// seen from `at`.
std::uint8_t sector_towards(const world::Position& at, const world::Position& from) {
    // The vector points from the one hurt to the source, so the sector says where to look, in
    // world yaw and not relative to where the victim faces.
    const auto d = from.difference(at);
    const double bearing = std::atan2(d[0], d[2]);
    // Rounding centres each sector on its bearing. A source due +x has a bearing of a quarter
    // turn, which gives 4; one due -x gives -4.
    const long sector = std::lround(bearing / (2.0 * kPi / 16.0));
    // The remainder of a negative number is negative in C++, so 16 is added before the second
    // remainder: -4 becomes 12, and both -8 and 8 become 8.
    return static_cast<std::uint8_t>(((sector % 16) + 16) % 16);
}

// A player who has set no name still shows up in the feed, the chat and the roster, as "Player 7"
// for the id 7.
std::string display_name(const MatchPlayer& p) {
    return p.name.empty() ? "Player " + std::to_string(p.id) : p.name;
}

}  // namespace

// The order of the returned list is a contract with name_match_events, which numbers the events by
// their place in it: shot, hit, kill, burst.
std::vector<defs::EventDef> match_events(const std::string& spark_model, const std::string& debris_model,
                                         const std::string& fire_model) {
    defs::Burst flash;
    flash.model = spark_model;
    flash.anchor = defs::BurstAnchor::Muzzle;
    flash.count = 6;
    flash.lifetime_ms = 80;
    flash.size = {0.04f, 0.12f};
    flash.speed = 2.0f;
    flash.spread = 0.3f;
    defs::EventDef shot;
    shot.id = "shot";
    shot.local = defs::LocalCue::Fire;
    shot.camera_kick = 0.3f;
    shot.particles = {flash};

    defs::Burst debris;
    debris.model = debris_model;
    debris.count = 10;
    debris.lifetime_ms = 600;
    debris.size = {0.05f, 0.15f};
    debris.speed = 3.0f;
    debris.lift = 2.0f;
    debris.gravity = 9.0f;
    debris.spread = 1.0f;
    // The debris model is white, so the colour of the struck voxel shows unchanged.
    debris.voxel_color = true;
    defs::EventDef hit;
    hit.id = "hit";
    hit.particles = {debris};

    defs::EventDef kill;
    kill.id = "kill";
    // The names come from announce, which fills in actor, target and weapon for each event.
    kill.text = "{actor} killed {target} ({weapon})";
    kill.feed = defs::FeedKind::Combat;
    kill.notice = defs::Audience::Target;

    // A grenade going off: a flash, a kick of the camera, a ball of fire and
    // earth thrown up where it rested (the content has no sound to play).
    defs::Burst fire;
    fire.model = fire_model;
    fire.count = 24;
    fire.lifetime_ms = 450;
    fire.size = {0.2f, 0.6f};
    fire.speed = 5.0f;
    fire.lift = 1.0f;
    fire.drag = 2.0f;
    fire.spread = 1.0f;
    // Copied from the debris of a bullet, so it keeps the model, the sizes, the gravity and the
    // voxel's colour; only the count, the lifetime and the speeds differ.
    defs::Burst earth = debris;
    earth.count = 20;
    earth.lifetime_ms = 900;
    earth.speed = 5.0f;
    earth.lift = 4.0f;
    defs::EventDef burst;
    burst.id = "burst";
    burst.camera_kick = 0.6f;
    burst.flash_ms = 120;
    burst.particles = {fire, earth};
    // A new event belongs at the end, with its own line in name_match_events; put in between, it
    // would shift the numbers of those after it.
    return {shot, hit, kill, burst};
}

// `first` is the index the first of match_events' entries has in the content. With 5, a shot is 5,
// a hit 6, a kill 7 and a burst 8.
void name_match_events(MatchSetup& setup, std::uint32_t first) {
    setup.fire_event = first;
    setup.hit_event = first + 1;
    setup.kill_event = first + 2;
    setup.burst_event = first + 3;
}

// The argument has been moved from by the time the body runs, so the body reads setup_ and not
// setup.
MatchPlay::MatchPlay(MatchSetup setup) : setup_(std::move(setup)) {
    // Terrain revisions count on from the one the served world has.
    revision_ = setup_.revision;
    // One flag per team, whether or not the team has a base; the loops over flags check for the
    // base themselves.
    flags_.resize(setup_.content.teams());
}

// The lowest id from the setup's session upwards that no player holds now. The id is not reserved:
// two calls without a join in between return the same one. An id is free again once its player
// leaves.
std::uint64_t MatchPlay::free_session() const {
    std::uint64_t id = setup_.session;
    while (players_.contains(id)) ++id;
    return id;
}

// The player is in the match from here on but spawns only with its first choice of a weapon.
// Joining under an id in use replaces that player, its score included.
void MatchPlay::join(std::uint64_t id, const sim::PlayerBody& body) {
    MatchPlayer p;
    p.id = id;
    p.combat = protocol::CombatState::initial(setup_.content.weapons());
    p.body = body;
    players_[id] = std::move(p);
}

// Its flag goes home at once. Its grenades fly on, but burst finds no owner for them and so they
// hurt nobody; smoke is still released.
void MatchPlay::leave(std::uint64_t id) {
    players_.erase(id);
    for (auto& flag : flags_) {
        if (flag.carrier == id) flag.carrier = 0;
    }
}

// Null for an unknown id, which covers the 0 of a flag nobody carries.
const MatchPlayer* MatchPlay::player(std::uint64_t id) const {
    const auto found = players_.find(id);
    return found == players_.end() ? nullptr : &found->second;
}

// Starts a new life, from answer when a weapon is chosen and from step when the respawn count
// ends. The team must be settled before the position is taken, since the spawn point is looked up
// by team.
void MatchPlay::spawn(MatchPlayer& p) {
    auto& c = p.combat;
    // A team chosen while alive is joined at this spawn.
    if (p.next_team) c.team = *p.next_team;
    // The wish is cleared both in the server's record and in the replicated combat state; one left
    // over would show or repeat a change already made.
    p.next_team.reset();
    c.next_team.reset();
    c.respawn_ticks = 0;
    c.fraction = 1.0f;
    p.spawned_at = tick_;
    // The life number tells lives apart: edit refuses a request made in an earlier one, and 0
    // stands for a player who has not spawned yet.
    c.life = static_cast<std::uint16_t>(c.life + 1);
    c.health = kFullHealth;
    c.max_health = kFullHealth;
    c.reload_ticks = 0;
    c.blocks = kBlocks;
    // Every weapon is refilled, not just the one in hand. The counts are capped to what their
    // fields hold here, so a magazine of 300 starts at 255; a slot without a weapon gets none.
    for (std::size_t i = 0; i < c.magazine.size(); ++i) {
        const auto* w = weapon(static_cast<std::uint8_t>(i));
        c.magazine[i] = w != nullptr ? static_cast<std::uint8_t>(std::min<std::uint32_t>(w->magazine, 255)) : 0;
        c.reserve[i] = w != nullptr ? static_cast<std::uint16_t>(std::min<std::uint32_t>(w->reserve.value_or(0), 4095)) : 0;
    }
    p.respawn_ticks = 0;
    // A fresh body drops the speed and posture of the last life. A team without a spawn point
    // leaves it at the default position.
    p.body = sim::PlayerBody{};
    if (c.team < setup_.spawns.size()) p.body.position = setup_.spawns[c.team];
    p.body.grounded = true;
}

// Applies one input of one player: first the movement, then the air, then what the trigger does.
// Automatic fire and throwing therefore start from where the player stands after this input. An
// unknown id has no effect.
std::vector<Delivery> MatchPlay::input(std::uint64_t id, const sim::TickInput& input) {
    std::vector<Delivery> out;
    const auto found = players_.find(id);
    if (found == players_.end()) return out;
    MatchPlayer& p = found->second;
    p.input = input;
    // This count is the clock for charging a throw and for automatic fire. It runs with the
    // player's inputs, not with the match's ticks.
    ++p.inputs;
    // The colour a player builds with is the one its input carries.
    p.combat.block_color = input.reserved;
    const net::PredictionWorld at{*setup_.world, setup_.content, setup_.weather, {}};
    // The net library's own prediction step moves the body here, so a client predicting with the
    // same step, input and world comes to the same place.
    net::predict_own_step(p.body, p.combat, input, 0, sim::player_eye(p.body), at);
    if (alive(p)) {
        // Judged at the eye and not the feet, so wading costs no air.
        const bool under = setup_.world->water_depth_below(sim::player_eye(p.body)) > 0.0f;
        p.combat.fraction = std::clamp(p.combat.fraction + (under ? -kAirSpent : kAirTaken), 0.0f, 1.0f);
    }
    // Death forgets a held trigger, so a gun does not fire on by itself after the respawn. A
    // grenade primed before is lost, as prime has already taken it from the magazine.
    if (!alive(p)) {
        p.next_shot.reset();
        p.primed.reset();
        return out;
    }
    // Letting go of the trigger throws what was primed, the faster the
    // longer it was held.
    if (p.primed && !input.primary) {
        // Copied out before the reset. The weapon is the one that was primed, so changing tools
        // while holding the trigger still throws the grenade.
        const auto [weapon_index, since] = *p.primed;
        p.primed.reset();
        const defs::WeaponDef* w = weapon(weapon_index);
        if (w != nullptr && w->throwing) {
            // The count difference is the time held: primed at input 100 and let go at 130, the
            // throw has 30 inputs of charge.
            throw_grenade(p, weapon_index, input.yaw, input.pitch, throw_speed(*w->throwing, p.inputs - since));
        }
    }
    // An automatic gun fires on at its interval while the trigger is held.
    if (p.next_shot && !input.primary) p.next_shot.reset();
    if (p.next_shot && p.inputs >= *p.next_shot) {
        // Looked up again for each shot, because the player may have changed tools or emptied the
        // magazine since the last one.
        const defs::WeaponDef* w = weapon(p.combat.weapon);
        if (w == nullptr || !w->automatic || w->mechanism != defs::WeaponMechanism::Hitscan ||
            p.combat.weapon >= p.combat.magazine.size() || p.combat.magazine[p.combat.weapon] == 0) {
            p.next_shot.reset();
        } else {
            --p.combat.magazine[p.combat.weapon];
            // At least one input lies between shots. With an interval of 6, a shot at input 100 is
            // followed by one at 106.
            p.next_shot = p.inputs + std::max<std::uint16_t>(w->interval, 1);
            (void)shoot(p, input.yaw, input.pitch, out);
        }
    }
    return out;
}

// Only reported in the roster; an unknown id is ignored.
void MatchPlay::set_ping(std::uint64_t id, std::uint16_t milliseconds) {
    if (const auto found = players_.find(id); found != players_.end()) found->second.ping = milliseconds;
}

// Takes health from a living player and, at zero, makes the death complete: counts, feed, respawn
// and flag. Callers must check that the victim is alive, or one death would count twice. The
// shooter may be the victim itself, as with a player's own grenade.
void MatchPlay::hurt(MatchPlayer& victim, MatchPlayer& shooter, std::uint8_t weapon, std::uint32_t damage,
                     const std::optional<world::Position>& from, std::vector<Delivery>& out) {
    if (damage == 0) return;
    auto& c = victim.combat;
    // The one hurt hears of it: its life, the damage in quarters of full
    // health (1 to 4), and where it came from.
    protocol::social::DamageFeedback feedback;
    feedback.subject = victim.id;
    feedback.strength = c.life;
    // Rounded up to whole quarters: 25 damage gives 1, 26 gives 2, and 300 is cut to 4.
    feedback.kind = static_cast<std::uint8_t>(std::clamp<std::uint32_t>((damage * 4 + kFullHealth - 1) / kFullHealth, 1, 4));
    if (from) feedback.direction = protocol::social::DamageDirection{sector_towards(victim.body.position, *from), false};
    out.push_back(Delivery{victim.id, event_message(feedback)});
    // Compared before subtracting, since the unsigned difference would wrap to a huge number on
    // overkill.
    c.health = static_cast<std::uint8_t>(c.health > damage ? c.health - damage : 0);
    if (c.health != 0) return;
    ++c.deaths;
    // Killing oneself counts as a death but not as a kill.
    if (&victim != &shooter) ++shooter.combat.kills;
    announce(setup_.kill_event, shooter, weapon, &victim, victim.body.position, static_cast<std::int32_t>(damage), out);
    // step counts the first of these down and copies it to the second, which is the one the client
    // sees.
    victim.respawn_ticks = kRespawnTicks;
    c.respawn_ticks = kRespawnTicks;
    for (auto& flag : flags_) {
        if (flag.carrier == victim.id) flag.carrier = 0;
    }
}

// Every terrain change goes through here, so that the world, the revisions and the message agree.
// A cell outside the world, or one the world does not set, uses up no revision and sends nothing.
void MatchPlay::change_cell(const world::Cell3& cell, world::Voxel voxel, std::vector<Delivery>& out) {
    auto& w = *setup_.world;
    const auto relative = w.relative(cell);
    // The shift binds tighter than the or: the material goes in the upper 32 bits, the value in
    // the lower.
    if (!relative || !w.set_voxel(cell, voxel.value | std::uint64_t{voxel.material} << 32)) return;
    const std::array<std::uint64_t, 3> target{(*relative)[0], (*relative)[1], (*relative)[2]};
    const auto page = protocol::page_of(target);
    const auto found = page_revisions_.find(page);
    protocol::Change change;
    change.sequence = ++sequence_;
    // Revisions are counted over the whole match but chained per page. Served at 10, a change on
    // page A goes 10 to 11, one on page B 10 to 12, and the next on A 11 to 13.
    change.previous = found == page_revisions_.end() ? setup_.revision : found->second;
    change.revision = ++revision_;
    change.target = target;
    change.block = protocol::Block{voxel.value, voxel.material};
    page_revisions_[page] = revision_;
    // Only the newest change of a cell is kept, so the list for a late joiner grows with the cells
    // touched and not with the edits made.
    latest_changes_[target] = change;
    out.push_back(Delivery{0, protocol::TerrainChange{0, setup_.epoch, change}});
}

// Gives one who starts from the served world what it takes to catch up. Changes overwritten since
// are missing from the list, so each page's chain has to be linked anew.
std::vector<protocol::Change> MatchPlay::changes_since_served() const {
    std::vector<protocol::Change> out;
    out.reserve(latest_changes_.size());
    for (const auto& [cell, change] : latest_changes_) out.push_back(change);
    // The map is ordered by cell; the chain below needs the order in which the changes were made.
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.revision < b.revision; });
    // A page's last change is its latest revision, which the changes still
    // to come build on.
    std::map<protocol::PageKey, std::uint64_t> page_revisions;
    for (auto& change : out) {
        const auto page = protocol::page_of(change.target);
        const auto found = page_revisions.find(page);
        // Say two cells of one page changed at 11 and 12 and the first again at 13. Only 12 and 13
        // remain, and 12 still names 11 as its previous. Here it gets the served revision, 10, and
        // 13 gets 12.
        change.previous = found == page_revisions.end() ? setup_.revision : found->second;
        page_revisions[page] = change.revision;
    }
    return out;
}

// One hit from a gun or a melee tool, whatever its damage: two hits break a block. Air and cells
// without a known voxel are left alone.
void MatchPlay::damage_block(const world::Cell3& cell, std::vector<Delivery>& out) {
    const auto voxel = setup_.world->voxel_at(cell);
    // A protected block (one that carries no damage) stands, so nobody digs
    // through the floor.
    if (!voxel || voxel->value == 0 || (voxel->value >> 24 & 3) == 3) return;
    // A sound block takes damage, keeping its colour and material; a
    // damaged one breaks.
    if ((voxel->value >> 26) == 0) {
        // The mask keeps the low 24 bits, the colour; the solid bit must be set again because the
        // mask drops it. The damage mark makes the test above fail at the next hit.
        change_cell(cell, world::Voxel{(voxel->value & 0xFFFFFFu) | world::kSolidBit | kDamaged, voxel->material}, out);
    } else {
        // An empty voxel is air.
        change_cell(cell, world::Voxel{}, out);
    }
}

// Puts one event in everybody's feed. An event the setup gives no number is skipped, so callers
// need not check.
void MatchPlay::announce(std::optional<std::uint32_t> event, const MatchPlayer& actor, std::uint8_t weapon,
                         const MatchPlayer* target, const world::Position& at, std::int32_t value,
                         std::vector<Delivery>& out) const {
    if (!event) return;
    protocol::social::FeedEvent e;
    e.presentation = *event;
    e.anchor = 0;
    e.weapon = weapon;
    e.actor = actor.id;
    e.actor_name = display_name(actor);
    if (target != nullptr) {
        e.target = target->id;
        e.target_name = display_name(*target);
    } else {
        e.target_name = "-";
    }
    // A player without a chosen team leaves the field unset, rather than passing the default team
    // off as its own.
    if (actor.teamed) e.team = actor.combat.team;
    e.position = at;
    e.value = value;
    out.push_back(Delivery{0, event_message(std::move(e))});
}

// Resolves one shot along one ray and returns the pellets that hit a player, or 0 for terrain and
// misses. It takes no ammunition: fire and input have done so before they call it.
std::uint8_t MatchPlay::shoot(MatchPlayer& p, float yaw, float pitch, std::vector<Delivery>& out) {
    const defs::WeaponDef* w = weapon(p.combat.weapon);
    const defs::HumanoidDef* humanoid = setup_.content.nth<defs::HumanoidDef>(0);
    if (w == nullptr) return 0;
    const auto eye = sim::player_eye(p.body);
    const sim::Vec3f ray = vec3f(direction_of(yaw, pitch));
    // Told before the outcome is known, so the watcher hears of misses too.
    if (watcher_) watcher_(Discharge{p.id, p.combat.weapon, false, eye, direction_of(yaw, pitch)});
    announce(setup_.fire_event, p, p.combat.weapon, nullptr, eye, 0, out);
    // The shot meets the nearest enemy whose posed hit boxes its ray enters
    // before the terrain stops it; else the block that stops it.
    float reach = w->range;
    // The wall is found first because its distance limits the search for players: nobody behind it
    // can be hit.
    const auto wall = setup_.world->cast_ray_hit(eye, ray, reach);
    if (wall.state == world::RayCast::kKnown) reach = wall.hit.distance;
    MatchPlayer* victim = nullptr;
    for (auto& [id, other] : players_) {
        // Without a humanoid in the content there are no hit boxes, and shots meet only terrain.
        // Team-mates neither take damage nor stop the ray.
        if (humanoid == nullptr || id == p.id || !alive(other) || other.combat.team == p.combat.team) continue;
        // Posed by the other player's last input, so the boxes turn with where it looks.
        const sim::BodyPose pose{other.body, other.input.yaw, other.input.pitch};
        const sim::PartHit hit = sim::ray_hit_model(eye, ray, sim::pose_hit_model(pose, *humanoid), reach);
        if (hit.part == sim::BodyPart::None) continue;
        // Shortening the reach makes the nearest win whatever the order of the players. With a
        // wall at 20 and enemies at 15 and 8, the reach goes 20, 15, 8; met in the other order,
        // the one at 15 is out of reach.
        reach = hit.at;
        victim = &other;
    }
    // Empty when the point cannot be expressed as a position; the damage is still done, only the
    // hit event is left out.
    const auto struck = eye.translate({double{ray[0]} * reach, double{ray[1]} * reach, double{ray[2]} * reach});
    if (victim == nullptr) {
        if (wall.state != world::RayCast::kKnown) return 0;
        // Reached only when no player was nearer than the wall.
        damage_block(wall.hit.cell, out);
        if (struck) announce(setup_.hit_event, p, p.combat.weapon, nullptr, *struck, 0, out);
        return 0;
    }
    // Every pellet of a shot follows the one ray.
    const std::uint32_t pellets = std::max<std::uint32_t>(w->pellets, 1);
    // A weapon of 8 damage and 10 pellets does 80 to whomever the ray meets.
    if (struck) {
        announce(setup_.hit_event, p, p.combat.weapon, victim, *struck, static_cast<std::int32_t>(w->damage * pellets),
                 out);
    }
    hurt(*victim, p, p.combat.weapon, w->damage * pellets, p.body.position, out);
    return static_cast<std::uint8_t>(std::min<std::uint32_t>(pellets, 255));
}

// Puts a grenade in flight from the thrower's eye; step moves it from then on. Like shoot, it
// leaves the magazine to its callers.
void MatchPlay::throw_grenade(MatchPlayer& p, std::uint8_t weapon_index, float yaw, float pitch, float speed) {
    const defs::WeaponDef* w = weapon(weapon_index);
    if (w == nullptr) return;
    const auto dir = direction_of(yaw, pitch);
    if (watcher_) watcher_(Discharge{p.id, weapon_index, true, sim::player_eye(p.body), dir});
    const float up = w->projectile ? w->projectile->upward_speed : 0.0f;
    Grenade g;
    g.record.id = next_grenade_++;
    g.record.owner = p.id;
    // The team at the moment of the throw: if the thrower changes sides before the burst, whom it
    // spares does not change.
    g.record.team = p.combat.team;
    g.record.weapon = weapon_index;
    g.record.position = sim::player_eye(p.body);
    g.record.velocity = {static_cast<float>(dir[0]) * speed, static_cast<float>(dir[1]) * speed + up,
                         static_cast<float>(dir[2]) * speed};
    // At least one tick, because step counts down before it compares with zero; a fuse starting at
    // zero would miss the end.
    g.remaining = w->throwing && w->throwing->fuse_ticks > 0 ? w->throwing->fuse_ticks : 1;
    g.record.fuse = sim::fuse::Timed{g.remaining};
    grenades_.push_back(g);
}

// Takes the grenade from the magazine now and notes when; the throw follows in input once the
// trigger is up. The result comes in as applied, so only refusals set it.
void MatchPlay::prime(MatchPlayer& p, protocol::ActionResult& result) {
    auto& c = p.combat;
    const defs::WeaponDef* w = weapon(c.weapon);
    // One primed already blocks a second, which would overwrite the first and lose it.
    if (!alive(p) || w == nullptr || !w->throwing || p.primed) {
        result.outcome = protocol::ActionOutcome::Unavailable;
        return;
    }
    if (c.weapon >= c.magazine.size() || c.magazine[c.weapon] == 0) {
        result.outcome = protocol::ActionOutcome::Empty;
        return;
    }
    --c.magazine[c.weapon];
    p.primed = std::pair{c.weapon, p.inputs};
}

// Handles a request to fire by the kind of weapon in hand. Building tools are refused here, since
// blocks are placed through edit.
void MatchPlay::fire(MatchPlayer& p, const protocol::ActionRequest& request, protocol::ActionResult& result,
                     std::vector<Delivery>& out) {
    auto& c = p.combat;
    const defs::WeaponDef* w = weapon(c.weapon);
    if (!alive(p) || w == nullptr || w->mechanism == defs::WeaponMechanism::Build ||
        w->mechanism == defs::WeaponMechanism::Utility) {
        result.outcome = protocol::ActionOutcome::Unavailable;
        return;
    }
    if (w->mechanism == defs::WeaponMechanism::Melee) {
        const auto cast = setup_.world->cast_ray_hit(sim::player_eye(p.body), vec3f(direction_of(request.yaw, request.pitch)),
                                                     w->range);
        // A swing that meets nothing is still an applied action, with no hits.
        if (cast.state != world::RayCast::kKnown) return;
        const auto voxel = setup_.world->voxel_at(cast.hit.cell);
        if (!voxel || voxel->value == 0) return;
        // Says that a block was struck, including a protected one that damage_block leaves as it
        // is.
        result.hits = 1;
        damage_block(cast.hit.cell, out);
        return;
    }
    if (c.weapon >= c.magazine.size() || c.magazine[c.weapon] == 0) {
        result.outcome = protocol::ActionOutcome::Empty;
        return;
    }
    // Paid once for both kinds below, before either can discharge.
    --c.magazine[c.weapon];
    if (w->mechanism == defs::WeaponMechanism::Projectile) {
        // Fired rather than primed: thrown at once, as if let go as soon as
        // it was primed.
        throw_grenade(p, c.weapon, request.yaw, request.pitch, w->throwing ? throw_speed(*w->throwing, 0) : 0.0f);
        return;
    }
    result.hits = shoot(p, request.yaw, request.pitch, out);
    // The request fires only the first shot; input fires the rest while the trigger is held.
    if (w->automatic) p.next_shot = p.inputs + std::max<std::uint16_t>(w->interval, 1);
}

// Places or removes one block. Nothing is changed or spent until every test has passed, so each
// refusal leaves the match as it was.
protocol::EditOutcome MatchPlay::edit(MatchPlayer& p, const protocol::EditRequest& request,
                                      std::vector<Delivery>& out) {
    using protocol::EditOutcome;
    // The life must match, so that a request sent before a death does not act in the next life.
    if (!alive(p) || request.life != p.combat.life) return EditOutcome::Unavailable;
    const world::Cell3 cell{request.cell.x, request.cell.y, request.cell.z};
    const auto voxel = setup_.world->voxel_at(cell);
    if (!voxel) return EditOutcome::Invalid;
    const auto centre = world::Position::create(cell, {0.5f, 0.5f, 0.5f});
    const auto eye = sim::player_eye(p.body);
    if (!centre) return EditOutcome::Invalid;
    const auto d = centre->difference(eye);
    // A centre 6 cells away and 3 up is about 6.7 off and refused, though its near side is closer.
    if (std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) > kEditReach) return EditOutcome::OutOfReach;
    if (!request.place) {
        if (voxel->value == 0) return EditOutcome::Invalid;
        if ((voxel->value >> 24 & 3) == 3) return EditOutcome::Protected;
        // Removing a block does not add to the player's count; a spawn refills it.
        change_cell(cell, world::Voxel{}, out);
        return EditOutcome::Applied;
    }
    if (voxel->value != 0) return EditOutcome::Occupied;
    if (p.combat.blocks == 0) return EditOutcome::Unavailable;
    for (const auto& [id, other] : players_) {
        // The dead do not keep a block from being placed.
        if (!alive(other)) continue;
        const auto rel = centre->difference(other.body.position);
        // Half a body plus half a block: nearer than this on both horizontal axes, the two
        // overlap. Upwards the test runs from the position of the body to its standing height. The
        // comparisons are strict, so a block just touching, such as one right under the feet, is
        // allowed.
        const double reach = sim::kBodyHalfWidth + 0.5;
        if (std::fabs(rel[0]) < reach && std::fabs(rel[2]) < reach && rel[1] > -0.5 &&
            rel[1] < sim::kStandingHeight + 0.5) {
            return EditOutcome::Obstructed;
        }
    }
    --p.combat.blocks;
    const auto& colour = p.input.reserved;
    // The first colour byte goes lowest: 0x10, 0x20, 0x30 becomes 0x302010.
    const std::uint32_t value = colour[0] | std::uint32_t{colour[1]} << 8 | std::uint32_t{colour[2]} << 16;
    change_cell(cell, world::Voxel{value | world::kSolidBit, 0}, out);
    return EditOutcome::Applied;
}

// Answers one request. The last reply of each kind is remembered, so a request sent again gets the
// same reply and is not carried out twice. The sender's reply is put in front of the deliveries
// the request caused.
std::vector<Delivery> MatchPlay::answer(std::uint64_t id, const protocol::GameMessage& request) {
    std::vector<Delivery> out;
    const auto found = players_.find(id);
    if (found == players_.end()) return out;
    MatchPlayer& player = found->second;
    auto& c = player.combat;
    if (const auto* social = std::get_if<protocol::Social>(&request)) {
        const auto* r = std::get_if<soc::Request>(&social->body);
        if (r == nullptr) return out;
        // Only the newest sequence number is remembered; anything else is treated as a new
        // request.
        if (player.last_reply && std::get<soc::Reply>(player.last_reply->body).sequence == r->sequence) {
            out.push_back({id, *player.last_reply});
            return out;
        }
        auto result = soc::Result::Accepted;
        if (const auto* team = std::get_if<soc::SelectTeam>(&r->request)) {
            if (team->team >= setup_.content.teams()) {
                result = soc::Result::Denied;
            } else if (player.teamed && alive(player) && team->team != c.team) {
                // A living player changes sides at its next spawn.
                player.next_team = team->team;
            } else if (player.teamed && alive(player)) {
                // Choosing the team one is on takes back a change still waiting.
                player.next_team.reset();
            } else {
                // Without a team, or dead, there is no life to finish first, so the choice holds
                // at once.
                c.team = team->team;
                player.teamed = true;
                player.next_team.reset();
            }
        } else if (std::holds_alternative<soc::KeepTeam>(r->request)) {
            player.next_team.reset();
        } else if (const auto* name = std::get_if<soc::SetName>(&r->request)) {
            player.name = name->name;
        } else if (const auto* chat = std::get_if<soc::Chat>(&r->request)) {
            // Chat lines are appended to the deliveries; the reply still goes in front of them
            // below.
            result = relay_chat(player, *chat, out);
        }
        player.last_reply = protocol::Social{social->session, social->social_epoch, soc::Reply{r->sequence, result}};
        out.insert(out.begin(), Delivery{id, *player.last_reply});
        return out;
    }
    if (const auto* e = std::get_if<protocol::EditRequest>(&request)) {
        if (!player.last_edit || player.last_edit->request != e->request) {
            const auto outcome = edit(player, *e, out);
            // Made after the edit, so the revision includes the change it caused.
            player.last_edit = protocol::EditResult{e->session, e->epoch, e->request, outcome, revision_};
        }
        out.insert(out.begin(), Delivery{id, *player.last_edit});
        return out;
    }
    const auto* a = std::get_if<protocol::ActionRequest>(&request);
    if (a == nullptr) return out;
    if (player.last_result && player.last_result->request == a->request) {
        out.push_back({id, *player.last_result});
        return out;
    }
    // Starts as applied; the branches below only set what went wrong or was hit.
    protocol::ActionResult result{a->session, a->epoch, a->request, protocol::ActionOutcome::Applied, 0, 0};
    const auto weapon_ok = [&](std::uint8_t w) { return weapon(w) != nullptr; };
    if (const auto* choice = std::get_if<act::ChooseWeapon>(&a->action)) {
        if (weapon_ok(choice->weapon)) {
            c.weapon = choice->weapon;
            // Choosing anew counts as a death of the life before.
            if (c.life > 0) ++c.deaths;
            spawn(player);
        } else {
            result.outcome = protocol::ActionOutcome::Unavailable;
        }
    } else if (const auto* tool = std::get_if<act::SelectTool>(&a->action)) {
        if (weapon_ok(tool->slot)) {
            // Changing tools keeps the life, the position and the ammunition, unlike choosing a
            // weapon.
            c.weapon = tool->slot;
        } else {
            result.outcome = protocol::ActionOutcome::Unavailable;
        }
    } else if (std::holds_alternative<act::Fire>(a->action)) {
        fire(player, *a, result, out);
    } else if (std::holds_alternative<act::Prime>(a->action)) {
        prime(player, result);
    } else if (std::holds_alternative<act::Reload>(a->action) && weapon_ok(c.weapon)) {
        // Fills the magazine at once. The condition above has made sure that the weapon exists, so
        // its pointer can be used directly.
        c.magazine[c.weapon] = static_cast<std::uint8_t>(std::min<std::uint32_t>(weapon(c.weapon)->magazine, 255));
    } else {
        result.outcome = protocol::ActionOutcome::Unavailable;
    }
    player.last_result = result;
    out.insert(out.begin(), Delivery{id, result});
    return out;
}

// Replaces a smoke grenade that has gone off by a field of densities. Other grenades, and places
// where no field fits, leave nothing.
void MatchPlay::release_smoke(const Grenade& grenade) {
    const defs::WeaponDef* w = weapon(grenade.record.weapon);
    if (w == nullptr || !w->smoke) return;
    const auto extent = sim::smoke_field_extent(*setup_.world, grenade.record.position, w->smoke->radius);
    if (!extent) return;
    Smoke s;
    s.record.id = grenade.record.id;
    s.record.weapon = grenade.record.weapon;
    s.record.position = grenade.record.position;
    s.record.corner = extent->corner;
    s.record.dims = extent->dims;
    // A ball of the smoke's radius (two samples a cell), densest at the
    // grenade.
    s.record.density.resize(protocol::smoke_sample_count(extent->dims));
    // The grenade's place in cells from the field's corner; doubled below, as there are two
    // samples to a cell. The added half takes the middle of each sample.
    const auto rel = grenade.record.position.relative_to(extent->corner);
    // The radius in samples, so that r is 0 at the grenade and 1 at the edge. With a radius of 3
    // cells this is 6: a sample 3 away has r = 0.5 and a density of 128.
    const double samples = 2.0 * w->smoke->radius;
    std::size_t i = 0;
    for (int z = 0; z < extent->dims[2]; ++z) {
        for (int y = 0; y < extent->dims[1]; ++y) {
            for (int x = 0; x < extent->dims[0]; ++x) {
                const double dx = x + 0.5 - 2.0 * rel[0];
                const double dy = y + 0.5 - 2.0 * rel[1];
                const double dz = z + 0.5 - 2.0 * rel[2];
                const double r = std::sqrt(dx * dx + dy * dy + dz * dz) / samples;
                // Written with x running fastest, then y, then z; the one running index relies on
                // this order of the loops.
                s.record.density[i++] = static_cast<std::uint8_t>(r >= 1.0 ? 0 : std::lround(255 * (1.0 - r)));
            }
        }
    }
    // Ten seconds give 599. step raises the age before it compares, so the field goes in the step
    // in which its age reaches this.
    s.lifetime = static_cast<std::uint32_t>(w->smoke->lifetime_seconds * 60) - 1;
    smoke_.push_back(std::move(s));
}

// Advances the match by one tick, apart from the players' movement, which comes through input.
// Respawns run first, so a player back this tick can already be hurt by a burst or take a flag.
std::vector<Delivery> MatchPlay::step() {
    std::vector<Delivery> out;
    ++tick_;
    for (auto& [id, p] : players_) {
        // Passes over those who have not spawned, the living, and those with no count running.
        if (p.combat.life == 0 || p.combat.health != 0 || p.respawn_ticks == 0) continue;
        p.combat.respawn_ticks = --p.respawn_ticks;
        if (p.respawn_ticks == 0) spawn(p);
    }
    // Before the grenades, so a field released in this step is not aged in it.
    for (auto& s : smoke_) ++s.record.age_ticks;
    std::erase_if(smoke_, [](const Smoke& s) { return s.record.age_ticks >= s.lifetime; });
    // The predicate does the work as well as the choosing: it is called once for each grenade,
    // counts it down, and returns true for one that has gone off.
    std::erase_if(grenades_, [&](Grenade& g) {
        if (--g.remaining == 0) {
            // Both are called for every grenade, and each leaves at once if the weapon has no
            // smoke or no damage.
            release_smoke(g);
            burst(g, out);
            return true;
        }
        // The replicated fuse must follow the server's count, as it is what clients see.
        g.record.fuse = sim::fuse::Timed{g.remaining};
        // In flight until it rests: the simulation's step of a grenade that
        // may rest on a cell, without wind.
        if (const defs::WeaponDef* w = weapon(g.record.weapon); w != nullptr && w->projectile) {
            (void)sim::sweep_anchored_projectile(g.record.position, g.record.velocity, g.record.anchor, *setup_.world,
                                                 *w->projectile, {0.0f, 0.0f, 0.0f});
        }
        return false;
    });
    // The index is the team that owns the flag, not the one carrying it.
    for (std::size_t team = 0; team < flags_.size() && team < setup_.bases.size(); ++team) {
        Flag& flag = flags_[team];
        if (flag.carrier != 0) {
            const auto carrier = players_.find(flag.carrier);
            if (carrier == players_.end() || !alive(carrier->second)) {
                flag.carrier = 0;
                continue;
            }
            const std::uint8_t own = carrier->second.combat.team;
            // A capture needs the carrier's own flag at home. The range test comes first, as it
            // guards the index.
            const bool home = own < flags_.size() && flags_[own].carrier == 0 && own < setup_.bases.size();
            if (home && horizontal(carrier->second.body.position, setup_.bases[own]) <= kFlagReach) {
                // The carrier's team scores, while the flag it brought goes home with a new
                // generation. If a player of team 0 brings in the flag of team 1, team 0 gains the
                // point and team 1's generation goes up.
                ++flags_[own].score;
                ++flag.generation;
                flag.carrier = 0;
            }
            // A flag that was carried is not up for taking in the same step, even if it has just
            // gone home.
            continue;
        }
        for (const auto& [id, p] : players_) {
            // Touching one's own flag does nothing.
            if (!alive(p) || p.combat.team == team) continue;
            if (horizontal(p.body.position, setup_.bases[team]) <= kFlagReach) {
                // The first player found in reach takes it; the loop ends so that there is one
                // carrier.
                flag.carrier = id;
                break;
            }
        }
    }
    return out;
}

world::Position MatchPlay::burst_point(const Grenade& grenade) const {
    // A grenade rests with its middle a radius above the ground: the burst
    // is announced on the ground beneath, so that the earth it throws up
    // takes the colour of the voxel just below the event. One that goes off
    // in the air keeps its own place.
    const defs::WeaponDef* w = weapon(grenade.record.weapon);
    const float radius = w != nullptr && w->projectile ? w->projectile->radius : 0.0f;
    // Just long enough to find the ground under a resting grenade: with a radius of 0.25 it looks
    // 0.75 down.
    const auto below = setup_.world->cast_ray_hit(grenade.record.position, {0.0f, -1.0f, 0.0f}, radius + 0.5f);
    if (below.state != world::RayCast::kKnown) return grenade.record.position;
    return grenade.record.position.translate({0.0, -static_cast<double>(below.hit.distance), 0.0})
        .value_or(grenade.record.position);
}

// Announces the explosion and hurts those around. A weapon without damage, such as smoke, and one
// whose thrower has left do nothing here.
void MatchPlay::burst(const Grenade& grenade, std::vector<Delivery>& out) {
    const defs::WeaponDef* w = weapon(grenade.record.weapon);
    const auto owner = players_.find(grenade.record.owner);
    if (w == nullptr || w->damage == 0 || owner == players_.end()) return;
    announce(setup_.burst_event, owner->second, grenade.record.weapon, nullptr, burst_point(grenade),
             static_cast<std::int32_t>(w->damage), out);
    // Its thrower and the enemies near it are hurt, the more the nearer.
    for (auto& [id, other] : players_) {
        // The thrower is not spared by its own grenade, but its team-mates are.
        if (!alive(other) || (id != owner->first && other.combat.team == grenade.record.team)) continue;
        // Measured to a point one cell above the body's position, nearer its middle than its feet.
        const auto centre = other.body.position.translate({0.0, 1.0, 0.0});
        if (!centre) continue;
        const auto d = centre->difference(grenade.record.position);
        const double distance = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        if (distance >= kBlastRadius) continue;
        // Falls evenly to nothing at the radius: 100 damage is 75 at one cell and 25 at three.
        // Close to the edge it may round to 0, which hurt ignores.
        const auto damage = static_cast<std::uint32_t>(std::lround(w->damage * (1.0 - distance / kBlastRadius)));
        // The place of the grenade is passed, not that of the thrower, so the victim is pointed to
        // the burst.
        hurt(other, owner->second, grenade.record.weapon, damage, grenade.record.position, out);
    }
}

// Appends the line for its hearers and returns the result that answer puts in the reply to the
// sender.
soc::Result MatchPlay::relay_chat(const MatchPlayer& sender, const soc::Chat& chat, std::vector<Delivery>& out) const {
    // Everyone hears the first channel, the sender's team the second; the
    // content declares no others.
    if (chat.channel > 1) return soc::Result::Unavailable;
    // Without a team there is nobody to address on the second channel.
    if (chat.channel == 1 && !sender.teamed) return soc::Result::Unavailable;
    soc::ChatLine line;
    line.sender = sender.id;
    line.sender_name = display_name(sender);
    line.channel = chat.channel;
    if (sender.teamed) line.team = sender.combat.team;
    line.text = chat.text;
    if (chat.channel == 0) {
        out.push_back(Delivery{0, event_message(line)});
        return soc::Result::Accepted;
    }
    // The sender is on its own team and so hears its line back, as it does on the first channel.
    for (const auto& [id, other] : players_) {
        if (other.teamed && other.combat.team == sender.combat.team) out.push_back(Delivery{id, event_message(line)});
    }
    return soc::Result::Accepted;
}

// What one client is told each time: its own body and combat state in full, and of the others only
// what is needed to draw them. For an unknown id the own part keeps its defaults.
protocol::ReplicatedState MatchPlay::state_for(std::uint64_t id) const {
    protocol::ReplicatedState s;
    s.epoch = setup_.epoch;
    s.revision = revision_;
    s.revision_floor = revision_;
    s.in_play = true;
    if (const MatchPlayer* own = player(id)) {
        s.own_body = own->body;
        s.combat = own->combat;
    }
    for (const auto& [other, p] : players_) {
        // Those who have not spawned are left out; the dead stay in, marked as not alive.
        if (other == id || p.combat.life == 0) continue;
        protocol::ReplicatedPlayer r;
        r.id = other;
        r.position = p.body.position;
        r.yaw = p.input.yaw;
        r.pitch = p.input.pitch;
        r.team = p.combat.team;
        r.life = p.combat.life;
        r.alive = alive(p) ? 1 : 0;
        r.weapon = p.combat.weapon;
        r.block_color = p.input.reserved;
        s.players.push_back(r);
    }
    for (const auto& g : grenades_) s.grenades.push_back(g.record);
    for (const auto& field : smoke_) s.smoke.push_back(field.record);
    s.weather = setup_.weather;
    return s;
}

// A team without a base keeps its entry, marked as having neither anchor nor flag, so the indices
// still match the teams.
protocol::ObjectiveState MatchPlay::objective() const {
    protocol::ObjectiveState m;
    m.epoch = setup_.epoch;
    const std::size_t teams = flags_.size();
    m.record.teams.resize(teams);
    m.anchor_present.assign(teams, false);
    m.flag_present.assign(teams, false);
    for (std::size_t t = 0; t < teams && t < setup_.bases.size(); ++t) {
        auto& team = m.record.teams[t];
        const Flag& flag = flags_[t];
        team.score = flag.score;
        team.generation = flag.generation;
        team.anchor = setup_.bases[t];
        team.flag.carrier = flag.carrier;
        team.flag.position = setup_.bases[t];
        // A carried flag is shown where its carrier is; the position at the base stands when
        // nobody carries it.
        if (const MatchPlayer* carrier = player(flag.carrier)) team.flag.position = carrier->body.position;
        m.anchor_present[t] = true;
        m.flag_present[t] = true;
    }
    return m;
}

protocol::ObserverView MatchPlay::view_for(std::uint64_t id) const {
    protocol::ObserverView v;
    v.epoch = setup_.epoch;
    // A spawned player views its own body on its team, dead or alive: the
    // dead watch their own fall and the respawn count down.
    if (const MatchPlayer* p = player(id); p != nullptr && p->combat.life > 0) {
        // A player who has not spawned gets a view without this subject.
        v.subject = protocol::ObservedSubject{protocol::ObservedSubject::Kind::Team, p->combat.team};
    }
    return v;
}

// What the map shows one player. Nothing is returned if the content declares no navigation or the
// player is unknown; a dead player gets a state without team or subjects.
std::optional<protocol::NavigationState> MatchPlay::navigation_for(std::uint64_t id) const {
    const defs::Navigation* navigation = setup_.content.nth<defs::Navigation>(0);
    const MatchPlayer* own = player(id);
    if (navigation == nullptr || own == nullptr) return std::nullopt;
    protocol::NavigationState n;
    n.epoch = setup_.epoch;
    n.life = own->combat.life;
    n.viewer = id;
    // A side is known only to a living player, on the team its view names.
    if (!alive(*own)) return n;
    n.team = own->combat.team;
    for (const auto& [other, p] : players_) {
        if (!alive(p) || !p.teamed) continue;
        const bool ally = p.combat.team == own->combat.team;
        // Enemies appear only if the content shows them at all times; any other setting hides them
        // here. The viewer itself is among the allies.
        if (!ally && navigation->enemy_players != defs::EnemyVisibility::Always) continue;
        // A player's flag says it is alive.
        n.subjects.push_back(protocol::MapSubject{protocol::SubjectKind::Player, true, other, p.combat.team,
                                                  p.body.position, p.input.yaw});
    }
    for (std::size_t t = 0; t < setup_.bases.size() && t < flags_.size(); ++t) {
        const bool own_team = t == own->combat.team;
        // The bases of other teams have a setting of their own, apart from that of their players.
        if (!own_team && navigation->enemy_anchors != defs::EnemyVisibility::Always) continue;
        n.subjects.push_back(protocol::MapSubject{protocol::SubjectKind::Anchor, false, t,
                                                  static_cast<std::uint8_t>(t), setup_.bases[t], 0.0f});
    }
    return n;
}

// The score table, with the revision number chosen by the caller. It lists everyone who has
// joined, also those without a team or a life.
soc::Roster MatchPlay::roster(std::uint32_t revision) const {
    soc::Roster r;
    r.revision = revision;
    r.title = setup_.title;
    for (const auto& [id, p] : players_) {
        soc::RosterEntry e;
        e.id = id;
        e.name = display_name(p);
        e.team = p.teamed ? p.combat.team : protocol::TEAM_STATE_UNASSIGNED;
        e.kills = p.combat.kills;
        e.deaths = p.combat.deaths;
        e.ping = p.ping;
        // Stays true while a player waits to respawn, since the life number does not go back to 0
        // at death.
        e.ready = p.teamed && p.combat.life > 0;
        r.entries.push_back(std::move(e));
    }
    return r;
}

}  // namespace tovek::test
