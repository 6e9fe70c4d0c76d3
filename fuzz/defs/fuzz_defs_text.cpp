// Outside text through the chat-argument splitter, the identifier rules, the
// weapon name readers and the configuration schema and contract readers: no
// crash, every split stays inside the line and moves forward, quoting any
// value splits back to that value, a name read from JSON text is one of its
// enumeration's values, and a schema or contract that reads writes back to a
// text that reads to the same value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "defs/canonical.hpp"
#include "defs/chat_args.hpp"
#include "defs/config_value.hpp"
#include "defs/identifiers.hpp"
#include "defs/json/config_schema_json.hpp"
#include "defs/json/weapon_names.hpp"

using namespace tovek::defs;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    (void)is_valid_content_id(text);
    (void)is_valid_label(text);
    (void)is_valid_dotted_identifier(text);
    (void)is_valid_versioned_identity(text);
    if (auto digest = parse_sha256_identity(text); digest.ok()) {
        if (sha256_identity_of_digest(*digest) != text) std::abort();
    }

    {
        tovek::json::Cursor c(text);
        if (auto m = read_weapon_mechanism_json(c); m.ok() && !match_weapon_mechanism_name(name(*m))) std::abort();
        tovek::json::Cursor d(text);
        if (auto k = read_weapon_class_json(d); k.ok() && !match_weapon_class_name(name(*k))) std::abort();
    }

    if (auto schema = read_config_schema_json(text); schema.ok()) {
        (void)validate_config_schema(*schema);
        auto again = read_config_schema_json(canonical_json_text(*schema));
        if (!again.ok() || !(*again == *schema)) std::abort();
    }
    if (auto contract = read_contract_json(text); contract.ok()) {
        (void)validate_map_data_contract(*contract);
        (void)validate_config_value(contract->schema, contract->defaults, false, contract->id);
        const std::string canonical = canonical_json_text(*contract);
        auto again = read_contract_json(canonical);
        if (!again.ok() || canonical_json_text(*again) != canonical) std::abort();
    }

    for (bool allow_unclosed : {false, true}) {
        std::size_t at = 0;
        while (true) {
            auto r = next_command_argument(text, at, allow_unclosed);
            if (!r.ok() || !r->has_value()) break;
            const CommandArgument& arg = **r;
            if (arg.start < at || arg.end <= arg.start || arg.end > text.size()) std::abort();
            at = arg.end;
        }
    }

    const std::string quoted = quote_command_argument(text);
    auto back = next_command_argument(quoted, 0, false);
    // Bytes that are not UTF-8 may merge with the quote's neighbours only in
    // the text, never in the split: the quoted form always reads back whole.
    if (!back.ok() || !back->has_value() || (*back)->text != text || (*back)->end != quoted.size()) std::abort();
    return 0;
}
