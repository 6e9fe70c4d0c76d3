/*
 * Checks what happens at the edges of a session's life: joining, the point of admission after
 * which the mod policy is fixed, the last possible tick, disconnecting, and a message too large to
 * send. Small policy and random source classes return prepared answers, while the other pieces
 * come from the shared fixture. Most tests write the session record directly to reach a stage and
 * then make one call. The disconnect test spans two sessions, since the world given up by the
 * first is disposed of by its successor.
 */
#include <gtest/gtest.h>

#include "net/session/client_session.hpp"
#include "net/session/join_options.hpp"
#include "net/session/outgoing.hpp"
#include "net/session/session_record.hpp"
#include "platform/crypto/random.hpp"
#include "protocol/codec.hpp"
#include "session_fixture.hpp"

namespace session_lifecycle_test {

using namespace tovek;
using namespace tovek::net;
using namespace std::chrono_literals;
using tovek::test::SessionWorld;

namespace {

// A refusal text makes the policy invalid and is what set_client_mod_policy hands back;
// std::nullopt lets the policy be accepted.
class FakePolicy final : public ClientModPolicy {
public:
    explicit FakePolicy(std::optional<std::string> refusal) : refusal_(std::move(refusal)) {}
    std::optional<std::string> validate() const override { return refusal_; }

private:
    std::optional<std::string> refusal_;
};

// A random source that fails every draw with the error it was given.
class FailingRandom final : public crypto::RandomSource {
public:
    explicit FailingRandom(core::Error failure) : failure_(std::move(failure)) {}
    // Leaves the buffer untouched and copies the stored error, so it can fail any number of draws
    // in the same way.
    core::Status<> fill(std::span<std::uint8_t>) override { return core::fail(failure_); }

private:
    core::Error failure_;
};

}  // namespace

// A join that must draw a fresh identity fails when the random source does,
// with kind Other and the source's own failure: its code and its text.
TEST(SessionLifecycle, AJoinWhoseRandomSourceFailsCarriesTheSourcesFailure) {
    struct Row {
        const char* name;
        core::Error source;
        core::Error joined;
    };
    // The kind is replaced by Other while code and text are kept: Interrupted, 7, "drained"
    // becomes Other, 7, "drained". A source without a code yields a join error without one.
    const Row rows[] = {
        {"the system source", crypto::random_source_error(crypto::random_failure_code),
         core::Error::with_code(core::ErrorKind::Other, 65538, "unexpected situation")},
        {"a source of another kind", core::Error::with_code(core::ErrorKind::Interrupted, 7, "drained"),
         core::Error::with_code(core::ErrorKind::Other, 7, "drained")},
        {"a source without a code", core::Error(core::ErrorKind::Unsupported, "no entropy"),
         core::Error(core::ErrorKind::Other, "no entropy")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SessionWorld w;
        FailingRandom random(row.source);
        SessionEnvironment env = w.env();
        // The environment holds a bare pointer, so the random source has to outlive the join.
        env.random = &random;
        JoinOptions options;
        options.destination = transport::SocketAddress{transport::IpAddress::v4(127, 0, 0, 1), 9};
        options.connect = true;
        const auto joined = ClientSession::join(std::move(options), std::move(env));
        ASSERT_FALSE(joined.ok());
        EXPECT_EQ(joined.error(), row.joined);
        EXPECT_EQ(joined.error().text(), row.joined.text());
    }
}

TEST(SessionLifecycle, TickCounterExhausted) {
    SessionWorld w;
    auto s = w.offline();
    // One more tick would wrap the counter to 0. The call fails instead and leaves the counter at
    // its maximum.
    s.record().tick = UINT64_MAX;
    sim::TickInput input;
    const auto ticked = s.tick_client(input, w.clock.now_monotonic());
    ASSERT_FALSE(ticked.ok());
    EXPECT_EQ(ticked.error().kind(), core::ErrorKind::InvalidData);
    EXPECT_EQ(ticked.error().message(), "client tick counter exhausted");
    EXPECT_EQ(s.tick(), UINT64_MAX);
    // Even this early failure leaves the recording depth at zero, so no level stays open.
    EXPECT_EQ(s.record().record_depth, 0u);
}

TEST(SessionLifecycle, SocialResyncOncePerFlag) {
    SessionWorld w;
    auto s = w.offline();
    s.record().social.resync = true;
    ASSERT_TRUE(s.request_social_resync().ok());  // not admitted: cleared, nothing sent
    EXPECT_FALSE(s.record().social.resync);

    auto& sink = tovek::test::stage_admitted(s, SessionPhase::Playing);
    s.record().epoch = 12;
    // The event sequence is one ahead of what has been applied, so 5 is acknowledged as 4.
    s.record().social.event_sequence = 5;
    s.record().social.resync = true;
    // The first call clears the flag, so the second finds nothing to do and a single message goes
    // out.
    ASSERT_TRUE(s.request_social_resync().ok());
    ASSERT_TRUE(s.request_social_resync().ok());
    const auto sent = sink.messages();
    ASSERT_EQ(sent.size(), 1u);
    const auto& social = std::get<protocol::Social>(sent[0]);
    EXPECT_EQ(social.session, 77u);
    EXPECT_EQ(social.social_epoch, 12u);
    EXPECT_EQ(std::get<protocol::social::Ack>(social.body).last_applied, 4u);
}

TEST(SessionLifecycle, ClientModPolicyOnlyBeforeAdmission) {
    SessionWorld w;
    auto s = w.offline();
    s.record().state = SessionPhase::Connecting;
    EXPECT_EQ(s.set_client_mod_policy(std::make_unique<FakePolicy>("unknown client mod grant")),
              "unknown client mod grant");
    // A refused policy is not stored; the accepted one below is.
    EXPECT_EQ(s.record().client_mod_policy, nullptr);
    EXPECT_EQ(s.set_client_mod_policy(std::make_unique<FakePolicy>(std::nullopt)), std::nullopt);
    EXPECT_NE(s.record().client_mod_policy, nullptr);
    // The phase is still Connecting, so it is the session id alone that closes the door to policy
    // changes, even valid ones.
    s.record().session = 3;
    EXPECT_EQ(s.set_client_mod_policy(std::make_unique<FakePolicy>(std::nullopt)),
              "client mod policy changes require a new session");
}

TEST(SessionLifecycle, DisconnectHandsTheWorldToTheDisposalQueue) {
    SessionWorld w;
    auto s = w.offline();
    auto& r = s.record();
    auto world = world::World::create(world::WorldBounds{{0, 0, 0}, {64, 64, 64}});
    ASSERT_TRUE(world.has_value());
    // The scratch is built from the world, so this has to happen before the world is moved into
    // the record.
    auto scratch = world::WorldRetirement::with_capacity(*world, 1ull << 30);
    ASSERT_TRUE(scratch.has_value());
    ASSERT_TRUE(r.disposal.admit_workspace(1ull << 30).ok());
    r.disposal.replace_scratch(std::nullopt, std::move(*scratch));
    r.world.emplace(std::move(*world));
    r.state = SessionPhase::Playing;
    r.session = 5;
    r.state_tick = 1;

    // World and scratch leave the record together and become a single disposal job; the session id
    // is cleared as well.
    s.disconnect_with_message("left the server");
    EXPECT_FALSE(r.world.has_value());
    EXPECT_FALSE(r.disposal.has_scratch());
    EXPECT_EQ(r.disposal.job_count(), 1u);
    // Dropped after a disconnect: nothing more is sent.
    EXPECT_FALSE(r.session.has_value());

    auto next = w.offline();
    next.inherit_disposal_queue(s);
    // Disposal runs in slices of 1 ms. The bound of 100 rounds makes a queue that never empties
    // fail the test instead of hanging it.
    for (int i = 0; i < 100 && next.record().disposal.job_count() != 0; ++i) next.run_world_disposal(1ms);
    EXPECT_EQ(next.record().disposal.job_count(), 0u);
}

TEST(SessionLifecycle, OversizedMessagesAreRefused) {
        protocol::ReplicatedState state;
    state.session = 1;
    state.tick = 3;
    state.revision = 6;
    state.combat.health = 50;
    state.combat.max_health = 100;
    // The 4096 density bytes match the grid of 16 * 16 * 16 cells.
    const protocol::SmokeRecord one{0, 1, world::Position{{0, 0, 0}, {0, 0, 0}}, 5, {0, 0, 0}, {16, 16, 16},
                                    std::vector<std::uint8_t>(4096, 1)};
    state.smoke = {one};
    std::vector<std::uint8_t> small;
    ASSERT_TRUE(protocol::encode_within_limit(state, small).ok());  // the same shape fits when small
    state.smoke.clear();
    // The smoke list may hold up to 4 MiB on its own; the mines push the
    // whole message past it.
    std::uint64_t seed = 88172645463325252ull;
    // 1004 grids of 4096 bytes come to 4,112,384, which is 81,920 short of 4 MiB before the other
    // fields are counted. The mines that follow make up the difference.
    for (std::uint32_t i = 0; i < 1004; ++i) {
        auto smoke = one;
        smoke.id = i;
        // Noise, so that no compression makes the grid smaller.
        for (auto& b : smoke.density) {
            // A xorshift step with a fixed, nonzero start: the noise is the same on each run, and
            // a zero start would yield nothing but zeros.
            seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;
            b = static_cast<std::uint8_t>(seed);
        }
        state.smoke.push_back(std::move(smoke));
    }
    for (std::uint32_t i = 0; i < 2000; ++i) {
        protocol::PlacedEquipment mine;
        mine.id = i;
        state.mines.push_back(mine);
    }
    std::vector<std::uint8_t> buffer;
    // Encoding directly first pins the cause to TooLong, because the text send_message gives does
    // not name it.
    const auto encoded = protocol::encode_within_limit(state, buffer);
    ASSERT_FALSE(encoded.ok());
    ASSERT_EQ(encoded.error(), protocol::EncodeError::TooLong);

    tovek::test::RecordingSink sink;
    const auto sent = send_message(sink, transport::SocketAddress{}, state, buffer);
    ASSERT_FALSE(sent.ok());
    EXPECT_EQ(sent.error().kind(), core::ErrorKind::InvalidInput);
    EXPECT_EQ(sent.error().message(), "invalid outgoing packet");
    // The sink counts failed sends too, so zero calls means the message was refused before the
    // transport was tried.
    EXPECT_EQ(sink.calls, 0u);
}

}  // namespace session_lifecycle_test
