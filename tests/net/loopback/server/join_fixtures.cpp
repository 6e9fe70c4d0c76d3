#include "net/loopback/server/join_fixtures.hpp"

#include <set>

#include "assets/manifest/manifest_text.hpp"
#include "assets/manifest_fixture.hpp"
#include "defs/content_roles.hpp"
#include "defs/definition.hpp"
#include "defs/definition_fixtures.hpp"
#include "map/document_sections.hpp"
#include "map/native_encoder.hpp"
#include "map/snapshot_builder.hpp"
#include "map/typed_sections.hpp"
#include "net/session/manifest_content_load.hpp"
#include "platform/crypto/sha256.hpp"

namespace tovek::test {

namespace {

using Hash = std::array<std::uint8_t, 32>;

std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

template <class T>
T read_section(std::string_view text) {
    return std::move(*map::check_typed_map_section<T>(bytes_of(text)));
}

constexpr std::string_view kScene =
    R"({"atmosphere":{"sky":[90,140,250],"horizon":[200,210,220],"light":0.75,"fog_start":8.0,"fog_end":96.0,)"
    R"("render_distance":128.0,"acoustics":{"propagation":true,"sound_speed":343.0,"reflection_range":40.0,)"
    R"("echo_gain":0.5,"reverb_gain":0.25,"decay_seconds":1.5,"damping_hz":8000.0}},"ambience":{}})";

constexpr world::WorldBounds kBounds{{0, 0, 0}, {64, 64, 64}};

std::vector<defs::Definition> fixture_definitions() {
    namespace fx = defs::fixtures;
    std::vector<defs::Definition> out;
    out.emplace_back(fx::first_of<defs::HumanoidDef>());
    out.emplace_back(fx::first_of<defs::MovementDef>());
    // Two teams, so that two players can take opposite sides.
    auto first = fx::first_of<defs::TeamDef>();
    auto second = first;
    second.id += ".second";
    second.label += " II";
    out.emplace_back(std::move(first));
    out.emplace_back(std::move(second));
    out.emplace_back(defs::Box<defs::WeaponDef>(fx::rifle()));
    return out;
}

// The canonical manifest of one module that owns the fixture's definitions
// and asks for the player's models and the rifle's models (one voxel model
// serves every model role), with the scene's environment and ambience and no
// client mods.
assets::testing::ManifestFixture manifest_of(const defs::Scene& scene) {
    auto f = assets::testing::manifest_fixture();
    auto& m = f.manifest;
    m.environment = scene.atmosphere;
    m.ambience = scene.ambience;
    auto& c = m.composition;
    c.definitions = fixture_definitions();
    defs::PublicMod& mod = c.mods.front();
    std::set<std::string> owners;
    for (const auto& d : c.definitions) owners.insert(std::string(defs::definition_role(d)));
    mod.metadata.provides.clear();
    for (const auto& id : owners) mod.metadata.provides.push_back({id, true});
    mod.capabilities.assign(owners.begin(), owners.end());
    c.capabilities.clear();
    for (const auto& id : owners) c.capabilities[id] = {0};
    // The native presentation draws a player from these parts and a muzzle
    // flash; the module declares them next to the head.
    for (const char* name : {"player.torso.model", "player.leg.model", "player.arms.model", "effect.muzzle.model",
                             "weapon.rifle.model"}) {
        mod.metadata.roles.push_back(defs::RolePattern{name, std::nullopt, std::nullopt, defs::AssetKind::Model});
    }
    defs::AssetRoleTable table;
    for (const auto& pattern : mod.metadata.roles) {
        for (const auto& name : defs::expand_role_pattern(pattern, c.definitions)) {
            (void)defs::add_asset_role(table, name, pattern.kind);
        }
    }
    (void)defs::add_weapon_model_roles(table, c.definitions);
    c.roles.clear();
    const auto model = f.objects.at(m.entries.at("player.head.model").hash);
    for (const auto& [name, kind] : table.roles) {
        c.roles.emplace(name, kind);
        if (!m.entries.contains(name)) m.entries[name] = f.add(model, defs::ArtifactKind::Model);
    }
    f.bind();
    return f;
}

std::vector<std::uint8_t> description_payload(const defs::Scene& scene) {
    auto world = world::World::create(kBounds);
    (void)world->set_materials({world::Material{"stone"}});
    map::MapDocument document;
    document.info = read_section<defs::Info>(
        R"({"name":"floor","title":"Floor","description":"","authors":[],"license":null,"origins":[]})");
    document.scene = scene;
    auto encoder = map::NativeMapEncoder::create(std::move(*world), map::PayloadKind::MapDescription);
    auto builder = map::begin_document_sections(encoder->world(), std::move(document), 1ull << 30,
                                                world::loading_ledger());
    encoder->attach_document(std::move(*builder));
    while (!map::encode_native_map(*encoder, 64)) {
    }
    return std::move(*map::finish_native_map(std::move(*encoder)));
}

std::vector<std::uint8_t> snapshot_payload() {
    map::test::SnapshotBuilder b;
    b.bounds = kBounds;
    b.interest = world::TerrainBox{{0, 0, 0}, {64, 64, 64}};
    // One page with a solid floor at y = 0.
    b.add_page({0, 0, 0}, map::test::page_payload(16, 32, 16, [](std::uint64_t i) {
        const std::uint64_t y = (i / 16) % 32;
        return y == 0 ? world::Voxel{0x03'80'80'80u, 0} : world::Voxel{};
    }, false));
    return b.build();
}

JoinFixture build() {
    JoinFixture f;
    const auto scene = read_section<defs::Scene>(kScene);
    auto manifest = manifest_of(scene);
    f.manifest = bytes_of(assets::canonical_manifest_bytes(manifest.manifest));
    for (const auto& [key, ref] : manifest.manifest.entries) {
        f.required.emplace(ref.hash, manifest.objects.at(ref.hash));
    }
    f.content = net::session_content_of(manifest.manifest);
    f.description = description_payload(scene);
    f.snapshot = snapshot_payload();

    auto& d = f.served.description;
    d.capacity = 16;
    d.session = 4242;
    d.social_epoch = 1;
    d.epoch = 7;
    d.revision = 7;
    d.world_min = kBounds.min;
    d.world_max = kBounds.max;
    d.interest_max = {64, 64, 64};
    d.description_length = static_cast<std::uint32_t>(f.description.size());
    d.description_hash = crypto::sha256(f.description);
    d.snapshot_length = static_cast<std::uint32_t>(f.snapshot.size());
    d.snapshot_hash = crypto::sha256(f.snapshot);
    d.manifest_hash = crypto::sha256(f.manifest);
    d.manifest_length = static_cast<std::uint32_t>(f.manifest.size());
    d.body.position = world::Position{{32, 1, 32}, {0.5f, 0.0f, 0.5f}};
    d.body.grounded = true;
    for (const auto* object : {&f.manifest, &f.description, &f.snapshot}) {
        f.served.objects[crypto::sha256(*object)] = *object;
    }
    for (const auto& [hash, bytes] : manifest.objects) f.served.objects[hash] = bytes;
    f.served.objective.session = d.session;
    f.served.objective.epoch = d.epoch;
    f.served.objective.record.teams.resize(2);
    f.served.objective.anchor_present.assign(2, false);
    f.served.objective.flag_present.assign(2, false);
    auto& s = f.served.state;
    s.session = d.session;
    s.epoch = d.epoch;
    s.revision = 7;
    s.revision_floor = 7;
    s.in_play = true;
    s.own_body = d.body;
    s.combat = protocol::CombatState::initial(1);
    return f;
}

}  // namespace

const JoinFixture& join_fixture() {
    static const JoinFixture fixture = build();
    return fixture;
}

}  // namespace tovek::test
