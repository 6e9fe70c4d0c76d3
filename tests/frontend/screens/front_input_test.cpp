// The front end's keys, clicks and pointer: the Home selection, the focus
// order on the server list and the joining screen, FORGET's confirmation,
// double clicks, paging, the fields and cancelling a join.

#include <sys/wait.h>

#include "front_fixture.hpp"
#include "platform/os/file_lock.hpp"

namespace tovek::frontend::test {
namespace {

using namespace std::chrono_literals;
using K = KeyCode;

const std::vector<std::pair<std::string, settings::Entry>> kThreeServers = {
    {"10.0.0.1:27777", saved("Alpha", false, 30)},
    {"10.0.0.2:27777", saved("Bravo", false, 20)},
    {"10.0.0.3:27777", saved("Charlie", false, 10)},
};

TEST_F(FrontTest, HomeKeysShowTheSelectionBeforeTheyActAndWrap) {
    start();
    key(K::Enter);  // nothing is selected yet
    EXPECT_EQ(front().screen, FrontScreen::Home);
    EXPECT_FALSE(front().focus_shown);
    key(K::Tab);
    EXPECT_TRUE(front().focus_shown);
    EXPECT_EQ(front().home_selection, 0u);
    key(K::Tab, true);  // Shift+Tab from the first wraps to the last
    EXPECT_EQ(front().home_selection, 5u);
    key(K::Tab);
    EXPECT_EQ(front().home_selection, 0u);
    key(K::ArrowUp);  // stays on the first
    EXPECT_EQ(front().home_selection, 0u);
    key(K::End);
    key(K::ArrowDown);  // stays on the last
    EXPECT_EQ(front().home_selection, 5u);
    key(K::Enter);
    EXPECT_EQ(host_.quits, 1);
    key(K::Home);
    key(K::Enter);
    EXPECT_EQ(front().screen, FrontScreen::Servers);
}

TEST_F(FrontTest, HomeWithAnUpdateHasSevenEntriesAndTheLastOpensTheDownloadPage) {
    start();
    host_.update = true;
    key(K::End);
    EXPECT_EQ(front().home_selection, 6u);
    key(K::Enter);
    EXPECT_EQ(host_.download_pages, 1);
    EXPECT_EQ(host_.quits, 0);
    // Settings, Help and Replays open their menu screens over Home.
    for (auto [entry, screen] : {std::pair{2u, ui::Screen::Settings}, std::pair{3u, ui::Screen::Help},
                                 std::pair{4u, ui::Screen::Replays}}) {
        front().home_selection = entry;
        key(K::Enter);
        EXPECT_EQ(host_.menu, screen);
        EXPECT_EQ(front().screen, FrontScreen::Home);
    }
}

TEST_F(FrontTest, HoveringWithinOneEntryKeepsAKeyedSelection) {
    start();
    const FrontLayout l = front().layout();
    PointerFacts p;
    p.inside = true;
    p.position = {l.menu_items[1][0] + 5, l.menu_items[1][1] + 5};
    front().update_front_end_hover(std::nullopt, p);
    EXPECT_EQ(front().home_selection, 1u);
    EXPECT_EQ(host_.shape, window::CursorIcon::Pointer);
    key(K::ArrowDown);
    EXPECT_EQ(front().home_selection, 2u);
    const auto previous = p.position;
    p.position[0] += 20;  // still on entry 1
    front().update_front_end_hover(previous, p);
    EXPECT_EQ(front().home_selection, 2u);
    const auto before = p.position;
    p.position[1] = l.menu_items[3][1] + 5;
    front().update_front_end_hover(before, p);
    EXPECT_EQ(front().home_selection, 3u);
}

TEST_F(FrontTest, AnEmptyServerListSkipsTheListInTheFocusOrder) {
    start();
    front().show_screen(FrontScreen::Servers);
    // The list is not offered: the focus settles on the search field.
    key(K::Tab);
    EXPECT_EQ(front().focus.kind, FocusKind::Filter);
    EXPECT_EQ(front().focus.index, 0);
    key(K::Tab);
    key(K::Tab);  // FAVORITES, then SCAN LAN (JOIN..FORGET are off, REFRESH without rows or lists too)
    EXPECT_EQ(front().focus.kind, FocusKind::Button);
    EXPECT_EQ(front().focus.index, 3);
    key(K::Tab);
    EXPECT_EQ(front().focus.kind, FocusKind::Back);
    key(K::Tab);
    EXPECT_EQ(front().focus.kind, FocusKind::Search);
    EXPECT_TRUE(host_.ime);
    key(K::ArrowDown);  // leaves the field for the FREE SLOTS chip
    EXPECT_EQ(front().focus.kind, FocusKind::Filter);
    EXPECT_FALSE(host_.ime);
    // Home and End do nothing with no focus and no rows.
    front().set_front_focus(FocusKind::None);
    key(K::Home);
    EXPECT_EQ(front().focus.kind, FocusKind::None);
}

TEST_F(FrontTest, ForgetAsksOnceAndAFocusChangeDisarmsIt) {
    start(kThreeServers);
    front().show_screen(FrontScreen::Servers);
    ASSERT_EQ(browser().rows().size(), 3u);
    EXPECT_EQ(front().address_text, "10.0.0.1:27777");  // row 0 selected on entry
    front().front_status = "old message";
    front().set_front_focus(FocusKind::Button, 2);
    key(K::Enter);
    EXPECT_TRUE(browser().forget_armed);
    EXPECT_FALSE(front().front_status);
    key(K::ArrowRight);  // another button
    EXPECT_FALSE(browser().forget_armed);
    front().set_front_focus(FocusKind::Button, 2);
    key(K::Enter);
    key(K::Enter);
    EXPECT_FALSE(browser().forget_armed);
    EXPECT_FALSE(browser().book().servers.contains("10.0.0.1:27777"));
    EXPECT_EQ(browser().rows().size(), 2u);
}

TEST_F(FrontTest, AFailedForgetStaysArmedWithTheBrowsersMessage) {
    start(kThreeServers);
    front().show_screen(FrontScreen::Servers);
    front().set_front_focus(FocusKind::Button, 2);
    key(K::Enter);
    // Another process holds the book's lock.
    int ready[2];
    int release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto lock = os::FileLock::try_acquire(profile_ / "servers.lock");
        const char byte = lock.ok() ? 'y' : 'n';
        (void)!::write(ready[1], &byte, 1);
        char wait = 0;
        (void)!::read(release[0], &wait, 1);
        ::_exit(0);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'y');
    key(K::Enter);
    (void)!::write(release[1], "x", 1);
    ::waitpid(child, nullptr, 0);
    for (int fd : {ready[0], ready[1], release[0], release[1]}) ::close(fd);
    EXPECT_TRUE(browser().forget_armed);
    EXPECT_EQ(front().front_status, "server list is being updated by another client; try again");
    EXPECT_TRUE(browser().book().servers.contains("10.0.0.1:27777"));
}

TEST_F(FrontTest, TwoQuickClicksOnARowJoinAndAKeyBetweenThemDoesNot) {
    start(kThreeServers);
    front().show_screen(FrontScreen::Servers);
    const FrontLayout l = front().layout();
    const float row1_y = l.row_list[1] + l.row_pitch + 5;
    click(l.row_list[0] + 40, row1_y);
    EXPECT_EQ(browser().selection, 1u);
    EXPECT_EQ(front().address_text, "10.0.0.2:27777");
    key(K::ArrowLeft);  // a key ends the pair (and moves the focus to Back)
    clock_.advance(100ms);
    click(l.row_list[0] + 40, row1_y);
    EXPECT_FALSE(front().join_requested);
    clock_.advance(100ms);
    click(l.row_list[0] + 41, row1_y);
    EXPECT_TRUE(front().join_requested);
    EXPECT_EQ(front().screen, FrontScreen::Joining);
    EXPECT_EQ(front().join_return.screen, FrontScreen::Servers);
    EXPECT_FALSE(front().last_row_click);
}

TEST_F(FrontTest, ADisabledButtonOrEmptyListSpaceDropsTheFocusAndTheSelection) {
    start(kThreeServers);
    front().show_screen(FrontScreen::Servers);
    ASSERT_TRUE(browser().selection);
    const FrontLayout l = front().layout();
    // Below the three rows, inside the list's rectangle? The list shows 3 rows
    // here, so click just under the panel's button row instead.
    click(l.row_list[0] + 5, l.message_y + 5);
    EXPECT_EQ(front().focus.kind, FocusKind::None);
    EXPECT_FALSE(browser().selection);
    EXPECT_FALSE(host_.ime);
    // JOIN is off without a selection.
    click(l.buttons[0]);
    EXPECT_EQ(front().focus.kind, FocusKind::None);
    EXPECT_FALSE(front().join_requested);
}

TEST_F(FrontTest, PagingKeepsTheScrollWithinTheRows) {
    std::vector<std::pair<std::string, settings::Entry>> many;
    for (int i = 0; i < 12; ++i) many.push_back({"10.0.1." + std::to_string(i + 1) + ":27777", saved("S" + std::to_string(i), false, 100 - i)});
    start(many);
    host_.size = {640, 540};  // (540 - 268) / 30 = 9, capped at 8 rows
    front().show_screen(FrontScreen::Servers);
    ASSERT_EQ(front().layout().visible_rows, 8u);
    key(K::PageDown);
    EXPECT_EQ(browser().scroll, 4u);  // 12 - 8
    key(K::PageUp);
    EXPECT_EQ(browser().scroll, 0u);
    key(K::End);  // the list has the focus: select the last row, scrolled into view
    EXPECT_EQ(browser().selection, 11u);
    EXPECT_EQ(browser().scroll, 4u);
    // Direct ignores paging.
    front().show_screen(FrontScreen::Direct);
    browser().scroll = 1;
    key(K::PageDown);
    EXPECT_EQ(browser().scroll, 1u);
}

TEST_F(FrontTest, PagingWithFewRowsKeepsTheScrollAtZero) {
    start(kThreeServers);
    front().show_screen(FrontScreen::Servers);
    key(K::PageDown);
    EXPECT_EQ(browser().scroll, 0u);
}

TEST_F(FrontTest, TypingAnAddressClearsTheSelectionAndForgetFollowsTheBook) {
    start(kThreeServers);
    front().show_screen(FrontScreen::Direct);
    EXPECT_EQ(front().focus.kind, FocusKind::Address);
    EXPECT_TRUE(host_.ime);
    type("10.0.0.2");
    EXPECT_EQ(front().address_text, "10.0.0.2");
    auto states = front().browser_button_states();
    EXPECT_TRUE(states[0]);
    EXPECT_TRUE(states[2]);  // 10.0.0.2 means port 27777, which the book has
    key(K::Backspace);
    type("9");
    EXPECT_EQ(front().address_text, "10.0.0.9");
    states = front().browser_button_states();
    EXPECT_TRUE(states[0]);
    EXPECT_FALSE(states[2]);
    key(K::Enter);
    EXPECT_TRUE(front().join_requested);
    EXPECT_EQ(front().screen, FrontScreen::Joining);
}

TEST_F(FrontTest, SelectingARowWhileSearchingLeavesTheSearchTextInTheEditor) {
    start(kThreeServers);
    front().show_screen(FrontScreen::Servers);
    front().set_front_focus(FocusKind::Search);
    type("a");
    EXPECT_EQ(browser().filter.search, "a");
    front().select_browser_row(0);
    EXPECT_EQ(editor_.text, "a");
    EXPECT_EQ(front().address_text, browser().rows()[0]);
}

TEST_F(FrontTest, TheJoiningScreenWhileAwaitingOffersOnlyBack) {
    start(kThreeServers);
    front().show_screen(FrontScreen::Servers);
    key(K::Enter);  // the list has the focus and row 0 is selected
    ASSERT_TRUE(front().join_requested);
    front().take_join_request();
    host_.awaiting = true;
    EXPECT_EQ(front().focus.kind, FocusKind::Back);
    key(K::Tab);
    EXPECT_EQ(front().focus.kind, FocusKind::Back);
    key(K::Enter);  // cancels: a fresh offline session, back to the list
    EXPECT_EQ(host_.offline_sessions, 1);
    EXPECT_EQ(front().screen, FrontScreen::Servers);
    EXPECT_EQ(front().focus.kind, FocusKind::List);
}

TEST_F(FrontTest, CancellingKeepsTheOldSessionWhenNoOfflineOneCanBeMade) {
    start();
    front().show_screen(FrontScreen::Direct);
    type("example.invalid");
    key(K::Enter);
    host_.offline_failure = "no sockets";
    front().cancel_join();
    EXPECT_EQ(front().front_status, "no sockets");
    EXPECT_EQ(front().screen, FrontScreen::Direct);
    EXPECT_EQ(front().focus.kind, FocusKind::Address);
}

TEST_F(FrontTest, BackOnTheJoiningScreenStopsAReplayInsteadOfCancelling) {
    start();
    front().show_screen(FrontScreen::Direct);
    front().enter_joining_screen();
    host_.replay = true;
    host_.awaiting = true;
    key(K::Enter);
    EXPECT_EQ(host_.replay_stops, 1);
    EXPECT_EQ(host_.offline_sessions, 0);
    EXPECT_EQ(front().screen, FrontScreen::Joining);
}

// What the Joining screen said of the last join goes when the screen does:
// its host hears of every way out (BACK after a failure, the screen shown
// over it), once, and not of entering or of staying.
TEST_F(FrontTest, LeavingTheJoiningScreenTellsTheHostOnce) {
    start();
    front().show_screen(FrontScreen::Direct);
    type("example.invalid");
    key(K::Enter);
    ASSERT_TRUE(front().join_requested);
    front().take_join_request();
    ASSERT_EQ(front().screen, FrontScreen::Joining);
    front().enter_joining_screen();  // a replay opened over it
    EXPECT_EQ(host_.left_joining, 0);
    key(K::Enter);  // BACK, the join having failed
    EXPECT_EQ(front().screen, FrontScreen::Direct);
    EXPECT_EQ(host_.left_joining, 1);
    front().show_screen(FrontScreen::Home);
    EXPECT_EQ(host_.left_joining, 1);

    front().enter_joining_screen();  // a replay opened from Home
    front().show_screen(FrontScreen::Home);  // and left from the Replays screen
    EXPECT_EQ(host_.left_joining, 2);
}

TEST_F(FrontTest, ChipsFlipFromKeysAndClicks) {
    start({{"10.0.0.1:27777", saved("Alpha", true, 3)}, {"10.0.0.2:27777", saved("Bravo", false, 2)}});
    front().show_screen(FrontScreen::Servers);
    ASSERT_EQ(browser().rows().size(), 2u);
    click(front().layout().favorites_chip);
    EXPECT_TRUE(browser().filter.favorites_only);
    EXPECT_EQ(front().focus.kind, FocusKind::Filter);
    EXPECT_EQ(browser().rows().size(), 1u);
    key(K::Space);
    EXPECT_FALSE(browser().filter.favorites_only);
    EXPECT_EQ(browser().rows().size(), 2u);
}

}  // namespace
}  // namespace tovek::frontend::test
