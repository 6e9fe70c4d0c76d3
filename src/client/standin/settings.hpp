#pragma once
// Stand-in for the settings policy until the interface lands: the settings
// file read through the settings library, its problems reported as "local
// settings ignored: {}" with the built-in settings used instead. The range
// check of the values is the policy's and not done here.

#include "client/output.hpp"
#include "settings/settings.hpp"

namespace tovek::client {

using settings::Settings;

Settings load_settings(LineOutput& errors);

}  // namespace tovek::client
