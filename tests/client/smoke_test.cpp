// The smoke scenarios against a scripted pair of sessions on a manual
// clock. The script's server keeps one authoritative state and hands each
// client its own copy of the world, so checks that compare the two clients
// see real differences when a knob breaks a rule.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "client/smoke/smoke.hpp"
#include "client/smoke/smoke_session.hpp"
#include "net/session/client_session.hpp"
#include "net/session/environment.hpp"

namespace tovek::client {
namespace {

using namespace std::chrono_literals;

// Runs the smoke scenarios without network or real waiting: ScriptServer holds the authoritative
// world and player states, and each ScriptClient hands one player's share of them to the scenario.
// Client requests only note a due tick on the ScriptPlayer; the server applies them when it
// reaches that tick. The server moves only when the client with index 0 is pumped, and the clock
// only when the scenario sleeps, so every run takes the same course. A Knobs value bends one rule
// at a time, and the tests compare the scenario's closing text with the check that should notice.
constexpr std::uint32_t kSolidStone = 0x808080u | world::kSolidBit;

// The defaults describe a server that passes the regular scenario; a test changes only the fields
// whose effect it wants to see.
struct Knobs {
    bool same_team = false;
    bool ignore_tool_switch = false;
    bool frozen_x = false;          // movement along x never happens
    bool disconnect_on_reload = false;
    bool edits_reach_one_client = false;
    bool spade_removes_at_once = false;
    std::uint8_t rifle_damage = 50;
    std::uint64_t join_ticks = 30;
    std::int64_t world_side = 64;
    double walk_cells_per_tick = 0.2;
    // A weapon's position in this list is its tool index: the server builds its definitions, and
    // with them each player's ammo slots, in this order.
    std::vector<std::string> weapon_order{"rifle", "smg", "shotgun", "grenade", "block", "spade"};
};

// Each optional holds at most one outstanding request, with the tick it falls due. A newer request
// of the same kind replaces the older one, and the server clears the field once it is applied.
struct ScriptPlayer {
    std::uint64_t id = 0;
    sim::PlayerBody body;
    SmokePlayer state;
    sim::TickInput input;
    std::optional<std::pair<std::uint64_t, std::uint8_t>> tool_request;    // due tick, tool
    std::optional<std::pair<std::uint64_t, std::uint8_t>> choice;          // due tick, weapon
    std::optional<std::uint64_t> fire_at;                                   // due tick
    std::optional<std::uint64_t> reload_at;
    std::optional<std::pair<std::uint64_t, world::Cell3>> edit;
    std::optional<std::uint64_t> respawn_at;
    // Taken when the shot is requested, so turning during the ticks before it goes off does not
    // change its direction.
    float fire_yaw = 0.0f, fire_pitch = 0.0f;
    bool joined = false;
    std::uint64_t playing_at = 0;
};

// The members are public because ScriptClient reads and writes them directly and the tests inspect
// ticks_ and revision_ after a run.
class ScriptServer {
public:
    explicit ScriptServer(Knobs knobs) : knobs_(std::move(knobs)) {
        for (const std::string& id : knobs_.weapon_order) {
            defs::WeaponDef w;
            w.id = id;
            // Block and spade end up with a magazine of 0, which fire() takes to mean that using
            // them costs no ammo.
            w.magazine = id == "rifle" ? 10 : id == "smg" ? 30 : id == "shotgun" ? 8 : id == "grenade" ? 2 : 0;
            if (id == "spade") w.mechanism = defs::WeaponMechanism::Melee;
            if (id == "block") w.mechanism = defs::WeaponMechanism::Build;
            defs_.push_back(w);
        }
        const std::int64_t side = knobs_.world_side;
        world_ = *world::World::create(world::WorldBounds{{0, 0, 0}, {side, 64, side}});
        // A floor two cells deep and a wall across z = 12.
        for (std::int64_t x = 0; x < std::min<std::int64_t>(side, 64); ++x) {
            // Only the first 64 by 64 columns get a floor, whatever the world's side. With
            // world_side 512 everything beyond them stays empty, which is what ends the large
            // scenario at its placement step.
            for (std::int64_t z = 0; z < std::min<std::int64_t>(side, 64); ++z) {
                world_->set_voxel({x, 0, z}, kSolidStone);
                world_->set_voxel({x, 1, z}, kSolidStone);
            }
            // The wall stands on the floor, in cells y = 2 to 5. Players start at z = 9.5, so its
            // near face is 2.5 cells away, within the spade's reach of 4.
            for (std::int64_t y = 2; y < 6; ++y) world_->set_voxel({x, y, 12}, kSolidStone);
        }
    }

