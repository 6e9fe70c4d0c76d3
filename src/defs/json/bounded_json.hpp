#pragma once
// The entry points between an outside mod document and its record: the
// byte budget, the bracket-nesting scan and the reader, in that order, each
// refusal a text; and the canonical texts the admissions compare with the
// document or measure against a limit.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "defs/canonical.hpp"
#include "defs/client_metadata.hpp"
#include "defs/content_roles.hpp"
#include "defs/declarations.hpp"
#include "defs/mod_metadata.hpp"
#include "platform/json/charge.hpp"

namespace tovek::defs {

// A client mod's declaration document is at most 1 MiB.
inline constexpr std::uint64_t kClientMetadataByteBudget = 1'048'576;

// "document byte budget exceeded", "JSON nesting budget exceeded", or the
// reader's message with " at line {} column {}" when it has a position.
// The parsed form is reserved from `charge` as it is built, when given.
core::Result<ClientMetadata> read_bounded_client_metadata(std::string_view text,
                                                          std::uint64_t budget = kClientMetadataByteBudget,
                                                          json::BufferCharge* charge = nullptr);
// The budget is the length of the package the metadata came from; the
// parsed form is reserved from `charge` as it is built, when given.
core::Result<ModMetadata> read_bounded_mod_metadata(std::string_view text, std::uint64_t budget,
                                                    json::BufferCharge* charge = nullptr);
// A mod's public declaration, at most 1 MiB; reserved from `charge` as it
// is built, when given.
core::Result<Declaration> read_bounded_declaration(std::string_view text,
                                                   std::uint64_t budget = kDeclarationByteBudget,
                                                   json::BufferCharge* charge = nullptr);

// Canonical texts of the two metadata records (the server mod's by its
// record's own writer).
std::string mod_metadata_json_text(const ModMetadata& metadata);
std::string client_metadata_json_text(const ClientMetadata& metadata);

// ["<role>","<kind>"]: the entry the content-role accounting adds up.
std::string asset_role_key_json(std::string_view role, AssetKind kind);

// Whether the canonical text of `v` is at most `limit` bytes, measured on a
// counting sink that stops at the limit: nothing is kept.
template <class T>
bool canonical_text_within(const T& v, std::uint64_t limit) {
    json::Sink sink = json::Sink::counting(static_cast<std::size_t>(limit));
    json::Writer w(sink);
    value(w, v);
    return !sink.refused();
}

}  // namespace tovek::defs
