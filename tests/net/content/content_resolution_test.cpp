// Session content resolution end to end: the object cache and its worker
// on a temporary folder, a content provider over real UDP, and the game
// server's chunk feed answered from a table of objects.

#include "net/content/content_resolution.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <thread>
#include <utility>

#include "assets/manifest/manifest_text.hpp"
#include "assets/manifest_fixture.hpp"
#include "net/content/content_support.hpp"
#include "net/content/provider_server.hpp"
#include "platform/os/temp_folder.hpp"

namespace tovek::net::content_resolution_test {
namespace {

using namespace std::chrono_literals;
using assets::testing::Blob;

// The game server's side of ManifestChunkRequest: every asked chunk of a
// known object, fed straight to the resolution.
struct ServerFeed {
    std::map<assets::ContentHash, Blob> objects;
    int requests = 0;
    std::uint64_t last_session = 0;

    void answer(SessionContentResolution& r, const protocol::ManifestChunkRequest& request, os::MonotonicTime now) {
        ++requests;
        last_session = request.session;
        const auto found = objects.find(request.manifest_hash);
        if (found == objects.end()) return;
        for (std::uint32_t j = 0; j < 32; ++j) {
            if ((request.mask >> j & 1) == 0) continue;
            const std::size_t from = std::size_t{request.first + j} * 1024;
            if (from >= found->second.size()) continue;
            const std::size_t to = std::min(found->second.size(), from + 1024);
            r.accept_chunk(request.manifest_hash, request.first + j,
                           std::span(found->second).subspan(from, to - from), now);
        }
    }
};

class ContentResolutionTest : public ::testing::Test {
protected:
    ContentResolutionTest() : ledger_(testing::memory_of(1ull << 36)), worker_(assets::CacheWorkerSlot::Lifetime::Joined, [](std::string_view) {}) {
        services_.clock = &clock_;
        services_.ledger = &ledger_;
        services_.cache_worker = &worker_;
        services_.log = &lines_;

        fixture_ = assets::testing::manifest_fixture();
        auto& m = fixture_.manifest;
        // Two roles naming one sound: fetched once.
        const Blob sound = assets::testing::audio_payload().b;
        for (const std::string role : {"player.voice", "player.voice_again"}) {
            m.composition.mods[0].metadata.roles.push_back({role, std::nullopt, std::nullopt, defs::AssetKind::Audio});
            m.composition.roles[role] = defs::AssetKind::Audio;
            m.entries[role] = fixture_.add(sound, defs::ArtifactKind::Audio);
        }
        fixture_.bind();
        manifest_ = assets::testing::text_bytes(assets::canonical_manifest_bytes(m));
        feed_.objects = fixture_.objects;
        feed_.objects[crypto::sha256(manifest_)] = manifest_;
    }

    struct Lines final : LineSink {
        void write_line(std::string_view line) override { lines.emplace_back(line); }
        std::vector<std::string> lines;
    };

    SessionContentResolution create(std::optional<assets::ObjectCache> cache) {
        return SessionContentResolution::create(crypto::sha256(manifest_), manifest_.size(), std::move(cache),
                                                clock_.now_monotonic(), nullptr, services_)
            .value();
    }

