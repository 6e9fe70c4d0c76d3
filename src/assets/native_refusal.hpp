#pragma once
// The error both native payload readers give for bytes they refuse.

#include <string>
#include <string_view>

#include "core/error.hpp"

namespace tovek::assets {

inline core::Error refuse_native(std::string_view text) { return core::invalid_data(std::string(text)); }

}  // namespace tovek::assets