    std::size_t add_player() {
        ScriptPlayer p;
        p.id = 100 + players_.size();
        // The first player starts at x = 20.5 and the second at x = 30.5, both at y = 2, the top
        // of the two-cell floor.
        p.body.position = world::Position{{20 + 10 * static_cast<std::int64_t>(players_.size()), 2, 9}, {0.5f, 0.0f, 0.5f}};
        // One slot per weapon, so that any valid tool index is also a valid ammo index. The slots
        // stay empty until a weapon choice or a reload fills them.
        p.state.ammo.resize(defs_.size());
        // Counted from the current tick, so a client added later waits its own full join time.
        p.playing_at = tick_ + knobs_.join_ticks;
        players_.push_back(p);
        // Copies the world as it stands now, including earlier writes; from here on write() keeps
        // the copy up to date. The entry has the same index as the player.
        worlds_.push_back(*world_);
        return players_.size() - 1;
    }

    // One server tick: every request due is applied.
    void advance() {
        // The tick is raised before requests are compared with it, so a request made with a delay
        // of 3 is applied in the third advance() after it. At least one player must exist, since
        // the flag rules read players_[0].
        ++tick_;
        for (std::size_t i = 0; i < players_.size(); ++i) advance_player(i);
        if (grenade_until_ && tick_ >= *grenade_until_) grenade_until_.reset();
        // Flags: the enemy flag near (24.5, 56.5) is picked up; carried home to (24.5, 7.5) it scores.
        const ScriptPlayer& a = players_[0];
        // Subtracting a position with zero x and z turns the body's place into plain coordinates.
        // Height is ignored: only the horizontal distance has to be under 1.5 cells.
        const auto near = [&](double x, double z) {
            const world::Vec3d d = a.body.position.difference(world::Position{{0, 2, 0}, {}});
            return std::hypot(d[0] - x, d[2] - z) < 1.5;
        };
        // Only the first player takes part in the flag game. The two spots are 49 cells apart, so
        // a pickup and a capture cannot fall in the same tick.
        if (a.state.health > 0 && !carrier_ && near(24.5, 56.5)) carrier_ = a.id;
        if (carrier_ == a.id && near(24.5, 7.5)) {
            carrier_.reset();
            scores_[0] += 1;
        }
    }

