#pragma once
// The admitted session manifest and its verified objects as asset
// preparation reads them: the required entries, the composition check, the
// canonical digest, each entry's bytes checked against its reference, and
// the weapons, weather, environment and ambience the manifest carries.

#include <memory>
#include <string>
#include <vector>

#include "assets/manifest/session_content.hpp"
#include "present/asset_preparation.hpp"

namespace tovek::present {

class ManifestContent final : public PreparationContent {
public:
    explicit ManifestContent(assets::SessionContent content);

    const ContentEntries& entries() const override { return content_.manifest.entries; }
    core::Status<> validate_composition(world::LoadingLedger& ledger) const override;
    crypto::Sha256Digest manifest_digest() const override;
    core::Result<std::span<const std::uint8_t>> payload(std::string_view key) const override;
    std::span<const defs::Definition> definitions() const override {
        return content_.manifest.composition.definitions;
    }
    const defs::Weather* weather() const override;
    const defs::Environment& environment() const override { return content_.manifest.environment; }
    std::span<const std::string> ambience_ids() const override { return ambience_ids_; }
    std::string_view presentation_name() const override { return content_.manifest.composition.presentation; }

    const defs::SessionManifest& manifest() const noexcept { return content_.manifest; }

private:
    assets::SessionContent content_;
    std::vector<std::string> ambience_ids_;  // ascending, as the manifest keeps them
};

}  // namespace tovek::present
