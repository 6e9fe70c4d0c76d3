#pragma once
// Admission of a client mod's declaration: the JSON text of its
// "tovek.client/2" section read under the document budgets, checked,
// required to be exactly its own canonical text and written against the
// one presentation contract the client serves.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "defs/client_metadata.hpp"
#include "platform/json/charge.hpp"
#include "platform/json/error.hpp"
#include "platform/json/writer.hpp"

namespace tovek::defs {

// "noncanonical client declaration", "unsupported client presentation
// contract", the reader's text with its position, or a check's text. The
// parsed form is reserved from `charge` as it is built, when one is given (a
// refusal gives the ledger's text).
core::Result<ClientMetadata> read_client_metadata(std::string_view bytes, json::BufferCharge* charge = nullptr);
core::Result<ClientMetadata> read_client_metadata(std::span<const std::uint8_t> bytes,
                                                  json::BufferCharge* charge = nullptr);

// The declaration carried in a module's custom section.
core::Result<ClientMetadata> read_client_declaration(std::span<const std::uint8_t> module,
                                                     json::BufferCharge* charge = nullptr);

// The canonical text of a validated declaration.
std::string canonical_client_metadata(const ClientMetadata& metadata);
// The same text written through `sink`; fails only when the sink refuses.
json::JsonStatus canonical_client_metadata(const ClientMetadata& metadata, json::Sink& sink);

}  // namespace tovek::defs
