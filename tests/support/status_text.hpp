// The message of a failed result, or "" when it succeeded: what most
// table-driven tests compare against the expected refusal text.
#pragma once

#include <string>

#include "core/result.hpp"

namespace tovek::test {

template <typename T>
std::string message_of(const core::Result<T>& r) {
    return r.ok() ? std::string() : std::string(r.error().message());
}

}  // namespace tovek::test
