// A session's client mods: the policy loads the planned mods when the
// content is installed, the host's notices reach the session's lines, and
// while playing every tick gives the mods the teams, their colours and
// scores; a failure the host reports ends the session with its text.

#include <gtest/gtest.h>

#include "net/session/client_mod_event.hpp"
#include "net/session/installable_content.hpp"
#include "net/session/play_fixture.hpp"
#include "net/session/session_views_match.hpp"

using namespace tovek;
using namespace tovek::net;

namespace {

// Shared between a test and the fakes below. The policy and the host are moved into the session,
// so a test reaches them through this: it sets `panel` and `failure` and reads `events` and
// `loads`.
struct HostLog {
    std::vector<ClientModEvent> events;
    std::vector<ClientPanelLine> panel;  // what the mods wrote in the last event
    std::optional<std::string> failure;
    int loads = 0;
};

class FakeHost final : public ClientModHost {
public:
    explicit FakeHost(HostLog& log) : log_(log) {}
    bool has_modules() const override { return true; }
    // The event is recorded even when a failure is set, and the failure is returned at every
    // dispatch for as long as the test leaves it there; nullopt means success.
    std::optional<std::string> dispatch(const ClientModEvent& event) override {
        log_.events.push_back(event);
        return log_.failure;
    }
    // Hands the lines over once: the exchange leaves the list empty, so a second call adds nothing
    // to the session's lines.
    std::vector<std::string> take_lines() override { return std::exchange(lines_, {}); }
    void copy_panel_lines(std::vector<ClientPanelLine>& out) const override { out = log_.panel; }

private:
    HostLog& log_;
    std::vector<std::string> lines_{"Client mod a disabled: client WASM execution budget exhausted"};
};

class LoadingPolicy final : public ClientModPolicy {
public:
    explicit LoadingPolicy(HostLog& log) : log_(log) {}
    std::optional<std::string> validate() const override { return std::nullopt; }
    core::Result<std::unique_ptr<ClientModHost>> load(ResolvedContent&) override {
        ++log_.loads;
        // Names the base pointer type outright, so the Result is built from exactly the type it
        // holds.
        return std::unique_ptr<ClientModHost>(std::make_unique<FakeHost>(log_));
    }

private:
    HostLog& log_;
};

// A resolution that is already finished and plans client mods.
class FinishedResolution final : public ContentResolution {
public:
    bool accept_manifest_chunk(const protocol::ManifestChunk&, os::MonotonicTime) override { return false; }
    ContentProgress progress() const override { return {}; }
    ContentStep step(std::uint64_t, os::MonotonicTime, ProviderPool&, std::chrono::nanoseconds) override { return {}; }
    // Content that is ready at the first request. `client_mods` is what makes the session turn to
    // its policy; without a policy the same content ends the session, as a test below shows.
    std::optional<InstallableContent> take_resolved() override {
        InstallableContent c;
        c.content = tovek::test::small_content();
        c.client_mods = true;
        c.resolved.emplace(ResolvedContent{assets::SessionContent{{}, world::LoadingReservation{}, {}}, {}});
        return c;
    }
};

// Staging comes first and the two fields after it, so that load_world_snapshot finds content not
// yet installed and a resolution it can take at once.
void start_loading(ClientSession& s) {
    tovek::test::stage_admitted(s, SessionPhase::Loading);
    auto& r = s.record();
    r.content_installed = false;
    r.content_load = std::make_unique<FinishedResolution>();
}

}  // namespace

