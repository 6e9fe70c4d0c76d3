// Reads arbitrary bytes through the bounded entry points of server-mod and
// client-mod metadata. What reads is written canonically, read back through
// the same entry point and written to the same text again.

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>

#include "defs/json/bounded_json.hpp"

namespace {

template <class Read, class Write>
void round_trip(std::string_view text, Read read, Write write) {
    auto first = read(text);
    if (!first.ok()) return;
    const std::string written = write(*first);
    auto second = read(written);
    if (!second.ok()) {
        // Only a float that overflowed to infinity is written as null and
        // may then fail to read back (or read back in another shape).
        if (written.find("null") == std::string::npos) std::abort();
        return;
    }
    if (written.find("null") == std::string::npos && !(*second == *first)) std::abort();
    if (write(*second) != written) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tovek::defs;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // The written text may be longer than the document (escapes are written
    // in their canonical form), so the second read gets the larger budget.
    round_trip(
        text,
        [&](std::string_view t) { return read_bounded_mod_metadata(t, std::max<std::size_t>(t.size(), size)); },
        [](const ModMetadata& m) { return mod_metadata_json_text(m); });
    round_trip(
        text, [](std::string_view t) { return read_bounded_client_metadata(t, 1u << 22); },
        [](const ClientMetadata& m) { return client_metadata_json_text(m); });
    return 0;
}
