#pragma once
// The program's content preparation: the session's admitted manifest and
// verified objects become presentation assets (models, the player
// presentation, sounds in a bank, weather and ambience) through the
// presentation's time-sliced asset preparation, and then the record the
// application installs.

#include "client/content_install.hpp"
#include "net/session/log_line.hpp"
#include "platform/os/clock.hpp"
#include "world/loading_ledger.hpp"

namespace tovek::client {

// Preparations charged to `ledger` and timed on `clock`; their asset lines
// go to `log`. Each must outlive the preparations it makes.
ContentPreparationFactory presentation_preparation_factory(const os::Clock& clock, world::LoadingLedger& ledger,
                                                           net::LineSink& log);

}  // namespace tovek::client
