#pragma once
// The texts of the client-mods screens that follow from a mod's
// declaration and settings: the detail lines of one mod, text wrapped to
// the pages' width, a setting value's short label, the hint that says what
// values fit a setting, and the reading of a typed setting value.

#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "defs/client_config.hpp"
#include "defs/client_metadata.hpp"

namespace tovek::frontend {

// A page line: labelled ("Mod ID", the id) or, with no label, text alone.
struct ModLine {
    std::string label;
    std::string text;
    friend bool operator==(const ModLine&, const ModLine&) = default;
};

// Lines at "\n" ("\r\n" too), words at Unicode white space, filled greedily
// to 64 characters; a longer word stands alone, uncut. Lines without words
// add nothing.
void push_wrapped_text(std::vector<ModLine>& lines, std::string_view text);

// The mod's label, description, id, contract, authors, license,
// permissions and dependencies (or the hint to import the file), then its
// source and its SHA-256 identity in lines of 32 characters.
void mod_detail_lines(std::vector<ModLine>& lines, const std::optional<defs::ClientMetadata>& declaration,
                      std::string_view hash, std::string_view source);

// "On"/"Off", the number, the text, "{n} selected", "{n} loadout(s)",
// "{n} entry/entries" or "Unsupported value".
std::string config_value_label(const defs::ConfigValue& value);
// What values fit the schema.
std::string config_schema_hint(const defs::ClientConfigSchema& schema);
// The typed text as a value the schema accepts: "Enter a whole number.",
// "Enter a number." or "Value does not fit {hint}".
core::Result<defs::ConfigValue> parse_mod_setting_text(const defs::ClientConfigSchema& schema, std::string_view text);

}  // namespace tovek::frontend
