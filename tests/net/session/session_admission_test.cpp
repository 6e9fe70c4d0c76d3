// Session descriptions: admission, the budgets that follow from the
// capacity, repeats and newer transfers, and descriptions that are dropped.

#include <gtest/gtest.h>

#include "net/content/provider_server.hpp"
#include "net/session/installable_content.hpp"
#include "net/session/play_fixture.hpp"
#include "net/session/world_load.hpp"

using namespace tovek;
using namespace tovek::net;
using namespace std::chrono_literals;
using tovek::test::SessionWorld;

namespace {

// A connecting session that installs no content (so no resolver is needed).
struct Connecting {
    // The order of these members matters: the session is built from the world and so must be
    // destroyed before it, and the record reference is bound to the session.
    SessionWorld w;
    ClientSession s = w.offline();
    // Not owned: the record's packet_sink holds the object, and this pointer lets a test count
    // what was sent.
    tovek::test::RecordingSink* sink = nullptr;
    SessionRecord& r = s.record();

    Connecting() {
        // The phase is set by hand, so the tests begin at the point where a description is
        // expected without any real connection.
        r.state = SessionPhase::Connecting;
        r.complete_content = false;
        auto owned = std::make_unique<tovek::test::RecordingSink>();
        // The raw pointer has to be taken before the move below, which leaves the unique_ptr
        // empty.
        sink = owned.get();
        r.packet_sink = std::move(owned);
    }
    // A description that the session accepts as it stands. Tests change a field or two of it, so a
    // different outcome can be put down to that change.
    protocol::SessionDescription description() const {
        protocol::SessionDescription d;
        // Must echo the session's own nonce; a description with another value is dropped.
        d.join_token = r.client_nonce;
        d.session = 4242;
        d.capacity = 16;
        // Becomes the record's transfer number, while the record's epoch is matched with
        // social_epoch.
        d.epoch = 7;
        d.world_max = {64, 64, 64};
        d.interest_max = {64, 64, 64};
        d.description_length = 300;
        // The least the session takes for a world state; 207 is dropped.
        d.snapshot_length = 208;
        d.description_hash[0] = 1;
        d.snapshot_hash[0] = 2;
        return d;
    }
    // Success is expected even for descriptions that are dropped or end the session, so the tests
    // look at the state afterwards. A failed ASSERT here leaves this helper, not the calling test.
    void handle(const protocol::SessionDescription& d) { ASSERT_TRUE(s.handle_server_message(d).ok()); }
};

}  // namespace

