#pragma once
// The headless two-client smoke test: two sessions join one fresh server,
// take opposite teams and play a fixed script (build and dig, walk, choose,
// fire and reload weapons, throw a grenade, carry the enemy flag home, kill
// the other player and watch the respawn), waiting after every action for
// the server's answer to reach both clients. The first failed check ends
// the run with a text naming it.
//
// The scenarios see each client through SmokeClient, so they run against
// the real session and, in tests, against scripted sessions on a manual
// clock.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client/shell/output.hpp"
#include "core/result.hpp"
#include "defs/weapon.hpp"
#include "platform/os/clock.hpp"
#include "sim/player_body.hpp"
#include "sim/tick_input.hpp"
#include "transport/address.hpp"
#include "world/world.hpp"

namespace tovek::client {

// The colour the smoke test builds with.
inline constexpr std::array<std::uint8_t, 3> kSmokeColour{212, 61, 37};

struct SmokePlayer {
    std::uint8_t team = 0;
    std::uint8_t health = 0;  // 0 dead, 100 full
    std::uint16_t life = 0;
    std::uint32_t kills = 0;
    std::uint32_t deaths = 0;
    std::uint8_t tool = 0;
    std::vector<std::uint16_t> ammo;  // rounds per weapon index
};

struct SmokePeer {
    std::uint64_t id = 0;
    world::Position position;
};

struct CtfSnapshot {
    std::vector<std::uint16_t> scores;                   // per team
    std::vector<std::optional<std::uint64_t>> carriers;  // per flag
    friend bool operator==(const CtfSnapshot&, const CtfSnapshot&) = default;
};

enum class SmokePhase { Connecting, Loading, Playing, Disconnected };

// One client of the smoke test.
class SmokeClient {
public:
    virtual ~SmokeClient() = default;
    // One client tick with this input at `now`.
    virtual core::Status<> tick(const sim::TickInput& input, os::MonotonicTime now) = 0;
    virtual core::Status<> pump_connection() = 0;
    // Drops the presentation events the windowed client would show.
    virtual void discard_presentation_events() = 0;

    virtual SmokePhase phase() const = 0;
    virtual const world::World* world() const = 0;
    virtual std::uint64_t revision() const = 0;
    virtual std::uint64_t world_generation() const = 0;
    virtual std::optional<std::uint64_t> own_player() const = 0;
    virtual const sim::PlayerBody& body() const = 0;
    virtual SmokePlayer player() const = 0;
    virtual bool pending_action() const = 0;
    virtual bool pending_tool_request() const = 0;
    virtual bool pending_edit() const = 0;
    // Absent, 0 accepted, any other value a refusal.
    virtual std::optional<std::uint8_t> last_edit_status() const = 0;
    virtual bool shot_rejected() const = 0;
    virtual std::vector<SmokePeer> peers() const = 0;
    virtual std::optional<CtfSnapshot> ctf() const = 0;
    virtual std::size_t grenades() const = 0;
    // The weapon definitions of the resolved composition, in order; none
    // without a resolved composition.
    virtual std::optional<std::vector<const defs::WeaponDef*>> weapons() const = 0;

    virtual core::Status<> select_tool(std::uint8_t index) = 0;
    virtual core::Status<> choose_weapon(std::uint8_t index) = 0;
    // Whether the request was sent (the weapon may not fire yet).
    virtual core::Result<bool> request_fire(float yaw, float pitch) = 0;
    virtual core::Status<> request_reload() = 0;
    // Whether the edit was sent.
    virtual core::Result<bool> send_edit(bool place, const world::Cell3& cell, float yaw, float pitch) = 0;
    virtual void send_team_selection(std::uint8_t team) = 0;
};

// What the scenarios run on: a clock, a way to sleep on it, a way to make
// clients and the standard output for their lines.
struct SmokeEnvironment {
    const os::Clock* clock = nullptr;
    std::function<void(std::chrono::nanoseconds)> sleep;
    std::function<core::Result<std::unique_ptr<SmokeClient>>(const transport::SocketAddress&)> join;
    LineOutput* out = nullptr;
    // The join line's terrain page and water entry counts of a world.
    std::function<std::pair<std::uint64_t, std::uint64_t>(const world::World&)> world_counts;
};

core::Status<> run_headless_smoke(const SmokeEnvironment& env, const transport::SocketAddress& server);
core::Status<> run_headless_large_smoke(const SmokeEnvironment& env, const transport::SocketAddress& server);

// yaw = atan2(dx, dz), pitch = atan2(dy, horizontal distance), from one
// position towards another.
std::pair<float, float> aim_angles(const world::Position& from, const world::Position& to) noexcept;
// Whole worlds compared: bounds, terrain, water and materials.
bool same_world(const world::World* a, const world::World* b);

}  // namespace tovek::client
