// The server book on disk and its three changes, each one locked update:
// lock without waiting, re-read, change, write whole, then adopt in memory.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>

#include "frontend/browser/server_browser.hpp"
#include "net/session/server_address.hpp"
#include "platform/os/file_io.hpp"
#include "platform/os/file_lock.hpp"
#include "platform/os/os_error.hpp"
#include "platform/os/unique_fd.hpp"

namespace tovek::frontend {

namespace {

constexpr std::string_view kBookFile = "servers.json";
constexpr std::string_view kLockFile = "servers.lock";

// Handed to check_book as the rule for what a book address looks like. Text that does not parse as
// a server address gives nothing.
std::optional<std::string> canonical_book_address(std::string_view text) {
    auto canonical = net::parse_server_address(text, net::default_server_port);
    if (!canonical.ok()) return std::nullopt;
    return std::move(*canonical);
}

// Whole seconds since the epoch. A wall clock set before the epoch gives 0, because a negative
// count cast to unsigned would become a huge join time.
std::uint64_t unix_seconds(const os::Clock& clock) {
    const auto since = clock.now_wall().time_since_epoch();
    return since.count() < 0 ? 0 : static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(since).count());
}

}  // namespace

// A missing file is an empty book, as on a first start. Every other failure is an error, and
// update_book then returns before it writes, so a book that cannot be read or parsed is not
// replaced by an empty one.
core::Result<settings::Book> read_server_book(const std::filesystem::path& profile_folder) {
    const std::filesystem::path path = profile_folder / kBookFile;
    os::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        const int err = errno;
        if (err == ENOENT) return settings::Book{};
        return core::fail(os::os_error(err, "open", path));
    }
    std::string bytes;
    char buffer[16384];
    // Reading goes on while the size is at or below the limit, so a file of exactly the limit is
    // read once more to find its end. A larger file stops the loop at most one buffer past the
    // limit and is refused below.
    while (bytes.size() <= max_book_bytes) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return core::fail(os::os_error(errno, "read", path));
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    if (bytes.size() > max_book_bytes) return core::fail(core::other_error("server list exceeds 128 KiB"));
    auto book = settings::read_book_json(bytes);
    if (!book.ok()) {
        // Text that ends too early is told apart from text that is malformed, so a caller can
        // recognise a cut-off file by the error kind.
        const auto kind = book.error().category() == json::ErrorCategory::Eof ? core::ErrorKind::UnexpectedEof
                                                                            : core::ErrorKind::InvalidData;
        return core::fail(core::Error(kind, book.error().message()));
    }
    TOVEK_TRY_STATUS(settings::check_book(*book, canonical_book_address));
    return std::move(*book);
}

// The size limit is the one read_server_book applies, and it is checked before the disk is
// touched. A book that grew too large therefore leaves the old file in place and does not become
// one that the next read refuses.
core::Status<> write_book(const settings::Book& book, const std::filesystem::path& path) {
    const std::string text = settings::write_book_json(book);
    if (text.size() > max_book_bytes) return core::fail(core::other_error("server list is full; forget an unused entry"));
    if (!path.has_parent_path()) return core::fail(core::other_error("server list has no directory"));
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec) return core::fail(os::os_error(ec.value(), "create folder", path.parent_path()));
    return os::write_file_atomic(path, text);
}

// The other members are built from services_ and not from the moved-from parameter, so services_
// has to be declared before them in the class. The clock is dereferenced here and must not be
// null.
ServerBrowser::ServerBrowser(BrowserServices services)
    : services_(std::move(services)),
      join_resolver_(services_.lookup),
      status_(services_.lookup),
      public_lists_(services_.directories, *services_.clock, services_.lines) {}

void ServerBrowser::line(std::string_view text) const {
    if (services_.lines) services_.lines(text);
}

// A missing profile folder or a bad book does not stop the browser from loading. The reason is
// kept in book_error_, the book stays empty, and update_book and player_identity then fail with
// that text.
ServerBrowser ServerBrowser::load(std::optional<std::filesystem::path> profile_folder,
                                  const std::vector<settings::Endpoint>& coordinators, BrowserServices services) {
    ServerBrowser browser(std::move(services));
    browser.profile_folder_ = std::move(profile_folder);
    if (!browser.profile_folder_) {
        browser.book_error_ = "no local profile directory";
    } else if (auto book = read_server_book(*browser.profile_folder_); book.ok()) {
        browser.book_ = std::move(*book);
    } else {
        browser.book_error_ = book.error().text();
    }
    browser.public_lists_.apply_coordinators(coordinators, {});
    browser.next_lan_scan_at_ = browser.now();
    browser.rebuild_rows();
    return browser;
}

// The step works on a fresh copy from disk, and book_ takes that copy only after the write has
// succeeded. If the lock, the read, the step or the write fails, the book and the rows in memory
// stay as they were.
core::Status<> ServerBrowser::update_book(const std::function<core::Status<>(settings::Book&)>& step) {
    // This check also protects the dereferences of profile_folder_ below, since load sets
    // book_error_ when there is no folder.
    if (book_error_) return core::fail(core::other_error(*book_error_));
    std::error_code ec;
    std::filesystem::create_directories(*profile_folder_, ec);
    if (ec) return core::fail(os::os_error(ec.value(), "create folder", *profile_folder_));
    auto lock = os::FileLock::try_acquire(*profile_folder_ / kLockFile);
    if (!lock.ok()) {
        // The kind stays WouldBlock with a plainer message, so a caller can still tell a busy book
        // from a real failure.
        if (lock.error().kind() == core::ErrorKind::WouldBlock) {
            return core::fail(core::Error(core::ErrorKind::WouldBlock,
                                          "server list is being updated by another client; try again"));
        }
        return core::fail(std::move(lock).error());
    }
    // Read again under the lock, so that changes another client saved since the last read are
    // kept. The lock stays in scope until the return and so covers the read, the step and the
    // write.
    TOVEK_TRY(settings::Book fresh, read_server_book(*profile_folder_));
    TOVEK_TRY_STATUS(step(fresh));
    TOVEK_TRY_STATUS(write_book(fresh, *profile_folder_ / kBookFile));
    book_ = std::move(fresh);
    // The rows hold copies of the book's favourites, join times and names. Without this mark
    // rebuild_rows could find nothing changed and keep the old copies.
    rows_memo_.merge_stale = true;
    rebuild_rows();
    return core::ok_unit;
}

