#pragma once
// The asset roles a weather draws and sounds through.

#include <map>
#include <string>

#include "defs/weather.hpp"

namespace tovek::defs {

// Role name to whether it is an audio asset (false: a visual one). A role
// named twice keeps the flag of its later naming.
std::map<std::string, bool> weather_asset_roles(const Weather& weather);

}  // namespace tovek::defs
