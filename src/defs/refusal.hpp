#pragma once
// The error of a refused definition, record or document: invalid data with
// the check's own text. Converts into any result.

#include <string>
#include <string_view>

#include "core/result.hpp"

namespace tovek::defs {

inline core::Unexpected<core::Error> refuse(std::string_view message) {
    return core::fail(core::invalid_data(std::string(message)));
}

}  // namespace tovek::defs
