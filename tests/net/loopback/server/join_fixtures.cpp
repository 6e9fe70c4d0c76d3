#include "net/loopback/server/join_fixtures.hpp"

#include <set>

#include "assets/manifest/composition_check.hpp"
#include "assets/manifest/manifest_text.hpp"
#include "assets/manifest_fixture.hpp"
#include "defs/content_roles.hpp"
#include "defs/definition.hpp"
#include "defs/definition_fixtures.hpp"
#include "defs/weather_roles.hpp"
#include "map/document_sections.hpp"
#include "map/native_encoder.hpp"
#include "map/snapshot_builder.hpp"
#include "map/lz4_body.hpp"
#include "map/region_snapshot.hpp"
#include "map/typed_sections.hpp"
#include "map/water_section.hpp"
#include "net/loopback/server/match_models.hpp"
#include "net/loopback/server/match_world.hpp"
#include "net/session/manifest_content_load.hpp"
#include "platform/crypto/sha256.hpp"
#include "support/test_humanoid.hpp"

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

// Where the i-th scaled target stands: in a block of 9 x 8 x 12 cells
// straight ahead of the first team's spawn (a new view looks along +z), far
// enough that the whole block is in view; past 864 targets they share cells.
world::Position target_spot(std::size_t i) {
    const std::size_t cell = i % 864;
    return world::Position{{static_cast<std::int64_t>(28 + cell % 9), static_cast<std::int64_t>(1 + (cell / 9) % 8),
                            static_cast<std::int64_t>(50 + cell / 72)},
                           {0.5f, 0.0f, 0.5f}};
}

// The i-th scaled target's own model: one voxel of its own colour.
std::vector<std::uint8_t> target_model(std::size_t i) {
    using namespace assets::testing;
    ModelSpec spec;
    spec.sx = spec.sy = spec.sz = 1;
    spec.voxels.push_back({0, 0, 0, 0x3F, static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8),
                           static_cast<std::uint8_t>(i >> 16)});
    return model_payload(spec).b;
}

