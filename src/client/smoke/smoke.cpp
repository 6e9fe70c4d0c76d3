/*
 * Plays two scripted matches against a server with two clients and stops with an error at the
 * first expectation that fails. Both scripts join the clients through the same routine and then
 * drive them through a pair object, which steps them in turn, paces them to the simulation tick
 * and offers waits, shots, walks and edits built on that step. The scripts are order-dependent:
 * positions, ammunition, lives, the carried flag and the world revision left by one stage are the
 * starting point of the next. Results are read from the clients' own copies of the state, often
 * from the one that did not act.
 */
#include "client/smoke/smoke.hpp"

#include <cmath>
#include <cstdio>

#include "client/instant.hpp"
#include "core/printed_form.hpp"
#include "sim/clock.hpp"

namespace tovek::client {

// Yaw is 0 along +z and grows towards +x; pitch is positive upwards. A target offset by (1, 0, 1)
// gives a yaw of pi/4 and a pitch of 0. The ray direction in smoke_build_and_dig uses the same
// convention.
std::pair<float, float> aim_angles(const world::Position& from, const world::Position& to) noexcept {
    const world::Vec3d d = to.difference(from);
    const double yaw = std::atan2(d[0], d[2]);
    const double pitch = std::atan2(d[1], std::sqrt(d[0] * d[0] + d[2] * d[2]));
    return {static_cast<float>(yaw), static_cast<float>(pitch)};
}

bool same_world(const world::World* a, const world::World* b) {
    // Two absent worlds count as equal, an absent and a present one do not.
    if (a == nullptr || b == nullptr) return a == b;
    // Shared material tables match by pointer at once; separate ones are compared by content.
    const bool materials = a->materials == b->materials ||
                           (a->materials && b->materials && *a->materials == *b->materials);
    return a->bounds == b->bounds && a->terrain == b->terrain && a->water == b->water && materials;
}

namespace {

using core::Status;

core::Unexpected<core::Error> failure(std::string text) { return core::fail(core::other_error(std::move(text))); }

// Leaves height out, so a walker on uneven ground can still arrive at a target whose y differs
// from its own.
double horizontal_distance(const world::Position& a, const world::Position& b) noexcept {
    const world::Vec3d d = a.difference(b);
    return std::sqrt(d[0] * d[0] + d[2] * d[2]);
}

double distance(const world::Position& a, const world::Position& b) noexcept {
    const world::Vec3d d = a.difference(b);
    return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

sim::TickInput aimed(float yaw, float pitch, std::int8_t forward = 0) {
    sim::TickInput in;
    in.yaw = yaw;
    in.pitch = pitch;
    in.forward = forward;
    return in;
}

std::string weapon_id_text(std::uint8_t index) { return core::printed_newtype("WeaponId", index); }

// The two clients and the clock they step on.
class Pair {
public:
    // Holds references only: the environment and both clients must outlive the pair.
    Pair(const SmokeEnvironment& env, SmokeClient& a, SmokeClient& b) : env_(env), a(a), b(b) {}

    const SmokeEnvironment& env_;
    SmokeClient& a;
    SmokeClient& b;

    Instant now() const { return env_.clock->now_monotonic(); }

    // One lock-step tick of both clients: A ticks first, unless B walks
    // while A idles (the walker's tick goes first).
    Status<> smoke_step(const sim::TickInput& in_a, const sim::TickInput& in_b, bool b_first = false) {
        const Instant t0 = now();
        SmokeClient& first = b_first ? b : a;
        SmokeClient& second = b_first ? a : b;
        if (auto s = first.tick(b_first ? in_b : in_a, t0); !s) return s;
        if (auto s = second.tick(b_first ? in_a : in_b, now()); !s) return s;
        const Instant t1 = now();
        // A clock that went backwards gives no usable elapsed time, so a whole tick is slept.
        if (t1 < t0) {
            env_.sleep(std::chrono::nanoseconds(sim::TICK_NANOS));
        } else {
            const auto elapsed = t1 - t0;
            if (elapsed < std::chrono::seconds(1) && elapsed < std::chrono::nanoseconds(sim::TICK_NANOS)) {
                // Sleeps just the rest of the tick. If the two client ticks already used it up,
                // there is no sleep and the next step follows at once.
                env_.sleep(std::chrono::nanoseconds(sim::TICK_NANOS) - elapsed);
            }
        }
        // Pumped after the sleep, so that what arrived meanwhile is taken in before a caller looks
        // at the state.
        if (auto s = a.pump_connection(); !s) return s;
        if (auto s = b.pump_connection(); !s) return s;
        // Nothing here presents these events, so they are dropped after each step.
        a.discard_presentation_events();
        b.discard_presentation_events();
        // Checked on each step, so a lost connection ends a wait with its own message instead of
        // running into the timeout.
        if (a.phase() == SmokePhase::Disconnected || b.phase() == SmokePhase::Disconnected) {
            return failure("smoke client disconnected");
        }
        return core::ok_unit;
    }
    Status<> idle_step() { return smoke_step({}, {}); }
    Status<> smoke_idle(int n) {
        for (int i = 0; i < n; ++i) {
            if (auto s = idle_step(); !s) return s;
        }
        return core::ok_unit;
    }

    // Steps until `done` holds; the condition is tested first and the wait
    // fails only once the deadline has strictly passed.
    template <class Done, class Step>
    Status<> wait(std::uint64_t seconds, std::string_view timeout, Done done, Step step_once) {
        // The deadline is fixed on entry and is looked at only between steps, so a wait can
        // overrun it by the length of one step.
        const Instant deadline = later_by(now(), sim::Duration{seconds, 0});
        for (;;) {
            if (done()) return core::ok_unit;
            if (now() > deadline) return failure(std::string(timeout));
            if (auto s = step_once(); !s) return s;
        }
    }
    template <class Done>
    Status<> wait_idle(std::uint64_t seconds, std::string_view timeout, Done done) {
        return wait(seconds, timeout, done, [&] { return idle_step(); });
    }

    // True when neither a weapon action nor a tool change is still waiting for its outcome. Waits
    // combine it with the state they expect.
    static bool settled(const SmokeClient& c) { return !c.pending_action() && !c.pending_tool_request(); }

    core::Result<std::uint8_t> smoke_weapon_index(const SmokeClient& c, std::string_view id) const {
        const auto weapons = c.weapons();
        if (!weapons) return failure("missing resolved composition");
        // Indices travel as one byte, so the search stops after entry 255; empty entries are
        // skipped.
        for (std::size_t i = 0; i < weapons->size() && i < 256; ++i) {
            if ((*weapons)[i] != nullptr && (*weapons)[i]->id == id) return static_cast<std::uint8_t>(i);
        }
        return failure("smoke requires weapon definition " + std::string(id));
    }

    const defs::WeaponDef* weapon_def(const SmokeClient& c, std::uint8_t index) const {
        const auto weapons = c.weapons();
        if (!weapons || index >= weapons->size()) return nullptr;
        return (*weapons)[index];
    }

    // A missing slot gives nullopt, which compares unequal to any number, so the callers'
    // ammunition checks fail instead of reading past the end.
    static std::optional<std::uint16_t> ammo_at(const SmokeClient& c, std::size_t index) {
        const SmokePlayer p = c.player();
        if (index >= p.ammo.size()) return std::nullopt;
        return p.ammo[index];
    }

    // Waits with A's input `held` (idle unless an operation keeps its own).
    Status<> smoke_switch_tool(std::string_view id, const sim::TickInput& held = {}) {
        auto index = smoke_weapon_index(a, id);
        if (!index) return core::fail(index.error());
        if (auto s = a.select_tool(*index); !s) return s;
        // Both parts are needed: the request has to be resolved, and A's player state has to show
        // the new tool.
        return wait(3, "tool switch to " + weapon_id_text(*index) + " timed out",
                    [&] { return settled(a) && a.player().tool == *index; }, [&] { return smoke_step(held, {}); });
    }

    Status<> smoke_choose_weapon(std::string_view id) {
        auto index = smoke_weapon_index(a, id);
        if (!index) return core::fail(index.error());
        // Taken before the request, since the new life is judged by its difference from this
        // state.
        const SmokePlayer before = a.player();
        if (auto s = a.choose_weapon(*index); !s) return s;
        // Lets the condition end the wait early: it returns true for a wrong new life too and
        // leaves the message here, so that case is not reported as a timeout.
        std::optional<std::string> invalid;
        auto waited = wait_idle(6, "weapon choice " + std::string(id) + " did not respawn", [&] {
            const SmokePlayer p = a.player();
            // While the old life goes on, or A is dead, there is nothing to judge yet.
            if (!settled(a) || p.health == 0 || p.life == before.life) return false;
            // A weapon choice costs one life: the life number and the deaths rise by one and
            // health is back at 100. The cast makes the 16-bit life number wrap, so 65535 is
            // followed by 0.
            const bool valid = p.life == static_cast<std::uint16_t>(before.life + 1) && p.deaths == before.deaths + 1 &&
                               p.tool == *index && p.health == 100;
            if (!valid) invalid = "weapon choice produced an invalid new life";
            return true;
        });
        if (!waited) return waited;
        if (invalid) return failure(*invalid);
        return core::ok_unit;
    }

    // Waits with A aimed at yaw and pitch, or with the input an operation
    // keeps (aimed the same way).
    Status<> smoke_fire(float yaw, float pitch, std::optional<sim::TickInput> held = std::nullopt) {
        // One four-second limit covers both getting the request out and having it confirmed.
        const Instant deadline = later_by(now(), sim::Duration{4, 0});
        const sim::TickInput aim = held.value_or(aimed(yaw, pitch));
        for (;;) {
            // A false result means that the request did not go out yet; it is tried again after
            // another step with the same aim.
            auto sent = a.request_fire(yaw, pitch);
            if (!sent) return core::fail(sent.error());
            if (*sent) break;
            if (now() > deadline) return failure("fire request timed out");
            if (auto s = smoke_step(aim, {}); !s) return s;
        }
        for (;;) {
            if (settled(a)) break;
            if (now() > deadline) return failure("shot confirmation timed out");
            if (auto s = smoke_step(aim, {}); !s) return s;
        }
        // Read after the action has settled, when the outcome of this shot is known.
        if (a.shot_rejected()) return failure("server rejected smoke shot");
        // Callers read health, ammunition and revision directly after this method, partly from B.
        // These six ticks give the results time to reach both clients.
        return smoke_idle(6);
    }

    core::Result<world::Position> smoke_waypoint(double x, double y, double z) const {
        const world::World* w = a.world();
        if (w == nullptr) return failure("missing world");
        // Coordinates count from the map's lowest corner, not from the world's origin, so the same
        // numbers fit maps with different bounds.
        const world::Position corner{w->bounds.min, {0.0f, 0.0f, 0.0f}};
        const auto p = corner.translate({x, y, z});
        // Fails both when the sum cannot be represented and when the cell lies outside the map.
        if (!p || !w->contains(p->cell)) return failure("smoke waypoint is outside the admitted map");
        return *p;
    }

    Status<> smoke_walk_to(SmokeClient& walker, const world::Position& target) {
        // The limit covers the whole walk; a blocked walker ends here with its target and its last
        // position in the message.
        const Instant deadline = later_by(now(), sim::Duration{18, 0});
        for (;;) {
            const world::Position at = walker.body().position;
            // Close enough counts as arrived. The idle ticks afterwards let the walker come to
            // rest before its position is used for aiming.
            if (horizontal_distance(at, target) <= 0.12) return smoke_idle(12);
            if (now() > deadline) {
                return failure("movement to " + world::to_string(target) + " timed out at " + world::to_string(at));
            }
            const world::Vec3d d = target.difference(at);
            // The heading is worked out anew on each tick, so sideways drift corrects itself.
            const sim::TickInput go = aimed(static_cast<float>(std::atan2(d[0], d[2])), 0.0f, 1);
            // The walker is recognised by address, so it must be one of this pair's two clients.
            // When B walks, its tick goes first.
            if (auto s = &walker == &a ? smoke_step(go, {}) : smoke_step({}, go, true); !s) return s;
        }
    }

    Status<> smoke_build_and_dig(float yaw, float pitch) {
        if (auto s = smoke_switch_tool("block"); !s) return s;
        const world::World* w = a.world();
        if (w == nullptr) return failure("missing world");
        // The eye is taken after the tool switch, because A was stepped while waiting for it.
        const world::Position eye = sim::player_eye(a.body());
        const std::array<float, 3> direction{std::sin(yaw) * std::cos(pitch), std::sin(pitch),
                                             std::cos(yaw) * std::cos(pitch)};
        const world::RayCast cast = w->cast_ray_hit(eye, direction, 6.0f);
        if (cast.state == world::RayCast::kNoHit) return failure("no smoke placement surface in reach");
        const auto& face = cast.hit.face;
        world::Cell3 target = cast.hit.cell;
        // Placement needs the empty neighbour in front of the struck face. A hit without a face
        // direction has no such neighbour and is refused below.
        bool adjacent = cast.state == world::RayCast::kKnown && (face[0] != 0 || face[1] != 0 || face[2] != 0);
        for (int i = 0; adjacent && i < 3; ++i) {
            // Steps out of the struck cell through its face: cell (10, 4, 7) with face (0, 1, 0)
            // gives (10, 5, 7). At the limit of the coordinate type the step counts as no
            // neighbour.
            if (__builtin_add_overflow(target[i], static_cast<std::int64_t>(face[i]), &target[i])) adjacent = false;
        }
        if (!adjacent) return failure("no adjacent placement cell");

        // From here on A keeps its aim and the colour in every wait.
        sim::TickInput hold = aimed(yaw, pitch);
        // The edit request has no colour argument; the colour is carried by the held input alone,
        // which is why the waits below must keep using it.
        hold.reserved = kSmokeColour;
        const auto step_holding = [&] { return smoke_step(hold, {}); };
        for (int i = 0; i < 12; ++i) {
            if (auto s = step_holding(); !s) return s;
        }
        // Read before sending, so that r + 1 can be reached only by a change made after this
        // point.
        std::uint64_t r = a.revision();
        auto sent = a.send_edit(true, target, yaw, pitch);
        if (!sent) return core::fail(sent.error());
        if (!*sent) return failure("smoke placement request could not be sent");
        bool refused = false;
        // A's request must be resolved and both clients must have passed the old revision;
        // otherwise the world comparison below could look at a B that is still behind.
        auto placed = wait(5, "smoke placement confirmation timed out",
                           [&] { return !a.pending_edit() && a.revision() >= r + 1 && b.revision() >= r + 1; },
                           [&]() -> Status<> {
                               if (auto s = step_holding(); !s) return s;
                               const auto status = a.last_edit_status();
                               // Only statuses 1 to 254 count as a refusal; 0, 255 and an absent
                               // status let the wait go on.
                               if (status && *status >= 1 && *status <= 254) refused = true;
                               if (refused) return failure("server rejected smoke placement");
                               return core::ok_unit;
                           });
        if (!placed) return placed;
        // The colour fills the low three bytes, first component lowest, and bit 24 is set as well.
        // A colour of (1, 2, 3) would give 0x01030201.
        const std::uint32_t expected = kSmokeColour[0] | (kSmokeColour[1] << 8) | (kSmokeColour[2] << 16) | (1u << 24);
        {
            // The world is fetched again here, as the pointer in w was taken before the edit.
            const auto voxel = a.world() ? a.world()->voxel_at(target) : std::nullopt;
            if (!same_world(a.world(), b.world()) || !voxel || voxel->value != expected || voxel->material != 0) {
                return failure("selected-colour placement did not converge");
            }
        }

        if (auto s = smoke_switch_tool("spade", hold); !s) return s;
        for (int hit = 0; hit < 2; ++hit) {
            // Renewed for each hit, so that the second one has to raise the revision by itself.
            r = a.revision();
            if (auto s = smoke_fire(yaw, pitch, hold); !s) return s;
            // The shot's confirmation concerns A alone; this wait makes sure that B has received
            // the damage too.
            auto replicated = wait(5, "spade damage replication timed out",
                                   [&] { return a.revision() >= r + 1 && b.revision() >= r + 1; }, step_holding);
            if (!replicated) return replicated;
            const auto voxel = a.world() ? a.world()->voxel_at(target) : std::nullopt;
            if (!voxel) return failure("missing cell");
            const bool same = same_world(a.world(), b.world());
            // The first hit must leave something above bit 25 and keep the 24 colour bits. The
            // second must clear both value and material.
            const bool ok = hit == 0 ? same && (voxel->value >> 26) != 0 &&
                                           (voxel->value != 0 || voxel->material != 0) &&
                                           (voxel->value & 0xFFFFFFu) == (expected & 0xFFFFFFu)
                                     : same && voxel->value == 0 && voxel->material == 0;
            if (!ok) return failure("partial damage/two-hit removal did not converge");
        }
        return core::ok_unit;
    }
};

// Joins both clients, sends them to opposite teams and waits until both
// live; prints the join line.
core::Result<std::pair<std::unique_ptr<SmokeClient>, std::unique_ptr<SmokeClient>>> join_smoke_pair(
    const SmokeEnvironment& env, const transport::SocketAddress& server) {
    const Instant start = env.clock->now_monotonic();
    auto a = env.join(server);
    if (!a) return core::fail(a.error());
    const Instant a_deadline = later_by(env.clock->now_monotonic(), sim::Duration{20, 0});
    // The pair needs two clients, so A is stepped by hand here, in the same order: tick, sleep,
    // pump, discard.
    for (;;) {
        if ((*a)->phase() == SmokePhase::Playing) break;
        if (env.clock->now_monotonic() > a_deadline) return failure("first smoke client could not join");
        if (auto s = (*a)->tick({}, env.clock->now_monotonic()); !s) return core::fail(s.error());
        env.sleep(std::chrono::nanoseconds(sim::TICK_NANOS));
        if (auto s = (*a)->pump_connection(); !s) return core::fail(s.error());
        (*a)->discard_presentation_events();
    }
    // B joins once A is playing. The wait below steps both, so A keeps being served while B
    // downloads the world.
    auto b = env.join(server);
    if (!b) return core::fail(b.error());
    Pair pair(env, **a, **b);
    if (auto s = pair.wait_idle(20, "handshake/world download timed out",
                                [&] { return pair.a.phase() == SmokePhase::Playing && pair.b.phase() == SmokePhase::Playing; });
        !s) {
        return core::fail(s.error());
    }
    if (!same_world(pair.a.world(), pair.b.world())) return failure("initial client worlds differ");
    // A asks for team 0 and B for team 1. The rifle's index is looked up in the client's own
    // weapon list.
    for (std::uint8_t team = 0; team < 2; ++team) {
        SmokeClient& c = team == 0 ? pair.a : pair.b;
        c.send_team_selection(team);
        auto rifle = pair.smoke_weapon_index(c, "rifle");
        if (!rifle) return core::fail(rifle.error());
        if (auto s = c.choose_weapon(*rifle); !s) return core::fail(s.error());
    }
    if (auto s = pair.wait_idle(5, "initial smoke selections did not spawn",
                                [&] { return pair.a.player().health > 0 && pair.b.player().health > 0; });
        !s) {
        return core::fail(s.error());
    }
    // The selections are requests, so the outcome is checked: flag pickup and rifle damage later
    // on need opponents.
    if (pair.a.player().team == pair.b.player().team) {
        return failure("smoke needs a fresh server with no existing players");
    }
    // Covers both joins, the world downloads and the first spawn.
    const double seconds = span_between(start, env.clock->now_monotonic()).as_seconds();
    // The counting function is optional; without it both counts are printed as zero.
    const auto [chunks, water] = pair.a.world() && env.world_counts ? env.world_counts(*pair.a.world())
                                                                     : std::pair<std::uint64_t, std::uint64_t>{0, 0};
    char line[160];
    std::snprintf(line, sizeof line, "two-client join_seconds=%.3f terrain_chunks=%llu water_entries=%llu", seconds,
                  static_cast<unsigned long long>(chunks), static_cast<unsigned long long>(water));
    env.out->line(line);
    // The clients live on the heap, so moving the pointers out leaves them in place. The local
    // pair ends here and the caller builds its own.
    return std::pair{std::move(*a), std::move(*b)};
}

}  // namespace

core::Status<> run_headless_smoke(const SmokeEnvironment& env, const transport::SocketAddress& server) {
    auto joined = join_smoke_pair(env, server);
    if (!joined) return core::fail(joined.error());
    Pair p(env, *joined->first, *joined->second);
    SmokeClient& a = p.a;
    SmokeClient& b = p.b;

    // Yaw and pitch of zero look level along +z, so a surface must be within reach in that
    // direction from A's spawn.
    if (auto s = p.smoke_build_and_dig(0.0f, 0.0f); !s) return s;

    const world::Position p0 = a.body().position;
    // Thirty ticks of walking backwards, still facing +z.
    for (int i = 0; i < 30; ++i) {
        if (auto s = p.smoke_step(aimed(0.0f, 0.0f, -1), {}); !s) return s;
    }
    if (auto s = p.smoke_idle(12); !s) return s;
    const auto own = a.own_player();
    const auto peers = b.peers();
    // Points into the list above, which stays alive until the checks are done.
    const SmokePeer* seen = nullptr;
    for (const SmokePeer& peer : peers) {
        if (own && peer.id == *own) seen = &peer;
    }
    if (seen == nullptr) return failure("observer did not receive player state");
    // A must have moved by at least 1.5, and B's picture of A must lie within 0.2 of where A
    // believes it is.
    if (distance(a.body().position, p0) < 1.5 || distance(seen->position, a.body().position) > 0.2) {
        return failure("movement did not reconcile with the authoritative player state");
    }

    // The choice starts a new life with a full magazine, so one shot must leave exactly one round
    // less: 30 would become 29. The pitch of 1.0 radian points steeply upwards.
    for (std::string_view gun : {"smg", "shotgun"}) {
        if (auto s = p.smoke_choose_weapon(gun); !s) return s;
        if (auto s = p.smoke_fire(0.0f, 1.0f); !s) return s;
        auto index = p.smoke_weapon_index(a, gun);
        if (!index) return core::fail(index.error());
        const defs::WeaponDef* def = p.weapon_def(a, *index);
        if (def == nullptr) return failure("missing weapon");
        if (Pair::ammo_at(a, *index) != static_cast<std::uint16_t>(def->magazine - 1)) {
            return failure("gun ammo not authoritative");
        }
    }

    // Relies on the loop having ended with the shotgun in hand and one round short.
    if (auto s = a.request_reload(); !s) return s;
    std::optional<std::string> missing;
    auto reloaded = p.wait_idle(5, "reload did not complete", [&] {
        if (!Pair::settled(a)) return false;
        auto shotgun = p.smoke_weapon_index(a, "shotgun");
        const defs::WeaponDef* def = shotgun ? p.weapon_def(a, *shotgun) : nullptr;
        if (def == nullptr) {
            // Ends the wait at once with its own message, since without a definition the
            // ammunition could never match.
            missing = "missing shotgun definition";
            return true;
        }
        // The slot is fixed although the definition is found by name, so the shotgun has to stay
        // at index 2 of the weapon list.
        return Pair::ammo_at(a, 2) == def->magazine;
    });
    if (!reloaded) return reloaded;
    if (missing) return failure(*missing);
    if (auto s = p.smoke_choose_weapon("rifle"); !s) return s;

    auto w1 = p.smoke_waypoint(24.5, 2.0, 0.0);
    if (!w1) return core::fail(w1.error());
    // Takes x and y from the waypoint but keeps A's own z, so A first moves sideways into the lane
    // and then walks straight along it to the flag.
    world::Position lane = a.body().position;
    lane.cell[0] = w1->cell[0];
    lane.offset[0] = w1->offset[0];
    lane.cell[1] = w1->cell[1];
    lane.offset[1] = w1->offset[1];
    if (auto s = p.smoke_walk_to(a, lane); !s) return s;
    auto w2 = p.smoke_waypoint(24.5, 2.0, 56.5);
    if (!w2) return core::fail(w2.error());
    if (auto s = p.smoke_walk_to(a, *w2); !s) return s;

    const auto ctf = a.ctf();
    if (!ctf) return failure("missing CTF snapshot");
    // The size is tested before the entry is read. Entry 1 belongs to the opposing team's flag and
    // must now name A.
    if (ctf->carriers.size() < 2 || !own || ctf->carriers[1] != own) return failure("enemy flag was not picked up");

    if (auto s = p.smoke_switch_tool("rifle"); !s) return s;
    // Aimed from eye to eye after A has stopped. Neither client moves between the two shots, so
    // one pair of angles serves both.
    const auto [yaw, pitch] = aim_angles(sim::player_eye(a.body()), sim::player_eye(b.body()));
    if (auto s = p.smoke_fire(yaw, pitch); !s) return s;
    // One hit takes half of the 100 health, and slot 0, the rifle, goes from ten rounds to nine.
    // The second hit below must kill.
    if (b.player().health != 50 || Pair::ammo_at(a, 0) != 9) return failure("rifle damage/ammo did not replicate");
    if (auto s = p.smoke_fire(yaw, pitch); !s) return s;
    if (b.player().health != 0 || a.player().kills != 1) return failure("authoritative death was not observed");

    // Read while B is dead, so that the respawn must raise it by exactly one, with 16-bit wrap.
    const std::uint16_t life = b.player().life;
    if (auto s = p.wait_idle(5, "respawn timed out", [&] { return b.player().health != 0; }); !s) return s;
    if (b.player().health != 100 || b.player().life != static_cast<std::uint16_t>(life + 1)) {
        return failure("invalid respawn state");
    }

    if (auto s = p.smoke_switch_tool("spade"); !s) return s;
    // A point one unit off in x and z and half a unit below A's position, which makes the spade
    // strike the ground close by.
    const auto spade_target = a.body().position.translate({1.0, -0.5, 1.0});
    if (!spade_target) return failure("spade target overflows world coordinates");
    const auto [dig_yaw, dig_pitch] = aim_angles(sim::player_eye(a.body()), *spade_target);
    const std::uint64_t before_dig = a.revision();
    if (auto s = p.smoke_fire(dig_yaw, dig_pitch); !s) return s;
    if (a.revision() <= before_dig) return failure("spade did not damage nearby terrain");

    if (auto s = p.smoke_switch_tool("grenade"); !s) return s;
    // The slot comes from the tool A now holds, so this check does not depend on the weapon order.
    const std::uint8_t held = a.player().tool;
    const auto grenades = Pair::ammo_at(a, held).value_or(0);
    if (grenades == 0) return failure("smoke test requires a stocked grenade");
    if (auto s = p.smoke_fire(0.0f, 0.35f); !s) return s;
    // The grenade must still exist after the confirmation and the six idle ticks, so this needs a
    // fuse that lasts longer than that.
    if (Pair::ammo_at(a, held) != static_cast<std::uint16_t>(grenades - 1) || a.grenades() == 0) {
        return failure("grenade throw not replicated");
    }
    if (auto s = p.wait_idle(5, "grenade fuse did not expire", [&] { return a.grenades() == 0; }); !s) return s;
    // Gives the effects of the explosion time to arrive before A's health is read. A has to
    // survive, as it still carries the flag for the capture below.
    if (auto s = p.smoke_idle(30); !s) return s;
    if (a.player().health == 0) return failure("smoke throw unexpectedly killed attached_to");

    auto w3 = p.smoke_waypoint(24.5, 2.0, 7.5);
    if (!w3) return core::fail(w3.error());
    if (auto s = p.smoke_walk_to(a, *w3); !s) return s;
    if (auto s = p.smoke_idle(12); !s) return s;
    const auto a_ctf = a.ctf();
    const auto b_ctf = b.ctf();
    // Exactly one capture for team 0 and none for team 1, with both clients holding equal
    // snapshots.
    if (!a_ctf || a_ctf->scores != std::vector<std::uint16_t>{1, 0} || !b_ctf || *a_ctf != *b_ctf) {
        return failure("CTF score/markers did not converge");
    }
    if (!same_world(a.world(), b.world())) return failure("combat world destruction did not converge");
    env.out->line(
        "SMOKE OK: opposing teams; movement; selected-colour placement/partial damage/two-hit spade removal; "
        "primary-choice respawns; Rifle damage/death/respawn; SMG; Shotgun/reload; Grenade fuse; CTF "
        "pickup/capture; identical authoritative worlds at revision " +
        std::to_string(a.revision()));
    return core::ok_unit;
}

core::Status<> run_headless_large_smoke(const SmokeEnvironment& env, const transport::SocketAddress& server) {
    auto joined = join_smoke_pair(env, server);
    if (!joined) return core::fail(joined.error());
    Pair p(env, *joined->first, *joined->second);
    SmokeClient& a = p.a;
    SmokeClient& b = p.b;

    const world::World* w = a.world();
    if (w == nullptr) return failure("missing world");
    std::array<std::uint64_t, 3> extent{};
    for (int i = 0; i < 3; ++i) {
        // Subtracting as unsigned gives the right extent for negative minimums too: from -256 to
        // 256 is 512.
        extent[i] = static_cast<std::uint64_t>(w->bounds.max[i]) - static_cast<std::uint64_t>(w->bounds.min[i]);
    }
    if (extent[0] < 512 || extent[1] < 64 || extent[2] < 512) {
        return failure("large smoke requires at least 512x64x512 terrain");
    }
    const world::Position low{w->bounds.min, {}};
    const world::Position high{w->bounds.max, {}};
    auto centre = world::Position::lerp(low, high, 0.5);
    if (centre) centre = centre->translate({0.5, 0.0, 0.0});
    if (!centre) return failure("smoke lane center overflows world coordinates");
    // Brings both clients, one after the other, to the same x while each keeps its own z, so that
    // they then face each other along one lane.
    for (SmokeClient* walker : {&a, &b}) {
        world::Position target = walker->body().position;
        target.cell[0] = centre->cell[0];
        target.offset[0] = centre->offset[0];
        if (auto s = p.smoke_walk_to(*walker, target); !s) return s;
    }
    const Instant deadline = later_by(p.now(), sim::Duration{90, 0});
    for (;;) {
        // Both walk towards each other until at most 48 apart, height included. The headings are
        // renewed on each step because both ends move.
        if (distance(a.body().position, b.body().position) <= 48.0) break;
        if (p.now() > deadline) return failure("large-map lane movement timed out; use native seeded terrain");
        const world::Vec3d ab = b.body().position.difference(a.body().position);
        const world::Vec3d ba = a.body().position.difference(b.body().position);
        if (auto s = p.smoke_step(aimed(static_cast<float>(std::atan2(ab[0], ab[2])), 0.0f, 1),
                            aimed(static_cast<float>(std::atan2(ba[0], ba[2])), 0.0f, 1));
            !s) {
            return s;
        }
    }
    if (auto s = p.smoke_idle(12); !s) return s;
    // Taken just before the edits. Placing and removing one cell must leave it unchanged, while
    // the revision is expected to rise.
    const std::uint64_t generation = a.world_generation();
    const auto target = a.body().position.translate({1.5, -0.5, 1.5});
    if (!target) return failure("placement target overflows world coordinates");
    const auto [yaw, pitch] = aim_angles(sim::player_eye(a.body()), *target);
    if (auto s = p.smoke_build_and_dig(yaw, pitch); !s) return s;
    if (a.world_generation() != generation) return failure("ordinary large-world edit caused full invalidation");
    if (auto s = p.smoke_switch_tool("rifle"); !s) return s;
    // Worked out after the digging, from where both clients stand now.
    const auto [shot_yaw, shot_pitch] = aim_angles(sim::player_eye(a.body()), sim::player_eye(b.body()));
    if (auto s = p.smoke_fire(shot_yaw, shot_pitch); !s) return s;
    if (b.player().health != 50) return failure("large-map authoritative rifle damage missing");
    if (auto s = p.smoke_fire(shot_yaw, shot_pitch); !s) return s;
    // Two shots from a full ten leave eight rounds, and two hits of 50 leave no health.
    if (b.player().health != 0 || Pair::ammo_at(a, 0) != 8) return failure("large-map authoritative death/ammo missing");
    if (a.ctf() != b.ctf() || !same_world(a.world(), b.world())) {
        return failure("large-map match/world snapshots diverged");
    }
    env.out->line("LARGE SMOKE OK: [" + std::to_string(extent[0]) + ", " + std::to_string(extent[1]) + ", " +
                  std::to_string(extent[2]) +
                  "]; two full RGB snapshots; movement; selected-colour placement and two-hit spading without full "
                  "invalidation; rifle damage/death; current CTF state; revision=" +
                  std::to_string(a.revision()));
    return core::ok_unit;
}

}  // namespace tovek::client