    // A client mod whose declaration carries a setting of kLabels labels.
    static constexpr std::size_t kLabels = 60'000;
    void use_labelled_client() {
        fixture_ = assets::testing::manifest_fixture(2);
        defs::ConfigDictionary labels;
        for (std::size_t i = 0; i < kLabels; ++i) labels.emplace("k" + std::to_string(100'000 + i), "v");
        defs::Component& labelled = fixture_.manifest.clients[1];
        // Within the declaration's published size limit.
        labelled.metadata.config = {{"labels", {defs::ClientConfigSchema::Dictionary{labels, 16, 16, "Labels"}}}};
        labelled.config = {{"labels", defs::ConfigValue{labels}}};
        fixture_.bind();
        manifest_ = assets::testing::text_bytes(assets::canonical_manifest_bytes(fixture_.manifest));
        feed_.objects = fixture_.objects;
        feed_.objects[crypto::sha256(manifest_)] = manifest_;
    }

    core::Result<ResolvedContent> run(SessionContentResolution& r, ProviderPool& pool, tovek::test::ProviderServer* provider,
                                      std::chrono::nanoseconds tick = 1ms) {
        for (int i = 0; i < 5000; ++i) {
            auto step = r.resolve_session_content(42, clock_.now_monotonic(), pool, 5ms);
            if (!step.ok()) return core::fail(std::move(step).error());
            if (*step) feed_.answer(r, **step, clock_.now_monotonic());
            if (auto result = r.take_result()) return std::move(*result);
            if (provider) provider->step(clock_.now_monotonic());
            std::this_thread::sleep_for(300us);
            clock_.advance(tick);
        }
        return core::fail(core::other_error("resolution did not finish"));
    }

    os::ManualClock clock_{os::MonotonicTime{} + 1000s};
    world::LoadingLedger ledger_;
    assets::CacheWorkerSlot worker_;
    Lines lines_;
    ContentServices services_;
    assets::testing::ManifestFixture fixture_;
    Blob manifest_;
    ServerFeed feed_;
};

TEST_F(ContentResolutionTest, AnEmptyCacheFetchesEverythingAndASecondJoinNothing) {
    const os::testing::TempFolder folder;
    const assets::ObjectCache cache(folder.path());
    const Blob& model = fixture_.objects.at(fixture_.manifest.entries.at("player.head.model").hash);

    tovek::test::ProviderServer provider(30);
    provider.objects[crypto::sha256(model)] = model;
    ProviderPool pool(services_);
    pool.add_provider(*provider.connect(clock_));

    SessionContentResolution first = create(cache);
    auto resolved = run(first, pool, &provider);
    ASSERT_TRUE(resolved.ok()) << resolved.error().message();
    EXPECT_EQ(resolved->content.manifest, fixture_.manifest);
    EXPECT_TRUE(resolved->client_plan.components.empty());
    // The manifest, the declaration and the shared sound came from the
    // server feed, the model from the provider; every distinct object once.
    const std::uint64_t declaration = fixture_.manifest.entries.at("mod.0").bytes;
    const std::uint64_t sound = fixture_.manifest.entries.at("player.voice").bytes;
    EXPECT_EQ(first.cached_objects(), 0u);
    EXPECT_EQ(first.downloaded_bytes(), manifest_.size() + declaration + sound + model.size());
    EXPECT_EQ(first.completed_bytes(), first.downloaded_bytes());
    EXPECT_EQ(first.total_bytes(), first.downloaded_bytes());
    EXPECT_EQ(pool.provider_objects(), 1u);
    EXPECT_EQ(pool.provider_bytes(), model.size());
    EXPECT_EQ(feed_.last_session, 42u);
    EXPECT_EQ(resolved->content.objects.size(), 3u);  // the manifest is not an artifact

    // The cache worker writes behind; wait for the four objects. A write is
    // dropped while a request waits for the worker, so the test clock moves
    // slowly enough that no cache read times out before its reply.
    auto cached_files = [&] {
        std::size_t n = 0;
        for (const auto& e : std::filesystem::directory_iterator(folder.path())) n += assets::is_object_file_name(e.path().filename().string());
        return n;
    };
    for (int i = 0; i < 2000 && cached_files() < 4; ++i) std::this_thread::sleep_for(1ms);
    ASSERT_EQ(cached_files(), 4u) << (lines_.lines.empty() ? "" : lines_.lines.front());

    feed_.requests = 0;
    ProviderPool empty_pool(services_);
    SessionContentResolution second = create(cache);
    auto again = run(second, empty_pool, nullptr);
    ASSERT_TRUE(again.ok()) << again.error().message();
    EXPECT_EQ(feed_.requests, 0);
    EXPECT_EQ(second.cached_objects(), 4u);
    EXPECT_EQ(second.downloaded_bytes(), 0u);
    EXPECT_EQ(again->content.manifest, fixture_.manifest);
}

// Plans every session component, copying each as a player's plan does.
struct PlansEverything final : ClientModResolver {
    core::Result<LocalClientMods> load_local_client_mods(const std::vector<defs::Component>&) override {
        return LocalClientMods{};
    }
    core::Result<defs::ClientPlan> assign_client_panels(const std::vector<defs::Component>& session,
                                                       const std::vector<defs::Component>&) override {
        return defs::ClientPlan{session, {}};
    }
};

// A client mod whose declaration carries a setting of 60,000 labels: the
// manifest pays for them once, the session's plan again for its copy, for
// as long as the plan is kept; dropping both gives everything back.
TEST_F(ContentResolutionTest, ThePlansCopiesAreChargedWhileThePlanIsKept) {
    // The component's resolved value and its declaration's default: one
    // key and one value per label in each.
    const std::uint64_t copies = kLabels * 2 * sizeof(std::string);
    use_labelled_client();
    {
        ProviderPool pool(services_);
        auto r = SessionContentResolution::create(crypto::sha256(manifest_), manifest_.size(), std::nullopt,
                                                  clock_.now_monotonic(), std::make_shared<PlansEverything>(), services_);
        ASSERT_TRUE(r.ok()) << r.error().message();
        auto resolved = run(*r, pool, nullptr);
        ASSERT_TRUE(resolved.ok()) << resolved.error().message();
        ASSERT_EQ(resolved->client_plan.components.size(), 2u);
        EXPECT_GE(resolved->content.manifest_charge.reserved(), copies);
        EXPECT_GE(ledger_.state().reserved, resolved->content.manifest_charge.reserved() + copies);
    }
    EXPECT_EQ(ledger_.state().reserved, 0u);
}

// Plans every session component as PlansEverything does, and notes what
// the ledger holds while the plan is made: the room reserved for making it
// and all that is held beside it.
struct WatchesThePlan final : ClientModResolver {
    explicit WatchesThePlan(world::LoadingLedger& l) : ledger(&l) {}
    core::Result<LocalClientMods> load_local_client_mods(const std::vector<defs::Component>&) override {
        return LocalClientMods{};
    }
    core::Result<defs::ClientPlan> assign_client_panels(const std::vector<defs::Component>& session,
                                                       const std::vector<defs::Component>&) override {
        held_while_planning = ledger->state().reserved;
        return defs::ClientPlan{session, {}};
    }
    world::LoadingLedger* ledger;
    std::uint64_t held_while_planning = 0;
};

// The room reserved for making the plan is given back, and the ledger
// measured again, before the plan's own size is reserved: a ledger with room
// for what is held while the plan is made, and nothing more, takes the plan.
TEST_F(ContentResolutionTest, ThePlansChargeTakesTheRoomItWasMadeIn) {
    use_labelled_client();
    const auto resolve = [&](world::LoadingLedger& ledger) -> std::pair<core::Status<>, std::uint64_t> {
        services_.ledger = &ledger;
        ProviderPool pool(services_);
        const auto planner = std::make_shared<WatchesThePlan>(ledger);
        auto r = SessionContentResolution::create(crypto::sha256(manifest_), manifest_.size(), std::nullopt,
                                                  clock_.now_monotonic(), planner, services_);
        if (!r.ok()) return {core::fail(std::move(r).error()), 0};
        auto resolved = run(*r, pool, nullptr);
        if (!resolved.ok()) return {core::fail(std::move(resolved).error()), planner->held_while_planning};
        EXPECT_EQ(resolved->client_plan.components.size(), 2u);
        return {core::ok_unit, planner->held_while_planning};
    };
    const auto [roomy, room] = resolve(ledger_);
    ASSERT_TRUE(roomy.ok()) << roomy.error().message();
    // Capacity is half of the memory reported.
    world::LoadingLedger tight(testing::memory_of(2 * room));
    const auto [fitted, held] = resolve(tight);
    EXPECT_TRUE(fitted.ok()) << fitted.error().message();
    EXPECT_EQ(held, room);
}

// Local mods whose parsed declarations are charged: the plan keeps copies
// of what it uses under its own charge, so theirs goes once it is made.
struct ChargedLocalMods final : ClientModResolver {
    ChargedLocalMods(world::LoadingLedger& l, std::uint64_t b) : ledger(&l), bytes(b) {}
    core::Result<LocalClientMods> load_local_client_mods(const std::vector<defs::Component>&) override {
        LocalClientMods local;
        local.charge = world::LoadingReservation(*ledger);
        TOVEK_TRY_STATUS(local.charge.grow_to(bytes));
        return local;
    }
    core::Result<defs::ClientPlan> assign_client_panels(const std::vector<defs::Component>& session,
                                                       const std::vector<defs::Component>&) override {
        return defs::ClientPlan{session, {}};
    }
    world::LoadingLedger* ledger;
    std::uint64_t bytes;
};

TEST_F(ContentResolutionTest, TheLocalDeclarationsChargeGoesWithThem) {
    constexpr std::uint64_t kDeclarations = std::uint64_t{1} << 30;
    ProviderPool pool(services_);
    auto r = SessionContentResolution::create(crypto::sha256(manifest_), manifest_.size(), std::nullopt,
                                              clock_.now_monotonic(),
                                              std::make_shared<ChargedLocalMods>(ledger_, kDeclarations), services_);
    ASSERT_TRUE(r.ok()) << r.error().message();
    auto resolved = run(*r, pool, nullptr);
    ASSERT_TRUE(resolved.ok()) << resolved.error().message();
    // The resolution and its result are both still held.
    EXPECT_LT(ledger_.state().reserved, kDeclarations);
}

TEST_F(ContentResolutionTest, TenSecondsWithoutAChunkEndTheJoin) {
    ProviderPool pool(services_);
    SessionContentResolution r = create(std::nullopt);
    // The first call asks the game server for the first window of chunks.
    auto request = r.resolve_session_content(7, clock_.now_monotonic(), pool, 5ms);
    ASSERT_TRUE(request.ok());
    ASSERT_TRUE(request->has_value());
    const std::uint64_t chunks = (manifest_.size() + 1023) / 1024;
    EXPECT_EQ((*request)->first, 0u);
    EXPECT_EQ((*request)->mask, chunks >= 32 ? 0xFFFFFFFFu : (1u << chunks) - 1);
    clock_.advance(10s);
    EXPECT_TRUE(r.resolve_session_content(7, clock_.now_monotonic(), pool, 5ms).ok());
    clock_.advance(1ns);
    auto stalled = r.resolve_session_content(7, clock_.now_monotonic(), pool, 5ms);
    ASSERT_FALSE(stalled.ok());
    EXPECT_EQ(stalled.error().message(), "required artifact session manifest unavailable: no progress for 10 seconds");
}

TEST_F(ContentResolutionTest, FiveMinutesEndTheJoinAndBadObjectsAreNamed) {
    ProviderPool pool(services_);
    // Exactly 300 s still passes the five-minute rule (the stall rule ends
    // this one); a nanosecond more does not.
    SessionContentResolution at_limit = create(std::nullopt);
    clock_.advance(300s);
    EXPECT_EQ(at_limit.resolve_session_content(7, clock_.now_monotonic(), pool, 5ms).error().message(),
              "required artifact session manifest unavailable: no progress for 10 seconds");
    SessionContentResolution beyond = create(std::nullopt);
    clock_.advance(300s + 1ns);
    EXPECT_EQ(beyond.resolve_session_content(7, clock_.now_monotonic(), pool, 5ms).error().message(),
              "session content exceeded five-minute loading budget");

    // A manifest that is not canonical.
    Blob spaced = manifest_;
    spaced.push_back(' ');
    feed_.objects[crypto::sha256(spaced)] = spaced;
    SessionContentResolution bad = SessionContentResolution::create(crypto::sha256(spaced), spaced.size(), std::nullopt,
                                                                     clock_.now_monotonic(), nullptr, services_)
                                       .value();
    EXPECT_EQ(run(bad, pool, nullptr).error().message(), "invalid session manifest: noncanonical session manifest");

    // Bytes that do not hash to the name they were asked by.
    Blob forged = manifest_;
    forged[0] = '[';
    feed_.objects[crypto::sha256(manifest_)] = forged;
    SessionContentResolution forged_run = create(std::nullopt);
    EXPECT_EQ(run(forged_run, pool, nullptr).error().message(),
              "required artifact session manifest failed SHA-256 verification");
}

TEST_F(ContentResolutionTest, AReplaySuppliesEveryObjectAsCached) {
    const os::testing::TempFolder folder;
    const assets::ObjectCache cache(folder.path());
    std::vector<RetainedObject> recorded;
    for (const auto& [hash, bytes] : feed_.objects) recorded.push_back({hash, std::make_shared<const Blob>(bytes)});

    ProviderPool pool(services_);
    SessionContentResolution r = create(cache);
    std::optional<ResolvedContent> result;
    for (int i = 0; i < 200 && !result; ++i) {
        ASSERT_TRUE(r.supply_from_replay(recorded).ok());
        auto step = r.resolve_session_content(42, clock_.now_monotonic(), pool, 5ms);
        ASSERT_TRUE(step.ok()) << step.error().message();
        EXPECT_FALSE(step->has_value());  // nothing is asked of the server
        result = r.take_result();
        clock_.advance(1ms);
    }
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(r.cached_objects(), 4u);
    EXPECT_EQ(r.downloaded_bytes(), 0u);
    // Nothing from a replay is written to the cache.
    std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()) || !std::filesystem::exists(folder.path()));