std::vector<defs::Definition> fixture_definitions(const FixtureVariant& variant) {
    namespace fx = defs::fixtures;
    std::vector<defs::Definition> out;
    // The figure the server poses hit boxes from: the shared test humanoid,
    // whose boxes hang from their joints the way a body poses them.
    auto humanoid = fx::first_of<defs::HumanoidDef>();
    const auto figure = test_humanoid();
    humanoid.head = figure.head;
    humanoid.torso = figure.torso;
    humanoid.arms = figure.arms;
    humanoid.legs = figure.legs;
    humanoid.foot_height = figure.foot_height;
    if (variant.humanoid) out.emplace_back(std::move(humanoid));
    if (variant.movement) out.emplace_back(fx::first_of<defs::MovementDef>());
    // Two teams, so that two players can take opposite sides.
    auto first = fx::first_of<defs::TeamDef>();
    const std::string first_team = variant.local_match ? "red" : first.id;
    auto second = first;
    if (variant.local_match) {
        first = defs::TeamDef{"red", "Red", {200, 40, 40}};
        second = defs::TeamDef{"blue", "Blue", {40, 90, 220}};
    } else {
        second.id += ".second";
        second.label += " II";
    }
    out.emplace_back(std::move(first));
    out.emplace_back(std::move(second));
    for (std::size_t t = 2; t < variant.teams; ++t) {
        const auto n = std::to_string(t);
        out.emplace_back(defs::TeamDef{"team." + n, "Team " + n,
                                       {static_cast<std::uint8_t>(t), 120, static_cast<std::uint8_t>(255 - t)}});
    }
    // The tools a match script plays with, the three guns first: a rifle
    // that kills in two hits with ten rounds, a submachine gun, a shotgun,
    // then building blocks, a spade and a timed grenade.
    auto rifle = fx::rifle();
    rifle.magazine = 10;
    rifle.damage = 50;
    rifle.view.fov = variant.rifle_view_fov;
    auto smg = fx::rifle();
    smg.id = smg.label = "smg";
    smg.magazine = 30;
    smg.damage = 20;
    smg.interval = 4;
    auto shotgun = fx::rifle();
    shotgun.id = shotgun.label = "shotgun";
    shotgun.magazine = 6;
    shotgun.pellets = 8;
    shotgun.damage = 12;
    shotgun.automatic = false;
    auto block = fx::block_tool();
    block.id = block.label = "block";
    block.range = 6;
    if (variant.model_at_face_cap) block.colorize = true;
    auto smoke = fx::smoke_grenade();
    std::vector<defs::WeaponDef> weapons{rifle, smg, shotgun, block, fx::spade(), fx::grenade()};
    if (variant.local_match) {
        // Each tool drawn by its own model alone, named as a player reads
        // it; placed blocks take the palette's colour; smoke is offered
        // beside the grenade.
        const char* labels[] = {"Rifle", "SMG", "Shotgun", "Block", "Spade", "Grenade"};
        for (std::size_t i = 0; i < weapons.size(); ++i) {
            weapons[i].label = labels[i];
            weapons[i].view.parts.clear();
            if (weapons[i].view.sight) weapons[i].view.sight->parts.clear();
        }
        weapons[3].colorize = true;
        // The spade is the match's shared digging tool, held with the melee
        // key, not a sidearm.
        weapons[4].loadout = defs::LoadoutSlot::Shared;
        smoke.label = "Smoke";
        smoke.loadout = defs::LoadoutSlot::Throwable;
        smoke.magazine = 2;
        // Every tool that aims shows where: a white cross for the block and
        // the spade, a ring for what is thrown (the guns keep the rifle's
        // dot).
        const defs::ReticleDef cross{defs::ReticleShape::Cross, 6, 1, 2, {255, 255, 255, 230}, 1, false};
        const defs::ReticleDef ring{defs::ReticleShape::Ring, 7, 1, 0, {255, 255, 255, 230}, 1, false};
        weapons[3].view.reticle = cross;
        weapons[4].view.reticle = cross;
        weapons[5].view.reticle = ring;
        smoke.view.reticle = ring;
    }
    for (auto& weapon : weapons) out.emplace_back(defs::Box<defs::WeaponDef>(std::move(weapon)));
    if (variant.rain_and_smoke || variant.clouds || variant.local_match) out.emplace_back(defs::Box<defs::WeaponDef>(std::move(smoke)));
    if (variant.launcher) out.emplace_back(defs::Box<defs::WeaponDef>(fx::launcher()));
    if (variant.local_match) {
        // The full map and the minimap: enemies shown once spotted, bases
        // and flags always.
        defs::Navigation nav;
        nav.id = std::string(local_match_content::kNavigation);
        nav.label = "Navigation";
        nav.share_with_team = true;
        nav.range = 96;
        nav.sight_angle = 90;
        nav.hold_ticks = 180;
        nav.fade_ticks = 60;
        nav.enemy_players = defs::EnemyVisibility::Spotted;
        nav.enemy_anchors = defs::EnemyVisibility::Always;
        nav.enemy_markers = defs::EnemyVisibility::Always;
        nav.anchor_label = "Base";
        nav.marker_label = "Flag";
        out.emplace_back(std::move(nav));
    }
    for (std::size_t i = 0; i < variant.scaled.pattern_definitions; ++i) {
        out.emplace_back(defs::NamedDef{std::string(kPatternSystem), scaled_name(kPatternSystem, i), "Member"});
    }
    for (std::size_t i = 0; i < variant.scaled.target_models; ++i) {
        const std::string id = scaled_name("target", i);
        out.emplace_back(defs::DamageableTargetDef{id, "Target", world::EncodedPosition::from_position(target_spot(i)),
                                                   first_team, id + ".model", 100});
    }
    return out;
}