TEST(ClientModSession, ThePolicyLoadsThePlannedModsAndEachTickFeedsThem) {
    tovek::test::SessionWorld w;
    auto s = w.offline();
    HostLog log;
    // The policy must be in place before the snapshot loads, since that is when the mods are
    // loaded. nullopt means it was accepted.
    ASSERT_EQ(s.set_client_mod_policy(std::make_unique<LoadingPolicy>(log)), std::nullopt);
    start_loading(s);
    ASSERT_TRUE(s.load_world_snapshot().ok());
    // load_world_snapshot can return ok for a session it has just ended, so the end reason is
    // checked too.
    ASSERT_FALSE(s.end_reason()) << *s.end_reason();
    EXPECT_EQ(log.loads, 1);
    auto& r = s.record();
    ASSERT_TRUE(r.mod_host);
    EXPECT_EQ(r.mod_lines, std::vector<std::string>{"Client mod a disabled: client WASM execution budget exhausted"});

    // Playing with an objective state: one event per tick.
    tovek::test::install_small_world(r);
    r.state = SessionPhase::Playing;
    r.state_tick = 1;
    // Label and colour come from the team definition, the score from the objective record. The
    // colour's bytes are packed with the first one highest: 0x12, 0x34 and 0x56 become 0x123456.
    r.content->definitions.replace(0, defs::Definition(defs::TeamDef{"team.red", "Red", {0x12, 0x34, 0x56}}));
    protocol::ObjectiveState objective;
    objective.record.running = true;
    objective.record.teams.resize(1);
    objective.record.teams[0].score = 7;
    r.objective_state = objective;
    r.last_received = r.clock_now;
    sim::TickInput input;
    r.tick = 30;
    ASSERT_TRUE(s.poll_session(input).ok());
    ASSERT_EQ(log.events.size(), 1u);
    const ClientModEvent& e = log.events[0];
    EXPECT_EQ(e.tick, 30u);
    EXPECT_EQ(e.phase, 1);
    ASSERT_EQ(e.teams.size(), 1u);
    EXPECT_EQ(e.teams[0].label, "Red");
    EXPECT_EQ(e.teams[0].colour, 0x123456u);
    EXPECT_EQ(e.teams[0].value, 7);

    // A failure the host reports (a required mod) ends the session.
    log.failure = "required client mod a failed because of b: trap";
    // A new tick brings a new event, whose dispatch returns the failure. The poll itself still
    // succeeds; the end reason carries the text.
    ++r.tick;
    ASSERT_TRUE(s.poll_session(input).ok());
    EXPECT_EQ(s.end_reason(), "required client mod a failed because of b: trap");
}

TEST(ClientModSession, PlannedModsWithoutAPolicyThatLoadsEndTheSession) {
    tovek::test::SessionWorld w;
    auto s = w.offline();
    start_loading(s);
    ASSERT_TRUE(s.load_world_snapshot().ok());
    EXPECT_EQ(s.end_reason(), "client mods are not supported by this session");
    EXPECT_FALSE(s.record().mod_host);
}

TEST(ClientModSession, ThePanelLinesOfTheLastEventAreWhatTheHudReads) {
    tovek::test::SessionWorld w;
    auto s = w.offline();
    HostLog log;
    ASSERT_EQ(s.set_client_mod_policy(std::make_unique<LoadingPolicy>(log)), std::nullopt);
    start_loading(s);
    ASSERT_TRUE(s.load_world_snapshot().ok());
    auto& r = s.record();
    tovek::test::install_small_world(r);
    r.state = SessionPhase::Playing;
    r.state_tick = 1;
    protocol::ObjectiveState objective;
    objective.record.teams.resize(1);
    r.objective_state = objective;
    r.last_received = r.clock_now;
    EXPECT_TRUE(client_panel_lines(s).empty());

    // The host copies from the log when asked, so what is set here reaches the HUD only after the
    // next polled tick.
    log.panel = {{"Red 3", true, {255, 0, 0}}, {"Blue 1", false, {0, 0, 255}}};
    sim::TickInput input;
    r.tick = 30;
    ASSERT_TRUE(s.poll_session(input).ok());
    ASSERT_EQ(client_panel_lines(s).size(), 2u);
    EXPECT_EQ(client_panel_lines(s)[1], (ClientPanelLine{"Blue 1", false, {0, 0, 255}}));

    // The next event's lines replace them; leaving drops them.
    log.panel = {{"Red 4", true, {255, 0, 0}}};
    ++r.tick;
    ASSERT_TRUE(s.poll_session(input).ok());
    ASSERT_EQ(client_panel_lines(s).size(), 1u);
    EXPECT_EQ(client_panel_lines(s)[0].text, "Red 4");
    s.disconnect_with_message("left");
    EXPECT_TRUE(client_panel_lines(s).empty());
}
