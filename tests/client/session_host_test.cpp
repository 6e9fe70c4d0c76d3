// The session host keeps a session's client-mod offers, and their share of
// the loading ledger, only while that session is live.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "client/parts/session_host.hpp"
#include "defs/client_components.hpp"
#include "defs/client_held_bytes.hpp"
#include "frontend/mods/mods_screen.hpp"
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

// The client-mods screen over the session host, as the application holds
// it: what the screen shows as offered is the session's.
class ScreenOverSession final : public frontend::ClientModsHost {
public:
    explicit ScreenOverSession(const SessionHost& sessions) : sessions_(sessions) {}
    const settings::Policy& client_mod_policy() const override { return policy_; }
    std::optional<std::string> write_client_mod_policy(const settings::Policy&) override { return std::nullopt; }
    std::shared_ptr<const std::vector<defs::Component>> offered_client_mods() const override {
        return sessions_.offered_client_mods();
    }
    ui::Screen screen() const override { return shown; }
    void set_screen(ui::Screen screen) override { shown = screen; }
    std::uint64_t selected_row() const override { return 0; }
    void set_status(std::string) override {}
    std::string edit_text() const override { return {}; }
    void set_edit_text(std::string_view) override {}
    // No mod library is read: no files are involved.
    frontend::ModFileJob start_job(std::function<frontend::ModFileResult()>) override { return {}; }

    ui::Screen shown = ui::Screen::Settings;

private:
    const SessionHost& sessions_;
    settings::Policy policy_;
};

bool shows(const frontend::ClientModsScreen& screen, const std::string& label) {
    return std::any_of(screen.rows().begin(), screen.rows().end(),
                       [&](const frontend::ModsRow& row) { return row.label.find(label) != std::string::npos; });
}

// A screen that showed a session's offers lets go of them, and of their
// charge, in the first idle step after the session ended, whether it is
// shown or not; nothing has to build it again.
TEST(SessionHost, AnEndedSessionsOffersLeaveTheModsScreen) {
    const defs::Component mod = offered_mod();
    world::LoadingLedger& ledger = world::loading_ledger();
    for (const bool still_shown : {true, false}) {
        const std::uint64_t before = ledger.state().reserved;
        SessionHost host(*ClientSession::offline(), nullptr, std::nullopt, std::nullopt);
        auto next = ClientSession::offline();
        ASSERT_TRUE(next.ok());
        ASSERT_EQ(host.apply_client_mod_policy(*next, settings::Policy{}), std::nullopt);
        host.replace_session(std::move(*next), "joining");
        host.session.record().state = SessionState::Playing;
        EXPECT_EQ(host.take_state_change(), SessionState::Playing);
        offer(host, mod);

        ScreenOverSession app(host);
        frontend::ClientModsScreen screen(app);
        screen.open();
        screen.poll_job();
        EXPECT_TRUE(shows(screen, mod.metadata.label));
        if (!still_shown) app.shown = ui::Screen::Settings;
        EXPECT_EQ(ledger.state().reserved - before, defs::held_bytes(std::vector<defs::Component>{mod}));

        host.session.record().state = SessionState::Disconnected;
        EXPECT_EQ(host.take_state_change(), SessionState::Disconnected);
        screen.poll_job();  // the application's idle step
        EXPECT_EQ(ledger.state().reserved, before) << (still_shown ? "shown" : "not shown");
        if (still_shown) {
            EXPECT_FALSE(shows(screen, mod.metadata.label));
        }
    }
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