// Pieces of the block that fly where one is dug, broken, shot or placed,
// in its own colour.
defs::TerrainEffects terrain_effects(const std::string& model) {
    defs::Burst chips;
    chips.model = model;
    chips.count = 8;
    chips.lifetime_ms = 700;
    chips.size = {0.06f, 0.16f};
    chips.speed = 2.5f;
    chips.lift = 2.0f;
    chips.gravity = 9.0f;
    chips.bounce = 0.3f;
    chips.spread = 1.0f;
    chips.voxel_color = true;
    chips.settle = true;
    defs::Burst rubble = chips;
    rubble.count = 16;
    rubble.size = {0.1f, 0.25f};
    defs::Burst dust = chips;
    dust.count = 4;
    dust.speed = 1.0f;
    return defs::TerrainEffects{{rubble}, {rubble}, {chips}, {dust}};
}

// The canonical manifest of one module that owns the fixture's definitions
// and asks for the player's models and the rifle's models (one voxel model
// serves every model role), with the scene's environment and ambience and no
// client mods.
// One profile of steady rain under the scene's own sky and fog.
defs::Weather rainy_weather(const defs::Scene& scene) {
    defs::Weather w;
    w.initial = "rain";
    defs::WeatherProfile& p = w.profiles["rain"];
    p.values.sky = scene.atmosphere.sky;
    p.values.horizon = scene.atmosphere.horizon;
    p.values.fog_start = scene.atmosphere.fog_start;
    p.values.fog_end = scene.atmosphere.fog_end;
    p.values.wind = {1.0f, 0.5f};
    p.values.rain = 0.8f;
    p.values.light = 0.75f;
    p.hold_seconds = {600, 1200};
    p.blend_seconds = {60, 120};
    defs::WeatherRain rain;
    rain.radius = 12.0f;
    rain.height = 10.0f;
    rain.speed = 12.0f;
    rain.drops_per_second = 2000.0f;
    rain.max_particles = 2000;
    rain.size = {0.04f, 0.5f, 0.04f};
    rain.splash_size = 0.3f;
    rain.splash_seconds = 0.2f;
    w.rain = rain;
    return w;
}

// The shared model near the face cap a native model may have, within the
// size a model artifact may take: voxels apart from each other on a grid of
// every other cell, each showing its six faces (28 x 28 x 27 of them:
// 127,008 faces, 508,032 vertices, 148 KB).
void face_cap_model(assets::testing::ManifestFixture& f) {
    using namespace assets::testing;
    ModelSpec spec;
    spec.sx = spec.sy = 56;
    spec.sz = 54;
    for (std::uint16_t z = 0; z < 54; z += 2)
        for (std::uint16_t y = 0; y < 56; y += 2)
            for (std::uint16_t x = 0; x < 56; x += 2)
                spec.voxels.push_back({x, y, z, 0x3F, static_cast<std::uint8_t>(x * 4), static_cast<std::uint8_t>(y * 4), 200});
    f.manifest.entries["player.head.model"] = f.add(model_payload(spec).b, defs::ArtifactKind::Model);
}

// The rain under a deck of clouds covering the whole sky, 40 cells above
// the floor, whose shadow darkens what lies under it.
defs::Weather cloudy_weather(const defs::Scene& scene) {
    defs::Weather w = rainy_weather(scene);
    w.profiles["rain"].values.clouds = 1.0f;
    defs::Clouds clouds;
    clouds.spacing = 10.0f;
    clouds.height = 40.0f;
    clouds.span = 64.0f;
    clouds.size = {12.0f, 2.0f, 12.0f};
    clouds.fronts = false;
    clouds.shadow_darkening = 0.5f;
    w.clouds = clouds;
    return w;
}

