#pragma once
// The status-probe targets of the visible server rows, and the one test
// that decides, at each change of the rows, whether the probe work already
// done for an address still holds: the address was a target before, is one
// again, and neither its identity nor its probe details changed.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "settings/endpoint.hpp"
#include "transport/address.hpp"
#include "transport/identity_key.hpp"

namespace tovek::settings {

// A coordinator route to a server: the coordinator that lists it and the
// socket address of the row's listing.
struct ProbeRelay {
    Endpoint coordinator;
    transport::SocketAddress socket_address;
};

using InstanceId = std::array<std::uint8_t, 32>;

// One visible row's probe target.
struct ProbeTarget {
    std::string address;                               // the row's address text
    std::vector<std::string> probe_addresses;          // host or IP, optional ":port" (27777 when none)
    std::optional<ProbeRelay> relay;
    std::optional<transport::IdentityKey> identity_key;    // the identity the server must prove
    std::optional<transport::IdentityKey> advertised_key;  // the key of the row's LAN advertisement
    std::optional<InstanceId> instance;                    // the row listing's instance
};

struct ProbeTargetDetails {
    std::vector<std::string> probe_addresses;
    std::optional<ProbeRelay> relay;
    std::optional<transport::IdentityKey> advertised_key;
    std::optional<InstanceId> instance;
};

// The two views of one sync's targets: the (address, identity) pairs in
// target order (an address listed twice is there twice), and the details
// by address (of an address listed twice, the last target's).
struct ProbeTargetViews {
    std::vector<std::pair<std::string, std::optional<transport::IdentityKey>>> pairs;
    std::map<std::string, ProbeTargetDetails, std::less<>> details;
};
ProbeTargetViews probe_target_views(std::span<const ProbeTarget> targets);

// The test of one sync over the previous and the new views, taken before
// the new ones replace the old. It allocates nothing and changes nothing.
class ProbeTargetTest {
public:
    ProbeTargetTest(const ProbeTargetViews& previous, const ProbeTargetViews& next) noexcept
        : previous_(previous), next_(next) {}
    // False when the address is not a target now, was not one before with
    // the identity it has now, or its probe addresses (in order), advertised
    // key, relay or instance differ. Addresses compare byte for byte.
    bool probe_target_unchanged(std::string_view address) const noexcept;

private:
    const ProbeTargetViews& previous_;
    const ProbeTargetViews& next_;
};

// Family, address bytes and port; for IPv6 also flow information and scope.
bool same_socket_address(const transport::SocketAddress& a, const transport::SocketAddress& b) noexcept;

}  // namespace tovek::settings
