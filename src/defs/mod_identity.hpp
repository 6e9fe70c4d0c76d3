#pragma once
// Small text rules the mod code shares: the halves of a versioned identity,
// the public handle of a module's role pattern, text free of control
// characters, and the content-role key whose length the role accounting adds
// up.

#include <optional>
#include <string_view>

#include "defs/composition.hpp"
#include "defs/content_roles.hpp"

namespace tovek::json {
class Writer;
}  // namespace tovek::json

namespace tovek::defs {

struct VersionedIdentity {
    std::string_view id;
    std::string_view version;
};
// The halves around the first "/", or none without one.
std::optional<VersionedIdentity> split_versioned_identity(std::string_view text) noexcept;

// Whether `name` is the public handle "mod.{declaration id}.{role}" of a
// model pattern of the module; an audio pattern never matches.
bool matches_public_handle(std::string_view name, const PublicMod& module, const RolePattern& pattern) noexcept;

// Text of any length that decodes as UTF-8 and holds no control character.
bool is_plain_text(std::string_view text) noexcept;

// ["<role>","<kind>"] in compact JSON.
void write_asset_role_key(json::Writer& w, std::string_view role, AssetKind kind);

}  // namespace tovek::defs