assets::testing::ManifestFixture manifest_of(const defs::Scene& scene, const FixtureVariant& variant) {
    auto f = assets::testing::manifest_fixture();
    auto& m = f.manifest;
    m.environment = scene.atmosphere;
    m.ambience = scene.ambience;
    if (variant.clouds) {
        m.weather = cloudy_weather(scene);
    } else if (variant.rain_and_smoke || variant.local_match) {
        m.weather = rainy_weather(scene);
        scale_weather(*m.weather, variant.scaled);
    }
    if (variant.large_model) {
        using namespace assets::testing;
        m.entries["player.head.model"] =
            f.add(model_payload(ModelSpec{.sx = 82, .sy = 82, .sz = 82, .voxels = shell_voxels(82, 82, 82)}).b,
                  defs::ArtifactKind::Model);
    }
    if (variant.model_at_face_cap) face_cap_model(f);
    auto& c = m.composition;
    c.definitions = fixture_definitions(variant);
    // Tornadoes are raised by the environment's provider: the module
    // defines it.
    if (m.weather && !m.weather->tornadoes.empty()) {
        c.definitions.emplace_back(
            defs::Box<defs::EnvironmentDef>(defs::EnvironmentDef{"environment", "Environment", false, rainy_weather(scene)}));
    }
    defs::PublicMod& mod = c.mods.front();
    std::set<std::string> owners;
    for (const auto& d : c.definitions) owners.insert(std::string(defs::definition_role(d)));
    mod.metadata.provides.clear();
    for (const auto& id : owners) mod.metadata.provides.push_back({id, true});
    mod.capabilities.assign(owners.begin(), owners.end());
    c.capabilities.clear();
    for (const auto& id : owners) c.capabilities[id] = {0};
    // A player who joins chooses a team first, with the keyboard or the
    // mouse, as on a real server; the HUD names the match.
    defs::SelectionUi selection;
    selection.team_title = "Team";
    selection.weapon_title = "Weapon";
    selection.on_join = true;
    mod.metadata.presentation.ui.selection = selection;
    mod.metadata.presentation.ui.title = variant.local_match ? std::string(local_match_content::kMapName) : "Floor";
    if (variant.local_match) {
        // Sixteen colours in two rows of eight for the block tool to step
        // through; the bright yellow is selected at start. Black-keyed
        // clothes show each player's team colour.
        defs::Palette palette;
        palette.label = "Blocks";
        palette.colors = {{235, 235, 235}, {200, 40, 40}, {240, 200, 40}, {60, 170, 70},
                          {40, 90, 220}, {150, 70, 190}, {240, 130, 40}, {120, 85, 55},
                          {40, 40, 40}, {255, 150, 170}, {250, 240, 150}, {150, 220, 120},
                          {130, 200, 240}, {200, 160, 230}, {160, 160, 160}, {90, 60, 35}};
        palette.columns = 8;
        palette.selected = 2;
        mod.metadata.presentation.palette = palette;
        mod.metadata.presentation.player_black_key = true;
    }
    mod.metadata.presentation.ui.score_label = "Score";
    mod.metadata.presentation.ui.rounds_label = "Rounds";
    mod.metadata.presentation.ui.death_label = "You died";
    mod.metadata.presentation.ui.respawn_label = "Respawning";
    mod.metadata.presentation.ui.elements.push_back(
        defs::HudElement{defs::hud::Loadout{"HEALTH", "AMMO", "BLOCKS", "GRENADES"}});
    if (variant.local_match) {
        // What a real match declares beside: kills and deaths on the
        // scoreboard, an air meter for a swimmer, and what digging, building
        // and shots do to the terrain.
        mod.metadata.presentation.ui.scoreboard = defs::ScoreboardUi{"KILLS", "DEATHS", false};
        mod.metadata.presentation.ui.elements.push_back(defs::HudElement{defs::hud::Air{"AIR"}});
        mod.metadata.presentation.terrain_effects = terrain_effects("effect.debris.model");
    }
    // What the match reports of shots, hits and kills: the local match with
    // particles of their own, the others with the muzzle's model for all.
    mod.metadata.presentation.events =
        variant.local_match ? match_events("effect.spark.model", "effect.debris.model", "effect.fire.model")
                            : match_events("effect.muzzle.model", "effect.muzzle.model", "effect.muzzle.model");
    // The native presentation draws a player from these parts, a muzzle
    // flash and each weapon's model; the module declares them next to the
    // head.
    std::vector<std::string> models{"player.torso.model", "player.leg.model", "player.arms.model",
                                    "effect.muzzle.model"};
    if (variant.local_match) {
        for (const char* particle : {"effect.spark.model", "effect.debris.model", "effect.fire.model"})
            models.emplace_back(particle);
    }
    for (const auto& d : c.definitions) {
        if (const auto* w = defs::payload_if<defs::WeaponDef>(d)) models.push_back("weapon." + w->id + ".model");
    }
    for (const auto& name : models) {
        mod.metadata.roles.push_back(defs::RolePattern{name, std::nullopt, std::nullopt, defs::AssetKind::Model});
    }
    defs::AssetRoleTable table;
    for (const auto& pattern : mod.metadata.roles) {
        for (const auto& name : defs::expand_role_pattern(pattern, c.definitions)) {
            (void)defs::add_asset_role(table, name, pattern.kind);
        }
    }
    (void)defs::add_weapon_model_roles(table, c.definitions);
    (void)defs::add_target_model_roles(table, c.definitions);
    for (std::size_t i = 0; i < variant.scaled.target_models; ++i) {
        m.entries[scaled_name("target", i) + ".model"] = f.add(target_model(i), defs::ArtifactKind::Model);
    }
    // The pattern over the named definitions comes after the table: its
    // roles stay undeclared.
    if (variant.scaled.pattern_definitions != 0) {
        mod.metadata.roles.push_back(defs::RolePattern{std::string(kPatternRole), std::string(kPatternSystem),
                                                       std::nullopt, defs::AssetKind::Model});
    }
    c.roles.clear();
    const auto model = f.objects.at(m.entries.at("player.head.model").hash);
    for (const auto& [name, kind] : table.roles) {
        c.roles.emplace(name, kind);
        const auto own = variant.local_match ? local_match::model_for_role(name) : std::nullopt;
        if (own) {
            m.entries[name] = f.add(*own, defs::ArtifactKind::Model);
        } else if (!m.entries.contains(name)) {
            m.entries[name] = f.add(model, defs::ArtifactKind::Model);
        }
    }
    if (m.weather) {
        for (const auto& [name, audio] : defs::weather_asset_roles(*m.weather)) {
            m.entries[name] = audio ? f.add(assets::testing::audio_payload().b, defs::ArtifactKind::Audio)
                                    : f.add(model, defs::ArtifactKind::Model);
        }
    }
    // Each map ambience plays its own sound.
    if (!m.ambience.empty()) {
        const auto sound = f.add(assets::testing::audio_payload().b, defs::ArtifactKind::Audio);
        for (const auto& [id, ambience] : m.ambience) m.entries[*defs::map_audio_asset_id(id)] = sound;
    }
    f.bind();
    return f;
}

