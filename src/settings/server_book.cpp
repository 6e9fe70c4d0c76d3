/*
 * Reads, writes, checks and edits the book of remembered servers, and reads and judges LAN
 * advertisements. Text becomes a record through the field tables, which test forms only;
 * check_book and advertisement_usable then apply the rules on versions, names, keys and ranges.
 * The edit functions change a Book in memory and store address and name as given, so a caller must
 * pass canonical addresses and valid names, or check_book will refuse the resulting book.
 */
#include "settings/server_book.hpp"

#include <cstring>

#include "platform/json/kit/forms.hpp"
#include "platform/json/writer.hpp"
#include "transport/address_text.hpp"

namespace tovek::settings {
namespace {

using namespace json;

// write_book_json spells these keys out by hand, so a field added here needs its lines there as
// well, or its value is lost when the book is next written.
constexpr FieldDesc kEntryFields[] = {
    field<&Entry::key, form::Opt<form::Str>>("key", Presence::Optional),
    field<&Entry::favorite, form::Bool>("favorite"),
    field<&Entry::joined, form::U64>("joined"),
    field<&Entry::name, form::Str>("name", Presence::Default),
};
constexpr RecordOf<Entry> kEntry{{"Entry", {}, kEntryFields}};

constexpr FieldDesc kBookFields[] = {
    field<&Book::version, form::U32>("version"),
    field<&Book::servers, form::Map<form::Rec<&kEntry>>>("servers"),
};
constexpr RecordOf<Book> kBook{{"Book", {}, kBookFields}};

constexpr FieldDesc kAdvertisementFields[] = {
    field<&Advertisement::version, form::U8>("version"),
    field<&Advertisement::name, form::Str>("name"),
    field<&Advertisement::map, form::Str>("map"),
    field<&Advertisement::players, form::U64>("players"),
    field<&Advertisement::capacity, form::U64>("capacity"),
    field<&Advertisement::key, form::Str>("key"),
};
constexpr RecordOf<Advertisement> kAdvertisement{{"Advertisement", {}, kAdvertisementFields}};

// Compares texts without decoding them. Two absent keys do not match; if they did, forget_in_book
// without a remembered key would erase every entry that has no key.
bool same_key_text(const std::optional<std::string>& remembered, const Entry& entry) {
    return remembered && entry.key && *entry.key == *remembered;
}

}  // namespace

JsonResult<Book> read_book_json(std::string_view text) { return read_document<form::Rec<&kBook>>(text); }

std::string write_book_json(const Book& book) {
    std::string out;
    Sink sink = Sink::into(out);
    Writer w(sink, Layout::Pretty);
    w.begin_object();
    w.key("version");
    w.u64(book.version);
    w.key("servers");
    w.begin_object();
    // The map iterates in address order, so equal books always produce the same text.
    for (const auto& [address, entry] : book.servers) {
        w.key(address);
        w.begin_object();
        w.key("key");
        if (entry.key) {
            w.string(*entry.key);
        } else {
            w.null();
        }
        w.key("favorite");
        w.boolean(entry.favorite);
        w.key("joined");
        w.u64(entry.joined);
        // An empty name is left out; the field's default presence brings it back as empty on
        // reading.
        if (!entry.name.empty()) {
            w.key("name");
            w.string(entry.name);
        }
        w.end_object();
    }
    w.end_object();
    w.end_object();
    return out;
}

namespace {

// Whether the eight bytes are all printable ASCII (U+0020 to U+007E), the
// common case of names and maps, tested a word at a time.
bool all_printable_ascii(std::uint64_t word) noexcept {
    // Dividing the all-ones word by 255 puts 0x01 in every byte, and highs holds 0x80 in every
    // byte.
    constexpr std::uint64_t ones = ~std::uint64_t{0} / 255;
    constexpr std::uint64_t highs = ones * 0x80;
    const bool high_bit = (word & highs) != 0;
    // Subtracting 0x20 from a smaller byte borrows and sets its high bit: 0x1F becomes 0xFF, while
    // 0x20 becomes 0x00. A borrow can disturb the byte above, but it starts only at a byte that
    // really is too small, so the answer for the whole word stays exact.
    const bool below_space = ((word - ones * 0x20) & ~word & highs) != 0;
    // The XOR turns 0x7F into zero, and the next line finds a zero byte by the same borrow method.
    const std::uint64_t del = word ^ (ones * 0x7F);
    const bool has_del = ((del - ones) & ~del & highs) != 0;
    return !high_bit && !below_space && !has_del;
}

}  // namespace

bool valid_server_name_text(std::string_view text) {
    if (text.size() > 128) return false;
    std::size_t i = 0;
    while (i < text.size()) {
        // Eight bytes are skipped only when all are printable ASCII. Otherwise the loop moves on
        // by one byte and tries a whole word again, so a C2 lead byte is never jumped over. memcpy
        // allows the read at any alignment.
        if (text.size() - i >= 8) {
            std::uint64_t word;
            std::memcpy(&word, text.data() + i, 8);
            if (all_printable_ascii(word)) {
                i += 8;
                continue;
            }
        }
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 32 || b == 127) return false;
        // U+0080..U+009F are encoded as C2 80..C2 9F.
        if (b == 0xC2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F) return false;
        }
        ++i;
    }
    return true;
}

