// Writing coordinator messages: fields in declaration order after "op", no
// whitespace, byte arrays as decimal lists, absent optionals as null.

#include <limits>
#include <type_traits>

#include "coordinator/wire.hpp"
#include "coordinator/wire_size.hpp"
#include "platform/crypto/hash_hex.hpp"
#include "platform/json/writer.hpp"
#include "transport/address_text.hpp"

namespace tovek::coordinator {

// Indexed by message.index(), so the order must be that of the alternatives in Message and the
// texts those of the decoder's table. The array has a fixed size: a text left out would compile
// and leave an empty one at the end.
const std::array<std::string_view, kMessageKinds> kMessageOps = {
    "relay_candidates", "relay_candidate", "relay_register", "relay_connect", "relay_path", "relay_peer",
    "relay_ready",      "bind",            "bound",          "connect",       "path",       "punch",
    "verify",           "announce",        "withdraw",       "status",        "status_ack", "subscribe",
    "unsubscribe",      "directory_ack",   "directory_rejected", "directory", "ack",
};

namespace {

using json::Writer;

void put(Writer& w, std::uint64_t v) { w.u64(v); }
void put(Writer& w, std::uint32_t v) { w.u64(v); }
void put(Writer& w, std::uint16_t v) { w.u64(v); }
// A string literal passed to put would land here, because pointer to bool is a built-in conversion
// and beats the one to std::string_view. Pass texts as std::string_view or std::string.
void put(Writer& w, bool v) { w.boolean(v); }
void put(Writer& w, std::string_view v) { w.string(v); }
void put(Writer& w, const std::string& v) { w.string(v); }
void put(Writer& w, const SocketAddress& v) { w.string(transport::format_socket_address(v)); }
// The enum value is the index, so the table must keep the order of the enumerators.
void put(Writer& w, RegistrationState v) { w.string(kRegistrationStateTexts[static_cast<std::size_t>(v)]); }
template <std::size_t N>
void put(Writer& w, const std::array<std::uint8_t, N>& bytes) {
    // The bytes 0 and 255 become [0,255]. A 32-byte array takes at most 129 characters: 96 digits,
    // 31 commas and 2 brackets.
    w.begin_array();
    for (std::uint8_t b : bytes) w.u64(b);
    w.end_array();
}
void put(Writer& w, const std::array<std::uint16_t, 2>& pair) {
    w.begin_array();
    w.u64(pair[0]);
    w.u64(pair[1]);
    w.end_array();
}
// Hashes share their type with 32-byte arrays; this tag writes one as text.
struct HashField {
    // Only a reference, so the wrapper is meant to be made in the call that writes it and not
    // kept.
    const Sha256& digest;
};
// For 32 bytes this gives 7 characters of prefix and 64 of hex, 73 with the quotes.
void put(Writer& w, HashField h) { w.string("sha256:" + crypto::hash_hex(h.digest)); }
// These must stand before the templates below. Ordinary lookup in a template sees only earlier
// declarations, and argument-dependent lookup does not reach into an unnamed namespace.
void put(Writer& w, const Endpoint& e);
void put(Writer& w, const Announcement& a);
void put(Writer& w, const Listing& l);
void put(Writer& w, const LiveStatus& s);
void put(Writer& w, const DirectoryFrame& f);
template <class T>
void put(Writer& w, const std::optional<T>& v) {
    if (v) {
        put(w, *v);
    } else {
        // The key is already written at this point, so a value has to follow; the decoder's
        // form::Opt reads the null back as empty.
        w.null();
    }
}
template <class T>
void put(Writer& w, const std::vector<T>& list) {
    w.begin_array();
    for (const T& item : list) put(w, item);
    w.end_array();
}

template <class T>
void member(Writer& w, std::string_view key, const T& value) {
    // Keys must be spelt as in the decoder's field tables, which refuse unknown ones.
    w.key(key);
    put(w, value);
}

void put(Writer& w, const Endpoint& e) {
    w.begin_object();
    member(w, "address", e.address);
    member(w, "key", e.key);
    w.end_object();
}
void put(Writer& w, const Announcement& a) {
    w.begin_object();
    member(w, "port", a.port);
    member(w, "addresses", a.addresses);
    member(w, "name", a.name);
    // Without HashField the array overload would be chosen and write 32 numbers, which the decoder
    // does not take for a manifest.
    member(w, "manifest", HashField{a.manifest});
    w.end_object();
}
// A listing's fields as written, the texts and counts given apart (a
// listing's largest form replaces them).
struct ListingShown {
    // The listing and both texts are borrowed and must outlive this value.
    const Listing& listing;
    std::string_view name;
    std::string_view map;
    std::uint16_t players = 0;
    std::uint16_t capacity = 0;
    bool accepting = false;
};
void put(Writer& w, const ListingShown& s) {
    // Name, map, counts and accepting must be taken from s, not from l; otherwise
    // counted_largest_directory_bytes would measure the real values instead of the largest.
    const Listing& l = s.listing;
    w.begin_object();
    member(w, "address", l.address);
    member(w, "addresses", l.addresses);
    member(w, "instance", l.instance);
    member(w, "key", l.key);
    member(w, "name", s.name);
    member(w, "map", s.map);
    member(w, "players", s.players);
    member(w, "capacity", s.capacity);
    member(w, "accepting", s.accepting);
    member(w, "protocol", l.protocol);
    member(w, "manifest", HashField{l.manifest});
    w.end_object();
}
// The ordinary form goes through the same writer with the listing's own values, so the measured
// and the sent layout cannot drift apart.
void put(Writer& w, const Listing& l) { put(w, ListingShown{l, l.name, l.map, l.players, l.capacity, l.accepting}); }
void put(Writer& w, const LiveStatus& s) {
    w.begin_object();
    member(w, "manifest", HashField{s.manifest});
    member(w, "map", s.map);
    member(w, "players", s.players);
    member(w, "capacity", s.capacity);
    member(w, "accepting", s.accepting);
    w.end_object();
}
void put(Writer& w, const DirectoryFrame& f) {
    w.begin_object();
    member(w, "reset", f.reset);
    member(w, "ready", f.ready);
    member(w, "entries", f.entries);
    member(w, "removed", f.removed);
    w.end_object();
}

// These overloads write only what follows "op"; write_message opens and closes the object.
// std::visit needs one for each alternative, so a new kind without its overload does not compile.
void fields(Writer& w, const msg::RelayCandidates& m) {
    member(w, "nonce", m.nonce);
    member(w, "server", m.server);
    member(w, "index", m.index);
}
void fields(Writer& w, const msg::RelayCandidate& m) {
    member(w, "nonce", m.nonce);
    member(w, "index", m.index);
    member(w, "endpoint", m.endpoint);
}
void fields(Writer& w, const msg::RelayRegister& m) {
    member(w, "nonce", m.nonce);
    member(w, "binding", m.binding);
}
void fields(Writer& w, const msg::RelayConnect& m) {
    member(w, "nonce", m.nonce);
    member(w, "server", m.server);
    member(w, "binding", m.binding);
}
void fields(Writer& w, const msg::RelayPath& m) {
    member(w, "nonce", m.nonce);
    member(w, "address", m.address);
    member(w, "token", m.token);
}
void fields(Writer& w, const msg::RelayPeer& m) {
    member(w, "address", m.address);
    member(w, "token", m.token);
}
void fields(Writer& w, const msg::RelayReady& m) { member(w, "token", m.token); }
void fields(Writer& w, const msg::Bind& m) {
    member(w, "nonce", m.nonce);
    member(w, "token", m.token);
}
void fields(Writer& w, const msg::Bound& m) {
    member(w, "nonce", m.nonce);
    member(w, "address", m.address);
}
void fields(Writer& w, const msg::Connect& m) {
    member(w, "nonce", m.nonce);
    member(w, "server", m.server);
    member(w, "binding", m.binding);
}
void fields(Writer& w, const msg::Path& m) {
    member(w, "nonce", m.nonce);
    member(w, "address", m.address);
}
void fields(Writer& w, const msg::Punch& m) { member(w, "address", m.address); }
void fields(Writer& w, const msg::Verify& m) { member(w, "port", m.port); }
void fields(Writer& w, const msg::Announce& m) {
    member(w, "nonce", m.nonce);
    member(w, "announcement", m.announcement);
    member(w, "binding", m.binding);
}
void fields(Writer& w, const msg::Withdraw& m) { member(w, "nonce", m.nonce); }
void fields(Writer& w, const msg::Status& m) {
    member(w, "nonce", m.nonce);
    member(w, "binding", m.binding);
    member(w, "status", m.status);
}
void fields(Writer& w, const msg::StatusAck& m) { member(w, "nonce", m.nonce); }
void fields(Writer& w, const msg::Subscribe& m) { member(w, "nonce", m.nonce); }
void fields(Writer& w, const msg::Unsubscribe& m) { member(w, "nonce", m.nonce); }
void fields(Writer& w, const msg::DirectoryAck& m) {
    member(w, "nonce", m.nonce);
    member(w, "sequence", m.sequence);
}
void fields(Writer& w, const msg::DirectoryRejected& m) { member(w, "nonce", m.nonce); }
void fields(Writer& w, const msg::Directory& m) {
    member(w, "nonce", m.nonce);
    member(w, "sequence", m.sequence);
    member(w, "frame", m.frame);
}
void fields(Writer& w, const msg::Ack& m) {
    member(w, "nonce", m.nonce);
    member(w, "state", m.state);
    member(w, "ttl_seconds", m.ttl_seconds);
}

}  // namespace

// The array follows the order of the enumerators. The wire uses kRegistrationStateTexts instead.
std::string_view registration_state_name(RegistrationState state) noexcept {
    static constexpr std::array<std::string_view, 7> names = {"Pending",  "Listed",        "Unavailable", "Busy",
                                                              "Rejected", "IdentityInUse", "Withdrawn"};
    return names[static_cast<std::size_t>(state)];
}

namespace {

// The sink decides whether bytes are kept or only counted, so sizes and datagrams come from the
// same code. Writing "op" first lets the decoder read the fields without buffering the object.
void write_message(json::Sink& sink, const Message& message) {
    Writer w(sink);
    w.begin_object();
    w.key("op");
    w.string(kMessageOps[message.index()]);
    std::visit([&](const auto& m) { fields(w, m); }, message);
    w.end_object();
}

}  // namespace

std::size_t counted_datagram_bytes(const Message& message) {
    // The limit leaves room for the magic. With a budget of 100 and a magic of 4 it would be 97,
    // and a refused sink would give 4 + 97 = 101: one past the budget, however large the message
    // is.
    json::Sink sink = json::Sink::counting(kMaxDatagramBytes + 1 - kDatagramMagic.size());
    write_message(sink, message);
    return kDatagramMagic.size() + (sink.refused() ? kMaxDatagramBytes + 1 - kDatagramMagic.size() : sink.size());
}

std::size_t counted_largest_directory_bytes(const Listing& listing) {
    // A directory datagram's bytes without entries; its one entry adds
    // exactly the entry's own bytes.
    static const std::size_t empty = counted_datagram_bytes(
        msg::Directory{std::numeric_limits<std::uint64_t>::max(), std::numeric_limits<std::uint64_t>::max(), {}});
    static const std::string longest(kMaxListingTextBytes, 'x');
    // The subtraction cannot wrap, because counted_datagram_bytes returns at most
    // kMaxDatagramBytes + 1.
    json::Sink sink = json::Sink::counting(kMaxDatagramBytes + 1 - empty);
    Writer w(sink);
    // 65535 has the most digits a 16-bit count can have, and false is one character longer than
    // true.
    put(w, ListingShown{listing, longest, longest, 65535, 65535, false});
    return sink.refused() ? kMaxDatagramBytes + 1 : empty + sink.size();
}

core::Result<std::vector<std::uint8_t>> encode_coordinator_datagram(const Message& message) {
    // The text starts with the magic and the sink writes behind it, so out.size() below is the
    // size of the whole datagram.
    std::string out(kDatagramMagic);
    json::Sink sink = json::Sink::into(out);
    write_message(sink, message);
    // Tested after writing and before the value check, so a message that is both too large and
    // invalid gets the size error.
    if (out.size() > kMaxDatagramBytes) {
        return core::fail(core::invalid_data("coordinator datagram exceeds byte budget"));
    }
    // A peer built to the same rules drops what the decoder would refuse;
    // such a message is never sent.
    if (!coordinator_fields_valid(message)) return core::fail(core::invalid_data("invalid coordinator fields"));
    return std::vector<std::uint8_t>(out.begin(), out.end());
}

// A bare JSON array without magic, size limit or value check; no endpoints give [].
std::string encode_endpoint_list(std::span<const Endpoint> endpoints) {
    std::string out;
    json::Sink sink = json::Sink::into(out);
    Writer w(sink);
    w.begin_array();
    for (const Endpoint& e : endpoints) put(w, e);
    w.end_array();
    return out;
}

}  // namespace tovek::coordinator
