#pragma once
// A presentation that sets every part and passes validation, for tests and
// benchmarks to start from and break one field at a time.

#include "defs/presentation.hpp"

namespace tovek::defs::testing {

Burst valid_burst();
EventDef valid_event(std::string id);
ChatCommand valid_command();
Presentation rich_presentation();

}  // namespace tovek::defs::testing
