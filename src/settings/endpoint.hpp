#pragma once
// A coordinator service as the settings name it, and the built-in list used
// when the settings name none. The texts are checked by the coordinator
// client, not here.

#include <cstdint>
#include <string>
#include <vector>

namespace tovek::settings {

struct Endpoint {
    std::string address;  // host name or IP address, optionally ":port" (27778 when none)
    std::string key;      // the coordinator's Ed25519 public key, 64 hex digits
    friend bool operator==(const Endpoint&, const Endpoint&) = default;
};

// Port given to a coordinator address that names none.
inline constexpr std::uint16_t kCoordinatorPort = 27778;

// One entry: the default coordinator's host name with ":27778" and its
// public key in lower-case hex.
std::vector<Endpoint> default_coordinators();

}  // namespace tovek::settings
