// A real client joining the loopback server to Playing over UDP on
// 127.0.0.1: the session manifest and its artifacts resolved by the content
// library (cache, then the server's chunks), admitted and installed, the map description and the
// world state transferred, verified, decoded and installed, the first
// states applied. A second join on the same object cache fetches nothing.

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "assets/cache_worker.hpp"
#include "net/loopback/server/join_fixtures.hpp"
#include "net/session/client_session.hpp"
#include "net/session/session_fixture.hpp"

using namespace tovek;
using namespace tovek::net;
using namespace std::chrono_literals;

namespace {

std::shared_ptr<const transport::LocalIdentity> client_identity() {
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
    test::SessionWorld w;
    test::LoopbackServer server;
    assets::CacheWorkerSlot worker;
    std::optional<ClientSession> session;

    Joining() {
        server.join_answer = {test::JoinAnswer::Kind::Serve, 0, {}};
        server.served = test::join_fixture().served;
    }
    os::MonotonicTime now() const { return w.clock.now_monotonic(); }
    SessionEnvironment env() {
        auto e = w.env();
        e.cache_worker = &worker;
        return e;
    }
    void start(Entry entry, const std::filesystem::path& cache) {
        if (entry == Entry::Join) {
            JoinOptions options;
            options.destination = server.address();
            options.connect = true;
            options.identity = client_identity();
            options.content_cache.emplace(cache);
            session.emplace(std::move(ClientSession::join(std::move(options), env()).value()));
        } else {
            auto socket =
                transport::TransportSocket::connect(server.address(), client_identity(), std::nullopt, w.clock)
                    .value();
            session.emplace(std::move(
                ClientSession::rejoin(server.address(), assets::ObjectCache(cache), std::move(socket), env()).value()));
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
            if (session->state() == SessionPhase::Playing || session->state() == SessionPhase::Disconnected) return;
            w.clock.advance(client_tick_duration);
            // The cache worker answers on its own thread and takes one
            // request at a time (a write it cannot take yet is skipped), so
            // the ticks leave it time as real ticks would.
            if ((r.world_load && r.world_load->cache_read) || r.content_load) std::this_thread::sleep_for(client_tick_duration);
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

}  // namespace

TEST(JoinLoopback, JoinToPlayingAndAgainFromTheCache) {
    const auto& fixture = test::join_fixture();
    for (const auto* object : {&fixture.manifest, &fixture.description, &fixture.snapshot}) {
        ASSERT_GE(object->size(), 208u);
    }
    for (const Entry entry : {Entry::Join, Entry::Rejoin}) {
        SCOPED_TRACE(entry == Entry::Join ? "join" : "rejoin");
        TempFolder cache;
        {
            Joining first;
            first.start(entry, cache.path);
            first.play();
            ASSERT_EQ(first.session->state(), SessionPhase::Playing) << first.session->end_reason().value_or("");
            std::size_t served = fixture.manifest.size();
            for (const auto& [hash, bytes] : fixture.required) served += bytes.size();
            const std::vector<std::string> expected = {
                "content verified: cached_objects=0 downloaded_bytes=" + std::to_string(served) +
                    " provider_objects=0 provider_bytes=0",
                "world loaded: [64, 64, 64], revision=7",
                "playing session=4242",
            };
            EXPECT_EQ(first.milestones(), expected);
            EXPECT_GT(first.server.transfer_requests_with_parts, 0u);
            // The floor arrived.
            EXPECT_EQ(first.session->record().world->voxel_at({3, 0, 3})->value, 0x03808080u);
            // The content and the world payloads are written by the cache
            // worker.
            const std::size_t objects = 1 + fixture.required.size() + 2;
            for (int i = 0; i < 2000 && cache.files() < objects; ++i) std::this_thread::sleep_for(1ms);
            ASSERT_EQ(cache.files(), objects);
        }
        Joining second;
        second.start(entry, cache.path);
        second.play();
        ASSERT_EQ(second.session->state(), SessionPhase::Playing) << second.session->end_reason().value_or("");
        const auto lines = second.milestones();
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[0], "content verified: cached_objects=" + std::to_string(1 + fixture.required.size()) +
                                " downloaded_bytes=0 provider_objects=0 provider_bytes=0");
        EXPECT_EQ(second.server.transfer_requests_with_parts, 0u);
    }
}
