// What the message handler checks placed equipment and damageable targets
// against: the record each kind of placed object needs on its weapon, the
// radius range, the height a resting object sits at, an emplacement's gun
// pitch, and an objective state's targets against their definitions.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/session/handler_checks.hpp"
#include "net/session/play_fixture.hpp"

namespace tovek::net::handler_checks_test {
namespace {

enum class Kind { Supply, Recon, Mine, Emplacement };

// Which records the weapon carries and the radius each gives, built up as
// Weapon().supply(0.1f).projectile(0.2f).
struct Weapon {
    std::optional<float> supply_radius;
    std::optional<float> recon_radius;
    bool has_mine = false;
    bool has_emplacement = false;
    std::optional<float> projectile_radius;

    Weapon supply(float r) const { return with([&](Weapon& w) { w.supply_radius = r; }); }
    Weapon recon(float r) const { return with([&](Weapon& w) { w.recon_radius = r; }); }
    Weapon mine() const { return with([](Weapon& w) { w.has_mine = true; }); }
    Weapon emplacement() const { return with([](Weapon& w) { w.has_emplacement = true; }); }
    Weapon projectile(float r) const { return with([&](Weapon& w) { w.projectile_radius = r; }); }

private:
    template <class F>
    Weapon with(F edit) const {
        Weapon w = *this;
        edit(w);
        return w;
    }
};

constexpr float kPitchLimit = 0.75f;

// A team first, then the weapon: index 0 of a replicated record names the
// first weapon definition, not the first definition.
SessionContent content_with(const Weapon& w) {
    SessionContent c;
    c.definitions.emplace_back(defs::TeamDef{"team.red", "Red", {}});
    defs::WeaponDef weapon;
    weapon.id = "weapon.placed";
    if (w.supply_radius) {
        weapon.supply = defs::MedicalSupplyDef{};
        weapon.supply->motion.radius = *w.supply_radius;
    }
    if (w.recon_radius) {
        weapon.recon = defs::ReconStationDef{};
        weapon.recon->motion.radius = *w.recon_radius;
    }
    if (w.has_mine) weapon.mine = defs::MineDef{};
    if (w.has_emplacement) {
        weapon.emplacement = defs::EmplacementDef{};
        weapon.emplacement->pitch_limit = kPitchLimit;
    }
    if (w.projectile_radius) {
        weapon.projectile = defs::ProjectileMotion{};
        weapon.projectile->radius = *w.projectile_radius;
    }
    c.definitions.emplace_back(defs::Box<defs::WeaponDef>(std::move(weapon)));
    return c;
}

constexpr std::uint64_t kOwner = 5;

// An object at offset height `rest` in the cell above its support cell
// (y 10) when resting, else loose in the air at the cell's middle.
sim::PlacedEquipment placed(std::optional<float> rest) {
    sim::PlacedEquipment o;
    o.id = 1;
    o.owner = kOwner;
    o.weapon = 0;
    o.position = *world::Position::create({20, 11, 20}, {0.5f, rest.value_or(0.5f), 0.5f});
    if (rest) o.anchor = sim::Anchor{{20, 10, 20}, {0, 1, 0}};
    return o;
}

sim::EmplacementState emplacement(std::optional<float> rest, float pitch) {
    const sim::PlacedEquipment p = placed(rest);
    sim::EmplacementState e;
    e.id = p.id;
    e.owner = p.owner;
    e.weapon = p.weapon;
    e.position = p.position;
    e.anchor = p.anchor;
    e.aim_pitch = pitch;
    return e;
}

bool invalid(Kind kind, const SessionContent& content, std::optional<float> rest, float pitch) {
    const StatePlayers owners{{}, kOwner};
    switch (kind) {
    case Kind::Supply: {
        const sim::PlacedEquipment o = placed(rest);
        return invalid_supplies(std::span(&o, 1), owners, content);
    }
    case Kind::Recon: {
        const sim::PlacedEquipment o = placed(rest);
        return invalid_recon_stations(std::span(&o, 1), owners, content);
    }
    case Kind::Mine: {
        const sim::PlacedEquipment o = placed(rest);
        return invalid_mines(std::span(&o, 1), owners, content);
    }
    case Kind::Emplacement: {
        const sim::EmplacementState e = emplacement(rest, pitch);
        return invalid_emplacements(std::span(&e, 1), owners, content);
    }
    }
    return true;
}

TEST(PlacedEquipmentChecks, RecordRadiusRestingHeightAndPitch) {
    const float above_limit = std::nextafter(kPitchLimit, 1.0f);
    // Every radius row leaves the object loose, every resting row uses a
    // radius of 0.1 (a sound object sits 1.1 above its support cell).
    struct Row {
        const char* what;
        Kind kind;
        Weapon weapon;
        std::optional<float> rest;
        float pitch;
        bool invalid;
    };
    const Row rows[] = {
        // The record each kind needs.
        {"supply from a supply weapon", Kind::Supply, Weapon().supply(0.1f), {}, 0, false},
        {"supply from a weapon without one", Kind::Supply, Weapon().recon(0.1f).projectile(0.1f), {}, 0, true},
        {"recon station from a recon weapon", Kind::Recon, Weapon().recon(0.1f), {}, 0, false},
        {"recon station from a supply weapon", Kind::Recon, Weapon().supply(0.1f), {}, 0, true},
        {"mine with mine and projectile", Kind::Mine, Weapon().mine().projectile(0.1f), {}, 0, false},
        {"mine without a projectile", Kind::Mine, Weapon().supply(0.1f).mine(), {}, 0, true},
        {"mine without a mine record", Kind::Mine, Weapon().projectile(0.1f), {}, 0, true},
        {"emplacement with both records", Kind::Emplacement, Weapon().emplacement().projectile(0.1f), {}, 0, false},
        {"emplacement without a projectile", Kind::Emplacement, Weapon().recon(0.1f).emplacement(), {}, 0, true},
        {"emplacement without its record", Kind::Emplacement, Weapon().mine().projectile(0.1f), {}, 0, true},
        // The radius comes from the kind's own record and lies in [0.02, 0.5].
        {"supply radius 0.02", Kind::Supply, Weapon().supply(0.02f), {}, 0, false},
        {"supply radius 0.5", Kind::Supply, Weapon().supply(0.5f), {}, 0, false},
        {"supply radius 0.0199", Kind::Supply, Weapon().supply(0.0199f).projectile(0.1f), {}, 0, true},
        {"supply radius 0.51", Kind::Supply, Weapon().supply(0.51f), {}, 0, true},
        {"recon radius 0.0199", Kind::Recon, Weapon().supply(0.1f).recon(0.0199f), {}, 0, true},
        {"recon radius 0.51", Kind::Recon, Weapon().recon(0.51f), {}, 0, true},
        {"mine radius 0.0199", Kind::Mine, Weapon().supply(0.1f).mine().projectile(0.0199f), {}, 0, true},
        {"mine radius 0.5", Kind::Mine, Weapon().mine().projectile(0.5f), {}, 0, false},
        {"emplacement radius 0.51", Kind::Emplacement, Weapon().emplacement().projectile(0.51f), {}, 0, true},
        {"emplacement radius 0.02", Kind::Emplacement, Weapon().emplacement().projectile(0.02f), {}, 0, false},
        // Resting: exactly 1 + radius above the support cell, within 0.0001.
        {"recon resting at 1 + radius", Kind::Recon, Weapon().recon(0.1f), 0.1f, 0, false},
        {"recon resting 0.001 high", Kind::Recon, Weapon().recon(0.1f), 0.101f, 0, true},
        {"recon resting 0.001 low", Kind::Recon, Weapon().recon(0.1f), 0.099f, 0, true},
        {"supply resting at 1 + radius", Kind::Supply, Weapon().supply(0.1f), 0.1f, 0, false},
        {"supply resting 0.001 high", Kind::Supply, Weapon().supply(0.1f), 0.101f, 0, true},
        {"supply resting at its largest radius", Kind::Supply, Weapon().supply(0.5f), 0.5f, 0, false},
        {"mine resting at 1 + radius", Kind::Mine, Weapon().mine().projectile(0.1f), 0.1f, 0, false},
        {"mine resting 0.001 low", Kind::Mine, Weapon().mine().projectile(0.1f), 0.099f, 0, true},
        // A mine's radius is its projectile's, not its supply record's.
        {"mine resting at its supply radius", Kind::Mine, Weapon().supply(0.2f).mine().projectile(0.1f), 0.2f, 0,
         true},
        {"emplacement resting at 1 + radius", Kind::Emplacement, Weapon().emplacement().projectile(0.1f), 0.1f, 0,
         false},
        {"emplacement resting 0.001 high", Kind::Emplacement, Weapon().emplacement().projectile(0.1f), 0.101f, 0,
         true},
        // The gun's pitch, either way, at most the emplacement's limit.
        {"pitch at the limit", Kind::Emplacement, Weapon().emplacement().projectile(0.1f), {}, kPitchLimit, false},
        {"pitch at minus the limit", Kind::Emplacement, Weapon().emplacement().projectile(0.1f), {}, -kPitchLimit,
         false},
        {"pitch just past the limit", Kind::Emplacement, Weapon().emplacement().projectile(0.1f), {}, above_limit,
         true},
        {"pitch just past minus the limit", Kind::Emplacement, Weapon().emplacement().projectile(0.1f), {},
         -above_limit, true},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(invalid(row.kind, content_with(row.weapon), row.rest, row.pitch), row.invalid) << row.what;
    }
}

TEST(PlacedEquipmentChecks, TheRestingHeightCountsWholeCellsExactly) {
    // Cells far apart in y: (cell - support) must not be rounded through a
    // 64-bit difference that overflows.
    constexpr std::int64_t top = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t bottom = std::numeric_limits<std::int64_t>::min();
    struct Row {
        std::int64_t cell, support;
        float offset;
        double radius;
        bool matches;
    };
    const Row rows[] = {
        {11, 10, 0.25f, 0.25, true},
        {11, 10, 0.2502f, 0.25, false},
        {11, 10, 0.25005f, 0.25, true},  // within 0.0001
        {11, 10, 0.2500995f, 0.25, true},
        {11, 10, 0.2501005f, 0.25, false},
        {11, 10, 0.2498995f, 0.25, false},
        {12, 10, 0.25f, 0.25, false},    // a cell too high
        {bottom + 1, bottom, 0.25f, 0.25, true},
        // 2^64 - 1 cells below: a wrapping 64-bit difference would read 1.
        {bottom, top, 0.25f, 0.25, false},
    };
    for (const Row& row : rows) {
        const world::Position p{{0, row.cell, 0}, {0.5f, row.offset, 0.5f}};
        EXPECT_EQ(resting_height_matches(p, row.support, row.radius), row.matches) << row.cell << " " << row.offset;
    }
}

// --- damageable targets of an objective state ---

defs::DamageableTargetDef target_def(std::uint32_t max_health) {
    defs::DamageableTargetDef d;
    d.id = "target." + std::to_string(max_health);
    d.max_health = max_health;
    return d;
}

protocol::TargetState target_at(world::Cell3 cell, std::uint32_t health, world::Offset3 offset = {0.5f, 0.0f, 0.5f}) {
    return protocol::TargetState{world::Position{cell, offset}, health};
}

TEST(DamageableTargetChecks, OneEntryPerDefinitionInsideItsHealthAndTheMapsBounds) {
    using Targets = std::vector<protocol::TargetState>;
    const protocol::TargetState first = target_at({10, 5, 10}, 100);
    const protocol::TargetState second = target_at({20, 5, 20}, 50);
    constexpr std::int64_t top = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t bottom = std::numeric_limits<std::int64_t>::min();
    struct Row {
        const char* what;
        Targets targets;
        bool invalid;              // with the map description
        bool invalid_undescribed;  // without one
    };
    const Row rows[] = {
        {"one per definition, at full health", {first, second}, false, false},
        {"one target too many", {first, second, second}, true, true},
        {"one target too few", {first}, true, true},
        {"none for two definitions", {}, true, true},
        {"health above the definition's", {first, target_at({20, 5, 20}, 51)}, true, true},
        // Paired in definition order: the second definition allows 50 only.
        {"the entries swapped", {second, first}, true, true},
        {"on the bounds' maximum (exclusive)", {first, target_at({64, 5, 20}, 50)}, true, false},
        {"on the bounds' minimum (inclusive)", {first, target_at({0, 0, 0}, 50)}, false, false},
        {"below the bounds", {first, target_at({20, -1, 20}, 50)}, true, false},
        // The body box reaches 3.65 cells up: from the last cell it leaves
        // the coordinate range.
        {"a body that leaves the coordinate range", {first, target_at({20, top, 20}, 50)}, true, true},
        // The box's edges: 0.45 either way in x and z, 3.65 up and 0.0001
        // down in y, each just inside and just past the last cell.
        {"a box top just inside the range", {first, target_at({20, top - 3, 20}, 50, {0.5f, 0.345f, 0.5f})}, true,
         false},
        {"a box top just past the range", {first, target_at({20, top - 3, 20}, 50, {0.5f, 0.355f, 0.5f})}, true, true},
        {"a box just inside the low x end", {first, target_at({bottom, 5, 20}, 50, {0.452f, 0.0f, 0.5f})}, true, false},
        {"a box just past the low x end", {first, target_at({bottom, 5, 20}, 50, {0.448f, 0.0f, 0.5f})}, true, true},
        {"a box just inside the high z end", {first, target_at({20, 5, top}, 50, {0.5f, 0.0f, 0.548f})}, true, false},
        {"a box just past the high z end", {first, target_at({20, 5, top}, 50, {0.5f, 0.0f, 0.552f})}, true, true},
        {"a box just inside the low y end", {first, target_at({20, bottom, 20}, 50, {0.5f, 0.001f, 0.5f})}, true,
         false},
        {"a box just past the low y end", {first, target_at({20, bottom, 20}, 50, {0.5f, 0.0f, 0.5f})}, true, true},
    };
    const auto description =
        std::make_shared<const map::MapDescription>(map::MapDescription{*world::World::create(tovek::test::small_bounds), {}});
    for (const Row& row : rows) {
        tovek::test::SessionWorld w;
        auto s = w.offline();
        tovek::test::stage_playable(s);
        auto& r = s.record();
        r.content->definitions.emplace_back(target_def(100));
        r.content->definitions.emplace_back(target_def(50));
        r.map_description = HeldDescription{description, {}, 1};
        EXPECT_EQ(invalid_damageable_targets(row.targets, *r.content, description.get()), row.invalid) << row.what;
        EXPECT_EQ(invalid_damageable_targets(row.targets, *r.content, nullptr), row.invalid_undescribed) << row.what;
        // The handler ends the session on exactly the invalid ones.
        protocol::ObjectiveState m;
        m.session = *r.session;
        m.tick = 10;
        m.record.teams.resize(1);
        m.record.targets = row.targets;
        ASSERT_TRUE(s.handle_server_message(m).ok()) << row.what;
        const std::optional<std::string> end =
            row.invalid ? std::optional<std::string>("objective state differs from resolved definitions") : std::nullopt;
        EXPECT_EQ(s.end_reason(), end) << row.what;
        if (!row.invalid) {
            EXPECT_EQ(r.objective_sequence, 10u) << row.what;
        }
    }
}

// Each record is judged by its own definition, wherever the definitions of
// other kinds sit between them.
namespace each_target {

defs::DamageableTargetDef target(std::uint32_t max_health) {
    defs::DamageableTargetDef t;
    t.id = "target" + std::to_string(max_health);
    t.max_health = max_health;
    return t;
}

protocol::TargetState state(std::uint32_t health) {
    protocol::TargetState s;
    s.position = world::Position::create({20, 30, 20}, {0.5f, 0.5f, 0.5f}).value();
    s.health = health;
    return s;
}

}  // namespace each_target

TEST(HandlerChecks, EachTargetIsHeldToItsOwnDefinition) {
    using each_target::state;
    using each_target::target;
    SessionContent content;
    content.definitions.emplace_back(defs::TeamDef{});
    content.definitions.emplace_back(target(10));
    content.definitions.emplace_back(defs::NamedDef{});
    content.definitions.emplace_back(defs::NamedDef{});
    content.definitions.emplace_back(target(20));
    content.definitions.emplace_back(defs::TeamDef{});
    struct Row {
        std::vector<std::uint32_t> healths;
        bool invalid;
    };
    const Row rows[] = {
        {{10, 20}, false}, {{0, 0}, false}, {{11, 20}, true}, {{10, 21}, true}, {{20, 10}, true},
        {{10}, true},      {{10, 20, 0}, true},
    };
    for (const Row& row : rows) {
        std::vector<protocol::TargetState> targets;
        for (const std::uint32_t h : row.healths) targets.push_back(state(h));
        EXPECT_EQ(invalid_damageable_targets(targets, content, nullptr), row.invalid)
            << row.healths.size() << " targets, first " << row.healths.front();
    }
}

}  // namespace
}  // namespace tovek::net::handler_checks_test
