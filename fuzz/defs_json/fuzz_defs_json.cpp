// Reads arbitrary bytes as one definition. What reads must write, read back
// equal, and write to the same text again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "defs/canonical.hpp"
#include "defs/json/definition_json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tovek;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto first = defs::read_definition_document(text);
    if (!first.ok()) return 0;
    const std::string written = defs::canonical_json(*first);
    auto second = defs::read_definition_document(written);
    if (!second.ok()) {
        // Only a float that overflowed to infinity (written as null) may fail
        // to read back.
        if (written.find("null") == std::string::npos) std::abort();
        return 0;
    }
    // JSON numbers never read as NaN, so every value read compares equal.
    if (!(*second == *first)) std::abort();
    if (defs::canonical_json(*second) != written) std::abort();
    return 0;
}
