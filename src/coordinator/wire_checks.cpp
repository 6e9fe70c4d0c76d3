// The value checks a decoded message must pass before anything reads it.

#include <algorithm>
#include <limits>

#include "coordinator/wire.hpp"
#include "coordinator/wire_size.hpp"
#include "defs/utf8.hpp"
#include "net/session/server_address.hpp"
#include "transport/identity_key.hpp"

namespace tovek::coordinator {
namespace {

template <std::size_t N>
bool is_zero(const std::array<std::uint8_t, N>& bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

// The same family and every field equal.
bool same_address(const SocketAddress& a, const SocketAddress& b) { return a == b; }

// The key only has to parse here; unlike a listing's key, it is not compared with its canonical
// text.
bool endpoint_valid(const Endpoint& e) {
    return net::parse_server_address(e.address, net::default_coordinator_port).ok() &&
           transport::IdentityKey::from_hex(e.key).has_value();
}

bool fits(const Message& message) { return counted_datagram_bytes(message) <= kMaxDatagramBytes; }

constexpr std::uint64_t kMaxU64 = std::numeric_limits<std::uint64_t>::max();

bool announcement_valid(const Announcement& a) {
    if (a.port && *a.port == 0) return false;
    if (!is_valid_listing_text(a.name)) return false;
    for (const std::string& address : a.addresses) {
        if (!net::parse_server_address(address, net::default_server_port).ok()) return false;
    }
    // The size is judged with the largest number and a binding of all 255, so whether an
    // announcement is accepted does not depend on the values it happens to travel with.
    msg::Announce worst{kMaxU64, a, {}};
    worst.binding.fill(255);
    return fits(worst);
}

bool canonical(std::string_view key, KeyJudgements* judged) {
    return judged != nullptr ? judged->canonical(key) : is_canonical_key(key);
}

bool listing_valid(const Listing& l, KeyJudgements* judged) {
    if (!is_usable_endpoint_address(l.address)) return false;
    if (is_zero(l.instance)) return false;
    for (std::size_t i = 0; i < l.addresses.size(); ++i) {
        const SocketAddress& a = l.addresses[i];
        if (!is_usable_endpoint_address(a) || same_address(a, l.address)) return false;
        // Compares an extra address with those before it, so each pair is looked at once; the main
        // address was ruled out above.
        for (std::size_t j = 0; j < i; ++j) {
            if (same_address(a, l.addresses[j])) return false;
        }
    }
    if (!canonical(l.key, judged)) return false;
    if (!is_valid_listing_text(l.name) || !is_valid_listing_text(l.map)) return false;
    // A full server is allowed: 10 players of 10 pass, 11 fail. A capacity of 0 fails even with no
    // players.
    if (l.capacity == 0 || l.players > l.capacity) return false;
    // The entry must fit alone in a directory datagram with the longest
    // name, map and counts it could ever carry.
    return counted_largest_directory_bytes(l) <= kMaxDatagramBytes;
}

bool live_status_valid(const LiveStatus& s) {
    return is_valid_listing_text(s.map) && s.capacity != 0 && s.players <= s.capacity;
}

bool directory_valid(const msg::Directory& d, KeyJudgements* judged) {
    // Numbering begins at 1; a subscription holds 0 to mean that no frame has been applied yet.
    if (d.sequence == 0) return false;
    const DirectoryFrame& f = d.frame;
    // A reset is a bare opening frame. Entries and the ready flag can come from sequence 2 on, so
    // a complete snapshot takes at least two frames.
    if (f.reset && (d.sequence != 1 || f.ready || !f.entries.empty() || !f.removed.empty())) return false;
    for (const Listing& l : f.entries) {
        if (!listing_valid(l, judged)) return false;
    }
    return std::all_of(f.removed.begin(), f.removed.end(), [&](const std::string& k) { return canonical(k, judged); });
}

// std::visit picks the overload for the message's kind. An exact non-template overload wins over
// the template, so a kind with rules of its own needs an overload here; without one the template
// accepts it.
struct Checks {
    KeyJudgements* judged = nullptr;
    bool operator()(const msg::RelayCandidate& m) const { return !m.endpoint || endpoint_valid(*m.endpoint); }
    bool operator()(const msg::RelayRegister& m) const { return !is_zero(m.binding); }
    bool operator()(const msg::RelayConnect& m) const { return !is_zero(m.binding); }
    bool operator()(const msg::Connect& m) const { return !is_zero(m.binding); }
    bool operator()(const msg::RelayPath& m) const {
        return is_usable_endpoint_address(m.address) && !is_zero(m.token);
    }
    bool operator()(const msg::RelayPeer& m) const {
        return is_usable_endpoint_address(m.address) && !is_zero(m.token);
    }
    bool operator()(const msg::RelayReady& m) const { return !is_zero(m.token); }
    bool operator()(const msg::Bind& m) const { return !is_zero(m.token); }
    bool operator()(const msg::Bound& m) const { return is_usable_endpoint_address(m.address); }
    bool operator()(const msg::Path& m) const { return is_usable_endpoint_address(m.address); }
    bool operator()(const msg::Punch& m) const { return is_usable_endpoint_address(m.address); }
    bool operator()(const msg::Verify& m) const { return m.port != 0; }
    bool operator()(const msg::Announce& m) const { return announcement_valid(m.announcement); }
    bool operator()(const msg::Status& m) const { return !is_zero(m.binding) && live_status_valid(m.status); }
    bool operator()(const msg::Directory& m) const { return directory_valid(m, judged); }
    template <class Unchecked>
    bool operator()(const Unchecked&) const {
        return true;
    }
};

}  // namespace

bool is_usable_endpoint_address(const SocketAddress& address) noexcept {
    if (address.port == 0) return false;
    // An IPv4-mapped address is judged by the IPv4 rules and returns inside this branch, so it
    // does not reach the IPv6 tests below.
    if (const auto v4 = address.ip.ipv4()) {
        const auto& b = *v4;
        if (b == std::array<std::uint8_t, 4>{0, 0, 0, 0}) return false;
        if (b == std::array<std::uint8_t, 4>{255, 255, 255, 255}) return false;
        return (b[0] & 0xF0) != 0xE0;
    }
    if (address.ip.family == transport::IpAddress::Family::V4) return false;
    const auto& b = address.ip.bytes;
    if (is_zero(b)) return false;
    return b[0] != 0xFF;
}

bool is_valid_listing_text(std::string_view text) noexcept {
    if (text.size() > kMaxListingTextBytes) return false;
    // Set by a character that is not white space, so an empty text and one of spaces alone are
    // both refused.
    bool visible = false;
    for (std::size_t i = 0; i < text.size();) {
        const defs::utf8::Decoded d = defs::utf8::decode(text, i);
        if (!d.valid) return false;
        const char32_t c = d.cp;
        if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) return false;
        if (!defs::utf8::is_white_space(c)) visible = true;
        i += d.size;
    }
    return visible;
}

bool is_canonical_key(std::string_view text) noexcept {
    const auto key = transport::IdentityKey::from_hex(text);
    // Writing the parsed key back and comparing refuses any other spelling that from_hex might
    // accept.
    return key && key->to_hex() == text;
}

bool coordinator_fields_valid(const Message& message, KeyJudgements* judged) {
    return std::visit(Checks{judged}, message);
}

bool KeyJudgements::canonical(std::string_view text) noexcept {
    // Must come first: the comparison and the copy below both rely on exactly 64 characters.
    if (text.size() != kKeyText) return false;
    for (std::size_t i = 0; i < count_; ++i) {
        if (std::equal(text.begin(), text.end(), keys_[i].begin())) return true;
    }
    // A refused key is not stored, so it is judged in full each time it comes up.
    if (!is_canonical_key(text)) return false;
    std::copy(text.begin(), text.end(), keys_[next_].begin());
    // The slots form a ring: the 65th stored key replaces the first. A hit changes nothing, so the
    // key stored longest ago goes first, however often it was asked for.
    next_ = (next_ + 1) % kKeys;
    count_ = std::min(count_ + 1, kKeys);
    return true;
}

}  // namespace tovek::coordinator
