#include "present/presentation_builder.hpp"

#include <gtest/gtest.h>

#include "defs/native_presentation.hpp"
#include "defs/content_roles.hpp"

#include <set>
#include "definition_fixtures.hpp"
#include "support/heap_counters.hpp"

namespace tovek::present {
namespace {

std::string outcome(const auto& r) { return r.ok() ? std::string("ok") : r.error().message(); }

// What a built presentation holds on the heap and what the ledger charged
// for it, while it lives.
struct Held {
    std::int64_t taken = 0;
    std::int64_t charged = 0;
};

// malloc rounds each block up by less than this.
constexpr std::int64_t kBlockRounding = 16;

defs::WeaponDef bare_weapon(std::string id) {
    defs::WeaponDef w = defs::fixtures::rifle();
    w.id = std::move(id);
    w.view.parts.clear();
    w.view.sight.reset();
    w.aim.reset();
    return w;
}

// Teams red and blue, weapons rifle, pick and axe, movement and humanoid,
// one enabled module; every native role declared and prepared.
struct Content {
    defs::ClientComposition c;
    RoleMaps roles;
    // Half of the least figure is the capacity; the first measurement,
    // taken for the composition check, may find room of its own.
    std::uint64_t capacity = std::uint64_t{1} << 30;
    std::optional<std::uint64_t> check_capacity;
    mutable std::size_t measurements = 0;
    mutable world::LoadingLedger ledger{[this] {
        const std::uint64_t room = measurements++ == 0 && check_capacity ? *check_capacity : capacity;
        return core::Result<os::MemoryStatus>(os::MemoryStatus{2 * room, 2 * room, 2 * room});
    }};