    // The order of the steps decides what happens when several requests fall due together: tool
    // switch, weapon choice and reload come before the shot, so the shot uses the new tool and the
    // refilled magazine.
    void advance_player(std::size_t i) {
        ScriptPlayer& p = players_[i];
        if (p.state.health > 0 && p.input.forward != 0) {
            const double step = knobs_.walk_cells_per_tick * p.input.forward;
            // Yaw 0 walks along +z and a quarter turn along +x, the same convention as the spade's
            // ray in fire(). Nothing checks the world for obstacles, so the walk to the flag at z
            // = 56.5 goes straight through the wall at z = 12.
            double dx = std::sin(p.input.yaw) * step, dz = std::cos(p.input.yaw) * step;
            if (knobs_.frozen_x) dx = 0.0;
            p.body.position = *p.body.position.translate({dx, 0.0, dz});
        }
        if (p.tool_request && tick_ >= p.tool_request->first) {
            // The request is cleared below even when the switch is ignored. The client then sees
            // nothing pending but still the old tool, so only a check of the tool itself can
            // notice.
            if (!knobs_.ignore_tool_switch) p.state.tool = p.tool_request->second;
            p.tool_request.reset();
        }
        if (p.choice && tick_ >= p.choice->first) {
            const std::uint8_t w = p.choice->second;
            // A choice at life 0 is the first spawn and costs nothing. Any later one counts as a
            // death and starts a new life, as a respawn with another weapon does.
            if (p.state.life > 0) p.state.deaths += 1;
            p.state.life += 1;
            p.state.health = 100;
            p.state.tool = w;
            for (std::size_t k = 0; k < defs_.size(); ++k) p.state.ammo[k] = defs_[k].magazine;
            p.choice.reset();
        }
        if (p.reload_at && tick_ >= *p.reload_at) {
            p.state.ammo[p.state.tool] = defs_[p.state.tool].magazine;
            p.reload_at.reset();
        }
        // The death itself was counted by fire() when health reached zero; here only health and
        // life change, and the tool and ammo stay as they were.
        if (p.respawn_at && tick_ >= *p.respawn_at) {
            p.state.health = 100;
            p.state.life += 1;
            p.respawn_at.reset();
        }
        if (p.edit && tick_ >= p.edit->first) {
            // The colour comes from the input held when the edit falls due, not from the moment it
            // was sent, so the client must keep it selected for those ticks. The first byte is the
            // lowest: {0x12, 0x34, 0x56} gives 0x563412.
            const std::uint32_t colour = p.input.reserved[0] | (p.input.reserved[1] << 8) | (p.input.reserved[2] << 16);
            write(p.edit->second, colour | world::kSolidBit);
            p.edit.reset();
        }
        if (p.fire_at && tick_ >= *p.fire_at) {
            fire(i);
            p.fire_at.reset();
        }
    }

    // Every change to terrain after construction goes through here, so the server's world, the
    // clients' copies and the revision move together. One write raises the revision by one,
    // however many copies it reaches.
    void write(const world::Cell3& cell, std::uint32_t value) {
        world_->set_voxel(cell, value);
        for (auto& w : worlds_) {
            w.set_voxel(cell, value);
            // Leaving after the first copy gives the edit to client 0 alone, so the two worlds
            // differ although both clients report the same revision.
            if (knobs_.edits_reach_one_client) break;
        }
        ++revision_;
    }

    // Needs both players, since the target is found as 1 - i. SMG and shotgun shots only cost ammo
    // here, and a rifle shot lands whatever its direction or distance.
    void fire(std::size_t i) {
        ScriptPlayer& p = players_[i];
        ScriptPlayer& other = players_[1 - i];
        const std::string& id = defs_[p.state.tool].id;
        if (defs_[p.state.tool].magazine != 0) p.state.ammo[p.state.tool] -= 1;
        if (id == "rifle" && other.state.health > 0) {
            const std::uint8_t damage = knobs_.rifle_damage;
            // Health stops at zero instead of wrapping. With the default damage of 50 it goes 100,
            // 50, 0, so the second shot kills.
            other.state.health = other.state.health > damage ? other.state.health - damage : 0;
            if (other.state.health == 0) {
                p.state.kills += 1;
                other.state.deaths += 1;
                // A kill at tick 500 brings the player back at tick 560; until then the health
                // test in advance_player() keeps the body still.
                other.respawn_at = tick_ + 60;
            }
        } else if (id == "grenade") {
            // Thrown at tick t, the grenade is reported after ticks t to t + 89 and is gone after
            // tick t + 90. A second throw only moves this end.
            grenade_until_ = tick_ + 90;
        } else if (id == "spade") {
            const std::array<float, 3> dir{std::sin(p.fire_yaw) * std::cos(p.fire_pitch), std::sin(p.fire_pitch),
                                           std::cos(p.fire_yaw) * std::cos(p.fire_pitch)};
            // The ray runs through the server's own world, so a client's differing copy has no
            // influence on what is hit.
            const world::RayCast cast = world_->cast_ray_hit(sim::player_eye(p.body), dir, 4.0f);
            if (cast.state != world::RayCast::kKnown) return;
            const world::Voxel v = *world_->voxel_at(cast.hit.cell);
            // Any bit from 26 up marks a damaged cell. The first hit sets bit 27 and keeps the
            // colour; the second finds it set and writes 0, which empties the cell. The knob
            // treats the first hit as the second.
            const bool damaged = (v.value >> 26) != 0 || knobs_.spade_removes_at_once;
            write(cast.hit.cell, damaged ? 0 : v.value | (1u << 27));
        }
    }

