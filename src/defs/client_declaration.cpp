/*
 * Turns a declaration's text, or the module that carries it, into ClientMetadata, stopping at the
 * first step that fails. A module's custom section is located first and its content handed to the
 * same reader that takes bare text. That reader parses within a byte budget, checks the rules,
 * compares the canonical text and then tests the contract, with the optional charge passed along
 * throughout.
 */
#include "defs/client_declaration.hpp"

#include "defs/canonical.hpp"
#include "defs/client_mod_checks.hpp"
#include "defs/json/bounded_json.hpp"
#include "defs/wasm_sections.hpp"

namespace tovek::defs {

core::Result<ClientMetadata> read_client_metadata(std::string_view bytes, json::BufferCharge* charge) {
    auto read = read_bounded_client_metadata(bytes, kClientMetadataByteBudget, charge);
    if (!read.ok()) return core::fail(std::move(read).error());
    // The check's tables grow with the declaration's lists: paid for while
    // they are held.
    const std::uint64_t tables = client_metadata_check_bytes(*read);
    if (charge != nullptr) {
        if (auto reserved = charge->reserve(tables); !reserved.ok()) return core::fail(reserved.error().to_core_error());
    }
    auto checked = validate_client_metadata(*read);
    // Released before the result is looked at, so a failed check gives its reservation back as
    // well.
    if (charge != nullptr) charge->release(tables);
    TOVEK_TRY_STATUS(std::move(checked));
    // The parsed record is written out again and compared byte for byte, so a difference in layout
    // alone is refused and one record has one accepted text.
    if (client_metadata_json_text(*read) != bytes) {
        return core::fail(core::Error(core::ErrorKind::InvalidData, "noncanonical client declaration"));
    }
    // Tested last: a declaration that is also invalid or noncanonical reports that failure
    // instead.
    if (read->presentation != kClientPresentationContract) {
        return core::fail(core::Error(core::ErrorKind::InvalidData, "unsupported client presentation contract"));
    }
    return std::move(read).value();
}

core::Result<ClientMetadata> read_client_metadata(std::span<const std::uint8_t> bytes, json::BufferCharge* charge) {
    return read_client_metadata(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), charge);
}

core::Result<ClientMetadata> read_client_declaration(std::span<const std::uint8_t> module,
                                                     json::BufferCharge* charge) {
    auto section = find_wasm_custom_section(module, kClientModSection);
    if (!section.ok()) return core::fail(std::move(section).error());
    return read_client_metadata(*section, charge);
}

std::string canonical_client_metadata(const ClientMetadata& metadata) { return client_metadata_json_text(metadata); }

json::JsonStatus canonical_client_metadata(const ClientMetadata& metadata, json::Sink& sink) {
    return serialize_canonical(metadata, sink);
}

}  // namespace tovek::defs
