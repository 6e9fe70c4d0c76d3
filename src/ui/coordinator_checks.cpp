#include "ui/coordinator_checks.hpp"

#include <array>
#include <set>

#include "defs/utf8.hpp"
#include "net/session/server_address.hpp"
#include "platform/crypto/ed25519.hpp"
#include "platform/json/writer.hpp"

namespace tovek::ui {

namespace {

int hex_value(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The list as the settings file holds it, compact.
std::size_t serialised_size(std::span<const settings::Endpoint> endpoints) {
    json::Sink sink = json::Sink::counting();
    json::Writer w(sink);
    w.begin_array();
    for (const auto& e : endpoints) {
        w.begin_object();
        w.key("address");
        w.string(e.address);
        w.key("key");
        w.string(e.key);
        w.end_object();
    }
    w.end_array();
    return sink.size();
}

}  // namespace

core::Status<> check_coordinator_key(const settings::Endpoint& endpoint) {
    const std::string_view text = endpoint.key;
    std::array<std::uint8_t, crypto::ed25519_public_size> key{};
    bool ok = text.size() == key.size() * 2;
    for (std::size_t i = 0; ok && i < key.size(); ++i) {
        const int hi = hex_value(text[2 * i]);
        const int lo = hex_value(text[2 * i + 1]);
        ok = hi >= 0 && lo >= 0;
        key[i] = static_cast<std::uint8_t>(ok ? hi * 16 + lo : 0);
    }
    if (!ok || !crypto::ed25519_public_key_valid(key))
        return core::fail(core::other_error("coordinator requires a valid Ed25519 public key"));
    return core::ok_unit;
}

core::Status<> validate_coordinator_endpoints(std::span<const settings::Endpoint> endpoints) {
    if (serialised_size(endpoints) > kMaxCoordinatorBytes) return core::fail(core::other_error("coordinator settings exceed 16 KiB"));
    std::set<std::string> seen;
    for (const auto& e : endpoints) {
        if (auto key = check_coordinator_key(e); !key) return key;
        auto address = net::parse_server_address(e.address, net::default_coordinator_port);
        if (!address) return core::fail(address.error());
        if (!seen.insert(*address).second) return core::fail(core::other_error("duplicate coordinator address"));
    }
    return core::ok_unit;
}

std::string trim_white_space(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size()) {
        const auto d = defs::utf8::decode(text, start);
        if (!d.valid || !defs::utf8::is_white_space(d.cp)) break;
        start += d.size;
    }
    std::size_t end = text.size();
    while (end > start) {
        std::size_t back = end - 1;
        while (back > start && !defs::utf8::is_boundary(text, back)) --back;
        const auto d = defs::utf8::decode(text, back);
        if (!d.valid || back + d.size != end || !defs::utf8::is_white_space(d.cp)) break;
        end = back;
    }
    return std::string(text.substr(start, end - start));
}

}  // namespace tovek::ui