    Knobs knobs_;
    std::vector<defs::WeaponDef> defs_;
    std::optional<world::World> world_;
    std::vector<world::World> worlds_;
    std::vector<ScriptPlayer> players_;
    std::uint64_t tick_ = 0;
    std::uint64_t revision_ = 0;
    std::optional<std::uint64_t> carrier_;
    std::array<std::uint16_t, 2> scores_{};
    std::optional<std::uint64_t> grenade_until_;
    // Every lock-step tick of the two clients in the order they ran.
    struct Tick {
        std::size_t client = 0;
        bool walked = false;
        bool coloured = false;  // the input carried a selected colour
    };
    // Two neighbouring entries make up one lock-step step, in the order the scenario ticked the
    // clients. The tests on walking order and on the kept colour read them back.
    std::vector<Tick> ticks_;
};

class ScriptClient final : public SmokeClient {
public:
    // Keeps the index rather than a pointer to the player, because adding the second player may
    // move the elements of players_. The server must outlive its clients.
    ScriptClient(ScriptServer& server, std::size_t index) : s_(server), i_(index) {}
    ScriptPlayer& me() const { return s_.players_[i_]; }

    core::Status<> tick(const sim::TickInput& input, os::MonotonicTime) override {
        // Only stores the input. The body moves on it at the next advance(), which a pump of
        // client 0 starts.
        me().input = input;
        // Lock-step ticks begin once both have joined.
        if (s_.players_.size() == 2) {
            const bool coloured = input.reserved != std::array<std::uint8_t, 3>{};
            s_.ticks_.push_back({i_, input.forward != 0, coloured});
        }
        return core::ok_unit;
    }
    core::Status<> pump_connection() override {
        // The first client's pump steps the server once per lock-step tick.
        if (i_ == 0) s_.advance();
        // Compared after the server's step. Pumping client 1 alone never moves the tick, so its
        // join depends on client 0 being pumped as well. Once set, joined is never cleared.
        if (me().playing_at <= s_.tick_) me().joined = true;
        return core::ok_unit;
    }
    void discard_presentation_events() override {}
    SmokePhase phase() const override {
        // Tested first, so a client that was already playing also reports the loss.
        if (disconnected) return SmokePhase::Disconnected;
        return me().joined ? SmokePhase::Playing : SmokePhase::Connecting;
    }
    // Null until the client has joined. The pointer leads into worlds_, so it must be fetched
    // again after another player is added.
    const world::World* world() const override { return me().joined ? &s_.worlds_[i_] : nullptr; }
    std::uint64_t revision() const override { return s_.revision_; }
    std::uint64_t world_generation() const override { return 1; }
    std::optional<std::uint64_t> own_player() const override { return me().id; }
    const sim::PlayerBody& body() const override { return me().body; }
    SmokePlayer player() const override {
        SmokePlayer p = me().state;
        p.team = s_.knobs_.same_team ? 0 : static_cast<std::uint8_t>(i_);
        return p;
    }
    // Tool switches and edits are left out and have their own queries. request_fire() relies on
    // this to refuse a shot while another shot, a weapon choice or a reload is outstanding.
    bool pending_action() const override { return me().fire_at || me().choice || me().reload_at; }
    bool pending_tool_request() const override { return me().tool_request.has_value(); }
    bool pending_edit() const override { return me().edit.has_value(); }
    std::optional<std::uint8_t> last_edit_status() const override { return std::nullopt; }
    bool shot_rejected() const override { return false; }
    std::vector<SmokePeer> peers() const override {
        // The other player is found as 1 - i_, so this may only be called once both have been
        // added.
        const ScriptPlayer& other = s_.players_[1 - i_];
        return {SmokePeer{other.id, other.body.position}};
    }
    std::optional<CtfSnapshot> ctf() const override {
        // The carrier stands in the second team's entry: it is that team's flag which the first
        // player takes.
        return CtfSnapshot{{s_.scores_[0], s_.scores_[1]}, {std::nullopt, s_.carrier_}};
    }
    std::size_t grenades() const override { return s_.grenade_until_ ? 1 : 0; }
    // The pointers stay valid for the server's lifetime, since defs_ is not changed after
    // construction.
    std::optional<std::vector<const defs::WeaponDef*>> weapons() const override {
        std::vector<const defs::WeaponDef*> out;
        for (const auto& d : s_.defs_) out.push_back(&d);
        return out;
    }
    core::Status<> select_tool(std::uint8_t index) override {
        // The delays differ by request: 3 ticks for a switch, 4 for a shot, 5 for an edit, 10 for
        // a weapon choice and 30 for a reload. Each leaves some ticks in which the request shows
        // as pending.
        me().tool_request = std::pair{s_.tick_ + 3, index};
        return core::ok_unit;
    }
    core::Status<> choose_weapon(std::uint8_t index) override {
        me().choice = std::pair{s_.tick_ + 10, index};
        return core::ok_unit;
    }
    core::Result<bool> request_fire(float yaw, float pitch) override {
        if (pending_action()) return false;
        me().fire_at = s_.tick_ + 4;
        me().fire_yaw = yaw;
        me().fire_pitch = pitch;
        return true;
    }
    core::Status<> request_reload() override {
        me().reload_at = s_.tick_ + 30;
        // The call still succeeds; the loss shows only through phase(), as it would when a
        // connection drops after a request was sent.
        if (s_.knobs_.disconnect_on_reload) disconnected = true;
        return core::ok_unit;
    }
    core::Result<bool> send_edit(bool, const world::Cell3& cell, float, float) override {
        me().edit = std::pair{s_.tick_ + 5, cell};
        return true;
    }
    void send_team_selection(std::uint8_t) override {}

