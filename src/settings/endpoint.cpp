/*
 * Returns a new one-entry list, its address and key taken from macros.
 */
#include "settings/endpoint.hpp"

namespace tovek::settings {

std::vector<Endpoint> default_coordinators() {
    return {Endpoint{TOVEK_DEFAULT_COORDINATOR_ADDRESS, TOVEK_DEFAULT_COORDINATOR_KEY}};
}

}  // namespace tovek::settings