// Stops at the first broken rule, and every failure carries the same text. The canonical function
// must hold a callable, because calling an empty std::function throws.
core::Status<> check_book(const Book& book, const CanonicalAddress& canonical) {
    const auto invalid = [] { return core::fail(core::invalid_data(std::string(kInvalidBookText))); };
    if (book.version != 1) return invalid();
    for (const auto& [address, entry] : book.servers) {
        const std::optional<std::string> canonical_text = canonical(address);
        // A key that is merely convertible is refused too; otherwise one server could stand in the
        // book under two spellings.
        if (!canonical_text || *canonical_text != address) return invalid();
        if (!valid_server_name_text(entry.name)) return invalid();
        if (entry.key && !transport::IdentityKey::from_hex(*entry.key)) return invalid();
    }
    return core::ok_unit;
}

JsonResult<Advertisement> read_advertisement_json(std::string_view body) {
    return read_document<form::Rec<&kAdvertisement>>(body);
}

namespace {

// A full server passes, since players may equal capacity. The key is left to the two callers,
// which judge it last and only when these tests pass.
bool advertisement_fields_usable(const Advertisement& a) {
    return a.version == 1 && a.capacity >= 1 && a.capacity <= 65535 && a.players <= a.capacity && !a.name.empty() &&
           !a.map.empty() && valid_server_name_text(a.name) && valid_server_name_text(a.map);
}

}  // namespace

bool advertisement_usable(const Advertisement& a) {
    return advertisement_fields_usable(a) && transport::IdentityKey::from_hex(a.key).has_value();
}

bool advertisement_usable(const Advertisement& a, JudgedKeys& keys) {
    return advertisement_fields_usable(a) && keys.decodes(a.key);
}

core::Status<> merge_remembered_identity(Book& book, std::string_view address, std::string_view name,
                                         const transport::IdentityKey& identity, std::uint64_t now_seconds) {
    // The conflict test uses find and runs before operator[] below, which would already add an
    // entry. An entry without a key, such as a favourite never joined, has nothing to conflict
    // with and gets its key here.
    const auto found = book.servers.find(std::string(address));
    if (found != book.servers.end() && found->second.key) {
        const auto held = transport::IdentityKey::from_hex(*found->second.key);
        if (!held || *held != identity) return core::fail(core::other_error(std::string(kIdentityConflictText)));
    }
    // The favourite flag is not touched: an existing entry keeps it, and a new one starts with
    // false.
    Entry& entry = book.servers[std::string(address)];
    entry.key = identity.to_hex();
    entry.name = std::string(name);
    entry.joined = now_seconds;
    return core::ok_unit;
}

void mark_favorite_in_book(Book& book, std::string_view address, std::string_view name,
                           const std::optional<std::string>& remembered_key, bool favorite) {
    bool any = false;
    for (auto& [entry_address, entry] : book.servers) {
        if (entry_address == address || same_key_text(remembered_key, entry)) {
            entry.favorite = favorite;
            entry.name = std::string(name);
            any = true;
        }
    }
    // The new entry stores no key, even when a remembered one was passed, and joined is 0 because
    // no join has happened; merge_remembered_identity fills in both.
    if (!any) book.servers.emplace(std::string(address), Entry{std::nullopt, favorite, 0, std::string(name)});
}

void forget_in_book(Book& book, std::string_view address, const std::optional<std::string>& remembered_key) {
    std::erase_if(book.servers, [&](const auto& item) {
        return item.first == address || same_key_text(remembered_key, item.second);
    });
}

bool address_displays_as(const transport::SocketAddress& address, std::string_view text) {
    return transport::format_socket_address(address) == text;
}

// An empty list gives false.
bool any_address_displays_as(std::span<const transport::SocketAddress> addresses, std::string_view text) {
    for (const transport::SocketAddress& address : addresses) {
        if (address_displays_as(address, text)) return true;
    }
    return false;
}

}  // namespace tovek::settings
