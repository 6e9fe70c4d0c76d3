/*
 * Builds two views of a target list and tells, from a previous and a next pair of views, whether
 * the target at an address stayed the same. The ordered pairs carry the identity key and the map
 * carries the details, so a target counts as unchanged only when both agree.
 */
#include "settings/probe_targets.hpp"

#include <cstring>

namespace tovek::settings {
namespace {

bool same_relay(const std::optional<ProbeRelay>& a, const std::optional<ProbeRelay>& b) noexcept {
    // Two absent relays are equal and one absent is a difference; past this line both can be
    // dereferenced.
    if (!a || !b) return !a && !b;
    return a->coordinator.address == b->coordinator.address && a->coordinator.key == b->coordinator.key &&
           same_socket_address(a->socket_address, b->socket_address);
}

}  // namespace

bool same_socket_address(const transport::SocketAddress& a, const transport::SocketAddress& b) noexcept {
    if (a.ip.family != b.ip.family || a.port != b.port) return false;
    if (a.ip.family == transport::IpAddress::Family::V4) {
        // An IPv4 address uses only the first four bytes, so whatever follows them is ignored, as
        // are the flow and scope fields.
        return std::memcmp(a.ip.bytes.data(), b.ip.bytes.data(), 4) == 0;
    }
    return a.ip.bytes == b.ip.bytes && a.flow_info == b.flow_info && a.scope_id == b.scope_id;
}

ProbeTargetViews probe_target_views(std::span<const ProbeTarget> targets) {
    ProbeTargetViews views;
    views.pairs.reserve(targets.size());
    for (const ProbeTarget& t : targets) {
        views.pairs.emplace_back(t.address, t.identity_key);
        // For a repeated address the last details win, while `pairs` keeps an entry for each.
        views.details.insert_or_assign(t.address,
                                       ProbeTargetDetails{t.probe_addresses, t.relay, t.advertised_key, t.instance});
    }
    return views;
}

bool ProbeTargetTest::probe_target_unchanged(std::string_view address) const noexcept {
    const std::optional<transport::IdentityKey>* identity = nullptr;
    for (const auto& [a, key] : next_.pairs) {
        if (a == address) {
            identity = &key;
            break;
        }
    }
    // An address that is not in the next list counts as changed.
    if (identity == nullptr) return false;
    bool was_target = false;
    for (const auto& [a, key] : previous_.pairs) {
        // The key must match too, so a new identity at an old address counts as a change.
        if (a == address && key == *identity) {
            was_target = true;
            break;
        }
    }
    if (!was_target) return false;
    const auto before = previous_.details.find(address);
    const auto now = next_.details.find(address);
    if (before == previous_.details.end() || now == next_.details.end()) return false;
    const ProbeTargetDetails& b = before->second;
    const ProbeTargetDetails& n = now->second;
    return b.probe_addresses == n.probe_addresses && b.advertised_key == n.advertised_key &&
           same_relay(b.relay, n.relay) && b.instance == n.instance;
}

}  // namespace tovek::settings
