/*
 * Checks coordinator endpoints singly and as a list. Both checks and the connection code share one
 * address normalisation, so duplicates are judged on the same text that is later resolved or
 * dialled.
 */
#include "coordinator/endpoints.hpp"

#include <set>
#include <string>

#include "coordinator/wire.hpp"
#include "net/session/server_address.hpp"
#include "transport/identity_key.hpp"

namespace tovek::coordinator {

core::Result<std::string> normalised_coordinator_address(const Endpoint& endpoint) {
    return net::parse_server_address(endpoint.address, net::default_coordinator_port);
}

core::Status<> check_coordinator_key(const Endpoint& endpoint) {
    TOVEK_TRY_STATUS(normalised_coordinator_address(endpoint));
    if (!transport::IdentityKey::from_hex(endpoint.key)) {
        return core::fail(core::invalid_data("coordinator requires a valid Ed25519 public key"));
    }
    return core::ok_unit;
}

core::Status<> validate_coordinator_endpoints(std::span<const Endpoint> endpoints) {
    // Measured on the encoded list and done first, which also bounds the work of the loop below.
    if (encode_endpoint_list(endpoints).size() > kMaxCoordinatorSettingBytes) {
        return core::fail(core::invalid_data("coordinator settings exceed 16 KiB"));
    }
    std::set<std::string> seen;
    for (const Endpoint& e : endpoints) {
        TOVEK_TRY_STATUS(check_coordinator_key(e));
        TOVEK_TRY(std::string address, normalised_coordinator_address(e));
        // The set holds normalised text, so an address without a port and the same one with the
        // default port spelled out count as duplicates.
        if (!seen.insert(std::move(address)).second) {
            return core::fail(core::invalid_data("duplicate coordinator address"));
        }
    }
    return core::ok_unit;
}

}  // namespace tovek::coordinator