    bool disconnected = false;

private:
    ScriptServer& s_;
    std::size_t i_;
};

struct SmokeRun {
    // The environment keeps pointers to the clock and the output lines, and its callbacks capture
    // this object, so a run must stay where it was built.
    explicit SmokeRun(Knobs knobs = {}) : server(std::move(knobs)) {
        env.clock = &clock;
        // Sleeping moves the manual clock at once, so deadlines of many seconds pass without the
        // test waiting for them.
        env.sleep = [this](std::chrono::nanoseconds d) { clock.advance(d); };
        // The first join yields index 0, the client whose pump drives the server, and the second
        // yields index 1.
        env.join = [this](const transport::SocketAddress&) -> core::Result<std::unique_ptr<SmokeClient>> {
            return std::unique_ptr<SmokeClient>(std::make_unique<ScriptClient>(server, server.add_player()));
        };
        env.out = &out;
        // Fixed counts instead of a real tally; the join line's terrain_chunks=1 and
        // water_entries=0 come from here.
        env.world_counts = [](const world::World&) { return std::pair<std::uint64_t, std::uint64_t>{1, 0}; };
    }
    std::string regular() {
        auto r = run_headless_smoke(env, {});
        return r ? std::string("ok") : r.error().text();
    }
    std::string large() {
        auto r = run_headless_large_smoke(env, {});
        return r ? std::string("ok") : r.error().text();
    }
    os::ManualClock clock{os::MonotonicTime{std::chrono::seconds(50)}};
    ScriptServer server;
    SmokeEnvironment env;
    CapturedLines out;
};

TEST(Smoke, TheRegularScenarioPassesAgainstARuleAbidingServer) {
    SmokeRun run;
    ASSERT_EQ(run.regular(), "ok");
    ASSERT_EQ(run.out.lines.size(), 2u);
    // Searching backwards from position 0 can only match at the start, so this tests the prefix
    // and leaves the measured join time open.
    EXPECT_EQ(run.out.lines[0].rfind("two-client join_seconds=", 0), 0u);
    EXPECT_NE(run.out.lines[0].find(" terrain_chunks=1 water_entries=0"), std::string::npos);
    EXPECT_EQ(run.out.lines[1],
              "SMOKE OK: opposing teams; movement; selected-colour placement/partial damage/two-hit spade removal; "
              "primary-choice respawns; Rifle damage/death/respawn; SMG; Shotgun/reload; Grenade fuse; CTF "
              "pickup/capture; identical authoritative worlds at revision " +
                  std::to_string(run.server.revision_));
}

TEST(Smoke, BothClientsOnOneTeamNeedAFreshServer) {
    Knobs k;
    k.same_team = true;
    SmokeRun run(k);
    EXPECT_EQ(run.regular(), "smoke needs a fresh server with no existing players");
    EXPECT_TRUE(run.out.lines.empty());
}

TEST(Smoke, AToolSwitchTimeoutNamesTheWeaponIndex) {
    Knobs k;
    k.ignore_tool_switch = true;
    // Block, the first tool the scenario switches to, now sits at index 2 instead of 4, and the
    // expected message carries that 2.
    k.weapon_order = {"rifle", "smg", "block", "shotgun", "grenade", "spade"};
    SmokeRun run(k);
    const auto started = run.clock.now_monotonic();
    EXPECT_EQ(run.regular(), "tool switch to WeaponId(2) timed out");
    // The join line came first; the switch waited a little over its 3 s.
    EXPECT_EQ(run.out.lines.size(), 1u);
    EXPECT_GT(run.clock.now_monotonic() - started, 3s);
}

TEST(Smoke, AMovementTimeoutPrintsTargetAndPositionInFull) {
    Knobs k;
    k.frozen_x = true;
    SmokeRun run(k);
    const std::string text = run.regular();
    // The walk to x = 24.5 from the body's own z.
    EXPECT_EQ(text.rfind("movement to Position { cell: [24, 2, ", 0), 0u) << text;
    EXPECT_NE(text.find("], offset: [0.5, 0.0, "), std::string::npos) << text;
    // The body never leaves its starting cell in x, 20. Its z is left open, since the knob holds
    // back movement along x alone.
    EXPECT_NE(text.find(" timed out at Position { cell: [20, 2, "), std::string::npos) << text;
}

TEST(Smoke, ADisconnectedClientEndsTheStep) {
    Knobs k;
    k.disconnect_on_reload = true;
    SmokeRun run(k);
    EXPECT_EQ(run.regular(), "smoke client disconnected");
}

TEST(Smoke, WrongServerAnswersFailTheirChecks) {
    // Each case gets fresh knobs and a run of its own, so no state carries over from one to the
    // next.
    const auto with = [](auto set) {
        Knobs k;
        set(k);
        return SmokeRun(k).regular();
    };
    EXPECT_EQ(with([](Knobs& k) { k.edits_reach_one_client = true; }), "selected-colour placement did not converge");
    EXPECT_EQ(with([](Knobs& k) { k.spade_removes_at_once = true; }),
              "partial damage/two-hit removal did not converge");
    // One hit leaves 60 health here and 75 in the case below, where the default damage of 50
    // leaves 50.
    EXPECT_EQ(with([](Knobs& k) { k.rifle_damage = 40; }), "rifle damage/ammo did not replicate");
    EXPECT_EQ(with([](Knobs& k) { k.rifle_damage = 25; }), "rifle damage/ammo did not replicate");
}

TEST(Smoke, ConditionsAreTestedBeforeTheirDeadlines) {
    // Each join poll sleeps one tick: after 1,200 polls 20,000,000,400 ns have
    // passed, past the 20 s limit, yet a client Playing by then has joined.
    Knobs on_time;
    on_time.join_ticks = 1200;
    SmokeRun first(on_time);
    EXPECT_EQ(first.regular(), "ok");
    Knobs late;
    late.join_ticks = 1201;
    SmokeRun second(late);
    EXPECT_EQ(second.regular(), "first smoke client could not join");
}

TEST(Smoke, TheLargeScenarioNeedsALargeWorld) {
    SmokeRun run;
    EXPECT_EQ(run.large(), "large smoke requires at least 512x64x512 terrain");
    EXPECT_EQ(run.out.lines.size(), 1u);  // right after the join line
}

// On the large map each client walks to the lane on its own while the
// other idles; in every step the walker's tick runs first.
TEST(Smoke, TheWalkersTickRunsFirst) {
    Knobs k;
    k.world_side = 512;
    // At 0.5 cells per tick, 100 cells take 200 ticks instead of the 500 they would take at the
    // default speed.
    k.walk_cells_per_tick = 0.5;
    SmokeRun run(k);
    // The lane's floor is not scripted: the walks are done by then.
    EXPECT_EQ(run.large(), "no smoke placement surface in reach");
    const auto& ticks = run.server.ticks_;
    std::array<int, 2> walked_alone{};
    // Entries are recorded only once both players exist, so pairs start at index 0. The bound
    // leaves out a last entry without a partner.
    for (std::size_t i = 0; i + 1 < ticks.size(); i += 2) {
        ASSERT_NE(ticks[i].client, ticks[i + 1].client) << "step " << i / 2;
        // Steps in which both or neither walked say nothing about who should go first.
        if (ticks[i].walked == ticks[i + 1].walked) continue;
        const std::size_t walker = ticks[i].walked ? ticks[i].client : ticks[i + 1].client;
        ++walked_alone[walker];
        EXPECT_TRUE(ticks[i].walked) << "step " << i / 2 << ": client " << walker << " walked second";
    }
    EXPECT_GT(walked_alone[0], 0);
    EXPECT_GT(walked_alone[1], 0);
}

// Building and digging: once A has aimed with the colour, it keeps that
// input through every wait of the operation (the placement, the switch to
// the spade, both hits and their replication); only the six idle steps
// after each hit go without it.
TEST(Smoke, BuildingAndDiggingKeepTheBuildingInputInEveryWait) {
    SmokeRun run;
    ASSERT_EQ(run.regular(), "ok");
    std::vector<bool> a_coloured;
    for (const auto& t : run.server.ticks_) {
        if (t.client == 0) a_coloured.push_back(t.coloured);
    }
    const auto first = std::find(a_coloured.begin(), a_coloured.end(), true);
    // The base of the reverse iterator points one past the last coloured tick, so first to last
    // spans the whole operation and last itself is the first tick without colour.
    const auto last = std::find(a_coloured.rbegin(), a_coloured.rend(), true).base();
    ASSERT_LT(first, last);
    EXPECT_EQ(std::count(first, last, false), 6);  // the idle steps after the first hit
    EXPECT_EQ(std::count(last, a_coloured.end(), true), 0);
    // The second hit's idle steps follow the last coloured tick.
    EXPECT_TRUE(std::equal(last, last + 6, std::vector<bool>(6, false).begin()));
}

// Over a real session, a tool switch, weapon choice or reload the session
// does not send (here: it plays no match) is no error of its own: the
// scenario's wait for the answer runs out with its own message.
TEST(SmokeSession, OnlySessionErrorsEndARequest) {
    os::ManualClock clock{os::MonotonicTime{std::chrono::seconds(50)}};
    net::SessionEnvironment env;
    env.clock = &clock;
    auto session = net::ClientSession::offline(env);
    ASSERT_TRUE(session);
    const std::unique_ptr<SmokeClient> client = session_smoke_client(std::move(*session));
    EXPECT_TRUE(client->select_tool(0));
    EXPECT_TRUE(client->choose_weapon(0));
    EXPECT_TRUE(client->request_reload());
    EXPECT_FALSE(client->pending_action());
}

TEST(Smoke, AimAnglesFollowTheExactDifference) {
    // Doubles near 9e18 are 1,024 apart, so converting both x cells before subtracting would give
    // 0. Taken exactly the difference is 1 on every axis: a yaw of 45 degrees and a pitch of about
    // 35.3.
    const world::Position from{{-9'000'000'000'000'000'000, 0, 0}, {0.25f, 0.0f, 0.0f}};
    const world::Position to{{-8'999'999'999'999'999'999, 1, 1}, {0.25f, 0.0f, 0.0f}};
    const auto [yaw, pitch] = aim_angles(from, to);
    EXPECT_FLOAT_EQ(yaw, static_cast<float>(std::atan2(1.0, 1.0)));
    EXPECT_FLOAT_EQ(pitch, static_cast<float>(std::atan2(1.0, std::sqrt(2.0))));
}

}  // namespace
}  // namespace tovek::client
