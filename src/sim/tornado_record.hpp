#pragma once
// A tornado as the server replicates it: where it starts and ends, when it
// was born, how long it travels, its noise seed and its profile. Everything
// else is derived on the client (tornado_sample.hpp).

#include "defs/replicated_weather.hpp"

namespace tovek::sim {

using defs::TornadoRecord;

}  // namespace tovek::sim
