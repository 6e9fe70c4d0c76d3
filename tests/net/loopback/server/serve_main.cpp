// The loopback server as a program, for tests that run the client itself:
// it serves the join fixture's session on 127.0.0.1 at about 60 steps a
// second for the given number of seconds (default 120): the local match
// with four players of the server's own (two a team), or with `--floor`
// after the seconds the plain floor the headless smoke test's script walks,
// alone, or with `--dry` the local match without the water in its harbour;
// `--bots N` after those sets how many players of its own it adds, and
// `--rekey-every S` has it ask its latest client for a key refresh every S
// seconds, so that a run of the client meets several.
// Standard output
// gets "port P", "served_bytes=N required_objects=K" (what a first join
// downloads and a second finds in its cache), then a line
// "transfer_requests_with_parts=R" whenever that count changes, and
// "resyncs=N" when the count of social resyncs it answered has changed (at
// most once a second: a reader may stop reading after the port). It plays
// the fixture's match: players move, choose, shoot, dig, build, throw
// grenades, chat and carry flags, and the server's own players join them.
// A line "hold fire" on standard input stops its own players shooting,
// throwing and building until a line "open fire", after which every shot
// of theirs goes true (a scripted check of being shot or of a kill needs
// one soon; the default bots, never told, miss more at range); "stand
// still" holds their fire and has them stand at their team's spawn.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>

#include "net/loopback/server/join_fixtures.hpp"
#include "platform/os/clock.hpp"

int main(int argc, char** argv) {
    using namespace tovek;
    const long seconds = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 120;
    const std::string_view option = argc > 2 ? argv[2] : "";
    long bots = option == "--floor" ? 0 : 4;
    long rekey_every = 0;
    for (int i = 2; i + 1 < argc; ++i) {
        if (std::string_view(argv[i]) == "--bots") bots = std::strtol(argv[i + 1], nullptr, 10);
        if (std::string_view(argv[i]) == "--rekey-every") rekey_every = std::strtol(argv[i + 1], nullptr, 10);
    }
    const auto fixture = option == "--floor" ? test::join_fixture()
                                             : test::join_fixture({.local_match = true, .harbour_water = option != "--dry"});
    test::LoopbackServer server;
    server.join_answer = {test::JoinAnswer::Kind::Serve, 0, {}};
    server.served = fixture.served;
    server.match.emplace(fixture.match);
    if (bots > 0) server.bots.emplace(static_cast<std::size_t>(bots));
    server.status.map = fixture.map_name;

    std::uint64_t served = fixture.manifest.size();
    for (const auto& [hash, bytes] : fixture.required) served += bytes.size();
    std::printf("port %u\nserved_bytes=%llu required_objects=%zu\n", server.address().port,
                static_cast<unsigned long long>(served), 1 + fixture.required.size());
    std::fflush(stdout);

    // Read on a thread of its own, so that a quiet standard input never
    // stalls the match; the thread is left blocked on it at exit.
    // Static: the detached thread may outlive main's locals.
    static std::atomic<bool> hold_fire = false;
    static std::atomic<bool> stand_still = false;
    static std::atomic<bool> aim_true = false;
    std::thread([] {
        for (std::string line; std::getline(std::cin, line);) {
            if (line == "hold fire" || line == "open fire" || line == "stand still") {
                hold_fire = line != "open fire";
                stand_still = line == "stand still";
                aim_true = line == "open fire";
            }
        }
    }).detach();

    const os::Clock& clock = os::system_clock();
    const auto end = clock.now_monotonic() + std::chrono::seconds(seconds);
    auto next_rekey = clock.now_monotonic() + std::chrono::seconds(rekey_every);
    std::size_t reported = 0;
    std::size_t resyncs_reported = 0;
    auto next_resyncs_line = clock.now_monotonic();
    while (clock.now_monotonic() < end) {
        if (rekey_every > 0 && clock.now_monotonic() >= next_rekey) {
            server.request_key_refresh(true);
            next_rekey += std::chrono::seconds(rekey_every);
        }
        if (server.bots) {
            server.bots->hold_fire(hold_fire);
            server.bots->stand_still(stand_still);
            server.bots->aim_true(aim_true);
        }
        server.step(clock.now_monotonic());
        // The status tells how many play, the server's own players included.
        server.status.players = static_cast<std::uint16_t>(
            std::min<std::size_t>(server.match->players().size(), server.status.capacity));
        if (server.transfer_requests_with_parts != reported) {
            reported = server.transfer_requests_with_parts;
            std::printf("transfer_requests_with_parts=%zu\n", reported);
            std::fflush(stdout);
        }
        if (server.resyncs != resyncs_reported && clock.now_monotonic() >= next_resyncs_line) {
            resyncs_reported = server.resyncs;
            next_resyncs_line = clock.now_monotonic() + std::chrono::seconds(1);
            std::printf("resyncs=%zu\n", resyncs_reported);
            std::fflush(stdout);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    return 0;
}
