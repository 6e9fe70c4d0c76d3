/*
 * Drives a client session through SmokeClient where only part of the state has a source. Phase,
 * world, body and pending slots are read from the session on each call, while queries without a
 * source return a fixed value meaning none. The requests that return a status or result all fail
 * through one helper, whose error reaches the scenario as the reason it stopped.
 */
#include "client/smoke_session.hpp"

#include <thread>

#include "net/session/client_session.hpp"
#include "net/session/session_record.hpp"

namespace tovek::client {
namespace {

// The untyped failure converts to both Status<> and Result<bool>, so one helper serves every
// request. For "firing" the text reads "firing is not available in this build".
core::Unexpected<core::Error> missing(std::string_view what) {
    return core::fail(core::other_error(std::string(what) + " is not available in this build"));
}

// A client session as the smoke scenarios drive it. The session does not
// keep the match's player record (health, team, ammunition), the request
// slots or the objectives yet; those read as empty and the actions answer
// that they are not available, so a scenario stops at its first action.
class SessionSmokeClient final : public SmokeClient {
public:
    explicit SessionSmokeClient(net::ClientSession session) : session_(std::move(session)) {}

    core::Status<> tick(const sim::TickInput& input, os::MonotonicTime now) override {
        sim::TickInput in = input;
        return session_.tick_client(in, now);
    }
    // The interface passes no time here, so it is read from the system clock, the same one the
    // environment below gives the scenarios for tick().
    core::Status<> pump_connection() override { return session_.connect_session(os::system_clock().now_monotonic()); }
    void discard_presentation_events() override {}
    SmokePhase phase() const override {
        switch (session_.state()) {
            case net::SessionPhase::Playing: return SmokePhase::Playing;
            case net::SessionPhase::Disconnected: return SmokePhase::Disconnected;
            case net::SessionPhase::Loading: return SmokePhase::Loading;
            default: return SmokePhase::Connecting;
        }
    }
    const world::World* world() const override {
        const auto& w = session_.record().world;
        return w ? &*w : nullptr;
    }
    std::uint64_t revision() const override { return session_.record().world_revision; }
    std::uint64_t world_generation() const override { return session_.record().world_generation; }
    std::optional<std::uint64_t> own_player() const override { return session_.session_id(); }
    const sim::PlayerBody& body() const override { return session_.viewed_body(); }
    SmokePlayer player() const override {
        // Only tool and life are filled. The rest keep their defaults: health 0, which the
        // scenarios read as dead, and an empty ammo list that must not be indexed.
        SmokePlayer p;
        p.tool = session_.record().own_player.held_tool;
        p.life = session_.record().own_player.spawn_counter;
        return p;
    }
    bool pending_action() const override { return session_.record().pending_action.has_value(); }
    bool pending_tool_request() const override { return false; }
    bool pending_edit() const override { return session_.record().pending_edit.has_value(); }
    // Reads as no answer yet, neither accepted nor refused.
    std::optional<std::uint8_t> last_edit_status() const override { return std::nullopt; }
    bool shot_rejected() const override { return false; }
    std::vector<SmokePeer> peers() const override { return {}; }
    std::optional<CtfSnapshot> ctf() const override { return std::nullopt; }
    std::size_t grenades() const override { return 0; }
    std::optional<std::vector<const defs::WeaponDef*>> weapons() const override {
        const auto& content = session_.record().content;
        if (!content) return std::nullopt;
        std::vector<const defs::WeaponDef*> out;
        // Definitions of other kinds are skipped, so an index in the result counts weapons only:
        // with weapons at positions 1 and 3 of the definitions, the second is result index 1. The
        // pointers refer into the session's content and are not owned by the caller.
        for (const auto& d : content->definitions) {
            if (const auto* w = std::get_if<defs::Box<defs::WeaponDef>>(&d)) out.push_back(&**w);
        }
        return out;
    }
    core::Status<> select_tool(std::uint8_t) override { return missing("tool selection"); }
    core::Status<> choose_weapon(std::uint8_t) override { return missing("weapon choice"); }
    core::Result<bool> request_fire(float, float) override { return missing("firing"); }
    core::Status<> request_reload() override { return missing("reloading"); }
    core::Result<bool> send_edit(bool, const world::Cell3&, float, float) override { return missing("editing"); }
    // There is no return value to carry an error, so the call does nothing.
    void send_team_selection(std::uint8_t) override {}

private:
    net::ClientSession session_;
};

}  // namespace

std::pair<std::uint64_t, std::uint64_t> smoke_world_counts(const world::World& world) {
    std::uint64_t chunks = 0;
    const world::TerrainNode& root = world.terrain.root();
    // Three cases: a single page counts 1, an interior root supplies its stored total, and any
    // other root stays at 0.
    if (root.as_page() != nullptr) {
        chunks = 1;
    } else if (const auto* interior = root.as_interior()) {
        chunks = interior->pages;
    }
    std::uint64_t water = 0;
    // Every column adds its number of entries, so a column of 3 counts 3 and a world without water
    // gives 0.
    world::WaterRegionIter regions(world.water.root);
    while (const auto column = regions.next()) water += column->size();
    return {chunks, water};
}

SmokeEnvironment session_smoke_environment(LineOutput& out) {
    SmokeEnvironment env;
    env.clock = &os::system_clock();
    env.sleep = [](std::chrono::nanoseconds d) { std::this_thread::sleep_for(d); };
    env.join = [](const transport::SocketAddress& server) -> core::Result<std::unique_ptr<SmokeClient>> {
        net::JoinOptions options;
        options.destination = server;
        options.connect = true;
        auto session = net::ClientSession::join(std::move(options));
        if (!session) return core::fail(session.error());
        // Result is declared over the base pointer, so the derived one is converted before it is
        // wrapped.
        return std::unique_ptr<SmokeClient>(std::make_unique<SessionSmokeClient>(std::move(*session)));
    };
    // Borrowed: the caller keeps the output alive while the environment is in use.
    env.out = &out;
    env.world_counts = smoke_world_counts;
    return env;
}

}  // namespace tovek::client
