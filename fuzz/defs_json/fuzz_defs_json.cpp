// Reads arbitrary bytes as one definition, a presentation, a public
// declaration record and a composition. What reads must write, read back
// (equal where the record compares), and write to the same text again.

#include <cstddef>
#include <cstdint>
#include <concepts>
#include <cstdlib>
#include <string>
#include <string_view>
#include <type_traits>

#include "defs/canonical.hpp"
#include "defs/json/composition_json.hpp"
#include "defs/json/declaration_json.hpp"
#include "defs/json/definition_json.hpp"
#include "defs/json/presentation_json.hpp"

namespace {

template <class Read>
void round_trip(std::string_view text, Read read) {
    using namespace tovek;
    auto first = read(text);
    if (!first.ok()) return;
    const std::string written = defs::canonical_json(*first);
    auto second = read(written);
    if (!second.ok()) {
        // Only a float that overflowed to infinity (written as null) may fail
        // to read back.
        if (written.find("null") == std::string::npos) std::abort();
        return;
    }
    // JSON numbers never read as NaN, so every value read compares equal.
    if constexpr (std::equality_comparable<std::remove_cvref_t<decltype(*first)>>) {
        if (!(*second == *first)) std::abort();
    }
    if (defs::canonical_json(*second) != written) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tovek;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    round_trip(text, [](std::string_view t) { return defs::read_definition_document(t); });
    round_trip(text, [](std::string_view t) { return defs::read_presentation_json(t); });
    round_trip(text, [](std::string_view t) { return defs::read_declaration_json(t); });
    round_trip(text, [](std::string_view t) { return defs::read_composition_json(t); });
    // The admission either refuses or returns exactly what the bytes hold.
    auto accepted = defs::read_public_declaration(text);
    if (accepted.ok() && defs::canonical_json(*accepted) != text) std::abort();
    return 0;
}
