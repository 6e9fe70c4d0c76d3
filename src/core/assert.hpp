#pragma once
// Broken invariants of the client's own making stop the process with a
// fixed text. Values that came from outside never reach an assertion; they
// are refused on the ordinary error path instead.

#include <string_view>

namespace tovek::core {

[[noreturn]] void stop(std::string_view text) noexcept;

}  // namespace tovek::core

#define TOVEK_ASSERT(cond, text)                       \
    do {                                               \
        if (!(cond)) [[unlikely]] ::tovek::core::stop(text); \
    } while (0)
