/*
 * Owns the session content and answers from it: the composition check, digest and payload bytes go
 * through the assets functions, while ambience ids are gathered once at construction.
 */
#include "present/manifest_content.hpp"

#include "assets/manifest/composition_check.hpp"
#include "assets/manifest/manifest_preparation.hpp"
#include "assets/manifest/manifest_text.hpp"

namespace tovek::present {

ManifestContent::ManifestContent(assets::SessionContent content) : content_(std::move(content)) {
    // Reads the member content_, because the parameter has already been moved from.
    for (const auto& [id, ambience] : content_.manifest.ambience) ambience_ids_.push_back(id);
}

core::Status<> ManifestContent::validate_composition(world::LoadingLedger& ledger) const {
    return assets::validate_composition(content_.manifest, ledger);
}

crypto::Sha256Digest ManifestContent::manifest_digest() const {
    return assets::session_manifest_digest(content_.manifest);
}

core::Result<std::span<const std::uint8_t>> ManifestContent::payload(std::string_view key) const {
    return assets::required_artifact_bytes(content_, key);
}

const defs::Weather* ManifestContent::weather() const {
    // Null means the manifest has no weather; otherwise the pointer refers into content_ and is
    // valid only while that lives.
    return content_.manifest.weather ? &*content_.manifest.weather : nullptr;
}

}  // namespace tovek::present
