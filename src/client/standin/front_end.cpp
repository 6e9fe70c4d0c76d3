/*
 * Refuses each join with an error and does not use the address.
 */
#include "client/standin/front_end.hpp"

namespace tovek::client {

core::Status<> ServerBrowser::begin_join(std::string_view) {
    return core::fail(core::other_error("joining a server is not available in this build"));
}

}  // namespace tovek::client
