// Content installation: the session's downloaded content becomes what the
// client draws and plays, prepared in time slices.

#include "client/app.hpp"

namespace tovek::client {

void App::advance_content_install(sim::Duration) {
    // Preparation needs the presentation's assembler, which the client
    // does not have yet; the session stays in Loading until it arrives.
}

}  // namespace tovek::client
