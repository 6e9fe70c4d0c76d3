#pragma once
// The loopback join's content, prepared into its presentation and models as
// the program prepares it, so that players have models to draw.

#include <optional>

#include "client/presentation/content_install.hpp"

namespace tovek::client {

std::optional<PreparedContent> join_presentation();

}  // namespace tovek::client
