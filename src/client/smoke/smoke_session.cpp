/*
 * Lets the smoke scenarios drive a networked session through SmokeClient and builds the
 * environment they run in. The environment's join makes a session and wraps it in a client that
 * owns it. From then on ticks and requests go to the session, and queries read its record at the
 * moment of the call, with no copy kept in between. The server's answer to a request is therefore
 * found by querying again after further ticks.
 */
#include "client/smoke/smoke_session.hpp"

#include <thread>

#include "net/session/client_session.hpp"
#include "net/session/join_options.hpp"
#include "net/session/session_record.hpp"

namespace tovek::client {
namespace {

// Only a session error ends the scenario here: a choice the session did
// not send shows as the wait for its answer running out.
core::Status<> requested(const core::Result<bool>& result) {
    if (!result) return core::fail(result.error());
    return core::ok_unit;
}

// A client session as the smoke scenarios drive it. The other players,
// the flags and the thrown grenades are those of the latest replicated and
// objective states.
class SessionSmokeClient final : public SmokeClient {
public:
    explicit SessionSmokeClient(net::ClientSession session) : session_(std::move(session)) {}

    core::Status<> tick(const sim::TickInput& input, os::MonotonicTime now) override {
        // The input is const for the caller, so the session gets a local copy and cannot change
        // the caller's.
        sim::TickInput in = input;
        return session_.tick_client(in, now);
    }
    core::Status<> pump_connection() override { return session_.pump_connection(); }
    void discard_presentation_events() override { (void)session_.take_social_events(); }
    SmokePhase phase() const override {
        switch (session_.state()) {
            case net::SessionPhase::Playing: return SmokePhase::Playing;
            case net::SessionPhase::Disconnected: return SmokePhase::Disconnected;
            case net::SessionPhase::Loading: return SmokePhase::Loading;
            // Any session state without a case of its own counts as Connecting, including one
            // added later.
            default: return SmokePhase::Connecting;
        }
    }
    const world::World* world() const override {
        // Null while the record holds no world. The pointer is borrowed from the session, so fetch
        // it again after a tick instead of keeping it.
        const auto& w = session_.record().world;
        return w ? &*w : nullptr;
    }
    std::uint64_t revision() const override { return session_.record().world_revision; }
    std::uint64_t world_generation() const override { return session_.record().world_generation; }
    std::optional<std::uint64_t> own_player() const override { return session_.session_id(); }
    const sim::PlayerBody& body() const override { return session_.viewed_body(); }
    SmokePlayer player() const override {
        const auto& c = session_.record().combat;
        SmokePlayer p;
        p.team = c.team;
        p.health = c.health;
        p.life = c.life;
        p.kills = c.kills;
        p.deaths = c.deaths;
        p.tool = c.weapon;
        // Positions carry over: magazine[1] becomes ammo[1], the rounds of weapon index 1.
        p.ammo.assign(c.magazine.begin(), c.magazine.end());
        return p;
    }
    bool pending_action() const override { return session_.record().pending_action.has_value(); }
    // A different slot from pending_action(): one can be empty while the other is still set.
    bool pending_tool_request() const override { return session_.record().expected_action.has_value(); }
    bool pending_edit() const override { return session_.record().pending_edit.has_value(); }
    std::optional<std::uint8_t> last_edit_status() const override {
        const auto& result = session_.record().last_edit_result;
        // No result yet must stay apart from code 0, which the scenarios read as accepted.
        if (!result) return std::nullopt;
        return static_cast<std::uint8_t>(result->code);
    }
    bool shot_rejected() const override {
        const auto& result = session_.record().last_action_result;
        // Without a result nothing counts as rejected, so false means either applied or not
        // answered yet.
        return result && result->outcome != static_cast<std::uint8_t>(protocol::ActionOutcome::Applied);
    }
    std::vector<SmokePeer> peers() const override {
        std::vector<SmokePeer> out;
        for (const auto& p : session_.record().latest.players) out.push_back(SmokePeer{p.id, p.position});
        return out;
    }
    std::optional<CtfSnapshot> ctf() const override {
        const auto& state = session_.record().objective_state;
        if (!state) return std::nullopt;
        CtfSnapshot out;
        // Both lists grow together, so index i is the same team in each. Carrier id 0 stands for
        // nobody: scores 1 and 0 with the second flag held by player 7 give {1, 0} and {nullopt,
        // 7}.
        for (const auto& team : state->record.teams) {
            out.scores.push_back(team.score);
            out.carriers.push_back(team.flag.carrier != 0 ? std::optional(team.flag.carrier) : std::nullopt);
        }
        return out;
    }
    std::size_t grenades() const override { return session_.record().latest.grenades.size(); }
    std::optional<std::vector<const defs::WeaponDef*>> weapons() const override {
        const auto& content = session_.record().content;
        // Absent content gives nullopt, while content that defines no weapons gives an empty list.
        if (!content) return std::nullopt;
        std::vector<const defs::WeaponDef*> out;
        out.reserve(content->weapons());
        for (std::size_t i = 0; i < content->weapons(); ++i) out.push_back(content->weapon(i));
        return out;
    }
    core::Status<> select_tool(std::uint8_t index) override { return requested(session_.select_tool(index)); }
    core::Status<> choose_weapon(std::uint8_t index) override { return requested(session_.choose_weapon(index)); }
    // Unlike the calls that go through requested(), firing and editing hand the session's bool on,
    // so the scenario can tell an unsent request from a sent one and try again.
    core::Result<bool> request_fire(float yaw, float pitch) override { return session_.request_fire(yaw, pitch); }
    core::Status<> request_reload() override { return requested(session_.request_reload()); }
    core::Result<bool> send_edit(bool place, const world::Cell3& cell, float yaw, float pitch) override {
        return session_.send_edit(place, cell, yaw, pitch);
    }
    void send_team_selection(std::uint8_t team) override { (void)session_.send_social(protocol::social::SelectTeam{team}); }

private:
    // Owned here; references from body() and pointers from world() must not outlive this client.
    net::ClientSession session_;
};

}  // namespace

std::unique_ptr<SmokeClient> session_smoke_client(net::ClientSession session) {
    return std::make_unique<SessionSmokeClient>(std::move(session));
}

std::pair<std::uint64_t, std::uint64_t> smoke_world_counts(const world::World& world) {
    std::uint64_t chunks = 0;
    const world::TerrainNode& root = world.terrain.root();
    // A root that is neither a page nor an interior node leaves the count at 0. For an interior
    // root the stored page total is used, so the terrain tree is not walked.
    if (root.as_page() != nullptr) {
        chunks = 1;
    } else if (const auto* interior = root.as_interior()) {
        chunks = interior->pages;
    }
    std::uint64_t water = 0;
    // The sum is over entries, not columns: two columns of 2 and 3 entries add 5. The loop ends
    // when next() yields nothing.
    world::WaterRegionIter regions(world.water.root);
    while (const auto column = regions.next()) water += column->size();
    return {chunks, water};
}

SmokeEnvironment session_smoke_environment(LineOutput& out) {
    SmokeEnvironment env;
    env.clock = &os::system_clock();
    env.sleep = [](std::chrono::nanoseconds d) { std::this_thread::sleep_for(d); };
    // Each call builds its own options and session, so two joins give two independent clients. A
    // failed join returns its error before any client is made.
    env.join = [](const transport::SocketAddress& server) -> core::Result<std::unique_ptr<SmokeClient>> {
        net::JoinOptions options;
        options.destination = server;
        options.connect = true;
        auto session = net::ClientSession::join(std::move(options));
        if (!session) return core::fail(session.error());
        return session_smoke_client(std::move(*session));
    };
    // Only the address is kept, so the output must outlive the environment.
    env.out = &out;
    env.world_counts = smoke_world_counts;
    return env;
}

}  // namespace tovek::client
