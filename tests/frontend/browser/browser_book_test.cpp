// The server book file and its locked changes: the 128 KiB caps, the
// checks that refuse a damaged book for the whole run, the lock another
// process holds, and the three changes on a book re-read under the lock.

#include <sys/wait.h>
#include <unistd.h>

#include "browser_fixture.hpp"
#include "platform/os/file_lock.hpp"

namespace tovek::frontend::test {
namespace {

// If an address is listed twice, the later entry replaces the earlier one.
settings::Book book_of(std::initializer_list<std::pair<std::string, settings::Entry>> entries) {
    settings::Book book;
    for (const auto& [address, entry] : entries) book.servers[address] = entry;
    return book;
}

// Books store a key as hexadecimal text, so the entry compares equal to one read back from the
// file.
settings::Entry keyed(const transport::IdentityKey& key, std::uint64_t joined = 0) {
    settings::Entry e;
    e.key = key.to_hex();
    e.joined = joined;
    return e;
}

using BrowserBook = BrowserTest;

TEST_F(BrowserBook, ReadsUpTo128KiBAndRefusesOneByteMore) {
    const std::string text = settings::write_book_json(book_of({{"192.0.2.1:27777", {}}}));
    for (const std::size_t size : {std::size_t{131'072}, std::size_t{131'073}}) {
        // Trailing spaces are valid JSON whitespace, so the two files differ in size alone. 128
        // KiB is 128·1024 = 131,072 bytes, and that size is still accepted.
        write_text(book_path(), text + std::string(size - text.size(), ' '));
        auto book = read_server_book(profile_);
        if (size == 131'072) {
            ASSERT_TRUE(book.ok()) << book.error().text();
            EXPECT_EQ(book->servers.size(), 1u);
        } else {
            ASSERT_FALSE(book.ok());
            EXPECT_EQ(book.error().kind(), core::ErrorKind::Other);
            EXPECT_EQ(book.error().message(), "server list exceeds 128 KiB");
        }
    }
    // A missing book is an empty one.
    fs::remove(book_path());
    EXPECT_EQ(read_server_book(profile_).value(), settings::Book{});
}

TEST_F(BrowserBook, AnUnusableBookStopsEveryChangeAndEveryJoinForTheRun) {
    const std::string bad = "{\n  \"version\": 2,\n  \"servers\": {}\n}";
    const std::pair<std::string, std::string> cases[] = {
        {"version 2", bad},
        {"a host name without its port",
         "{\"version\":1,\"servers\":{\"example.org\":{\"key\":null,\"favorite\":false,\"joined\":0}}}"},
        {"an upper-case host", "{\"version\":1,\"servers\":{\"Example.org:27777\":{\"key\":null,\"favorite\":false,\"joined\":0}}}"},
        {"a tab in a name",
         "{\"version\":1,\"servers\":{\"192.0.2.1:27777\":{\"key\":null,\"favorite\":false,\"joined\":0,\"name\":\"a\\tb\"}}}"},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        write_text(book_path(), text);
        // The file must be in place before this call, because loading reads the book and keeps the
        // error that later calls return.
        ServerBrowser browser = load();
        ASSERT_TRUE(browser.book_error().has_value());
        EXPECT_EQ(*browser.book_error(), "invalid local server list; saved identities were not reset");
        // All three calls run while the list is being built, before the first result is checked.
        for (const auto& failure : {browser.toggle_favorite("192.0.2.1"), browser.forget("192.0.2.1"),
                                    browser.begin_join("192.0.2.1")}) {
            ASSERT_FALSE(failure.ok());
            EXPECT_EQ(failure.error().message(), "invalid local server list; saved identities were not reset");
        }
        // The bad file must stay byte for byte as it was, so that the identities in it can still
        // be recovered by hand.
        EXPECT_EQ(read_text(book_path()), text);
    }
}

TEST_F(BrowserBook, AChangeFailsAtOnceWhileAnotherProcessHoldsTheLock) {
    const std::string text = settings::write_book_json(book_of({{"192.0.2.1:27777", {}}}));
    write_text(book_path(), text);
    ServerBrowser browser = load();
    // The child reports on ready and waits on release. Both pipes have to exist before the fork so
    // that the two processes share them.
    int ready[2];
    int release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto lock = os::FileLock::try_acquire(profile_ / "servers.lock");
        // A failed attempt is reported too, so the parent fails its assertion instead of waiting
        // for a byte that never comes.
        const char byte = lock.ok() ? 'y' : 'n';
        (void)!::write(ready[1], &byte, 1);
        // This read blocks, which keeps the lock held until the parent has made its attempts.
        // Leaving through _exit then skips the test framework's own exit work in the child.
        char wait = 0;
        (void)!::read(release[0], &wait, 1);
        ::_exit(0);
    }
    char byte = 0;
    // Waits until the child has the lock; without this the changes below could run first and
    // succeed.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'y');
    for (const auto& failure : {browser.toggle_favorite("192.0.2.1"), browser.forget("192.0.2.1")}) {
        ASSERT_FALSE(failure.ok());
        // The separate kind lets a caller tell a busy list, which is worth another try, from a
        // broken one.
        EXPECT_EQ(failure.error().kind(), core::ErrorKind::WouldBlock);
        EXPECT_EQ(failure.error().message(), "server list is being updated by another client; try again");
    }
    (void)!::write(release[1], "x", 1);
    // The child must be reaped before the next change, since its lock is sure to be gone only once
    // it has exited.
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(read_text(book_path()), text);
    // Once released, the change goes through.
    EXPECT_TRUE(browser.toggle_favorite("192.0.2.1").ok());
    EXPECT_TRUE(read_server_book(profile_)->servers.at("192.0.2.1:27777").favorite);
    for (int fd : {ready[0], ready[1], release[0], release[1]}) ::close(fd);
}

TEST_F(BrowserBook, ChangesWorkOnTheBookAsFoundUnderTheLock) {
    const auto a = key_of(1);
    ServerBrowser browser = load();
    // Toggling an address with no entry creates a favourite; toggling again
    // clears the flag and keeps the entry.
    ASSERT_TRUE(browser.toggle_favorite("192.0.2.1").ok());
    // The address was given without a port but is stored under port 27777. The second toggle
    // spells the port out and must reach the same entry.
    settings::Entry expected;
    expected.favorite = true;
    EXPECT_EQ(read_server_book(profile_)->servers.at("192.0.2.1:27777"), expected);
    ASSERT_TRUE(browser.toggle_favorite("192.0.2.1:27777").ok());
    expected.favorite = false;
    EXPECT_EQ(read_server_book(profile_)->servers.at("192.0.2.1:27777"), expected);

    // Another client adds entries meanwhile; a local change keeps them.
    settings::Book other = *read_server_book(profile_);
    other.servers["192.0.2.2:27777"] = keyed(a, 100);
    other.servers["192.0.2.3:27777"] = keyed(a, 200);
    // Writes the file directly, so the browser's copy in memory is now out of date.
    ASSERT_TRUE(write_book(other, book_path()).ok());
    ASSERT_TRUE(browser.toggle_favorite("192.0.2.9").ok());
    auto now = read_server_book(profile_).value();
    // The four are .1 from the toggles, .2 and .3 from the other client, and .9. Saving the
    // browser's old copy would have lost .2 and .3.
    EXPECT_EQ(now.servers.size(), 4u);
    // A change also replaces the copy in memory with the book it has just written.
    EXPECT_EQ(browser.book(), now);

    // Forgetting one address of a remembered key removes every entry of it.
    ASSERT_TRUE(browser.forget("192.0.2.2").ok());
    now = read_server_book(profile_).value();
    EXPECT_FALSE(now.servers.contains("192.0.2.2:27777"));
    EXPECT_FALSE(now.servers.contains("192.0.2.3:27777"));
    // This entry has no key, so it does not match the forgotten one and stays.
    EXPECT_TRUE(now.servers.contains("192.0.2.1:27777"));
}

TEST_F(BrowserBook, RememberingRefusesAnotherPinnedKeyAndWritesNothing) {
    write_text(book_path(), settings::write_book_json(book_of({{"127.0.0.1:27777", keyed(key_of(1))}})));
    ServerBrowser browser = load();
    // The pin is taken from the book as loaded, so the later rewrite of the file does not alter
    // it.
    ASSERT_TRUE(browser.begin_join("127.0.0.1").ok());
    // The join is pinned to key 1: key 2 is refused before the file is read.
    auto pinned = browser.remember_server_identity(key_of(2).bytes());
    ASSERT_FALSE(pinned.ok());
    EXPECT_EQ(pinned.error().message(), "server identity changed");
    // Key 1 passes the pin and meets the book, where another client pinned
    // key 3 under the lock since.
    const std::string replaced = settings::write_book_json(book_of({{"127.0.0.1:27777", keyed(key_of(3))}}));
    write_text(book_path(), replaced);
    auto conflict = browser.remember_server_identity(key_of(1).bytes());
    ASSERT_FALSE(conflict.ok());
    EXPECT_EQ(conflict.error().message(), "another client remembered a different server identity");
    // The other client's key 3 wins: a conflict leaves the file alone and does not mark the
    // identity as remembered.
    EXPECT_EQ(read_text(book_path()), replaced);
    EXPECT_FALSE(browser.identity_remembered());
}

TEST_F(BrowserBook, AWriteOver128KiBIsRefusedAndTouchesNothing) {
    settings::Book big;
    // The names alone come to 2,000·100 = 200,000 bytes, well over the cap of 131,072.
    for (int i = 0; big.servers.size() < 2000; ++i) {
        settings::Entry e;
        e.name = std::string(100, 'n');
        // Each i gives a different address, as the last number runs from 1 to 250 before the third
        // goes up. A repeated one would replace an entry instead of adding one.
        big.servers["192.0." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1) + ":27777"] = e;
    }
    // Any change to this text would show that the file had been opened for writing before the size
    // was checked.
    write_text(book_path(), "old");
    auto written = write_book(big, book_path());
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error().message(), "server list is full; forget an unused entry");
    EXPECT_EQ(read_text(book_path()), "old");
    // A bare file name has no parent folder, so it is refused with an error of its own.
    EXPECT_EQ(write_book({}, "servers.json").error().message(), "server list has no directory");
}

TEST_F(BrowserBook, NoProfileFolder) {
    // Loading still returns a browser without a profile folder; the reason is kept and every
    // change attempted here fails with it.
    ServerBrowser browser = ServerBrowser::load(std::nullopt, {}, services());
    EXPECT_EQ(browser.book_error(), std::optional<std::string>("no local profile directory"));
    EXPECT_EQ(browser.toggle_favorite("192.0.2.1").error().message(), "no local profile directory");
}

}  // namespace
}  // namespace tovek::frontend::test
