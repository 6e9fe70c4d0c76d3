// The public lists over the coordinator client, against a test coordinator
// on 127.0.0.1: its directory becomes browser rows, and its changes follow.

#include <gtest/gtest.h>

#include <thread>

#include "browser_fixture.hpp"
#include "frontend/browser/coordinator_directories.hpp"
#include "support/coordinator/fixtures.hpp"
#include "support/coordinator/test_coordinator.hpp"

namespace tovek::frontend::test {
namespace {

class CoordinatorDirectoriesTest : public BrowserTest {
protected:
    bool step_until(ServerBrowser& browser, const std::function<bool()>& done) {
        for (int i = 0; i < 2000; ++i) {
            coordinator_.step(clock_.now_monotonic());
            (void)browser.refresh_status();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    const ServerEntry* entry_named(const ServerBrowser& browser, std::string_view name) {
        for (const auto& [key, entry] : browser.servers()) {
            if (entry.name == name) return &entry;
        }
        return nullptr;
    }
    tovek::test::TestCoordinator coordinator_;
};

TEST_F(CoordinatorDirectoriesTest, PublicListingsBecomeRowsAndFollowChanges) {
    coordinator::Listing alpha = tovek::test::valid_listing(1, "192.0.2.7:27777");
    coordinator::Listing beta = tovek::test::valid_listing(2, "192.0.2.8:27777");
    beta.name = "Beta";
    coordinator_.listings = {{alpha.key, alpha}, {beta.key, beta}};

    BrowserServices s = services();
    s.directories = coordinator_directory_source(clock_);
    ServerBrowser browser = ServerBrowser::load(profile_, {coordinator_.endpoint()}, std::move(s));
    browser.set_public_lists_enabled(true);
    ASSERT_TRUE(step_until(browser, [&] { return browser.public_lists().index().size() == 2; })) << [&] {
        std::string all;
        for (const auto& l : lines_) all += l + "\n";
        return all;
    }();
    ASSERT_EQ(browser.public_lists().slots().size(), 1u);
    EXPECT_TRUE(browser.public_lists().slots()[0].ready);
    const ServerEntry* row = entry_named(browser, "Alpha");
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(row->listing.has_value());
    EXPECT_EQ(row->listing->players, 3);

    alpha.players = 7;
    coordinator_.upsert(alpha);
    ASSERT_TRUE(step_until(browser, [&] {
        const ServerEntry* e = entry_named(browser, "Alpha");
        return e && e->listing && e->listing->players == 7;
    }));
    coordinator_.remove(beta.key);
    ASSERT_TRUE(step_until(browser, [&] { return browser.public_lists().index().size() == 1; }));
    EXPECT_EQ(browser.public_lists().notice(), std::nullopt);
}

TEST_F(CoordinatorDirectoriesTest, ARefusingCoordinatorIsNamedInTheNotice) {
    coordinator_.reject_subscriptions = true;
    BrowserServices s = services();
    s.directories = coordinator_directory_source(clock_);
    ServerBrowser browser = ServerBrowser::load(profile_, {coordinator_.endpoint()}, std::move(s));
    browser.set_public_lists_enabled(true);
    ASSERT_TRUE(step_until(browser, [&] { return browser.public_lists().notice().has_value(); }));
    EXPECT_EQ(*browser.public_lists().notice(),
              "Public list: 1/1 coordinators unavailable. Direct join and LAN remain available.");
    ASSERT_FALSE(lines_.empty());
    EXPECT_EQ(lines_.back(), "coordinator " + coordinator_.address_text() + ": coordinator subscription budget is busy");
}

}  // namespace
}  // namespace tovek::frontend::test
