// A session's client mods end to end: real WebAssembly modules with their
// declarations, granted by the player's policy and planned by it, loaded
// through SessionClientMods when the content is installed, fed every tick
// from the session's teams; their panel lines are what the HUD reads, and a
// mod that rejects an event is disabled, its notice handed once to the
// event feed, while the other mod goes on.

#include <gtest/gtest.h>

#include "client/parts/session_client_mods.hpp"
#include "modhost/mod_fixture.hpp"
#include "net/content/content_resolution.hpp"
#include "net/session/installable_content.hpp"
#include "net/session/play_fixture.hpp"
#include "net/session/session_views_match.hpp"
#include "platform/wasm/support/wat.hpp"

namespace tovek::client {
namespace {

// A resolution that is already finished and plans the given mods.
class FinishedResolution final : public net::ContentResolution {
public:
    explicit FinishedResolution(net::ResolvedContent resolved) : resolved_(std::move(resolved)) {}
    bool accept_manifest_chunk(const protocol::ManifestChunk&, os::MonotonicTime) override { return false; }
    net::ContentProgress progress() const override { return {}; }
    net::ContentStep step(std::uint64_t, os::MonotonicTime, net::ProviderPool&, std::chrono::nanoseconds) override {
        return {};
    }
    std::optional<net::InstallableContent> take_resolved() override {
        if (!resolved_) return std::nullopt;
        net::InstallableContent c;
        c.content = test::small_content();
        c.client_mods = true;
        c.resolved = std::move(resolved_);
        resolved_.reset();
        return c;
    }

private:
    std::optional<net::ResolvedContent> resolved_;
};

// The server requires a mod that shows the first team's label in its
// colour; the player chose one more that writes "on" into the lower panel
// and rejects every event from tick 32 on.
constexpr const char* kTeamLabel = R"(
    (if (i32.eqz (local.get $kind)) (then (return (i32.const 0))))
    (drop (call $panel (i32.const 0) (i32.const 200)
                (call $team_label (i32.const 0) (i32.const 200) (i32.const 64))
                (i32.wrap_i64 (call $team_value (i32.const 0) (i32.const 0)))))
    (i32.const 0))";
constexpr const char* kTicker = R"(
    (if (i32.eqz (local.get $kind)) (then (return (i32.const 0))))
    (if (i64.ge_s (call $tick) (i64.const 32)) (then (return (i32.const 7))))
    (drop (call $panel (i32.const 1) (i32.const 100) (i32.const 2) (i32.const 0xFFFFFF)))
    (i32.const 0))";

TEST(SessionClientMods, RealModsRunEachTickAndADisabledOneIsAnnouncedInTheMessageFeed) {
    if (!wasm::test::wabt_available()) GTEST_SKIP() << "wabt not available";
    auto label = modhost::test::make_mod(modhost::test::metadata("example.label/1"), kTeamLabel);
    defs::ClientMetadata ticker_metadata = modhost::test::metadata("example.ticker/1");
    ticker_metadata.slots = {defs::PanelSlot::LowerCenter};
    auto ticker = modhost::test::make_mod(ticker_metadata, kTicker, R"((data (i32.const 100) "on"))");
    ASSERT_TRUE(label && ticker);
    label->component.required = true;

    settings::Policy policy;
    policy.grants = {label->grant, ticker->grant};
    policy.selected = {ticker->component.hash};
    SessionClientMods mods(policy);
    ASSERT_EQ(mods.validate(), std::nullopt);
    auto plan = mods.client_mods()->assign_client_panels({label->component, ticker->component}, {});
    ASSERT_TRUE(plan.ok()) << plan.error().text();
    ASSERT_EQ(plan->components.size(), 2u);

    net::ResolvedContent resolved{assets::SessionContent{{}, world::LoadingReservation{}, {}}, std::move(*plan)};
    for (auto* mod : {&*label, &*ticker}) {
        resolved.content.objects.emplace(defs::parse_sha256_identity(mod->component.hash).value(),
                                         std::make_shared<const std::vector<std::uint8_t>>(mod->code));
    }

    test::SessionWorld w;
    auto s = w.offline();
    ASSERT_EQ(s.set_client_mod_policy(std::make_unique<SessionClientMods>(policy)), std::nullopt);
    test::stage_admitted(s, net::SessionPhase::Loading);
    auto& r = s.record();
    r.content_installed = false;
    r.content_load = std::make_unique<FinishedResolution>(std::move(resolved));
    ASSERT_TRUE(s.load_world_snapshot().ok());
    ASSERT_FALSE(s.end_reason()) << *s.end_reason();
    ASSERT_TRUE(r.mod_host && r.mod_host->has_modules());
    EXPECT_TRUE(r.mod_lines.empty());

    test::install_small_world(r);
    r.state = net::SessionPhase::Playing;
    r.state_tick = 1;
    r.content->definitions.replace(0, defs::Definition(defs::TeamDef{"team.red", "Red", {0x12, 0x34, 0x56}}));
    protocol::ObjectiveState objective;
    objective.record.running = true;
    objective.record.teams.resize(1);
    r.objective_state = objective;
    r.last_received = r.clock_now;
    sim::TickInput input;

    // The team's colour crosses the session and the mod interface intact.
    const net::ClientPanelLine red{"Red", true, {0x12, 0x34, 0x56}};
    r.tick = 31;
    ASSERT_TRUE(s.poll_session(input).ok());
    const net::ClientPanelLine on{"on", false, {0xFF, 0xFF, 0xFF}};
    EXPECT_EQ(std::vector<net::ClientPanelLine>(net::client_panel_lines(s).begin(), net::client_panel_lines(s).end()),
              (std::vector<net::ClientPanelLine>{red, on}));
    EXPECT_TRUE(r.mod_lines.empty());

    r.tick = 32;
    ASSERT_TRUE(s.poll_session(input).ok());
    ASSERT_FALSE(s.end_reason()) << *s.end_reason();
    const std::string notice = "Client mod example.ticker/1 disabled: client callback rejected with code 7";
    EXPECT_EQ(r.mod_lines, std::vector<std::string>{notice});
    EXPECT_EQ(std::vector<net::ClientPanelLine>(net::client_panel_lines(s).begin(), net::client_panel_lines(s).end()),
              std::vector<net::ClientPanelLine>{red});

    // The event feed takes the notice once.
    EXPECT_EQ(take_client_mod_notices(r), std::vector<std::string>{notice});
    EXPECT_TRUE(r.mod_lines.empty());

    r.tick = 33;
    ASSERT_TRUE(s.poll_session(input).ok());
    EXPECT_TRUE(take_client_mod_notices(r).empty());
    EXPECT_EQ(net::client_panel_lines(s).size(), 1u);
}

// What a notice carries from outside (a mod's id, a host or trap text) is
// shown inert: control characters and direction overrides become escapes.
TEST(SessionClientMods, NoticesAreShownInert) {
    net::SessionRecord r;
    r.mod_lines = {"Client mod a disabled: x\x1b[2Jy", "Client mod b disabled: \xe2\x80\xae" "cba", "plain"};
    EXPECT_EQ(take_client_mod_notices(r), (std::vector<std::string>{"Client mod a disabled: x\\u{1b}[2Jy",
                                                                     "Client mod b disabled: \\u{202e}cba", "plain"}));
    EXPECT_TRUE(r.mod_lines.empty());
}

}  // namespace
}  // namespace tovek::client
