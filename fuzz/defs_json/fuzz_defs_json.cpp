// Reads arbitrary bytes as one definition, a presentation, a public
// declaration record, a composition, a client setting's schema and its
// value, or a whole session manifest. What reads must write, read back
// (equal where the record compares), and write to the same text again.
//
// The first byte chooses the reader and the rest is its text: each input
// runs one reader, so an input costs one reading instead of eight, and the
// coverage an input brings is that reader's alone (libFuzzer's bookkeeping
// per input grows with the features it reaches). Every reader stays
// reachable through the selector, which mutations change like any byte.

#include <cstddef>
#include <cstdint>
#include <concepts>
#include <cstdlib>
#include <string>
#include <string_view>
#include <type_traits>

#include "defs/canonical.hpp"
#include "defs/json/client_config_json.hpp"
#include "defs/json/composition_json.hpp"
#include "defs/json/declaration_json.hpp"
#include "defs/json/definition_json.hpp"
#include "defs/json/presentation_json.hpp"
#include "defs/json/session_manifest_json.hpp"

namespace {

template <class Read>
void round_trip(std::string_view text, Read read) {
    using namespace tovek;
    auto first = read(text);
    if (!first.ok()) return;
    const std::string written = defs::canonical_json_text(*first);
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
    if (defs::canonical_json_text(*second) != written) std::abort();
}

// A setting's value is recognised by its shape: a loadout whose float
// overflowed to infinity is written with null there, which no longer reads
// as a loadout, so the value reads back in its JSON shape. Anything else
// reads back equal.
bool reshaped(const tovek::defs::ConfigValue& first, const tovek::defs::ConfigValue& second) {
    using Shape = tovek::defs::ConfigValue::Shape;
    return first.shape() == Shape::Loadouts && second.shape() == Shape::Json;
}
bool reshaped(const tovek::defs::ClientConfigSchema& first, const tovek::defs::ClientConfigSchema& second) {
    using Auto = tovek::defs::ClientConfigSchema::AutoInteger;
    const auto* a = std::get_if<Auto>(&first.variant);
    const auto* b = std::get_if<Auto>(&second.variant);
    return a != nullptr && b != nullptr && reshaped(a->default_value, b->default_value);
}

// An object with a repeated key is read as other JSON when an earlier
// member does not fit a kind the last one does ({"k": true, "k": "v"} is
// not all strings); written, only the last member stays, and the same text
// may then fit an earlier kind ({"k": "v"} is a dictionary). The JSON is
// unchanged: only the kind it is recognised as.
bool refitted(const tovek::defs::ConfigValue& first, const tovek::defs::ConfigValue& second) {
    using Shape = tovek::defs::ConfigValue::Shape;
    return first.shape() == Shape::Json && second.shape() != Shape::Json &&
           tovek::defs::canonical_json_text(first) == tovek::defs::canonical_json_text(second);
}
bool refitted(const tovek::defs::ClientConfigSchema& first, const tovek::defs::ClientConfigSchema& second) {
    using Auto = tovek::defs::ClientConfigSchema::AutoInteger;
    const auto* a = std::get_if<Auto>(&first.variant);
    const auto* b = std::get_if<Auto>(&second.variant);
    return a != nullptr && b != nullptr && refitted(a->default_value, b->default_value);
}

template <class Read>
void setting_round_trip(std::string_view text, Read read) {
    using namespace tovek;
    auto first = read(text);
    if (!first.ok()) return;
    const std::string written = defs::canonical_json_text(*first);
    auto second = read(written);
    const bool overflowed = written.find("null") != std::string::npos;
    if (!second.ok()) {
        if (!overflowed) std::abort();
        return;
    }
    if (!(*second == *first)) {
        if (!(overflowed && reshaped(*first, *second)) && !refitted(*first, *second)) std::abort();
        return;
    }
    if (defs::canonical_json_text(*second) != written) std::abort();
}

// A manifest's client settings may reshape or refit as above; every other
// part reads back equal, and the second text is the first.
void manifest_round_trip(std::string_view text) {
    using namespace tovek;
    auto first = defs::read_session_manifest(text);
    if (!first.ok()) return;
    const std::string written = defs::write_session_manifest(*first);
    auto second = defs::read_session_manifest(written);
    if (!second.ok()) {
        // Only a definition float that overflowed to infinity, written as
        // null, may fail to read back.
        if (second.error().message().rfind("invalid type: null", 0) != 0) std::abort();
        return;
    }
    if (defs::write_session_manifest(*second) != written) std::abort();
    defs::SessionManifest settled = *second;
    if (settled.clients.size() != first->clients.size()) std::abort();
    for (std::size_t i = 0; i < settled.clients.size(); ++i) {
        auto& values = settled.clients[i].config;
        for (auto& [key, value] : values) {
            const auto was = first->clients[i].config.find(key);
            if (was != first->clients[i].config.end() && (reshaped(was->second, value) || refitted(was->second, value)))
                value = was->second;
        }
        auto& entries = settled.clients[i].metadata.config;
        const auto& were = first->clients[i].metadata.config;
        for (std::size_t j = 0; j < entries.size() && j < were.size(); ++j) {
            if (reshaped(were[j].schema, entries[j].schema) || refitted(were[j].schema, entries[j].schema))
                entries[j].schema = were[j].schema;
        }
    }
    if (!(settled == *first)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tovek;
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 8) {
        case 0: round_trip(text, [](std::string_view t) { return defs::read_definition_document(t); }); break;
        case 1: round_trip(text, [](std::string_view t) { return defs::read_presentation_json(t); }); break;
        case 2: round_trip(text, [](std::string_view t) { return defs::read_declaration_json(t); }); break;
        case 3: round_trip(text, [](std::string_view t) { return defs::read_composition_json(t); }); break;
        case 4:
            setting_round_trip(text, [](std::string_view t) { return defs::read_client_config_schema_json(t); });
            break;
        case 5: setting_round_trip(text, [](std::string_view t) { return defs::read_config_value_json(t); }); break;
        case 6: manifest_round_trip(text); break;
        default: {
            // The admission either refuses or returns exactly what the bytes hold.
            auto accepted = defs::read_public_declaration(text);
            if (accepted.ok() && defs::canonical_json_text(*accepted) != text) std::abort();
            break;
        }
    }
    return 0;
}
