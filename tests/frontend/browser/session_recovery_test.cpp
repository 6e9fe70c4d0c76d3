// A running session whose path stops carrying anything: the browser probes
// every known address of the same server, and asks the configured
// coordinators for a path, and moves the session onto the path that
// answers, while the match goes on.

#include "browser_fixture.hpp"
#include "net/loopback/joining.hpp"
#include "net/session/session_phase.hpp"
#include "settings/server_book.hpp"
#include "support/coordinator/test_coordinator.hpp"
#include "transport/address_text.hpp"

namespace tovek::frontend::test {
namespace {

class SessionRecoveryLoopback : public BrowserTest {
protected:
    SessionRecoveryLoopback() { join_.start(tovek::test::Entry::Join, cache_.path); }

    // Ticks the server, the session and the browser's recovery step together.
    void tick(ServerBrowser& browser) {
        join_.server.step(join_.now());
        ASSERT_TRUE(join_.session->tick_client(input_, join_.now()).ok());
        browser.recover_session(*join_.session);
        join_.w.clock.advance(net::client_tick_duration);
    }
    BrowserServices session_services() {
        BrowserServices s = services();
        s.clock = &join_.w.clock;
        return s;
    }
    std::size_t session_lines_starting(std::string_view prefix) const {
        std::size_t n = 0;
        for (const auto& l : join_.w.lines.lines) n += l.starts_with(prefix) ? 1 : 0;
        return n;
    }

    tovek::test::TempFolder cache_;
    tovek::test::Joining join_;
    sim::TickInput input_;
};

TEST_F(SessionRecoveryLoopback, AStalledSessionMovesToAnotherPathOfTheSameServer) {
    const transport::SocketAddress second = join_.server.add_path(2);
    const std::string second_text = transport::format_socket_address(second);
    // The book knows the server under its second address as well.
    settings::Book book;
    book.servers[second_text] = settings::Entry{join_.server.identity()->identity_key().to_hex(), false, 0, "Loop"};
    write_text(book_path(), settings::write_book_json(book));
    ServerBrowser browser = ServerBrowser::load(profile_, {}, session_services());
    ASSERT_EQ(browser.book_error(), std::nullopt);

    join_.play();
    ASSERT_EQ(join_.session->state(), net::SessionPhase::Playing);
    const transport::SocketAddress first = join_.session->destination();
    ASSERT_NE(first, second);
    // Healthy: the direct path search finds nothing better than the path in use.
    for (int i = 0; i < 60; ++i) tick(browser);
    EXPECT_EQ(join_.session->destination(), first);
    EXPECT_FALSE(join_.session->link_stalled());

    // The first path breaks.
    join_.server.closed_paths = {0};
    bool stalled = false;
    for (int i = 0; i < 2000 && join_.session->destination() != second; ++i) {
        tick(browser);
        stalled = stalled || join_.session->link_stalled();
        ASSERT_EQ(join_.session->state(), net::SessionPhase::Playing);
    }
    EXPECT_TRUE(stalled);
    ASSERT_EQ(join_.session->destination(), second);
    EXPECT_NE(std::find(lines_.begin(), lines_.end(), "session recovery: probing 2 addresses, 0 directories"),
              lines_.end());
    EXPECT_EQ(session_lines_starting("session path changed: " + second_text), 1u);

    // The session hears its server again on the new path and plays on.
    for (int i = 0; i < 200; ++i) tick(browser);
    EXPECT_FALSE(join_.session->link_stalled());
    EXPECT_EQ(join_.session->state(), net::SessionPhase::Playing);
    EXPECT_EQ(join_.session->destination(), second);
}

// The player knows only the broken address; the coordinator punches a path
// to the server's other one.
TEST_F(SessionRecoveryLoopback, AStalledSessionMovesToThePathACoordinatorFinds) {
    tovek::test::TestCoordinator coordinator;
    const transport::SocketAddress second = join_.server.add_path(2);
    coordinator.servers[join_.server.identity()->identity_key().bytes()] = second;
    ServerBrowser browser = ServerBrowser::load(profile_, {coordinator.endpoint()}, session_services());

    join_.play();
    ASSERT_EQ(join_.session->state(), net::SessionPhase::Playing);
    ASSERT_NE(join_.session->destination(), second);
    join_.server.closed_paths = {0};
    for (int i = 0; i < 2000 && join_.session->destination() != second; ++i) {
        coordinator.step(join_.now());
        tick(browser);
        ASSERT_EQ(join_.session->state(), net::SessionPhase::Playing);
    }
    ASSERT_EQ(join_.session->destination(), second);
    EXPECT_NE(std::find(lines_.begin(), lines_.end(), "session recovery: probing 1 addresses, 1 directories"),
              lines_.end());
    for (const auto& l : lines_) EXPECT_FALSE(l.starts_with("session recovery failed")) << l;
    EXPECT_GE(coordinator.connected_clients(), 1u);

    for (int i = 0; i < 200; ++i) {
        coordinator.step(join_.now());
        tick(browser);
    }
    EXPECT_FALSE(join_.session->link_stalled());
    EXPECT_EQ(join_.session->state(), net::SessionPhase::Playing);
    EXPECT_EQ(join_.session->destination(), second);
}

// With no other path an attempt probes the dead address until the 5 s
// status deadline, fails, and the next starts at once (its second has long
// passed); when the server's silence reaches 10 s the session ends and the
// recovery with it.
TEST_F(SessionRecoveryLoopback, WithoutAnotherPathEachAttemptFailsUntilTheSessionEnds) {
    ServerBrowser browser = ServerBrowser::load(profile_, {}, session_services());
    join_.play();
    ASSERT_EQ(join_.session->state(), net::SessionPhase::Playing);
    join_.server.closed_paths = {0};
    for (int i = 0; i < 12 * 60; ++i) tick(browser);
    EXPECT_EQ(join_.session->state(), net::SessionPhase::Disconnected);
    const auto count = [&](std::string_view text) { return std::count(lines_.begin(), lines_.end(), text); };
    EXPECT_EQ(count("session recovery: probing 1 addresses, 0 directories"), 2);
    EXPECT_EQ(count("session recovery network: server status timed out"), 1);
    EXPECT_EQ(count("session recovery failed: no reachable replacement path"), 1);
    EXPECT_FALSE(browser.recovery().recovery.has_value());
    EXPECT_FALSE(browser.recovery().watched.has_value());
}

}  // namespace
}  // namespace tovek::frontend::test
