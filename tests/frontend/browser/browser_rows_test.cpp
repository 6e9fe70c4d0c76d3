// The server rows: merging by identity, row keys, the search and chips,
// the order, the selection, the status texts and failure codes, and the
// public-list notice.

#include "browser_fixture.hpp"
#include "frontend/unicode_lower.hpp"
#include "transport/address_text.hpp"

namespace tovek::frontend::test {
namespace {

using namespace std::chrono_literals;

// A subscription that has its whole directory ready at once.
class ReadyDirectory final : public DirectorySubscription {
public:
    ReadyDirectory(Directory listings, const os::Clock& clock) : listings_(std::move(listings)), clock_(clock) {}
    core::Result<bool> poll(Directory& directory) override {
        const bool changed = directory != listings_;
        directory = listings_;
        at_ = clock_.now_monotonic();
        return changed;
    }
    bool ready() const override { return true; }
    os::MonotonicTime progress_at() const override { return at_; }

private:
    Directory listings_;
    const os::Clock& clock_;
    os::MonotonicTime at_{};
};

Listing listing_of(const transport::IdentityKey& key, std::string_view address, std::string name, std::string map,
                   bool accepting = true) {
    Listing l;
    l.address = *transport::parse_socket_address(address);
    l.key = key.to_hex();
    l.name = std::move(name);
    l.map = std::move(map);
    l.accepting = accepting;
    l.capacity = 16;
    return l;
}

class BrowserRows : public BrowserTest {
protected:
    // A browser over the book, with coordinator "c1" serving `listings`
    // (and "down" failing every subscription).
    ServerBrowser browser_with(const settings::Book& book, const std::vector<Listing>& listings,
                               bool second_down = false) {
        EXPECT_TRUE(write_book(book, book_path()).ok());
        BrowserServices s = services();
        s.directories = [this, listings](const settings::Endpoint& endpoint,
                                         std::uint64_t) -> core::Result<std::unique_ptr<DirectorySubscription>> {
            if (endpoint.address == "down") return core::fail(core::other_error("directory subscription timed out"));
            Directory d;
            for (const Listing& l : listings) d[l.key] = l;
            return std::unique_ptr<DirectorySubscription>(std::make_unique<ReadyDirectory>(d, clock_));
        };
        std::vector<settings::Endpoint> coordinators = {{"c1", ""}};
        if (second_down) coordinators.push_back({"down", ""});
        ServerBrowser browser = ServerBrowser::load(profile_, coordinators, std::move(s));
        browser.set_public_lists_enabled(true);
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(browser.refresh_status().ok());
        return browser;
    }
    static std::vector<std::string> names(const ServerBrowser& browser) {
        std::vector<std::string> out;
        for (std::size_t i = 0; i < browser.rows().size(); ++i) out.push_back(browser.row(i)->name);
        return out;
    }
};

settings::Entry entry(std::string name, bool favorite = false, std::uint64_t joined = 0,
                      std::optional<transport::IdentityKey> key = std::nullopt) {
    return settings::Entry{key ? std::optional(key->to_hex()) : std::nullopt, favorite, joined, std::move(name)};
}

TEST_F(BrowserRows, SourcesMergeByIdentityAndAListingNeverOverridesAPinnedKey) {
    const auto a = key_of(1);
    const auto b = key_of(2);
    settings::Book book;
    book.servers["192.0.2.1:27777"] = entry("Old Mill", false, 100, a);
    book.servers["192.0.2.2:27777"] = entry("", true, 50, a);
    book.servers["192.0.2.3:27777"] = entry("Pinned", false, 0, a);
    // The listing of key b names 192.0.2.3, which the book pins to a, and
    // 192.0.2.4, which is free.
    Listing other = listing_of(b, "192.0.2.3:27777", "Intruder", "dunes");
    other.addresses = {*transport::parse_socket_address("192.0.2.4:27777")};
    ServerBrowser browser = browser_with(book, {listing_of(a, "192.0.2.9:27777", "Mill Listed", "mill"), other});
    ASSERT_EQ(browser.servers().size(), 2u);
    const ServerEntry* mill = nullptr;
    const ServerEntry* intruder = nullptr;
    for (const auto& [key, e] : browser.servers()) (e.identity == a ? mill : intruder) = &e;
    ASSERT_TRUE(mill && intruder);
    EXPECT_EQ(mill->addresses, (std::vector<std::string>{"192.0.2.1:27777", "192.0.2.2:27777", "192.0.2.3:27777",
                                                         "192.0.2.9:27777"}));
    EXPECT_EQ(mill->name, "Mill Listed");  // a listing's name wins
    ASSERT_TRUE(mill->saved.has_value());
    EXPECT_EQ(*mill->saved, (SavedSummary{a.to_hex(), 100, true}));
    EXPECT_EQ(intruder->addresses, std::vector<std::string>{"192.0.2.4:27777"});
    // The row key stays the first address the server was merged under.
    EXPECT_TRUE(browser.servers().contains("192.0.2.1:27777"));
}

TEST_F(BrowserRows, SearchChipsAndOrder) {
    const auto a = key_of(1);
    settings::Book book;
    book.servers["192.0.2.1:27777"] = entry("Foo Bar", false, 300);
    book.servers["192.0.2.2:27777"] = entry("Fav Old", true, 100);
    book.servers["192.0.2.3:27777"] = entry("Fav New", true, 200);
    book.servers["192.0.2.4:27777"] = entry("Never A");
    book.servers["192.0.2.5:27777"] = entry("Never B");
    ServerBrowser browser = browser_with(book, {listing_of(a, "192.0.2.8:27777", "Full Listed", "harbour", false)});
    // Favourites first, latest join first, ties in address order.
    EXPECT_EQ(names(browser), (std::vector<std::string>{"Fav New", "Fav Old", "Foo Bar", "Never A", "Never B",
                                                        "Full Listed"}));
    struct Case {
        const char* search;
        bool free_slots;
        bool favorites;
        std::vector<std::string> shown;
    };
    const std::vector<Case> cases = {
        // Trimmed and lower-cased; rows whose map is unknown pass any text.
        {"  FOO  ", false, false, {"Fav New", "Fav Old", "Foo Bar", "Never A", "Never B"}},
        {"   ", false, false, {"Fav New", "Fav Old", "Foo Bar", "Never A", "Never B", "Full Listed"}},
        {"HARB", false, false, {"Fav New", "Fav Old", "Foo Bar", "Never A", "Never B", "Full Listed"}},
        {"192.0.2.8", false, false, {"Fav New", "Fav Old", "Foo Bar", "Never A", "Never B", "Full Listed"}},
        {"zzz", false, false, {"Fav New", "Fav Old", "Foo Bar", "Never A", "Never B"}},
        {"", true, false, {"Fav New", "Fav Old", "Foo Bar", "Never A", "Never B"}},
        {"", false, true, {"Fav New", "Fav Old"}},
    };
    for (const Case& c : cases) {
        browser.filter = BrowserFilter{c.search, c.free_slots, c.favorites};
        browser.rebuild_rows();
        EXPECT_EQ(names(browser), c.shown) << "'" << c.search << "'" << c.free_slots << c.favorites;
    }
}

TEST(BrowserRowTexts, SearchTestStatusTextsAndFailureCodes) {
    struct Search {
        const char* search;
        const char* name;
        std::optional<const char*> map;
        bool matches;
    };
    const Search searches[] = {
        {"  Foo  ", "the foo arms", "x", true},
        {"\u00c9T\u00c9", "\u00e9t\u00e9 camp", "x", true},   // full Unicode lower-casing
        {"\u2003mill\u3000", "Old Mill", "x", true},          // Unicode white space trimmed
        {"dunes", "Old Mill", "harbour", false},
        {"dunes", "Old Mill", std::nullopt, true},
        {"dunes", "Old Mill", "", false},
    };
    for (const Search& s : searches) {
        BrowserFilter filter{s.search};
        RowView view{"192.0.2.1:27777", s.name, s.map ? std::optional<std::string_view>(*s.map) : std::nullopt,
                     Accepting::Unknown, false};
        EXPECT_EQ(row_matches_search(row_search(filter), view), s.matches) << s.search << " in " << s.name;
    }
    settings::ProbeReply reply{"Old Mill", 3, 16, true, std::chrono::microseconds(42'900), true, std::nullopt};
    EXPECT_EQ(row_status_text(reply), "Old Mill \u00b7 3/16 \u00b7 42 ms (Relay)");
    reply.relayed = false;
    reply.round_trip = 7ms;
    EXPECT_EQ(row_status_text(reply), "Old Mill \u00b7 3/16 \u00b7 7 ms");
    reply.accepting = false;
    EXPECT_EQ(row_status_text(reply), "Not accepting players");
    EXPECT_EQ(row_status_text(settings::ProbeChecking{}), "Checking\u2026");
    // Every failure kind, in its numbered order, shows its own text.
    constexpr std::string_view kFailureTexts[] = {
        "No response",       "Lookup timed out", "Lookup unavailable", "Invalid address",       "Different version",
        "Invalid status",    "Identity changed", "Instance changed",   "Connection unavailable",
    };
    for (std::size_t kind = 0; kind < std::size(kFailureTexts); ++kind) {
        EXPECT_EQ(row_status_text(static_cast<settings::ProbeFailure>(kind)), kFailureTexts[kind]) << kind;
    }

    using F = settings::ProbeFailure;
    const std::pair<core::Error, F> codes[] = {
        {core::Error(core::ErrorKind::PermissionDenied, "server instance changed"), F::InstanceChanged},
        {core::Error(core::ErrorKind::PermissionDenied, "server identity changed (received ab)"), F::IdentityChanged},
        {core::Error(core::ErrorKind::Unsupported, "invalid server status: Version"), F::DifferentVersion},
        {core::Error(core::ErrorKind::InvalidData, "invalid server status: Size"), F::InvalidStatus},
        {core::Error(core::ErrorKind::ConnectionAborted, "gone"), F::ConnectionUnavailable},
        {core::Error(core::ErrorKind::TimedOut, "server status timed out"), F::NoResponse},
        {core::other_error("hostname resolver stopped"), F::NoResponse},
    };
    for (const auto& [error, code] : codes) EXPECT_EQ(classify_probe_error(error), code) << error.text();
}

// The search text is trimmed, and the front end's messages split into
// words, at Unicode white space: ideographic and em spaces, no-break space,
// tabs and line breaks, not only the ASCII space.
TEST(BrowserRowTexts, UnicodeWhiteSpaceTrimsAndSplitsWords) {
    struct Case {
        std::string_view text;
        std::string_view trimmed;
        std::vector<std::string_view> words;
    };
    const Case cases[] = {
        {"", "", {}},
        {" \t\n", "", {}},
        {"\xE3\x80\x80" "Foo\xE2\x80\x83", "Foo", {"Foo"}},
        {"a\xE3\x80\x80" "b  c\xC2\xA0" "d\te\r\nf", "a\xE3\x80\x80" "b  c\xC2\xA0" "d\te\r\nf",
         {"a", "b", "c", "d", "e", "f"}},
        {"  Gr\xC3\xBC\xC3\x9F" "e  aus ", "Gr\xC3\xBC\xC3\x9F" "e  aus", {"Gr\xC3\xBC\xC3\x9F" "e", "aus"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(trim_white_space(c.text), c.trimmed) << c.text;
        EXPECT_EQ(white_space_words(c.text), c.words) << c.text;
    }
    // A search of an ideographic space alone is empty: every row passes.
    BrowserFilter filter;
    filter.search = "\xE3\x80\x80";
    EXPECT_TRUE(row_matches_search(row_search(filter), RowView{"192.0.2.1:27777", "Alpha", "mill", Accepting::Yes, false}));
}

TEST_F(BrowserRows, AHistoryRowThatDidNotAnswerIsHiddenUnlessItIsAFavourite) {
    // Nothing listens at these ports: each probe runs into its deadline.
    settings::Book book;
    book.servers["127.0.0.1:9"] = entry("History");
    book.servers["127.0.0.2:9"] = entry("Kept", true);
    ASSERT_TRUE(write_book(book, book_path()).ok());
    ServerBrowser browser = load();
    ASSERT_EQ(browser.rows().size(), 2u);
    browser.selection = 1;  // "History"
    browser.forget_armed = true;
    for (int i = 0; i < 700 && browser.rows().size() == 2; ++i) {
        browser.poll_discovery(0, 8);
        ASSERT_TRUE(browser.refresh_status().ok());
        clock_.advance(10ms);
    }
    ASSERT_EQ(names(browser), std::vector<std::string>{"Kept"});
    EXPECT_EQ(row_status_text(*browser.row_outcome("127.0.0.2:9")), "No response");
    // The selected server dropped out: no selection, FORGET disarmed.
    EXPECT_EQ(browser.selection, std::nullopt);
    EXPECT_FALSE(browser.forget_armed);
    // REFRESH forgets "No response" and shows the row again until probed.
    browser.refresh();
    EXPECT_EQ(browser.rows().size(), 2u);
}

// The rows keep their merge between rebuilds: a settled status, a search
// edit and REFRESH each change only what they touch, in any order, and the
// selection stays on its server throughout.
TEST_F(BrowserRows, EachSourceChangeReachesTheRowsItTouches) {
    settings::Book book;
    book.servers["127.0.0.1:9"] = entry("History One");
    book.servers["127.0.0.2:9"] = entry("Kept", true);
    book.servers["127.0.0.3:9"] = entry("History Two");
    ASSERT_TRUE(write_book(book, book_path()).ok());
    ServerBrowser browser = load();
    ASSERT_EQ(names(browser), (std::vector<std::string>{"Kept", "History One", "History Two"}));
    browser.selection = 0;  // "Kept"
    // Only the first two rows are probed; nothing listens, so they end in
    // "No response" and the history row among them drops out.
    for (int i = 0; i < 700 && browser.rows().size() == 3; ++i) {
        browser.poll_discovery(0, 2);
        ASSERT_TRUE(browser.refresh_status().ok());
        clock_.advance(10ms);
    }
    EXPECT_EQ(names(browser), (std::vector<std::string>{"Kept", "History Two"}));
    EXPECT_EQ(browser.selection, std::optional<std::size_t>(0));
    // A search edit filters every row again; the hidden one stays hidden,
    // and the probed favourite, its map now known to be empty, no longer
    // passes any text.
    browser.filter.search = "HISTORY";
    browser.rebuild_rows();
    EXPECT_EQ(names(browser), std::vector<std::string>{"History Two"});
    EXPECT_EQ(browser.selection, std::nullopt);
    browser.filter.search = "";
    browser.rebuild_rows();
    EXPECT_EQ(names(browser), (std::vector<std::string>{"Kept", "History Two"}));
    // REFRESH drops the "No response" snapshot: the row comes back in its place.
    browser.refresh();
    EXPECT_EQ(names(browser), (std::vector<std::string>{"Kept", "History One", "History Two"}));
    // A book edit merges again: History Two becomes a favourite and moves up.
    browser.selection = 1;  // "History One"
    ASSERT_TRUE(browser.toggle_favorite("127.0.0.3:9").ok());
    EXPECT_EQ(names(browser), (std::vector<std::string>{"Kept", "History Two", "History One"}));
    EXPECT_EQ(browser.selection, std::optional<std::size_t>(2));
}

TEST_F(BrowserRows, TheSelectionFollowsItsServer) {
    const auto a = key_of(1);
    settings::Book book;
    book.servers["192.0.2.5:27777"] = entry("Z", false, 0, a);
    book.servers["192.0.2.6:27777"] = entry("Y");
    ServerBrowser browser = browser_with(book, {});
    ASSERT_EQ(names(browser), (std::vector<std::string>{"Z", "Y"}));
    browser.selection = 0;
    // Y becomes a favourite and moves above Z; the selection stays on Z.
    ASSERT_TRUE(browser.toggle_favorite("192.0.2.6").ok());
    EXPECT_EQ(names(browser), (std::vector<std::string>{"Y", "Z"}));
    EXPECT_EQ(browser.selection, std::optional<std::size_t>(1));
}

// A server saved under two addresses, one of them a favourite: its row is a
// favourite, and the book entry of its row key says so, so the star, the
// FAVORITE label and what the button does agree.
TEST_F(BrowserRows, TheBookEntryOfARowSpeaksForEveryAddressMergedIntoIt) {
    const auto a = key_of(1);
    settings::Book book;
    book.servers["192.0.2.1:27777"] = entry("Mill", false, 300, a);
    book.servers["192.0.2.2:27777"] = entry("", true, 100, a);
    book.servers["192.0.2.3:27777"] = entry("Plain", false, 50);
    ServerBrowser browser = browser_with(book, {});
    ASSERT_EQ(names(browser), (std::vector<std::string>{"Mill", "Plain"}));
    EXPECT_EQ(browser.book_entry("192.0.2.1"), std::optional(entry("Mill", true, 300, a)));
    EXPECT_EQ(browser.book_entry("192.0.2.3:27777"), std::optional(entry("Plain", false, 50)));
    EXPECT_EQ(browser.book_entry("192.0.2.9"), std::nullopt);
    // Toggling the row's key takes the favourite away from the whole server.
    ASSERT_TRUE(browser.toggle_favorite("192.0.2.1").ok());
    EXPECT_FALSE(browser.book_entry("192.0.2.1")->favorite);
}

// The identity of an address: the book's decodable key, else the first
// listing of the public index (ordered by primary address) that shows the
// address as its own or as a further address, written exactly so.
TEST_F(BrowserRows, RememberedKeysFallBackToTheFirstListingShowingTheAddress) {
    const auto a = key_of(1);
    const auto b = key_of(2);
    const auto c = key_of(3);
    Listing first = listing_of(a, "192.0.2.1:27777", "First", "mill");
    first.addresses = {*transport::parse_socket_address("192.0.2.9:27777"),
                       *transport::parse_socket_address("[2001:db8::1]:27777")};
    const Listing second = listing_of(b, "192.0.2.9:27777", "Second", "mill");
    settings::Book book;
    book.servers["192.0.2.7:27777"] = entry("Pinned", false, 0, c);
    book.servers["192.0.2.8:27777"] = entry("Unpinned");
    ServerBrowser browser = browser_with(book, {second, first});
    struct Case {
        const char* address;
        std::optional<transport::IdentityKey> key;
    };
    const Case cases[] = {
        {"192.0.2.1:27777", a},
        {"192.0.2.9:27777", a},  // the first listing's further address comes first in index order
        {"[2001:db8::1]:27777", a},
        {"2001:db8::1:27777", std::nullopt},  // no brackets: not the listing's form
        {"192.0.2.7:27777", c},
        {"192.0.2.8:27777", std::nullopt},
        {"192.0.2.9", std::nullopt},
    };
    for (const Case& k : cases) EXPECT_EQ(browser.remembered_key(k.address), k.key) << k.address;
}

TEST_F(BrowserRows, OneCoordinatorOfTwoDownGivesTheNotice) {
    const auto a = key_of(1);
    ServerBrowser browser = browser_with({}, {listing_of(a, "192.0.2.9:27777", "Listed", "mill")}, true);
    EXPECT_EQ(browser.public_lists().notice(),
              std::optional<std::string>(
                  "Public list: 1/2 coordinators unavailable. Direct join and LAN remain available."));
    EXPECT_EQ(names(browser), std::vector<std::string>{"Listed"});
    ASSERT_FALSE(lines_.empty());
    EXPECT_EQ(lines_.front(), "coordinator down: directory subscription timed out");
    // The public index answers for its addresses' identity.
    EXPECT_EQ(browser.remembered_key("192.0.2.9:27777"), a);
    EXPECT_EQ(browser.coordinator_for_identity(a), std::optional<settings::Endpoint>(settings::Endpoint{"c1", ""}));
    // Lists switched off: no notice.
    browser.set_public_lists_enabled(false);
    ASSERT_TRUE(browser.refresh_status().ok());
    EXPECT_EQ(browser.public_lists().notice(), std::nullopt);
}

}  // namespace
}  // namespace tovek::frontend::test
