#pragma once
// The refusal every validator of a decoded map document gives.

#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/result.hpp"

namespace tovek::map {

inline core::Status<> refuse_document(std::string_view message) {
    return core::fail(core::invalid_data(std::string(message)));
}

}  // namespace tovek::map
