/*
 * Allocation-free text tests and splits over string views, plus one small JSON key writer.
 */
#include "defs/mod_identity.hpp"

#include "defs/identifiers.hpp"
#include "defs/utf8.hpp"
#include "platform/json/writer.hpp"

namespace tovek::defs {

std::optional<VersionedIdentity> split_versioned_identity(std::string_view text) noexcept {
    const std::size_t slash = text.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    // Only the first slash splits, so "a/b/c" gives "a" and "b/c", and either half may be empty.
    // Both are views into text.
    return VersionedIdentity{text.substr(0, slash), text.substr(slash + 1)};
}

bool matches_public_handle(std::string_view name, const PublicMod& module, const RolePattern& pattern) noexcept {
    if (pattern.kind != AssetKind::Model) return false;
    constexpr std::string_view kPrefix = "mod.";
    const std::string_view id = module.metadata.id;
    // "mod." + id + "." + role, compared piece by piece without building it.
    if (name.size() != kPrefix.size() + id.size() + 1 + pattern.role.size()) return false;
    if (!name.starts_with(kPrefix)) return false;
    name.remove_prefix(kPrefix.size());
    if (!name.starts_with(id)) return false;
    name.remove_prefix(id.size());
    return name.front() == '.' && name.substr(1) == pattern.role;
}

bool is_plain_text(std::string_view text) noexcept {
    for (std::size_t at = 0; at < text.size();) {
        const auto d = utf8::decode(text, at);
        // The step below uses d.size, so an invalid sequence must return first. Empty text passes.
        if (!d.valid || is_control_character(d.cp)) return false;
        at += d.size;
    }
    return true;
}

void write_asset_role_key(json::Writer& w, std::string_view role, AssetKind kind) {
    w.begin_array();
    w.string(role);
    w.string(name(kind));
    w.end_array();
}

}  // namespace tovek::defs