    Content() {
        c.presentation = std::string(defs::kPresentationContract);
        c.definitions = {defs::TeamDef{"red", "Red", {}}, defs::TeamDef{"blue", "Blue", {}},
                         defs::Box<defs::WeaponDef>(bare_weapon("rifle")),
                         defs::Box<defs::WeaponDef>(bare_weapon("pick")),
                         defs::Box<defs::WeaponDef>(bare_weapon("axe")),
                         defs::fixtures::first_of<defs::MovementDef>(),
                         defs::fixtures::first_of<defs::HumanoidDef>()};
        defs::PublicMod m;
        m.enabled = true;
        m.metadata.id = "a.b/1";
        m.hash = "sha256:" + std::string(64, 'a');
        c.mods = {m, m};
        c.mods[1].metadata.id = "a.c/1";
        c.mods[1].hash = "sha256:" + std::string(64, 'b');
        // The first module owns every definition.
        std::set<std::string> owners;
        for (const defs::Definition& d : c.definitions) owners.insert(std::string(defs::definition_role(d)));
        for (const std::string& id : owners) {
            c.mods[0].metadata.provides.push_back({id, true});
            c.mods[0].capabilities.push_back(id);
            c.capabilities[id] = {0};
        }
        std::size_t next = 0;
        for (auto name : {"player.head.model", "player.torso.model", "player.leg.model", "player.arms.model",
                          "effect.muzzle.model", "weapon.rifle.model", "weapon.pick.model", "weapon.axe.model"}) {
            roles.models[name] = next++;
        }
        for (auto name : {"player.head.model", "player.torso.model", "player.leg.model", "player.arms.model",
                          "effect.muzzle.model", "weapon.rifle.model", "weapon.pick.model", "weapon.axe.model"}) {
            declare(name, defs::AssetKind::Model);
        }
    }
    // A role the first module declares; the role table follows from the
    // declarations as a server composes it.
    void declare(std::string name, defs::AssetKind kind) {
        c.mods[0].metadata.roles.push_back(defs::RolePattern{std::move(name), std::nullopt, std::nullopt, kind});
        defs::AssetRoleTable table;
        for (const auto& m : c.mods) {
            for (const auto& part : defs::active_parts(m)) {
                for (const auto& p : *part.roles) {
                    for (const auto& n : defs::expand_role_pattern(p, c.definitions)) {
                        ASSERT_TRUE(defs::add_asset_role(table, n, p.kind).ok());
                    }
                }
            }
        }
        ASSERT_TRUE(defs::add_weapon_model_roles(table, c.definitions).ok());
        c.roles.clear();
        for (const auto& [n, k] : table.roles) c.roles.emplace(n, k);
    }
    defs::Presentation& presentation(std::size_t module) { return c.mods[module].metadata.presentation; }
    core::Result<PlayerPresentation> build() const {
        defs::Environment environment;
        environment.light = 1.0f;
        environment.fog_end = 64.0f;
        environment.render_distance = 128.0f;
        return make_player_presentation(c, environment, roles, ledger);
    }
};

TEST(PlayerPresentationBuild, NativeRolesResolveAndAMissingOneNamesItself) {
    Content ok;
    auto p = ok.build();
    ASSERT_EQ(outcome(p), "ok");
    EXPECT_EQ(p->teams.size(), 2u);
    EXPECT_EQ(p->weapons.size(), 3u);
    EXPECT_EQ(p->weapon_models, (std::vector<ModelId>{5, 6, 7}));
    // Undeclared crouched parts fall back to the standing ones.
    EXPECT_EQ(p->body_models.crouched_torso, p->body_models.torso);
    EXPECT_EQ(p->muzzle_model, 4u);

    Content missing;
    missing.roles.models.erase("weapon.rifle.model");
    EXPECT_EQ(outcome(missing.build()), "presentation requires model role weapon.rifle.model");

    // Content without teams, or without weapons, has no player to present:
    // the binding of the native roles, which runs first, refuses it whole.
    auto is_team = [](const defs::Definition& d) { return std::holds_alternative<defs::TeamDef>(d); };
    auto is_weapon = [](const defs::Definition& d) {
        return std::holds_alternative<defs::Box<defs::WeaponDef>>(d);
    };
    for (const bool teams : {false, true}) {
        Content without;
        std::erase_if(without.c.definitions,
                      [&](const defs::Definition& d) { return teams ? is_team(d) : is_weapon(d); });
        EXPECT_EQ(outcome(without.build()), "native presentation requires team and weapon definitions") << teams;
    }
}

// The supplies' and targets' tables are as long as the composition makes
// them: what they hold (measured by the allocator, not by the builder's own
// sums) is paid for before they are made, for as long as the presentation
// lives, and without room for them the presentation is not made.
TEST(PlayerPresentationBuild, TheSuppliesAndTargetsTablesArePaidForBeforeTheyAreMade) {
    const auto compose = [](Content& k, std::size_t count) {
        const defs::MapSupplyDef supply{"gold", "Gold", {{4, 2, 3}, {0, 0, 0}}, "map.supply.gold", 1,
                                        defs::ResourcePayload{5}, 60};
        k.c.definitions.push_back(defs::fixtures::first_of<defs::ResourceBankDef>());
        for (std::size_t i = 0; i < count; ++i) {
            defs::DamageableTargetDef t;
            t.id = t.label = "target" + std::to_string(i);
            t.team = "blue";
            t.model = "target.model";
            t.max_health = 10;
            k.c.definitions.push_back(t);
            auto s = supply;
            s.id = "supply" + std::to_string(i);
            k.c.definitions.push_back(s);
        }
        for (const defs::Definition& d : k.c.definitions) {
            const std::string id(defs::definition_role(d));
            if (k.c.capabilities.contains(id)) continue;
            k.c.mods[0].metadata.provides.push_back({id, true});
            k.c.mods[0].capabilities.push_back(id);
            k.c.capabilities[id] = {0};
        }
        std::sort(k.c.mods[0].capabilities.begin(), k.c.mods[0].capabilities.end());
        for (const char* model : {"target.model", supply.model.c_str()}) {
            k.roles.models[model] = 9;
            k.declare(model, defs::AssetKind::Model);
        }
    };
    const auto held = [&](std::size_t count) {
        Content k;
        compose(k, count);
        const std::int64_t before = test::heap_bytes_held.load();
        const std::int64_t charged_before = static_cast<std::int64_t>(k.ledger.state().reserved);
        auto p = k.build();
        EXPECT_EQ(outcome(p), "ok");
        EXPECT_EQ(p->target_entries.size(), count);
        EXPECT_EQ(p->map_supply_models.size(), count);
        Held h{test::heap_bytes_held.load() - before,
               static_cast<std::int64_t>(k.ledger.state().reserved) - charged_before};
        p = core::fail(core::other_error("dropped"));
        EXPECT_EQ(k.ledger.state().reserved, static_cast<std::uint64_t>(charged_before)) << "given back";
        return h;
    };
    ASSERT_GT(test::heap_allocations.load(), 0u) << "the counting allocator is linked";
    // What 1,000 more of each take, against what they are charged: two
    // tables, each rounded up by malloc at most once.
    const Held small = held(1'000);
    const Held large = held(2'000);
    const std::int64_t taken = large.taken - small.taken;
    const std::int64_t charged = large.charged - small.charged;
    EXPECT_GT(taken, 0);
    EXPECT_LE(taken, charged + 2 * kBlockRounding) << "taken " << taken << " charged " << charged;

    Content tight;
    compose(tight, 1'000);
    tight.check_capacity = defs::public_composition_check_bytes(tight.c);
    tight.capacity = 1'000 * sizeof(ModelId);
    EXPECT_EQ(outcome(tight.build()), "loading memory is busy");
    EXPECT_EQ(tight.ledger.state().reserved, 0u);
}

// Each damageable target is tinted with its owner's colour, whichever of
// the teams that is.
TEST(PlayerPresentationBuild, TargetsTakeTheirOwnersColour) {
    const auto target = [](std::string id, std::string team) {
        defs::DamageableTargetDef t;
        t.id = id;
        t.label = id;
        t.team = std::move(team);
        t.model = "target.model";
        t.max_health = 10;
        return t;
    };
    {
        Content k;
        k.c.definitions[0] = defs::TeamDef{"red", "Red", {255, 0, 0}};
        k.c.definitions[1] = defs::TeamDef{"blue", "Blue", {0, 0, 255}};
        k.c.definitions.insert(k.c.definitions.begin() + 1, defs::TeamDef{"amber", "Amber", {255, 51, 0}});
        k.c.definitions.push_back(target("post", "blue"));
        k.c.definitions.push_back(target("gate", "red"));
        k.c.definitions.push_back(target("tower", "amber"));
        k.c.definitions.push_back(target("wall", "blue"));
        // The first module owns the definitions added, as it owns the rest.
        for (const defs::Definition& d : k.c.definitions) {
            const std::string id(defs::definition_role(d));
            if (k.c.capabilities.contains(id)) continue;
            k.c.mods[0].metadata.provides.push_back({id, true});
            k.c.mods[0].capabilities.push_back(id);
            k.c.capabilities[id] = {0};
        }
        std::sort(k.c.mods[0].capabilities.begin(), k.c.mods[0].capabilities.end());
        k.roles.models["target.model"] = 9;
        k.declare("target.model", defs::AssetKind::Model);
        auto p = k.build();
        ASSERT_EQ(outcome(p), "ok");
        EXPECT_EQ(p->target_entries, (std::vector<TargetEntry>{{9, {0.0f, 0.0f, 1.0f}},
                                                               {9, {1.0f, 0.0f, 0.0f}},
                                                               {9, {1.0f, 0.2f, 0.0f}},
                                                               {9, {0.0f, 0.0f, 1.0f}}}));
    }
}

// A thrown item that sticks to terrain rests as its attached model, not as
// the weapon's own; a weapon that throws nothing has no resting model.
TEST(PlayerPresentationBuild, AStuckThrownItemRestsAsItsAttachedModel) {
    Content k;
    defs::WeaponDef w = defs::fixtures::grenade();
    w.view.parts.clear();
    w.view.sight.reset();
    w.aim.reset();
    const std::string model = weapon_role(w.id, "model");
    k.roles.models[model] = 10;
    k.roles.models["weapon.grenade.stuck"] = 11;
    k.c.definitions.push_back(defs::Box<defs::WeaponDef>(std::move(w)));
    k.declare(model, defs::AssetKind::Model);
    k.declare("weapon.grenade.stuck", defs::AssetKind::Model);
    const auto p = k.build();
    ASSERT_EQ(outcome(p), "ok");
    ASSERT_EQ(p->thrown_models.size(), 4u);
    EXPECT_EQ(p->thrown_models[3], std::optional<ModelId>(11));
    EXPECT_EQ(p->thrown_models[0], std::nullopt);
}

// A weapon's own sounds must be prepared: a shield's block sound.
TEST(PlayerPresentationBuild, AShieldsBlockSoundMustBePrepared) {
    Content k;
    defs::WeaponDef w = defs::fixtures::shield();
    w.view.parts.clear();
    w.view.sight.reset();
    w.aim.reset();
    const std::string sound = weapon_role(w.id, "block.sound");
    const std::string model = weapon_role(w.id, "model");
    k.roles.models[model] = 10;
    k.c.definitions.push_back(defs::Box<defs::WeaponDef>(std::move(w)));
    k.declare(model, defs::AssetKind::Model);
    k.declare(sound, defs::AssetKind::Audio);
    k.roles.audio[sound] = 300;
    ASSERT_EQ(outcome(k.build()), "ok");

    k.roles.audio.erase(sound);
    EXPECT_EQ(outcome(k.build()), "presentation requires audio role " + sound);
}

TEST(PlayerPresentationBuild, SoundTablesAreWeaponMajorAndAMissingSoundNamesItsRole) {
    Content k;
    defs::EventDef both;
    both.id = "hit";
    both.sound = "sound.{weapon}.{team}";
    defs::EventDef plain;
    plain.id = "bell";
    plain.sound = "sound.bell";
    k.presentation(0).events = {both, plain};
    std::size_t next = 100;
    for (auto w : {"rifle", "pick", "axe"})
        for (auto t : {"red", "blue"}) k.roles.audio[std::string("sound.") + w + "." + t] = next++;
    k.roles.audio["sound.bell"] = 200;
    k.declare("sound.bell", defs::AssetKind::Audio);
    for (auto w : {"rifle", "pick", "axe"})
        for (auto t : {"red", "blue"}) k.declare(std::string("sound.") + w + "." + t, defs::AssetKind::Audio);
    k.presentation(0).player_black_key = true;
    auto p = k.build();
    ASSERT_EQ(outcome(p), "ok");
    ASSERT_EQ(p->events.size(), 2u);
    const PresentedEvent& e = p->events[0];
    EXPECT_TRUE(e.per_weapon && e.per_team);
    EXPECT_EQ(e.stride, 2u);
    ASSERT_EQ(e.sounds.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(e.sounds[i], AudioId{100 + i});
    EXPECT_EQ(p->events[1].sounds, (std::vector<std::optional<AudioId>>{AudioId{200}}));
    EXPECT_TRUE(p->player_black_key);

    k.roles.audio.erase("sound.axe.blue");
    EXPECT_EQ(outcome(k.build()), "presentation requires audio role sound.axe.blue");
}

// Events that agree on their sound pattern and weapon filter share one
// table (held once, however many events repeat it); a filter makes a table
// of its own, empty where a weapon lacks the class.
TEST(PlayerPresentationBuild, EventsWithOneSoundPatternShareOneTable) {
    Content k;
    defs::EventDef hit;
    hit.id = "hit";
    hit.sound = "sound.{weapon}.{team}";
    defs::EventDef melee = hit;
    melee.id = "melee";
    melee.weapons = defs::WeaponClass::Melee;
    std::vector<defs::EventDef> events(40, hit);
    for (std::size_t e = 0; e < events.size(); ++e) events[e].id = "hit" + std::to_string(e);
    events.push_back(melee);
    k.presentation(0).events = events;
    std::size_t next = 100;
    for (auto w : {"rifle", "pick", "axe"}) {
        for (auto t : {"red", "blue"}) {
            k.roles.audio[std::string("sound.") + w + "." + t] = next++;
            k.declare(std::string("sound.") + w + "." + t, defs::AssetKind::Audio);
        }
    }
    auto p = k.build();
    ASSERT_EQ(outcome(p), "ok");
    ASSERT_EQ(p->events.size(), 41u);
    const SoundTable& first = p->events[0].sounds;
    ASSERT_EQ(first.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(first[i], AudioId{100 + i});
    for (std::size_t e = 1; e < 40; ++e) {
        EXPECT_EQ(p->events[e].sounds, first);
        EXPECT_EQ(p->events[e].sounds.begin(), first.begin()) << "event " << e << " holds a copy";
    }
    EXPECT_EQ(p->events[40].sounds, (std::vector<std::optional<AudioId>>(6, std::nullopt)));
}

// Every sound table is paid for from the ledger before it is made, for as
// long as an event holds it: patterns that differ only in text make equal
// tables (here a filter no weapon meets leaves every entry empty), so
// sharing by pattern alone cannot bound them. So are the events' copies of
// their definitions, before any event is made.
TEST(PlayerPresentationBuild, SoundTablesArePaidForBeforeTheyAreMade) {
    constexpr std::size_t kEvents = 12;
    std::vector<defs::EventDef> events(kEvents);
    for (std::size_t e = 0; e < kEvents; ++e) {
        events[e].id = "hit" + std::to_string(e);
        events[e].sound = "sound.{weapon}.{team}." + std::to_string(e);
        events[e].weapons = defs::WeaponClass::Melee;
    }
    const auto compose = [&events](Content& k) {
        k.presentation(0).events = events;
        for (std::size_t e = 0; e < kEvents; ++e) {
            for (auto w : {"rifle", "pick", "axe"}) {
                for (auto t : {"red", "blue"}) {
                    k.declare(std::string("sound.") + w + "." + t + "." + std::to_string(e), defs::AssetKind::Audio);
                }
            }
        }
    };
    const std::size_t table = SoundTable::heap_bytes(6);
    // The presented events' copies of their definitions: each event, and
    // its sound pattern, longer than a string's own buffer.
    std::size_t copies = kEvents * sizeof(PresentedEvent);
    for (const defs::EventDef& e : events) copies += e.sound->size() + 1;
    Content k;
    compose(k);
    {
        auto p = k.build();
        ASSERT_EQ(outcome(p), "ok");
        EXPECT_EQ(p->events[3].sounds, (std::vector<std::optional<AudioId>>(6, std::nullopt)));
        EXPECT_EQ(k.ledger.state().reserved, copies + kEvents * table);
    }
    EXPECT_EQ(k.ledger.state().reserved, 0u);

    // What the events and their tables take, measured by the allocator
    // against a presentation without them, is within what was charged:
    // per event its copied pattern, its table's entries and shared block
    // (three blocks malloc rounds up), and the events' list and charge.
    {
        ASSERT_GT(test::heap_allocations.load(), 0u) << "the counting allocator is linked";
        Content bare;
        Content full;
        compose(full);
        const auto held = [](const Content& c) {
            const std::int64_t before = test::heap_bytes_held.load();
            auto p = c.build();
            EXPECT_EQ(outcome(p), "ok");
            return Held{test::heap_bytes_held.load() - before, static_cast<std::int64_t>(c.ledger.state().reserved)};
        };
        const Held without = held(bare);
        const Held with = held(full);
        const std::int64_t taken = with.taken - without.taken;
        const std::int64_t charged = with.charged - without.charged;
        EXPECT_GT(taken, static_cast<std::int64_t>(kEvents * sizeof(PresentedEvent)));
        EXPECT_LE(taken, charged + (3 * static_cast<std::int64_t>(kEvents) + 2) * kBlockRounding)
            << "taken " << taken << " charged " << charged;
    }

    Content tight;
    compose(tight);
    tight.capacity = copies + (kEvents - 1) * table;
    // The check's role table (72 declared sounds) needs more than that while
    // it runs; it is given back before the sounds are paid for.
    tight.check_capacity = defs::public_composition_check_bytes(tight.c);
    EXPECT_EQ(outcome(tight.build()),
              "not enough memory for the sounds of event hit11 (" + std::to_string(table) + " bytes)");
    EXPECT_EQ(tight.ledger.state().reserved, 0u);

    // Without room for the copies, no event is made.
    Content short_of_copies;
    compose(short_of_copies);
    short_of_copies.capacity = copies - 1;
    EXPECT_EQ(outcome(short_of_copies.build()), "loading memory is busy");
    EXPECT_EQ(short_of_copies.ledger.state().reserved, 0u);
}

// A changed block's bursts stay with the models they were prepared with,
// kind by kind, for the ticks that emit them.
TEST(PlayerPresentationBuild, TerrainEffectBurstsKeepTheirModels) {
    Content k;
    defs::Burst chip;
    chip.model = "effect.chip.model";
    chip.count = 6;
    chip.lifetime_ms = 400;
    chip.size = {0.05f, 0.1f};
    defs::Burst dust = chip;
    dust.model = "effect.dust.model";
    dust.count = 2;
    k.presentation(0).terrain_effects = defs::TerrainEffects{{chip, dust}, {dust}, {chip}, {}};
    k.roles.models["effect.chip.model"] = 40;
    k.roles.models["effect.dust.model"] = 41;
    k.declare("effect.chip.model", defs::AssetKind::Model);
    k.declare("effect.dust.model", defs::AssetKind::Model);
    auto p = k.build();
    ASSERT_EQ(outcome(p), "ok");
    EXPECT_EQ(p->terrain_effects, *k.presentation(0).terrain_effects);
    EXPECT_EQ(p->terrain_effect_models.remove, (std::vector<ModelId>{40, 41}));
    EXPECT_EQ(p->terrain_effect_models.collapse, (std::vector<ModelId>{41}));
    EXPECT_EQ(p->terrain_effect_models.damage, (std::vector<ModelId>{40}));
    EXPECT_TRUE(p->terrain_effect_models.place.empty());
}

PreparedModel model_of(std::vector<present::Vec3f> points, std::size_t indices = 0) {
    PreparedModel m;
    for (const auto& p : points) m.vertices.push_back({p, {255, 255, 255, 0}});
    m.indices.resize(indices);
    return m;
}

TEST(ModelAdmission, BufferLimitsPlacedVolumesAndMuzzlePoints) {
    PlayerPresentation p;
    defs::WeaponDef rifle;
    rifle.view.flash_scale = 2.0f;
    defs::WeaponDef crate;
    crate.supply = defs::MedicalSupplyDef{};
    crate.supply->motion.radius = 0.5f;
    crate.view.flash_scale = 0.0f;
    p.weapons = {rifle, crate};
    p.weapon_models = {0, 0};
    p.placed_models = {std::nullopt, 2};
    p.muzzle_model = 1;
    std::vector<PreparedModel> models{
        model_of({{0, 0, 0}, {0.2f, 0.4f, 1.0f}, {0.0f, 0.0f, 1.0f}}),  // front face z = 1
        model_of({{0.1f, 0.1f, 0.0f}, {0.1f, 0.1f, 0.5f}}),             // back face a single point
        model_of({{0, 0, 0}}),
    };
    struct Case {
        const char* what;
        present::Vec3f vertex;
        bool passes;
    } cases[] = {
        {"just below the floor", {0, -0.00005f, 0}, true},
        {"below the floor", {0, -0.0002f, 0}, false},
        {"just outside the side", {0.50005f, 0.5f, 0}, true},
        {"outside the side", {0.501f, 0.5f, 0}, false},
        {"just above the top", {0, 1.00005f, 0}, true},
    };
    for (const Case& c : cases) {
        models[2] = model_of({c.vertex});
        PlayerPresentation q = p;
        EXPECT_EQ(outcome(admit_presentation_models(q, models, 1 << 20)),
                  c.passes ? "ok" : "placed equipment model exceeds its admitted physical cube")
            << c.what;
    }
    models[2] = model_of({{0, 0, 0}});
    ASSERT_EQ(outcome(admit_presentation_models(p, models, 1 << 20)), "ok");
    // The front centre of the weapon (0.1, 0.2, 1) less twice the flash's
    // back centre (0.1, 0.1, 0).
    ASSERT_EQ(p.muzzle_points.size(), 2u);
    EXPECT_EQ(p.muzzle_points[0], (present::Vec3f{0.1f, 0.2f, 1.0f}));
    EXPECT_EQ(p.muzzle_offsets[0], (present::Vec3f{-0.1f, 0.0f, 1.0f}));
    EXPECT_EQ(p.muzzle_offsets[1], p.muzzle_points[1]);  // flash scale 0

    // Three vertices of 16 bytes fit a 48-byte limit; four do not, and the
    // message names the model.
    PlayerPresentation sized = p;
    std::vector<PreparedModel> four = models;
    four.push_back(model_of({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}));
    EXPECT_EQ(outcome(admit_presentation_models(sized, four, 48)), "ok");
    four[3].vertices.push_back({});
    EXPECT_EQ(outcome(admit_presentation_models(sized, four, 48)),
              "Native model 3 exceeds the graphics buffer or draw range.");
}

}  // namespace
}  // namespace tovek::present
