#pragma once
// The public lists' source of directory subscriptions: the coordinator
// client's subscription, with each coordinator listing turned into the
// browser's own listing record.

#include "frontend/browser/public_lists.hpp"
#include "platform/crypto/random.hpp"
#include "platform/os/clock.hpp"

namespace tovek::frontend {

DirectorySource coordinator_directory_source(const os::Clock& clock = os::system_clock(),
                                             crypto::RandomSource& random = crypto::system_random());

}  // namespace tovek::frontend
