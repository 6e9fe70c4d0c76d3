// What one roster, one predicted step and one drawn frame of the Team and
// Weapon screens cost when the content holds many named definitions ahead of
// its teams, weapons, movement and humanoid. A server chooses how many
// definitions there are, so each should cost the same with 1,000 as with
// 1,000,000 of them; the roster and the Team screen also grow with the
// players listed (up to 65,535).

#include <benchmark/benchmark.h>

#include <string>

#include "net/session/play_fixture.hpp"
#include "net/session/prediction.hpp"
#include "protocol/social_message.hpp"
#include "sim/sim_definitions.hpp"
#include "support/ui/fake_ports.hpp"
#include "ui/app_screens.hpp"
#include "ui/geometry_fixture.hpp"
#include "ui/menu_draw.hpp"

namespace tovek::content_tables_bench {
namespace {

namespace soc = protocol::social;

constexpr std::size_t kTeams = 4;
constexpr std::size_t kWeapons = 12;

// `named` named definitions, then the teams, the weapons (primaries, then
// throwables, the last one carrying a jetpack), a movement and a humanoid.
net::SessionContent content_behind(std::size_t named) {
    net::SessionContent c;
    for (std::size_t i = 0; i < named; ++i) c.definitions.emplace_back(defs::NamedDef{"named", "named." + std::to_string(i), ""});
    for (std::size_t i = 0; i < kTeams; ++i) {
        c.definitions.emplace_back(defs::TeamDef{"team." + std::to_string(i), "Team " + std::to_string(i), {}});
    }
    for (std::size_t i = 0; i < kWeapons; ++i) {
        defs::WeaponDef w;
        w.id = "weapon." + std::to_string(i);
        w.label = "Weapon " + std::to_string(i);
        w.loadout = i < kWeapons / 2 ? defs::LoadoutSlot::Primary : defs::LoadoutSlot::Throwable;
        if (i + 1 == kWeapons) w.jetpack = defs::JetpackDef{"mod.a.boost", 20.0f, 5.0f, 100, 3, 10, 5, {}};
        c.definitions.emplace_back(defs::Box<defs::WeaponDef>(std::move(w)));
    }
    c.definitions.emplace_back(defs::MovementDef{"movement.default", "", sim::test::walking()});
    defs::HumanoidDef humanoid;
    humanoid.id = "humanoid.default";
    c.definitions.emplace_back(std::move(humanoid));
    c.jetpack_controls = {net::JetpackEntry{defs::JetpackDef{"mod.a.boost", 20.0f, 5.0f, 100, 3, 10, 5, {}}, 3}};
    return c;
}

void BM_Roster(benchmark::State& state) {
    const auto named = static_cast<std::size_t>(state.range(0));
    const auto players = static_cast<std::size_t>(state.range(1));
    test::SessionWorld w;
    auto session = w.offline();
    (void)test::stage_playable(session);
    auto& r = session.record();
    r.content = content_behind(named);
    session.apply_capacity(static_cast<std::uint16_t>(players));
    soc::Roster roster;
    for (std::size_t i = 0; i < players; ++i) {
        roster.entries.push_back(soc::RosterEntry{i + 1, "player", static_cast<std::uint8_t>(i % kTeams), 0, 0,
                                                  std::nullopt, false});
    }
    // Each roster is a newer revision, so each is checked and taken.
    protocol::Social message{*r.session, r.epoch, roster};
    std::uint32_t revision = 0;
    for (auto _ : state) {
        std::get<soc::Roster>(message.body).revision = ++revision;
        benchmark::DoNotOptimize(session.handle_server_message(protocol::GameMessage(message)));
    }
    if (!session.social().roster || session.social().roster->revision != revision) {
        state.SkipWithError("a roster was not taken");
    }
    state.counters["per_entry_ns"] = benchmark::Counter(static_cast<double>(state.iterations() * players),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Roster)
    ->ArgsProduct({{1'000, 1'000'000}, {1'024, 65'535}})
    ->ArgNames({"named", "players"})
    ->Unit(benchmark::kMicrosecond);

// A walking step with the jetpack burning: the movement, the held weapon and
// the jetpack's control are all looked up.
void BM_PredictedStep(benchmark::State& state) {
    const net::SessionContent content = content_behind(static_cast<std::size_t>(state.range(0)));
    auto world = world::World::create(test::small_bounds).value();
    const std::optional<sim::WeatherState> weather;
    const net::PredictionWorld at{world, content, weather, {}};
    const world::Position here{{32, 40, 30}, {0.5f, 0.25f, 0.75f}};
    sim::TickInput input;
    input.forward = 1;
    input.yaw = 0.5f;
    input.actions = 1u << 3;
    sim::CombatState combat = sim::CombatState::initial(kWeapons);
    combat.health = 100;
    combat.weapon = 1;
    std::uint32_t tick = 0;
    for (auto _ : state) {
        sim::PlayerBody body;
        body.position = here;
        combat.action = sim::JetpackState{.fuel = 50, .ignition = 3, .recovery = 10,
                                          .weapon = static_cast<std::uint8_t>(kWeapons - 1), .active = true};
        net::predict_own_step(body, combat, input, ++tick, here, at);
        benchmark::DoNotOptimize(body);
    }
}
BENCHMARK(BM_PredictedStep)->Arg(1'000)->Arg(1'000'000)->ArgNames({"named"});

void draw_frames(benchmark::State& state, ui::Screen screen) {
    ui::testing::UiFixture f;
    f.session.phase = ui::SessionState::Playing;
    f.session.part = ui::Participation::OnTeam;
    f.session.team = 0;
    f.session.alive = true;
    f.session.session_content = content_behind(static_cast<std::size_t>(state.range(0)));
    const auto players = static_cast<std::uint64_t>(state.range(1));
    for (std::uint64_t i = 0; i < players; ++i) {
        f.session.players.push_back(ui::RosterEntry{i + 1, "player", static_cast<std::uint8_t>(i % kTeams), false});
    }
    auto app = f.app();
    ui::set_screen(app, screen);
    ui::testing::GeometryFixture g;
    for (auto _ : state) {
        g.g.begin_frame();
        ui::draw_menu(app, g.g);
        benchmark::DoNotOptimize(g.g.vertices.data());
    }
    if (ui::menu_row_count(app) == 0) state.SkipWithError("the screen lists nothing");
}

void BM_TeamScreenFrame(benchmark::State& state) { draw_frames(state, ui::Screen::Team); }
BENCHMARK(BM_TeamScreenFrame)
    ->ArgsProduct({{1'000, 1'000'000}, {64, 65'535}})
    ->ArgNames({"named", "players"})
    ->Unit(benchmark::kMicrosecond);

void BM_WeaponScreenFrame(benchmark::State& state) { draw_frames(state, ui::Screen::Weapon); }
BENCHMARK(BM_WeaponScreenFrame)
    ->Args({1'000, 64})
    ->Args({1'000'000, 64})
    ->ArgNames({"named", "players"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tovek::content_tables_bench
