#pragma once
// The server book (servers.json): the servers the player joined or marked
// as favourites, by canonical address, with the identity key each server
// proved; and the LAN server advertisement, read from discovery replies.
// Reading, locking and writing the file itself belong to the browser.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "platform/json/error.hpp"
#include "settings/judged_keys.hpp"
#include "transport/address.hpp"
#include "transport/identity_key.hpp"

namespace tovek::settings {

// One remembered server.
struct Entry {
    std::optional<std::string> key;  // identity as 64 hex digits; counts only when it decodes
    bool favorite = false;
    std::uint64_t joined = 0;  // seconds since 1970 of the last remembered join; 0 when never
    std::string name;          // empty when none was stored
    friend bool operator==(const Entry&, const Entry&) = default;
};

struct Book {
    std::uint32_t version = 1;
    std::map<std::string, Entry> servers;  // by canonical address text
    friend bool operator==(const Book&, const Book&) = default;
};

// A server on the local network describing itself.
struct Advertisement {
    std::uint8_t version = 0;
    std::string name;
    std::string map;
    std::uint64_t players = 0;
    std::uint64_t capacity = 0;
    std::string key;  // identity as 64 hex digits
    friend bool operator==(const Advertisement&, const Advertisement&) = default;
};

// The whole text of servers.json; white space may follow the book.
json::JsonResult<Book> read_book_json(std::string_view text);
// Two spaces per level: "version", then "servers" in address order, each
// entry as key (null when none), favorite, joined, and name unless empty.
// No line end after the closing brace.
std::string write_book_json(const Book& book);

inline constexpr std::string_view kInvalidBookText = "invalid local server list; saved identities were not reset";
// The address rule of book keys: the canonical text of an address typed
// with default port 27777, or none when the text is refused.
using CanonicalAddress = std::function<std::optional<std::string>(std::string_view text)>;
// Version 1, and for each entry in address order: the address is its own
// canonical text, the name has at most 128 bytes and no control character,
// and a present key is a valid identity. Otherwise kInvalidBookText.
core::Status<> check_book(const Book& book, const CanonicalAddress& canonical);

// One discovery reply body: exactly one JSON value, white space after it.
json::JsonResult<Advertisement> read_advertisement_json(std::string_view body);
// Version 1, 1..65535 slots, players within them, a name and a map of 1 to
// 128 bytes without control characters, and a valid identity key.
bool advertisement_usable(const Advertisement& advertisement);
// The same, judging the key through the memo of key texts already judged.
bool advertisement_usable(const Advertisement& advertisement, JudgedKeys& keys);

// At most 128 bytes, no code point below 32 or from 127 to 159.
bool valid_server_name_text(std::string_view text);

// --- edits of a freshly read book --------------------------------------------

inline constexpr std::string_view kIdentityConflictText = "another client remembered a different server identity";
// Pins `identity` at `address` (creating the entry when missing): fails with
// kIdentityConflictText, leaving the book unchanged, when the entry already
// holds another key or one that does not decode; otherwise sets the key,
// the name (even empty) and `joined` = now_seconds.
core::Status<> merge_remembered_identity(Book& book, std::string_view address, std::string_view name,
                                         const transport::IdentityKey& identity, std::uint64_t now_seconds);
// Every entry of the server (its address, or the same remembered key text)
// takes the favourite flag and the name; with none, a new entry is made.
void mark_favorite_in_book(Book& book, std::string_view address, std::string_view name,
                           const std::optional<std::string>& remembered_key, bool favorite);
// Removes every entry at the address or holding the remembered key text.
void forget_in_book(Book& book, std::string_view address, const std::optional<std::string>& remembered_key);

// Whether the standard text of the socket address ("1.2.3.4:5",
// "[::1]:5") equals `text` byte for byte.
bool address_displays_as(const transport::SocketAddress& address, std::string_view text);
// The same for any address of the list.
bool any_address_displays_as(std::span<const transport::SocketAddress> addresses, std::string_view text);

}  // namespace tovek::settings
