#pragma once
// A coherent session manifest built in code, with the bytes of every
// artifact it names: one module whose declaration asks for a player model,
// and optionally one client mod. Tests change one thing and watch the
// check that should notice.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "assets/manifest/session_content.hpp"
#include "assets/native_model.hpp"
#include "defs/canonical.hpp"
#include "defs/identifiers.hpp"
#include "defs/session_manifest.hpp"
#include "payload_builders.hpp"
#include "platform/crypto/sha256.hpp"

namespace tovek::assets::testing {

using Blob = std::vector<std::uint8_t>;

inline Blob text_bytes(const std::string& text) { return Blob(text.begin(), text.end()); }

struct ManifestFixture {
    defs::SessionManifest manifest;
    std::map<ContentHash, Blob> objects;  // every entry's and published member's bytes

    defs::Reference add(const Blob& bytes, defs::ArtifactKind kind) {
        const ContentHash hash = crypto::sha256(bytes);
        objects[hash] = bytes;
        return defs::Reference{hash, bytes.size(), kind};
    }

    // Recomputes the declaration and client publications after a change.
    void bind() {
        auto& m = manifest;
        for (std::size_t i = 0; i < m.composition.mods.size(); ++i) {
            const std::string text = defs::canonical_json_text(m.composition.mods[i].metadata);
            m.entries["mod." + std::to_string(i)] = add(text_bytes(text), defs::ArtifactKind::Declaration);
            const Blob server(1000, static_cast<std::uint8_t>(i + 1));
            m.published["server." + std::to_string(i)] = add(server, defs::ArtifactKind::Mod);
            m.composition.mods[i].hash = defs::sha256_identity(server);
        }
        for (std::size_t k = 0; k < m.clients.size(); ++k) {
            const Blob code(2000, static_cast<std::uint8_t>(k + 7));
            m.clients[k].hash = defs::sha256_identity(code);
            m.published["client." + std::to_string(k)] = add(code, defs::ArtifactKind::ClientMod);
            m.published["client-declaration." + std::to_string(k)] =
                add(text_bytes(defs::canonical_json_text(m.clients[k].metadata)), defs::ArtifactKind::ClientDeclaration);
        }
    }

    SessionContent content() const {
        SessionContent c;
        c.manifest = manifest;
        for (const auto& [hash, bytes] : objects) c.objects[hash] = std::make_shared<const Blob>(bytes);
        return c;
    }
};

// A client mod that passes the component check on its own.
inline defs::Component client_component(const std::string& id) {
    defs::Component c;
    c.metadata.info.name = "hud";
    c.metadata.info.title = "HUD";
    c.metadata.abi = 1;
    c.metadata.id = id;
    c.metadata.label = "HUD";
    c.metadata.contract = "acme.hud-contract/1";
    c.metadata.presentation = "tovek.game.presentation/73";
    c.metadata.permissions = {defs::ClientPermission::HudPanels};
    c.metadata.slots = {defs::PanelSlot::UpperCenter};
    c.metadata.memory_pages = 1;
    return c;
}

// One module with a player-model role; `clients` unpaired client mods.
inline ManifestFixture manifest_fixture(std::size_t clients = 0) {
    ManifestFixture f;
    auto& m = f.manifest;
    m.version = 28;
    m.environment.sky = {1, 2, 3};
    m.environment.horizon = {4, 5, 6};
    m.environment.light = 1.0f;
    m.environment.fog_start = 0.0f;
    m.environment.fog_end = 64.0f;
    m.environment.render_distance = 128.0f;
    m.composition.presentation = "tovek.game.presentation/73";
    defs::PublicMod mod;
    mod.enabled = true;
    mod.metadata.id = "acme.base/1";
    mod.metadata.roles = {defs::RolePattern{"player.head.model", std::nullopt, std::nullopt, defs::AssetKind::Model}};
    m.composition.mods = {mod};
    m.composition.roles = {{"player.head.model", defs::AssetKind::Model}};
    m.entries["player.head.model"] = f.add(model_payload(ModelSpec{.voxels = shell_voxels(2, 2, 2)}).b, defs::ArtifactKind::Model);
    m.published["map.current"] = f.add(Blob(300, 9), defs::ArtifactKind::Map);
    for (std::size_t k = 0; k < clients; ++k) m.clients.push_back(client_component("acme.hud" + std::to_string(k) + "/1"));
    f.bind();
    return f;
}

}  // namespace tovek::assets::testing