// A row is stored under one address but may hold several, so a miss on the key is followed by a
// search through each row's addresses. The pointer leads into servers_ and must not be kept across
// a rebuild that merges the rows.
const ServerEntry* ServerBrowser::entry_with_address(std::string_view address) const {
    if (auto it = servers_.find(std::string(address)); it != servers_.end()) return &it->second;
    for (const auto& [key, entry] : servers_) {
        if (std::find(entry.addresses.begin(), entry.addresses.end(), address) != entry.addresses.end()) return &entry;
    }
    return nullptr;
}

// The key that names the server at an address: remembered, else the one
// its row was grouped by.
std::optional<std::string> ServerBrowser::key_of_server(const std::string& address) const {
    if (auto key = remembered_key(address)) return key->to_hex();
    if (const ServerEntry* entry = entry_with_address(address); entry && entry->identity) return entry->identity->to_hex();
    return std::nullopt;
}

// The new state is the opposite of what the row shows, decided before the book is read again. If
// another client has made the same change meanwhile, the user's choice is written once more and
// not flipped back.
core::Status<> ServerBrowser::toggle_favorite(std::string_view text) {
    TOVEK_TRY(std::string address, net::parse_server_address(text, net::default_server_port));
    const std::optional<std::string> key = key_of_server(address);
    const ServerEntry* entry = entry_with_address(address);
    bool current = false;
    // The row comes before the single book entry because it is a favourite when any of its merged
    // entries is one.
    if (entry && entry->saved) {
        current = entry->saved->favorite;
    } else if (auto it = book_.servers.find(address); it != book_.servers.end()) {
        current = it->second.favorite;
    }
    const std::string name = entry ? entry->name : std::string();
    return update_book([&](settings::Book& book) -> core::Status<> {
        settings::mark_favorite_in_book(book, address, name, key, !current);
        return core::ok_unit;
    });
}

core::Status<> ServerBrowser::forget(std::string_view text) {
    TOVEK_TRY(std::string address, net::parse_server_address(text, net::default_server_port));
    const std::optional<std::string> key = key_of_server(address);
    return update_book([&](settings::Book& book) -> core::Status<> {
        settings::forget_in_book(book, address, key);
        return core::ok_unit;
    });
}

// A join pinned to a key accepts only that key, while an unpinned join takes the one given here.
// The join state changes only after the book is saved, so a failed save leaves join_key_ as it
// was.
core::Status<> ServerBrowser::remember_server_identity(const std::array<std::uint8_t, 32>& bytes) {
    const auto key = transport::IdentityKey::from_bytes(bytes);
    if (!key || (join_key_ && *join_key_ != *key)) return core::fail(core::other_error("server identity changed"));
    const ServerEntry* entry = entry_with_address(join_target_);
    const std::string name = entry ? entry->name : std::string();
    const std::uint64_t now_seconds = unix_seconds(*services_.clock);
    TOVEK_TRY_STATUS(update_book([&](settings::Book& book) {
        return settings::merge_remembered_identity(book, join_target_, name, *key, now_seconds);
    }));
    join_key_ = key;
    identity_remembered_ = true;
    // With this list empty, prepare_join_route starts no new route until another lookup supplies
    // addresses.
    resolved_addresses_.clear();
    return core::ok_unit;
}

// The book's key comes before a public listing's. A stored key that does not decode counts as
// absent, and the listing is asked instead.
std::optional<transport::IdentityKey> ServerBrowser::remembered_key(std::string_view address) const {
    if (auto it = book_.servers.find(std::string(address)); it != book_.servers.end() && it->second.key) {
        if (auto key = judged_keys_.decoded(*it->second.key)) return key;
    }
    if (const Listing* listing = public_lists_.listing_shown_as(address)) return judged_keys_.decoded(listing->key);
    return std::nullopt;
}

// The row is looked up by its key alone. An address merged into a row that is stored under another
// address gets its own book entry, if it has one.
std::optional<settings::Entry> ServerBrowser::book_entry(std::string_view text) const {
    auto address = net::parse_server_address(text, net::default_server_port);
    if (!address.ok()) return std::nullopt;
    const auto in_book = book_.servers.find(*address);
    // A row keyed by the address speaks for every book entry merged into
    // it, so its star, its FAVORITE label and what FAVORITE does agree.
    if (auto row = servers_.find(*address); row != servers_.end() && row->second.saved) {
        const SavedSummary& saved = *row->second.saved;
        // The name comes from the address's own book entry when there is one, because the row's
        // name may have been replaced by that of a listing.
        return settings::Entry{saved.identity_text, saved.favorite, saved.last_joined,
                               in_book != book_.servers.end() ? in_book->second.name : row->second.name};
    }
    if (in_book != book_.servers.end()) return in_book->second;
    return std::nullopt;
}

}  // namespace tovek::frontend