std::vector<std::uint8_t> description_payload(const defs::Scene& scene, bool local_match) {
    auto world = world::World::create(kBounds);
    (void)world->set_materials({world::Material{"stone"}});
    map::MapDocument document;
    document.info = read_section<defs::Info>(
        local_match
            ? R"({"name":"harbour","title":"Harbour","description":"","authors":[],"license":null,"origins":[]})"
            : R"({"name":"floor","title":"Floor","description":"","authors":[],"license":null,"origins":[]})");
    document.scene = scene;
    auto encoder = map::NativeMapEncoder::create(std::move(*world), map::PayloadKind::MapDescription);
    auto builder = map::begin_document_sections(encoder->world(), std::move(document), 1ull << 30,
                                                world::loading_ledger());
    encoder->attach_document(std::move(*builder));
    while (!map::encode_native_map(*encoder, 64)) {
    }
    return std::move(*map::finish_native_map(std::move(*encoder)));
}

// A floor over the whole map at y = 0 and a short wall across z = 34 in
// front of the first team's spawn; open above.
world::Voxel fixture_voxel(std::uint64_t x, std::uint64_t y, std::uint64_t z) {
    if (y == 0) return {0x01'80'80'80u, 0};
    if (z == 34 && x >= 29 && x <= 34 && y <= 4) return {0x01'50'60'a0u, 0};
    return {};
}

constexpr std::uint64_t kPageWidth = 16;
constexpr std::uint64_t kPageHeight = 32;

// The world's terrain as a region snapshot, and its water when it has any.
std::vector<std::uint8_t> snapshot_payload(const world::World& w) {
    map::test::SnapshotBuilder b;
    b.bounds = kBounds;
    b.interest = world::TerrainBox{{0, 0, 0}, {64, 64, 64}};
    // The bottom layer of pages holds every solid cell; pages go in tree
    // order (z before x at this size). The upper layer stays open.
    for (std::uint64_t pz = 0; pz < 64 / kPageWidth; ++pz) {
        for (std::uint64_t px = 0; px < 64 / kPageWidth; ++px) {
            auto raw = map::test::page_payload(kPageWidth, kPageHeight, kPageWidth, [&](std::uint64_t i) {
                const world::Cell3 cell{static_cast<std::int64_t>(px * kPageWidth + i % kPageWidth),
                                        static_cast<std::int64_t>((i / kPageWidth) % kPageHeight),
                                        static_cast<std::int64_t>(pz * kPageWidth + i / (kPageWidth * kPageHeight))};
                return w.voxel_at(cell).value_or(world::Voxel{});
            }, false);
            const world::TerrainCell origin{px * kPageWidth, 0, pz * kPageWidth};
            if (auto packed = map::compress_if_shorter(raw)) {
                b.add_page(origin, std::move(*packed), map::kRegionLz4);
            } else {
                b.add_page(origin, std::move(raw));
            }
        }
    }
    if (w.region_count > 0) {
        auto writer = map::WaterWriter::for_world(w);
        for (;;) {
            const auto done = writer->step();
            if (!done || *done) break;
        }
        for (const auto& chunk : writer->chunks()) b.water.insert(b.water.end(), chunk.begin(), chunk.end());
    }
    return b.build();
}

world::World fixture_world() {
    auto w = world::World::create(kBounds);
    (void)w->set_materials({world::Material{"stone"}});
    for (std::uint64_t z = 0; z < 64; ++z) {
        for (std::uint64_t y = 0; y < kPageHeight; ++y) {
            for (std::uint64_t x = 0; x < 64; ++x) {
                const auto v = fixture_voxel(x, y, z);
                if (v.value == 0) continue;
                (void)w->set_voxel({static_cast<std::int64_t>(x), static_cast<std::int64_t>(y),
                                    static_cast<std::int64_t>(z)},
                                   v.value | std::uint64_t{v.material} << 32);
            }
        }
    }
    return std::move(*w);
}

// The fixtures' content keeps its charge for as long as the fixture lives:
// a measured ledger of its own with room for any of them.
world::LoadingLedger& fixture_ledger() {
    static world::LoadingLedger ledger([] {
        constexpr std::uint64_t roomy = 1ull << 40;
        return core::Result<os::MemoryStatus>(os::MemoryStatus{roomy, roomy, roomy});
    });
    static const bool measured = ledger.refresh().ok();
    (void)measured;
    return ledger;
}

world::Position at(double x, double y, double z) {
    return *world::Position{{0, 0, 0}, {0.0f, 0.0f, 0.0f}}.translate({x, y, z});
}

JoinFixture build(const FixtureVariant& variant) {
    JoinFixture f;
    auto scene = read_section<defs::Scene>(kScene);
    scale_scene(scene, variant.scaled);
    auto manifest = manifest_of(scene, variant);
    f.manifest = bytes_of(assets::canonical_manifest_bytes(manifest.manifest));
    for (const auto& [key, ref] : manifest.manifest.entries) {
        f.required.emplace(ref.hash, manifest.objects.at(ref.hash));
    }
    if (variant.refused) {
        // The manifest's own check, as a client admits it, then the content.
        auto checked = assets::validate_composition(manifest.manifest, fixture_ledger());
        auto content = checked.ok() ? net::session_content_of(manifest.manifest, 0, fixture_ledger())
                                    : core::Result<net::SessionContent>(core::fail(checked.error()));
        if (content) {
            f.content = std::move(*content);
        } else {
            f.refusal = content.error().message();
        }
    } else {
        f.content = net::session_content_of(manifest.manifest, 0, fixture_ledger()).value();
    }
    f.description = description_payload(scene, variant.local_match);
    auto terrain = variant.local_match ? local_match::build_world(variant.harbour_water) : fixture_world();
    f.snapshot = snapshot_payload(terrain);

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
    d.body.position = variant.local_match ? at(local_match::kRedSpawn[0], local_match::kRedSpawn[1],
                                              local_match::kRedSpawn[2])
                                          : world::Position{{32, 1, 32}, {0.5f, 0.0f, 0.5f}};
    d.body.grounded = true;
    for (const auto* object : {&f.manifest, &f.description, &f.snapshot}) {
        f.served.objects[crypto::sha256(*object)] = *object;
    }
    for (const auto& [hash, bytes] : manifest.objects) f.served.objects[hash] = bytes;
    f.served.objective.session = d.session;
    f.served.objective.epoch = d.epoch;
    f.served.objective.record.teams.resize(variant.teams);
    f.served.objective.anchor_present.assign(variant.teams, false);
    f.served.objective.flag_present.assign(variant.teams, false);
    for (std::size_t i = 0; i < variant.scaled.target_models; ++i) {
        f.served.objective.record.targets.push_back(protocol::TargetState{target_spot(i), 100});
    }
    auto& s = f.served.state;
    s.session = d.session;
    s.epoch = d.epoch;
    s.revision = 7;
    s.revision_floor = 7;
    s.in_play = true;
    s.own_body = d.body;
    s.combat = protocol::CombatState::initial(f.content.weapons());

    auto& m = f.match;
    m.content = f.content;
    m.world = std::move(terrain);
    m.session = d.session;
    m.epoch = d.epoch;
    m.revision = d.revision;
    // The first team spawns facing the wall, the second to the side; the
    // flags stand at either end of the lane x = 24.5.
    m.spawns = {at(32.5, 1.0, 32.5), at(40.5, 1.0, 24.5)};
    m.bases = {at(24.5, 1.0, 7.5), at(24.5, 1.0, 56.5)};
    name_match_events(m, 0);
    // The roster names the game played, under the map's name that heads
    // the scoreboard.
    m.title = variant.local_match ? std::string(local_match_content::kGameTitle) : "Floor";
    if (variant.local_match) {
        // Both teams spawn facing +z (where a new view looks) over open
        // ground; the flags stand at the far corners.
        using namespace local_match;
        m.spawns = {at(kRedSpawn[0], kRedSpawn[1], kRedSpawn[2]), at(kBlueSpawn[0], kBlueSpawn[1], kBlueSpawn[2])};
        m.bases = {at(kRedBase[0], kRedBase[1], kRedBase[2]), at(kBlueBase[0], kBlueBase[1], kBlueBase[2])};
        f.map_name = std::string(local_match_content::kMapName);
    }
    if (variant.rain_and_smoke || variant.clouds || variant.local_match) {
        // The one profile, from its start: steady rain.
        s.weather = protocol::WeatherState{};
        m.weather = s.weather;
    }
    return f;
}

}  // namespace

const JoinFixture& join_fixture() {
    static const JoinFixture fixture = build({});
    return fixture;
}

JoinFixture join_fixture(const FixtureVariant& variant) { return build(variant); }

std::vector<std::uint8_t> description_with_scene(const defs::Scene& scene) { return description_payload(scene, false); }

}  // namespace tovek::test
