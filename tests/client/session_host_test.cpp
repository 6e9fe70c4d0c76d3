// The session host keeps a session's client-mod offers, and their share of
// the loading ledger, only while that session is live.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "client/parts/session_host.hpp"
#include "defs/client_components.hpp"
#include "defs/client_held_bytes.hpp"
#include "net/session/session_record.hpp"
#include "net/session/session_seams.hpp"
#include "settings/client_policy.hpp"
#include "world/loading_ledger.hpp"

namespace tovek::client {
namespace {

defs::Component offered_mod() {
    defs::Component c;
    c.hash = "sha256:" + std::string(64, 'a');
    c.metadata.id = "example.hud/1";
    // Long enough to be held outside the component: it takes a charge.
    c.metadata.label = std::string(4096, 'H');
    c.metadata.contract = "example.arena/1";
    return c;
}

// The offers as the session's content resolution meets them.
void offer(SessionHost& host, const defs::Component& mod) {
    auto resolver = host.session.record().client_mod_policy->client_mods();
    ASSERT_TRUE(resolver->load_local_client_mods({mod}).ok());
}

TEST(SessionHost, AnEndedSessionGivesUpItsOffersAndTheirCharge) {
    const defs::Component mod = offered_mod();
    world::LoadingLedger& ledger = world::loading_ledger();
    const std::uint64_t before = ledger.state().reserved;

    SessionHost host(*ClientSession::offline(), nullptr, std::nullopt, std::nullopt);
    auto next = ClientSession::offline();
    ASSERT_TRUE(next.ok());
    ASSERT_EQ(host.apply_client_mod_policy(*next, settings::Policy{}), std::nullopt);
    host.replace_session(std::move(*next), "joining");
    host.session.record().state = SessionState::Playing;
    EXPECT_EQ(host.take_state_change(), SessionState::Playing);
    offer(host, mod);

    std::shared_ptr<const std::vector<defs::Component>> shown = host.offered_client_mods();
    ASSERT_NE(shown, nullptr);
    ASSERT_EQ(shown->size(), 1u);
    EXPECT_EQ(ledger.state().reserved - before, defs::held_bytes(std::vector<defs::Component>{mod}));

    // The session ends: what a screen still shows stays charged until it
    // lets go, then nothing of the offers is left.
    host.session.record().state = SessionState::Disconnected;
    EXPECT_EQ(host.take_state_change(), SessionState::Disconnected);
    EXPECT_EQ(host.offered_client_mods(), nullptr);
    const std::weak_ptr<const std::vector<defs::Component>> last = shown;
    EXPECT_GT(ledger.state().reserved, before);
    shown.reset();
    EXPECT_TRUE(last.expired());
    EXPECT_EQ(ledger.state().reserved, before);

    // The ended session's resolution can no longer keep anything.
    offer(host, mod);
    EXPECT_EQ(ledger.state().reserved, before);
}

// A policy refused for the next session leaves the current one's offers.
TEST(SessionHost, ARefusedPolicyKeepsTheCurrentOffers) {
    const defs::Component mod = offered_mod();
    SessionHost host(*ClientSession::offline(), nullptr, std::nullopt, std::nullopt);
    auto next = ClientSession::offline();
    ASSERT_EQ(host.apply_client_mod_policy(*next, settings::Policy{}), std::nullopt);
    host.replace_session(std::move(*next), "joining");
    host.session.record().state = SessionState::Loading;
    offer(host, mod);

    settings::Policy broken;
    broken.selected.insert("sha256:" + std::string(64, 'b'));  // selected without a grant
    auto refused_next = ClientSession::offline();
    ASSERT_NE(host.apply_client_mod_policy(*refused_next, broken), std::nullopt);
    const auto shown = host.offered_client_mods();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(*shown, std::vector<defs::Component>{mod});
}

}  // namespace
}  // namespace tovek::client