    SessionContentResolution missing = create(std::nullopt);
    EXPECT_EQ(missing.supply_from_replay({}).error().message(), "replay is missing required content");
    SessionContentResolution shorter = create(std::nullopt);
    const Blob cut(manifest_.begin(), manifest_.end() - 1);
    const RetainedObject wrong[] = {{crypto::sha256(manifest_), std::make_shared<const Blob>(cut)}};
    EXPECT_EQ(shorter.supply_from_replay(wrong).error().message(), "replay content length mismatch");
}

// A provider that spreads each object over a third of what is left of the
// loading budget keeps within its share for every object, yet six such
// objects in a row would take nearly the whole budget. The providers
// together get half of it: the first object still comes from the provider,
// the others from the game server, and every byte is in well before the
// budget ends.
TEST_F(ContentResolutionTest, ProvidersTogetherTakeAtMostHalfTheBudget) {
    constexpr int kObjects = 6;
    auto& m = fixture_.manifest;
    tovek::test::ProviderServer provider(32);
    for (int k = 0; k < kObjects; ++k) {
        const std::string role = "player.cue." + std::to_string(k);
        m.composition.mods[0].metadata.roles.push_back({role, std::nullopt, std::nullopt, defs::AssetKind::Audio});
        m.composition.roles[role] = defs::AssetKind::Audio;
        const Blob bytes = testing::object_bytes(100 * 1024, static_cast<std::uint8_t>(40 + k));
        m.entries[role] = fixture_.add(bytes, defs::ArtifactKind::Audio);
        provider.objects[crypto::sha256(bytes)] = bytes;
    }
    fixture_.bind();
    manifest_ = assets::testing::text_bytes(assets::canonical_manifest_bytes(m));
    feed_.objects = fixture_.objects;
    feed_.objects[crypto::sha256(manifest_)] = manifest_;

    ProviderPool pool(services_);
    pool.add_provider(*provider.connect(clock_));
    SessionContentResolution r = create(std::nullopt);
    const os::MonotonicTime start = clock_.now_monotonic();
    provider.pace = tovek::test::ProviderServer::Pace{start + kContentLoadingBudget, 0.35, 1900ms};
    // Ticks until every byte is in; the objects are no audio, so what
    // follows may fail.
    constexpr auto tick = std::chrono::nanoseconds(16'666'667);
    for (int i = 0; i < 60 * 320 && (r.total_bytes() == manifest_.size() || r.completed_bytes() < r.total_bytes()); ++i) {
        auto step = r.resolve_session_content(42, clock_.now_monotonic(), pool, 5ms);
        ASSERT_TRUE(step.ok()) << step.error().message();
        if (*step) feed_.answer(r, **step, clock_.now_monotonic());
        provider.step(clock_.now_monotonic());
        clock_.advance(tick);
    }
    ASSERT_EQ(r.completed_bytes(), r.total_bytes());
    const double seconds = std::chrono::duration<double>(clock_.now_monotonic() - start).count();
    EXPECT_LT(seconds, 160.0);
    EXPECT_GE(pool.provider_objects(), 1u);
    EXPECT_LT(pool.provider_objects(), 3u);
}

}  // namespace
}  // namespace tovek::net::content_resolution_test
