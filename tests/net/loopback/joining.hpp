#pragma once
// A client joining the loopback server that serves the join fixture, on a
// manual clock, with a cache worker for the content cache; `play` ticks
// both sides until the session plays (or ends).

#include <unistd.h>

#include <filesystem>
#include <thread>

#include "assets/cache_worker.hpp"
#include "net/loopback/server/join_fixtures.hpp"
#include "net/session/client_session.hpp"
#include "net/session/join_options.hpp"
#include "net/session/session_fixture.hpp"
#include "net/session/session_record.hpp"
#include "net/session/world_load.hpp"

namespace tovek::test {

inline std::shared_ptr<const transport::LocalIdentity> joining_identity() {
    std::array<std::uint8_t, 32> bytes{};
    bytes.fill(43);
    crypto::Ed25519Seed seed{std::span<const std::uint8_t, 32>(bytes)};
    return transport::build_noise(seed).value();
}

struct TempFolder {
    std::filesystem::path path;
    TempFolder() {
        path = std::filesystem::temp_directory_path() /
               ("tovek-join-" + std::to_string(::getpid()) + "-" +
                std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
        std::filesystem::create_directories(path);
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::size_t files() const {
        std::size_t n = 0;
        for (const auto& e : std::filesystem::directory_iterator(path)) n += e.is_regular_file() ? 1 : 0;
        return n;
    }
};

enum class Entry { Join, Rejoin };

struct Joining {
    SessionWorld w;
    LoopbackServer server;
    assets::CacheWorkerSlot worker;
    std::optional<net::ClientSession> session;

    Joining() {
        server.join_answer = {JoinAnswer::Kind::Serve, 0, {}};
        server.served = join_fixture().served;
    }
    os::MonotonicTime now() const { return w.clock.now_monotonic(); }
    net::SessionEnvironment env() {
        auto e = w.env();
        e.cache_worker = &worker;
        return e;
    }
    void start(Entry entry, const std::filesystem::path& cache) {
        if (entry == Entry::Join) {
            net::JoinOptions options;
            options.destination = server.address();
            options.connect = true;
            options.identity = joining_identity();
            options.content_cache.emplace(cache);
            session.emplace(std::move(net::ClientSession::join(std::move(options), env()).value()));
        } else {
            auto socket =
                transport::TransportSocket::connect(server.address(), joining_identity(), std::nullopt, w.clock)
                    .value();
            session.emplace(std::move(
                net::ClientSession::rejoin(server.address(), assets::ObjectCache(cache), std::move(socket), env()).value()));
        }
    }
    // Ticks until Playing (or gone), confirming the content when the
    // application has to.
    void play(int limit = 2000) {
        sim::TickInput input;
        for (int i = 0; i < limit; ++i) {
            server.step(now());
            ASSERT_TRUE(session->tick_client(input, now()).ok());
            auto& r = session->record();
            if (r.presentation_content && r.content_identity) {
                ASSERT_TRUE(session->confirm_content_installation(*r.content_identity).ok());
            }
            if (session->state() == net::SessionPhase::Playing || session->state() == net::SessionPhase::Disconnected) return;
            w.clock.advance(net::client_tick_duration);
            // The cache worker answers on its own thread and takes one
            // request at a time (a write it cannot take yet is skipped), so
            // the ticks leave it time as real ticks would.
            if ((r.world_load && r.world_load->cache_read) || r.content_load) std::this_thread::sleep_for(net::client_tick_duration);
        }
    }
    std::vector<std::string> milestones() const {
        std::vector<std::string> out;
        for (const auto& line : w.lines.lines) {
            if (line.starts_with("content verified") || line.starts_with("world loaded") ||
                line.starts_with("playing session")) {
                out.push_back(line);
            }
        }
        return out;
    }
};

}  // namespace tovek::test
