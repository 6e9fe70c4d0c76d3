/*
 * Prints a text, which need not be null-terminated, to stderr and aborts the process.
 */
#include "core/assert.hpp"

#include <cstdio>
#include <cstdlib>

namespace tovek::core {

void stop(std::string_view text) noexcept {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
    std::fflush(stderr);
    std::abort();
}

}  // namespace tovek::core
