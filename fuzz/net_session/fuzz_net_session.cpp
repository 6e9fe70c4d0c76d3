// Server datagrams of any content reach three sessions: one still
// connecting, one admitted and playing, and one playing with its content
// and a world installed, whose poll predicts the own player and steps the
// entities. Whatever decodes goes through the session's dispatch and the
// tick's poll. Remote data must never stop the client; a message may only
// end the session.
//
// Input: session id (8 bytes), transfer (4), epoch (4), capacity (2), then
// datagrams, each as a 2-byte length and its bytes.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>

#include "support/fuzz_reader.hpp"
#include "net/session/client_session.hpp"
#include "net/session/session_record.hpp"
#include "protocol/codec.hpp"
#include "sim/player_body.hpp"
#include "world/loading_ledger.hpp"
#include "../../tests/support/test_worlds.hpp"

namespace {

using namespace tovek;

class NullLines final : public net::LineSink {
public:
    void write_line(std::string_view) override {}
};

class NullSink final : public net::PacketSink {
public:
    core::Status<> send_datagram(std::span<const std::uint8_t>, const transport::SocketAddress&) override {
        return core::ok_unit;
    }
};

net::SessionEnvironment environment(os::ManualClock& clock, NullLines& lines) {
    net::SessionEnvironment env;
    env.clock = &clock;
    env.lines = &lines;
    // Half of this memory bounds the buffer a world offer may make the
    // session allocate: kept well below the fuzzer's memory limit, since two
    // sessions may hold one each.
    env.memory = []() -> core::Result<os::MemoryStatus> {
        return os::MemoryStatus{1ull << 29, 1ull << 29, 1ull << 29};
    };
    return env;
}

// A team, a rifle, a movement that walks and a humanoid.
net::SessionContent content() {
    net::SessionContent c;
    c.definitions.emplace_back(defs::TeamDef{"team.red", "Red", {}});
    defs::WeaponDef rifle;
    rifle.id = "weapon.rifle";
    c.definitions.emplace_back(defs::Box<defs::WeaponDef>(std::move(rifle)));
    defs::MovementDef movement;
    movement.id = "movement.default";
    movement.motion.walk_speed = 4.0f;
    movement.motion.crouch_speed = 2.0f;
    movement.motion.sprint_speed = 7.0f;
    movement.motion.step_height = 1.0f;
    movement.motion.step_smoothing = 0.1f;
    movement.motion.ground_acceleration = 60.0f;
    movement.motion.ground_braking = 60.0f;
    movement.motion.air_acceleration = 10.0f;
    movement.motion.gravity = 30.0f;
    movement.motion.jump_speed = 9.0f;
    movement.motion.terminal_speed = 30.0f;
    movement.motion.safe_fall_speed = 15.0f;
    movement.motion.air_seconds = 10.0f;
    movement.motion.air_shelter = 8.0f;
    c.definitions.emplace_back(std::move(movement));
    defs::HumanoidDef humanoid;
    humanoid.id = "humanoid.default";
    c.definitions.emplace_back(std::move(humanoid));
    return c;
}

// Content, a 64-cell world with a floor, an objective state and a living
// own player standing on the floor.
void stage_world(net::ClientSession& session, std::uint64_t id) {
    auto& r = session.record();
    r.content = content();
    r.content_installed = true;
    r.combat = protocol::CombatState::initial(1);
    r.combat.health = 100;
    r.combat.max_health = 100;
    r.own_player.alive = true;
    // The floor is laid once: each input's session gets a copy, which shares
    // the terrain until an edit copies what it changes.
    static const world::World floored = tovek::test::flat_floored_world({{0, 0, 0}, {64, 64, 64}}, 1);
    world::World world = floored;
    auto scratch = world::WorldRetirement::with_capacity(world, 1ull << 30);
    // The workspace is admitted against a fixed 4 GiB, not the machine's
    // memory read anew from the system for every input.
    static world::LoadingLedger ledger([]() -> core::Result<os::MemoryStatus> {
        return os::MemoryStatus{1ull << 32, 1ull << 32, 1ull << 32};
    });
    (void)r.disposal.admit_workspace(1ull << 30, ledger);
    r.disposal.replace_scratch(std::nullopt, std::move(*scratch));
    r.world.emplace(std::move(world));
    r.installed_interest = world::TerrainBox{{0, 0, 0}, {64, 64, 64}};
    r.interest = r.installed_interest;
    r.terrain_order.install(0, protocol::CellBox{{0, 0, 0}, {64, 64, 64}});
    protocol::ObjectiveState objective;
    objective.session = id;
    objective.record.teams.resize(1);
    r.objective_state = objective;
    r.body.position = *world::Position::create({32, 1, 32}, {0.5f, 0.0f, 0.5f});
    r.previous_eye = sim::player_eye(r.body);
}

// What the server told an admitted session.
struct Admission {
    std::uint64_t session;
    std::uint32_t transfer;
    std::uint32_t epoch;
    std::uint16_t capacity;
};

// A session in the given phase whose sends go nowhere; admitted when told
// the server's numbers.
net::ClientSession session_in(net::SessionPhase phase, os::ManualClock& clock, NullLines& lines,
                              const std::optional<Admission>& admission) {
    auto session = net::ClientSession::offline(environment(clock, lines)).value();
    auto& r = session.record();
    r.state = phase;
    r.packet_sink = std::make_unique<NullSink>();
    if (admission) {
        r.session = admission->session;
        r.transfer = admission->transfer;
        r.epoch = admission->epoch;
        r.state_tick = 1;
        session.apply_capacity(admission->capacity);
    }
    return session;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz_support::Reader in{data, size};
    const std::uint64_t id = in.take(8);
    const auto transfer = static_cast<std::uint32_t>(in.take(4));
    const auto epoch = static_cast<std::uint32_t>(in.take(4));
    const auto capacity = static_cast<std::uint16_t>(in.take(2));

    os::ManualClock clock{os::MonotonicTime{std::chrono::seconds(100)}};
    NullLines lines;
    const Admission admission{id, transfer, epoch, capacity};
    auto connecting = session_in(net::SessionPhase::Connecting, clock, lines, std::nullopt);
    auto admitted = session_in(net::SessionPhase::Playing, clock, lines, admission);
    auto playing = session_in(net::SessionPhase::Playing, clock, lines, admission);
    stage_world(playing, id);

    while (in.size > 0) {
        const auto n = static_cast<std::size_t>(in.take(2));
        const std::size_t take = std::min(n, in.size);
        const std::span<const std::uint8_t> datagram(in.data, take);
        in.data += take;
        in.size -= take;
        auto message = protocol::decode_message(datagram, protocol::DATAGRAM_LIMIT);
        if (!message.ok()) continue;
        for (auto* session : {&connecting, &admitted, &playing}) {
            (void)session->handle_server_message(*message);
            // Walking and turning: the playing session predicts each tick.
            sim::TickInput input;
            input.forward = 1;
            input.yaw = static_cast<float>(session->record().tick % 6) - 2.5f;
            session->record().tick += 1;
            (void)session->poll_session(input);
        }
        clock.advance(std::chrono::milliseconds(16));
    }
    return 0;
}
