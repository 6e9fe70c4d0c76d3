/*
 * Names the panel slots and writes a client mod's records as canonical JSON. The writers nest: a
 * component writes its metadata, which writes its configuration entries, and the order of the
 * calls is the order of the keys in the text.
 */
#include "defs/client_metadata.hpp"

#include <array>

#include "defs/canonical.hpp"

namespace tovek::defs {

std::string_view name(PanelSlot v) noexcept {
    constexpr std::array<std::string_view, 2> kNames{"upper_center", "lower_center"};
    const auto i = static_cast<std::size_t>(v);
    // A value past the table gives an empty view.
    return i < kNames.size() ? kNames[i] : std::string_view();
}

void write(json::Writer& w, const Config& r) { Fields(w).field("name", r.name).field("schema", r.schema).end(); }

void write(json::Writer& w, const ClientMetadata& r) {
    Fields f(w);
    // Written straight to w because info goes through write_declared; it must come before f's
    // first field to stay the leading key.
    w.key("info");
    write_declared(w, r.info);
    f.field("abi", r.abi)
        .field("id", r.id)
        .field("label", r.label)
        .field("contract", r.contract)
        .field("presentation", r.presentation)
        .field("permissions", r.permissions)
        .field("slots", r.slots)
        .field("dependencies", r.dependencies)
        .field("config", r.config)
        .field("memory_pages", r.memory_pages)
        .end();
}

void write(json::Writer& w, const Component& r) {
    Fields(w)
        .field("hash", r.hash)
        .field("metadata", r.metadata)
        .field("required", r.required)
        .field("server_hash", r.server_hash)
        .field("config", r.config)
        .end();
}

}  // namespace tovek::defs
