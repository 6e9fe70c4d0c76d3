// One scoreboard page over a crowd: the page's status column against
// every replicated player's life.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "ui/geometry_fixture.hpp"
#include "ui/scoreboard.hpp"

namespace tovek::ui::scoreboard_bench {
namespace {

void BM_ScoreboardPageOverACrowd(benchmark::State& state) {
    const auto n = static_cast<std::uint64_t>(state.range(0));
    const std::vector<defs::TeamDef> teams = {{"a", "ALPHA", {255, 0, 0}}, {"b", "BRAVO", {0, 0, 255}}};
    std::vector<ScoreboardPlayer> players;
    std::vector<ScoreboardLife> lives;
    for (std::uint64_t i = 1; i <= n; ++i) {
        ScoreboardPlayer p;
        p.name = "P" + std::to_string(i);
        p.id = i;
        p.membership = kOnTeam;
        p.team = static_cast<std::uint8_t>(i % 2);
        p.ready = true;
        players.push_back(std::move(p));
        // Listed from the other end: a row's life is found late.
        lives.push_back({n + 1 - i, 100, true, false, true});
    }
    ScoreboardInputs in;
    in.width = 1920;
    in.height = 1080;
    in.teams = teams;
    in.players = players;
    in.lives = lives;
    in.tick_position = 100;
    for (auto _ : state) {
        tovek::ui::testing::GeometryFixture f;
        benchmark::DoNotOptimize(layout_scoreboard(f.g, in, 0).rows_shown);
    }
}
BENCHMARK(BM_ScoreboardPageOverACrowd)->Arg(1000)->Arg(52000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tovek::ui::scoreboard_bench