TEST(SessionAdmission, CapacitySetsTheReceiveAndFrameBudgets) {
    struct Row {
        std::uint16_t capacity;
        std::uint64_t receive;
        std::uint64_t frame;
    };
    // The receive budget stays at 256 up to capacity 16 and doubles at 17. The navigation frame
    // limit grows by 163 for each unit of capacity: 26,432 + 16 * 163 = 29,040, and one more gives
    // 29,203.
    for (const Row row : {Row{0, 256, 26'432}, Row{16, 256, 29'040}, Row{17, 512, 29'203}}) {
        // A new session for each row, because an accepted description moves it on to Loading.
        Connecting c;
        auto d = c.description();
        d.capacity = row.capacity;
        c.handle(d);
        EXPECT_EQ(c.s.state(), SessionPhase::Loading) << row.capacity;
        EXPECT_EQ(c.s.session_id(), 4242u);
        EXPECT_EQ(c.r.receive_budget, row.receive) << row.capacity;
        EXPECT_EQ(c.r.frames.limit_for(protocol::FRAME_CLASS_NAVIGATION), row.frame) << row.capacity;
        // The map description is fetched first.
        ASSERT_TRUE(c.r.world_load);
        EXPECT_FALSE(c.r.world_load->offer.is_state);
        EXPECT_EQ(c.r.world_load->offer.length, 300u);
        ASSERT_TRUE(c.r.state_offer);
        EXPECT_EQ(c.r.state_offer->length, 208u);
    }
}

TEST(SessionAdmission, RepeatsAndNewerTransfers) {
    Connecting c;
    auto d = c.description();
    c.handle(d);
    // Kept to compare identity: a repeat must leave the same load object in place and not start
    // the transfer over.
    const auto* load = c.r.world_load.get();
    // A repeat while Loading only refreshes the time of hearing.
    c.w.clock.advance(3s);
    // No tick runs here, so the session's clock is moved by hand. Putting last_received three
    // seconds behind it makes the refresh visible.
    c.r.clock_now = c.w.clock.now_monotonic();
    c.r.last_received = c.r.clock_now - 3s;
    c.handle(d);
    EXPECT_EQ(c.r.last_received, c.r.clock_now);
    EXPECT_EQ(c.r.world_load.get(), load);

    // A transfer number that wrapped past 2^32 - 1 is newer: a new load
    // starts (the old one, without a decoder, is freed at once, so its
    // address may come back; a mark on it tells them apart).
    c.r.world_load->received = 12345;
    // This is 2^32 - 16, so the epoch 5 sent below lies 21 steps ahead when counting wraps,
    // although it is the smaller number.
    c.r.transfer = 0xFFFF'FFF0u;
    // A new transfer also restarts the point actions' numbering.
    c.r.next_client_input_id = 5;
    c.r.pending_client_input = protocol::TeamSignal{};
    // The earlier content's objective limit (twenty teams: 1771 bytes) goes
    // back to the bulk limit until the new content is installed.
    c.r.frames.set_objective_limit(20, 0, 0, 0);
    // Checked before the new transfer, so that the bulk limit seen afterwards must come from a
    // reset and not from a limit that was never lowered.
    ASSERT_EQ(c.r.frames.limit_for(protocol::FRAME_CLASS_OBJECTIVES), 1771u);
    d.epoch = 5;
    c.handle(d);
    EXPECT_EQ(c.r.transfer, 5u);
    EXPECT_EQ(c.r.frames.limit_for(protocol::FRAME_CLASS_OBJECTIVES), 4'194'304u);
    ASSERT_TRUE(c.r.world_load);
    // Zero shows that the mark of 12345 went with the old load.
    EXPECT_EQ(c.r.world_load->received, 0u);
    EXPECT_EQ(c.r.next_client_input_id, 1u);
    EXPECT_FALSE(c.r.pending_client_input.has_value());

    // An older one is dropped.
    d.epoch = 4;
    // Epoch 4 is one step behind transfer 5, so the session keeps the transfer it has.
    c.handle(d);
    EXPECT_EQ(c.r.transfer, 5u);
}

// A dropped description leaves no trace: the phase stays Connecting, no session id is taken and no
// load starts, so a proper description can still follow.
TEST(SessionAdmission, DroppedDescriptions) {
    struct Row {
        const char* name;
        // A plain function pointer is enough, as the lambdas in the rows capture nothing.
        void (*change)(protocol::SessionDescription&);
    };
    const Row rows[] = {
        {"another nonce", [](protocol::SessionDescription& d) { d.join_token += 1; }},
        // The codec's minimum for the world state is 32; the session needs a
        // region snapshot's 208.
        {"world state of 207 bytes", [](protocol::SessionDescription& d) { d.snapshot_length = 207; }},
    };
    for (const auto& row : rows) {
        Connecting c;
        auto d = c.description();
        row.change(d);
        c.handle(d);
        EXPECT_EQ(c.s.state(), SessionPhase::Connecting) << row.name;
        EXPECT_FALSE(c.s.session_id()) << row.name;
        EXPECT_FALSE(c.r.world_load) << row.name;
    }
}

// Unlike the dropped ones, these descriptions carry the right nonce but contradict what the
// session needs or already holds, so the session ends with a reason.
TEST(SessionAdmission, DescriptionsThatEndTheSession) {
    struct Row {
        const char* name;
        // Receives the record too, since several conflicts exist only against state the session
        // held before the description came.
        void (*change)(protocol::SessionDescription&, SessionRecord&);
        const char* text;
    };
    const Row rows[] = {
        {"interest beyond the extent",
         [](protocol::SessionDescription& d, SessionRecord&) { d.interest_max = {64, 96, 64}; },
         "interest does not match the installed session"},
        {"interest off the page grid",
         [](protocol::SessionDescription& d, SessionRecord&) { d.interest_min = {8, 0, 0}; },
         "interest does not match the installed session"},
        {"interest-only without a world",
         [](protocol::SessionDescription& d, SessionRecord&) { d.early_state = true; },
         "interest does not match the installed session"},
        {"no manifest when content is required",
         [](protocol::SessionDescription&, SessionRecord& r) { r.complete_content = true; },
         "server has no required session content manifest"},
        {"an all-zero manifest with a length when content is required",
         [](protocol::SessionDescription& d, SessionRecord& r) {
             // Here the hash stays zero and the length is set; the next row does the reverse. A
             // manifest counts as present only with both.
             r.complete_content = true;
             d.manifest_length = 100;
         },
         "server has no required session content manifest"},
        {"a manifest of no length when content is required",
         [](protocol::SessionDescription& d, SessionRecord& r) {
             r.complete_content = true;
             d.manifest_hash[0] = 5;
         },
         "server has no required session content manifest"},
        {"another map in the same epoch",
         [](protocol::SessionDescription& d, SessionRecord& r) {
             // Session and epoch are made to match and the transfer is put one behind, 6 against
             // 7. The description then passes as a newer transfer of the same epoch, and the map
             // digest, 9 against 1 in its first byte, is the one conflict.
             r.session = d.session;
             r.epoch = d.social_epoch;
             r.transfer = d.epoch - 1;
             r.installed_map_digest = Digest{};
             (*r.installed_map_digest)[0] = 9;
         },
         "map description changed without a new epoch"},
        {"manifest other than the verified one",
         [](protocol::SessionDescription& d, SessionRecord& r) {
             // complete_content stays false in this row: a manifest verified earlier binds the
             // session even when content is not required.
             r.verified_manifest = Digest{};
             (*r.verified_manifest)[0] = 9;
             d.manifest_hash[0] = 8;
             d.manifest_length = 100;
         },
         "session content manifest missing or different from locally verified identity"},
    };
    for (const auto& row : rows) {
        Connecting c;
        auto d = c.description();
        row.change(d, c.r);
        c.handle(d);
        EXPECT_EQ(c.s.end_reason(), row.text) << row.name;
    }
}

TEST(SessionAdmission, InterestToAnExtentOffThePageGrid) {
    // The maximum may equal an extent that is not a page multiple.
    Connecting c;
    auto d = c.description();
    // The interest reaches exactly to the world's edge on all three axes, which is what excuses a
    // maximum off the grid.
    d.world_max = {40, 70, 24};
    d.interest_max = {40, 70, 24};
    c.handle(d);
    EXPECT_EQ(c.s.state(), SessionPhase::Loading);

    // The extent counts from the world's minimum, here below zero.
    Connecting shifted;
    auto e = shifted.description();
    // The first axis runs from -32 to 40, an extent of 72. The interest maximum of 72 is therefore
    // valid although it is larger than world_max.
    e.world_min = {-32, 0, 0};
    e.world_max = {40, 70, 24};
    e.interest_max = {72, 70, 24};
    shifted.handle(e);
    EXPECT_EQ(shifted.s.state(), SessionPhase::Loading) << shifted.s.end_reason().value_or("");
}

TEST(SessionAdmission, HeldDescriptionStartsTheWorldStateAtOnce) {
    Connecting c;
    auto d = c.description();
    auto described = world::World::create_uncovered(world::WorldBounds{{0, 0, 0}, {64, 64, 64}});
    c.r.map_description =
        HeldDescription{std::make_shared<const map::MapDescription>(map::MapDescription{std::move(*described), nullptr}),
                        d.description_hash, d.description_length};
    // Digest and length both match the held description, so its fetch is skipped. The world state
    // becomes the current load, and no offer is left waiting behind it.
    c.handle(d);
    ASSERT_TRUE(c.r.world_load);
    EXPECT_TRUE(c.r.world_load->offer.is_state);
    EXPECT_FALSE(c.r.state_offer);

    // The same digest with another length is a conflict.
    Connecting other;
    other.r.map_description = c.r.map_description;
    auto e = other.description();
    // One byte off the 300 that was held under the same digest. The session ends rather than fetch
    // the map again or trust the held copy.
    e.description_length = 301;
    other.handle(e);
    EXPECT_EQ(other.s.end_reason(), "map description descriptor mismatch");
}

namespace {

// A resolution that finishes at once with the given content.
class Finished final : public ContentResolution {
public:
    bool accept_manifest_chunk(const protocol::ManifestChunk&, os::MonotonicTime) override { return false; }
    ContentProgress progress() const override { return {}; }
    ContentStep step(std::uint64_t, os::MonotonicTime, ProviderPool&, std::chrono::nanoseconds) override { return {}; }
    std::optional<InstallableContent> take_resolved() override {
        // The content is handed out once; later calls return nothing, as with a resolution whose
        // result has been taken.
        if (taken_) return std::nullopt;
        taken_ = true;
        InstallableContent r;
        r.content = tovek::test::small_content();
        r.cached_objects = 3;
        return r;
    }

private:
    bool taken_ = false;
};

}  // namespace

// Follows content from the manifest through the resolver to installation. With native_presentation
// set, the resolved content is parked in presentation_content, and content_installed stays false
// until confirm_content_installation is given the manifest's own hash.
TEST(SessionLoading, NativePresentationWaitsForAMatchingConfirmation) {
    Connecting c;
    c.r.complete_content = true;
    c.r.native_presentation = true;
    // Has to be in place before the description is handled, as required content is resolved
    // through it.
    c.r.env.resolver = [](const ContentRequest&) -> core::Result<std::unique_ptr<ContentResolution>> {
        return std::unique_ptr<ContentResolution>(std::make_unique<Finished>());
    };
    auto d = c.description();
    // A nonzero hash and a nonzero length are both needed here, or the session would end for want
    // of a manifest.
    d.manifest_hash[0] = 5;
    d.manifest_length = 100;
    c.handle(d);
    ASSERT_EQ(c.s.state(), SessionPhase::Loading);
    // A provider the coordinator found; installation closes it, as nothing
    // more is fetched for this session.
    tovek::test::ProviderServer provider(30);
    auto connection = provider.connect(c.w.clock);
    ASSERT_TRUE(connection);
    c.r.content_providers->add_provider(std::move(*connection));
    ASSERT_EQ(c.r.content_providers->provider_count(), 1u);
    sim::TickInput input;
    // Installed, then waiting: the keep-alive on every sixth tick only.
    std::vector<std::uint64_t> keep_alive_ticks;
    for (int i = 0; i < 13; ++i) {
        // poll_session is called directly, so the tick is advanced by hand. Thirteen rounds cover
        // ticks 1 to 13 and so two multiples of six.
        c.r.tick += 1;
        // The keep-alive is a WorldTransferRequest, and a count that rises across one poll ties it
        // to that tick.
        const auto before = c.sink->count<protocol::WorldTransferRequest>();
        ASSERT_TRUE(c.s.poll_session(input).ok());
        if (c.sink->count<protocol::WorldTransferRequest>() > before) keep_alive_ticks.push_back(c.r.tick);
    }
    EXPECT_EQ(c.w.lines.lines.at(0),
              "content verified: cached_objects=3 downloaded_bytes=0 provider_objects=0 provider_bytes=0");
    EXPECT_EQ(c.r.content_providers->provider_count(), 0u);
    EXPECT_EQ(keep_alive_ticks, (std::vector<std::uint64_t>{6, 12}));
    EXPECT_FALSE(c.r.content_installed);
    ASSERT_TRUE(c.r.presentation_content);

    Digest wrong = d.manifest_hash;
    // Changes the second byte alone, so a comparison of less than the whole digest would be
    // caught.
    wrong[1] = 1;
    const auto refused = c.s.confirm_content_installation(wrong);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().kind(), core::ErrorKind::InvalidInput);
    EXPECT_EQ(refused.error().message(), "content installation does not match session");
    // A refused confirmation must leave the content waiting, or the correct one below could not
    // succeed.
    EXPECT_FALSE(c.r.content_installed);

    ASSERT_TRUE(c.s.confirm_content_installation(d.manifest_hash).ok());
    EXPECT_TRUE(c.r.content_installed);
    // The waiting content is released on success, which is why repeating the same digest is
    // refused afterwards.
    EXPECT_FALSE(c.r.presentation_content);
    // A second confirmation no longer matches.
    EXPECT_FALSE(c.s.confirm_content_installation(d.manifest_hash).ok());
}
