#include "present/model_instances.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tovek::present::model_instances_test {
namespace {

enum Model : ModelId {
    kCube, kHead, kTorso, kCrouchedTorso, kLeg, kCrouchedLeg, kArms, kRifle, kGrenade, kSupplyTool, kSupplyBox,
    kTurretTool, kTurretBase, kGun, kJetpack, kMarker, kMuzzle, kGrenadeFlying, kBlockTool, kMapSupply, kTarget,
    kAnchor, kPoint, kModelCount
};

struct Row {
    InstanceList list;
    ModelInstanceRow row;
};

struct Recorder : InstanceSink {
    std::vector<Row> rows;
    void push(InstanceList list, const ModelInstanceRow& row) override { rows.push_back({list, row}); }
    std::vector<ModelInstanceRow> of(ModelId model, InstanceList list = InstanceList::Scene) const {
        std::vector<ModelInstanceRow> out;
        for (const Row& r : rows)
            if (r.row.model == model && r.list == list) out.push_back(r.row);
        return out;
    }
};

void expect_near(const Vec3f& a, const Vec3f& b, float tol = 1e-5f) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(a[i], b[i], tol) << "component " << i;
}

// R_y(t) applied to v, written out.
Vec3f yawed(float t, const Vec3f& v) {
    return {std::cos(t) * v[0] + std::sin(t) * v[2], v[1], -std::sin(t) * v[0] + std::cos(t) * v[2]};
}

world::Position at(double x, double y, double z) { return *world::Position{}.translate({x, y, z}); }

struct Scene {
    PlayerPresentation p;
    std::vector<mesh::ChunkMesh> models;
    Frustum frustum;
    SessionFrame frame;
    net::DebrisTracks debris;
    net::EquipmentTracks supplies;
    net::EmplacementTracks emplacements;
    net::GrenadeTracks grenades;
    std::vector<net::PlayerSampleRing> players;
    HeldToolMotion motion;

    Scene() {
        p.teams = {{"red", "Red", {255, 0, 0}}, {"blue", "Blue", {0, 0, 255}}};
        defs::WeaponDef rifle;
        rifle.id = "rifle";
        defs::WeaponDef grenade;
        grenade.mechanism = defs::WeaponMechanism::Projectile;
        grenade.projectile = defs::ProjectileMotion{};
        grenade.projectile->radius = 0.1f;
        grenade.view.offset = {0, 0, 0.2f};
        defs::WeaponDef supply;
        supply.mechanism = defs::WeaponMechanism::Utility;
        supply.supply = defs::MedicalSupplyDef{};
        supply.supply->motion.radius = 0.25f;
        defs::WeaponDef turret;
        turret.mechanism = defs::WeaponMechanism::Utility;
        turret.emplacement = defs::EmplacementDef{};
        turret.emplacement->gun_offset = {0.1f, 1.0f, 0.2f};
        turret.projectile = defs::ProjectileMotion{};
        turret.projectile->radius = 0.3f;
        defs::WeaponDef jetpack;
        jetpack.mechanism = defs::WeaponMechanism::Utility;
        jetpack.jetpack = defs::JetpackDef{};
        jetpack.jetpack->mount = {{0, 0, 0}, {0, 0, 0}, 1.0f};
        defs::WeaponDef block;
        block.mechanism = defs::WeaponMechanism::Build;
        block.colorize = true;
        block.view.scale = 1.0f;
        p.weapons = {rifle, grenade, supply, turret, jetpack, block};
        p.weapon_models = {kRifle, kGrenade, kSupplyTool, kTurretTool, kJetpack, kBlockTool};
        p.projectile_models = {0, kGrenadeFlying, 0, 0, 0, 0};
        p.thrown_models.assign(6, std::nullopt);
        p.placed_models = {std::nullopt, std::nullopt, kSupplyBox, kTurretBase, std::nullopt, std::nullopt};
        p.emplacement_gun_models = {std::nullopt, std::nullopt, std::nullopt, kGun, std::nullopt, std::nullopt};
        p.view_part_models.assign(6, {});
        p.sight_entries.assign(6, std::nullopt);
        p.muzzle_offsets.assign(6, {});
        p.body_models = {kTorso, kCrouchedTorso, kLeg, kCrouchedLeg, kHead, kArms};
        p.marker_models = {kMarker, kMarker};
        p.muzzle_model = kMuzzle;
        p.ui.markers = defs::MarkerUi{};
        p.ui.markers->model = "marker";
        p.ui.markers->attached_offset = {0, 2.3f, -0.3f};

        models.resize(kModelCount);
        frustum.bounds.resize(kModelCount, ModelLocalBounds{{0, 0, 0}, {0.1f, 0.1f, 0.1f}});
        for (auto& m : models) m.vertices.push_back({{0, -0.05f, 0}, {10, 10, 10, 0}});
        models[kBlockTool].vertices = {{{0, 0, 0}, {200, 50, 10, 0}}, {{1, 0, 0}, {20, 150, 10, 0}}};
        frustum.bounds[kTorso] = {{0, -0.5f, 0.25f}, {0.4f, 0.5f, 0.25f}};
        frustum.bounds[kJetpack] = {{0, 0, -0.25f}, {0.3f, 0.3f, 0.25f}};
        frustum.bounds[kMarker] = {{0, 0, 0}, {0.2f, 0.5f, 0.1f}};

        frame.playing = true;
        frame.mode = ViewMode::Own;
        frame.own_id = 1;
        frame.own.alive = true;
        frame.own.populated = true;
        frame.entities = {&grenades, &supplies, nullptr, nullptr, &emplacements, &debris};
    }

    void add_player(std::uint64_t id, const world::Position& position, float yaw, bool alive = true) {
        net::PlayerSampleRing slot;
        slot.used = true;
        slot.player = id;
        slot.count = 1;
        slot.samples[0].present = true;
        slot.samples[0].record.id = id;
        slot.samples[0].record.position = position;
        slot.samples[0].record.yaw = yaw;
        slot.samples[0].record.alive = alive ? 1 : 0;
        players.push_back(slot);
    }

    // The models as the content installs them: measured once, before any
    // frame (the grenade rolls on its flying model).
    void measure() {
        static world::LoadingLedger ledger([] {
            constexpr std::uint64_t roomy = std::uint64_t{1} << 34;
            return core::Result<os::MemoryStatus>(os::MemoryStatus{roomy, roomy, roomy});
        });
        const std::uint64_t contacts[] = {kGrenadeFlying};
        auto measured = ModelMeasures::of(models, contacts, ledger);
        ASSERT_TRUE(measured) << measured.error().text();
        p.model_measures = std::move(*measured);
    }

    Recorder run(const world::Position& camera = {}, std::size_t* skipped = nullptr) {
        if (p.model_measures.charged() == 0) measure();
        const PresentationView view = build_presentation_view(p, frame, camera, {0, 0, 1}, motion, 0.0f);
        const PlayerWindow window{players, 0.0, true, false, view.viewed_player};
        Recorder r;
        const std::size_t s = build_model_instances(r, models, view, window, frustum);
        if (skipped) *skipped = s;
        return r;
    }
};

TEST(ModelInstances, PlayerBodyPartsStandDeadAndLowered) {
    Scene s;
    s.add_player(2, at(4, 10, 6), 0.5f);
    s.players[0].samples[0].record.pitch = 0.1f;
    s.players[0].samples[0].record.signal_low = true;
    Recorder r = s.run();
    const Vec3f base{4, 10, 6};
    ASSERT_EQ(r.of(kHead).size(), 1u);
    expect_near(r.of(kHead)[0].translation, {4, 12.1f, 6});
    expect_near(r.of(kTorso)[0].translation, {4, 12.1f, 6});
    const auto legs = r.of(kLeg);
    ASSERT_EQ(legs.size(), 2u);
    const Vec3f l0 = yawed(0.5f, {-0.27f, 1.15f, 0}), l1 = yawed(0.5f, {0.27f, 1.15f, 0});
    expect_near(legs[0].translation, {base[0] + l0[0], base[1] + l0[1], base[2] + l0[2]});
    expect_near(legs[1].translation, {base[0] + l1[0], base[1] + l1[1], base[2] + l1[2]});
    // Arms lowered by 0.8 at pitch 0.1 turn by R_x(0.7) after the yaw: their
    // y axis is R_y(0.5) (0, cos 0.7, sin 0.7).
    const auto arms = r.of(kArms);
    ASSERT_EQ(arms.size(), 1u);
    expect_near(arms[0].translation, {4, 10 + 1.9999999f, 6});
    expect_near(arms[0].basis[1], yawed(0.5f, {0, std::cos(0.7f), std::sin(0.7f)}));
    // The rifle in hand is drawn for a living player.
    EXPECT_EQ(r.of(kRifle).size(), 1u);

    Scene dead;
    dead.add_player(2, at(4, 10, 6), 0.5f, false);
    r = dead.run();
    const Vec3f h = yawed(0.5f, {-2.1f, 0, 0});
    expect_near(r.of(kHead)[0].translation, {4 + h[0], 10.3f + h[1], 6 + h[2]});
    EXPECT_TRUE(r.of(kRifle).empty());
    // Dead legs do not swing: their basis is the body's.
    EXPECT_EQ(r.of(kLeg)[0].basis, r.of(kTorso)[0].basis);
}

void charge_with(defs::WeaponDef& w, defs::SurfaceChargeActivation activation) {
    w.surface_charge = defs::SurfaceChargeDef{};
    w.surface_charge->activation = activation;
}

// A thrown item (a projectile thrown by hand, a timed charge among them), a
// supply and a recon station show in another player's hand only while the
// item is in hand; a launcher, a remote charge and a gun always show.
// A crowd crossing the view's edge, every body turned its own way: what is
// drawn is what each part's own test keeps, in the same order. In each case
// one part reaches farthest: a large head or pair of legs whose boxes stand
// out of a slanted plane by more than a sphere around them would (their
// axis-aligned extent under a turn), or an item held far from the hand; a
// pass that left any of that out of the group's bound draws less.
TEST(ModelInstances, ACrowdAtTheViewsEdgeDrawsWhatEachPartsOwnTestKeeps) {
    struct Case {
        const char* what;
        ModelLocalBounds head, leg, rifle;
        Vec3f held_offset;
    } cases[] = {
        {"a large head", {{0, 0.3f, 0}, {2.8f, 2.0f, 2.8f}}, {{0, 0, 0}, {0.1f, 0.1f, 0.1f}},
         {{0, 0, 0}, {0.1f, 0.1f, 0.1f}}, {0, 0, 0}},
        {"long legs swung out", {{0, 0, 0}, {0.1f, 0.1f, 0.1f}}, {{0, -0.6f, 0}, {2.2f, 2.0f, 2.2f}},
         {{0, 0, 0}, {0.1f, 0.1f, 0.1f}}, {0, 0, 0}},
        {"an item held far out", {{0, 0, 0}, {0.1f, 0.1f, 0.1f}}, {{0, 0, 0}, {0.1f, 0.1f, 0.1f}},
         {{0, 0, 0}, {0.1f, 0.1f, 0.1f}}, {3.0f, 0.5f, 3.0f}},
    };
    for (const Case& c : cases) {
        Scene s;
        s.frustum.bounds[kHead] = c.head;
        s.frustum.bounds[kLeg] = c.leg;
        s.frustum.bounds[kRifle] = c.rifle;
        s.p.weapons[0].held.offset = c.held_offset;
        std::uint64_t id = 2;
        for (int i = 0; i < 600; ++i) {
            const double x = -14.0 + 0.03 * i;
            s.add_player(id++, at(x, 3.0 + 0.001 * i, x * 0.5), 0.37f * static_cast<float>(i));
            auto& r = s.players.back().samples[0].record;
            r.motion = {0.9f - 0.003f * static_cast<float>(i), 0.7f};
            r.pitch = 0.01f * static_cast<float>(i % 150);
            r.alive = i % 7 == 0 ? 0 : 1;
        }
        const Recorder all = s.run();
        const float k = 1.0f / std::sqrt(3.0f);
        s.frustum.planes[0] = {{k, k, k}, 0.0f};
        std::vector<Row> kept;
        for (const Row& r : all.rows) {
            if (r.list != InstanceList::Scene ||
                s.frustum.intersects_box(r.row.model, r.row.translation, r.row.basis)) {
                kept.push_back(r);
            }
        }
        const Recorder culled = s.run();
        ASSERT_EQ(culled.rows.size(), kept.size()) << c.what;
        for (std::size_t i = 0; i < kept.size(); ++i) {
            EXPECT_EQ(culled.rows[i].row.model, kept[i].row.model) << c.what << " " << i;
            EXPECT_EQ(culled.rows[i].row.translation, kept[i].row.translation) << c.what << " " << i;
            EXPECT_EQ(culled.rows[i].row.basis, kept[i].row.basis) << c.what << " " << i;
        }
        // The edge runs through the crowd: some of it is drawn, some is not.
        EXPECT_GT(kept.size(), 300u) << c.what;
        EXPECT_LT(kept.size(), all.rows.size() - 300) << c.what;
    }
}

TEST(ModelInstances, HeldItemsThatLeaveTheHandShowOnlyWhileInHand) {
    using Change = void (*)(defs::WeaponDef&);
    struct Case {
        const char* name;
        std::uint8_t weapon;
        Change change;
        bool in_hand;
        bool drawn;
    };
    const Change none = [](defs::WeaponDef&) {};
    const Case cases[] = {
        {"gun", 0, none, false, true},
        {"grenade not in hand", 1, none, false, false},
        {"grenade in hand", 1, none, true, true},
        {"launcher", 1, [](defs::WeaponDef& w) { w.launcher = defs::LauncherDef{}; }, false, true},
        {"timed charge not in hand", 1,
         [](defs::WeaponDef& w) { charge_with(w, defs::TimedActivation{}); }, false, false},
        {"remote charge", 1,
         [](defs::WeaponDef& w) { charge_with(w, defs::RemoteActivation{}); }, false, true},
        {"supply not in hand", 2, none, false, false},
        {"supply in hand", 2, none, true, true},
        {"recon station not in hand", 0, [](defs::WeaponDef& w) { w.recon = defs::ReconStationDef{}; }, false, false},
        {"recon station in hand", 0, [](defs::WeaponDef& w) { w.recon = defs::ReconStationDef{}; }, true, true},
    };
    for (const Case& c : cases) {
        Scene s;
        c.change(s.p.weapons[c.weapon]);
        s.add_player(2, at(4, 10, 6), 0.0f);
        s.players[0].samples[0].record.weapon = c.weapon;
        s.players[0].samples[0].record.signal_high = c.in_hand;
        const Recorder r = s.run();
        EXPECT_EQ(r.of(s.p.weapon_models[c.weapon]).size(), c.drawn ? 1u : 0u) << c.name;
        EXPECT_EQ(r.of(kArms).size(), 1u) << c.name;
    }
}

TEST(ModelInstances, TheViewerIsNotDrawnAndMarkersSitBehindAJetpack) {
    Scene s;
    s.add_player(1, at(0, 10, 0), 0.0f);  // the viewer
    s.add_player(2, at(4, 10, 6), 0.0f);
    s.players[1].samples[0].record.link = protocol::PlayerLink{4, false};
    s.frame.objective_state = ObjectiveView{};
    s.frame.objective_state->marker_carriers = {2, 1};
    s.frame.objectives.markers = {at(0, 0, 0), at(0, 0, 0)};
    s.frame.objectives.marker_shown = {1, 1};
    Recorder r = s.run();
    EXPECT_EQ(r.of(kHead).size(), 1u);  // only the other player
    const auto markers = r.of(kMarker);
    // The marker the viewer carries is never in the scene.
    ASSERT_EQ(markers.size(), 1u);
    const float front = markers[0].translation[2] - 6.0f + 0.1f;
    EXPECT_NEAR(front, -0.5001f, 1e-5f);
    EXPECT_EQ(r.of(kJetpack).size(), 1u);

    // Without an objective state no marker, anchor or control point, but
    // players still.
    s.frame.objective_state.reset();
    r = s.run();
    EXPECT_TRUE(r.of(kMarker).empty());
    EXPECT_EQ(r.of(kHead).size(), 1u);
}

// The objective sections: supplies and targets over the prefix their three
// lists share, a depleted supply and a fallen target dimmed to 0.35, both
// culled; an anchor flagged exactly 1 in its team's colour, keyed as the
// markers are; control points in the owner's colour or the neutral one,
// keyed as the points are; anchors and points never culled. Rows come in
// section order: supplies, targets, then (after the players) anchors and
// control points.
TEST(ModelInstances, ObjectiveSectionsDrawTheirCommonPrefixDimmedOrInTeamColours) {
    Scene s;
    s.p.map_supply_models = {kMapSupply, kMapSupply, kMapSupply};
    s.p.target_entries = {{kTarget, {0.2f, 0.4f, 0.6f}}, {kTarget, {1.0f, 0.5f, 0.25f}}, {kTarget, {1, 1, 1}}};
    s.p.anchor_models = {kAnchor, kAnchor};
    s.p.control_point_model = kPoint;
    s.p.ui.markers->black_key = true;
    s.p.ui.control_points = defs::ControlPointUi{};
    s.p.ui.control_points->neutral_color = {51, 102, 204};
    s.p.ui.control_points->black_key = false;
    ObjectiveView state;
    state.supplies_available = {true, false};     // two records, three models and positions
    state.targets_standing = {5, 0, 3};            // three records and models, two positions
    state.anchor_count = 2;
    state.control_points = {{true, 1}, {false, 1}, {true, 0}};
    s.frame.objective_state = state;
    ObjectiveSample& sample = s.frame.objectives;
    sample.supplies = {at(1, 2, 3), at(4, 5, 6), at(7, 8, 9)};
    sample.targets = {at(10, 1, 1), at(11, 1, 1)};
    sample.anchor_shown = {2, 1};  // only 1 means shown
    sample.anchors = {at(20, 1, 1), at(21, 1, 1)};
    sample.control_points = {at(30, 1, 1), at(31, 1, 1), at(32, 1, 1)};

    const Recorder r = s.run();
    std::vector<ModelId> order;
    for (const Row& row : r.rows)
        if (row.list == InstanceList::Scene) order.push_back(row.row.model);
    EXPECT_EQ(order, (std::vector<ModelId>{kMapSupply, kMapSupply, kTarget, kTarget, kAnchor, kPoint, kPoint, kPoint}));

    const auto supplies = r.of(kMapSupply);
    ASSERT_EQ(supplies.size(), 2u);
    expect_near(supplies[0].translation, {1, 2, 3});
    expect_near(supplies[0].tint.colour, {1, 1, 1});
    expect_near(supplies[1].translation, {4, 5, 6});
    expect_near(supplies[1].tint.colour, {0.35f, 0.35f, 0.35f});
    const auto targets = r.of(kTarget);
    ASSERT_EQ(targets.size(), 2u);
    expect_near(targets[0].translation, {10, 1, 1});
    expect_near(targets[0].tint.colour, {0.2f, 0.4f, 0.6f});
    expect_near(targets[1].translation, {11, 1, 1});
    expect_near(targets[1].tint.colour, {0.35f, 0.175f, 0.0875f});
    for (const auto& row : supplies) EXPECT_FALSE(row.tint.keyed);
    for (const auto& row : targets) EXPECT_FALSE(row.tint.keyed);

    const auto anchors = r.of(kAnchor);
    ASSERT_EQ(anchors.size(), 1u);
    expect_near(anchors[0].translation, {21, 1, 1});
    expect_near(anchors[0].tint.colour, {0, 0, 1});  // team 1, blue
    EXPECT_TRUE(anchors[0].tint.keyed);

    const auto points = r.of(kPoint);
    ASSERT_EQ(points.size(), 3u);
    expect_near(points[0].translation, {30, 1, 1});
    expect_near(points[0].tint.colour, {0, 0, 1});             // owned by team 1
    expect_near(points[1].tint.colour, {0.2f, 0.4f, 0.8f});    // not owned: neutral, whatever its team byte
    expect_near(points[2].tint.colour, {1, 0, 0});             // owned by team 0
    for (const auto& row : points) EXPECT_FALSE(row.tint.keyed);

    // Behind a plane through x = 0 the first supply and target are culled;
    // the anchor and the point there are drawn all the same.
    s.frustum.planes[0] = {{1, 0, 0}, 0};
    sample.supplies[0] = at(-50, 2, 3);
    sample.targets[0] = at(-50, 1, 1);
    sample.anchors[1] = at(-50, 1, 1);
    sample.control_points[0] = at(-50, 1, 1);
    const Recorder culled = s.run();
    ASSERT_EQ(culled.of(kMapSupply).size(), 1u);
    expect_near(culled.of(kMapSupply)[0].tint.colour, {0.35f, 0.35f, 0.35f});
    ASSERT_EQ(culled.of(kTarget).size(), 1u);
    expect_near(culled.of(kTarget)[0].tint.colour, {0.35f, 0.175f, 0.0875f});
    EXPECT_EQ(culled.of(kAnchor).size(), 1u);
    EXPECT_EQ(culled.of(kPoint).size(), 3u);
}

// Each player carries the markers whose carrier it is, however the list
// orders them: two of three here, the third another player's.
TEST(ModelInstances, EachPlayerCarriesTheMarkersNamingIt) {
    Scene s;
    s.p.teams.push_back({"green", "Green", {0, 255, 0}});
    s.p.marker_models = {kMarker, kMarker, kMarker};
    s.add_player(2, at(4, 10, 6), 0.0f);
    s.add_player(3, at(8, 10, 2), 0.0f);
    s.frame.objective_state = ObjectiveView{};
    s.frame.objective_state->marker_carriers = {3, 2, 3};
    s.frame.objectives.markers = {at(0, 0, 0), at(0, 0, 0), at(0, 0, 0)};
    s.frame.objectives.marker_shown = {1, 1, 1};
    const auto markers = s.run().of(kMarker);
    ASSERT_EQ(markers.size(), 3u);
    // Feet in camera space plus the attached offset, the yaw being 0.
    expect_near(markers[0].translation, {8, 12.3f, 1.7f});
    expect_near(markers[1].translation, {4, 12.3f, 5.7f});
    expect_near(markers[2].translation, {8, 12.3f, 1.7f});
}

TEST(ModelInstances, DebrisPlacedItemsAndGuns) {
    Scene s;
    net::DebrisTrack piece;
    piece.current.position = piece.previous.position = at(1, 2, 3);
    piece.current.voxel = (63u << 26) | 0x0064C8FF;  // red 255, green 200, blue 100, darkest
    s.debris.tracks[7] = piece;
    net::EquipmentTrack supply;
    supply.current.weapon = 2;
    supply.current.anchor = sim::Anchor{};
    supply.current.position = at(10.5, 20.5, 30.5);
    s.supplies.tracks[1] = supply;
    net::EmplacementTrack turret;
    turret.current.weapon = 3;
    turret.current.yaw = 0.7f;
    turret.current.position = at(5.5, 5.5, 5.5);
    turret.previous = turret.current;  // moving, but not this tick
    turret.poses.push({true, 0, 0.5f, 0.2f});
    s.emplacements.tracks[1] = turret;
    Recorder r = s.run();

    ASSERT_EQ(r.rows.front().list, InstanceList::Debris);
    expect_near(r.rows.front().row.tint.colour, {0.5f, 100 / 255.0f, 50 / 255.0f});
    EXPECT_TRUE(r.rows.front().row.tint.keyed);
    expect_near(r.of(kSupplyBox)[0].translation, {10.5f, 20.25f, 30.5f});
    expect_near(r.of(kTurretBase)[0].translation, {5.5f, 5.2f, 5.5f});
    const auto guns = r.of(kGun);
    ASSERT_EQ(guns.size(), 1u);
    expect_near(guns[0].translation, {5.5f + 0.2053f, 6.5f, 5.5f + 0.0885f}, 1e-4f);
    expect_near(guns[0].basis[2], {0.4699f, 0.1987f, 0.8601f}, 1e-4f);
}

TEST(ModelInstances, TheViewersNewestThrowIsHiddenNearTheHand) {
    struct Ids {
        std::uint32_t older, newest;
    };
    // The newest is ahead by the wrapping difference: 0 follows 2^32 - 1.
    for (const Ids ids : {Ids{3, 4}, Ids{0xFFFFFFFFu, 0}}) {
        for (const auto& [distance, drawn] : {std::pair{0.39, false}, std::pair{0.41, true}}) {
            Scene s;
            s.frame.own.selected_weapon = 1;
            s.motion.use_progress = 0.5f;
            net::GrenadeTrack older, newest;
            older.current.record.id = ids.older;
            older.current.record.position = at(0.5, 0.5, 0.5);
            newest.current.record.id = ids.newest;
            newest.current.record.position = at(0.5, 0.5, 0.5 + distance);
            for (net::GrenadeTrack* t : {&older, &newest}) {
                t->current.record.owner = 1;
                t->current.record.weapon = 1;
            }
            older.previous = older.current;
            newest.previous = newest.current;
            s.grenades.tracks[ids.older] = older;
            s.grenades.tracks[ids.newest] = newest;
            const Recorder r = s.run(at(0.5, 0.5, 0.5));
            // The older throw at the camera is drawn either way.
            EXPECT_EQ(r.of(kGrenadeFlying).size(), drawn ? 2u : 1u) << distance << " " << ids.newest;
        }
    }
}

TEST(ModelInstances, AColorizedToolTakesTheBuildColourAtItsBrightestChannel) {
    Scene s;
    s.frame.own.selected_weapon = 5;
    s.frame.own.block_color = {100, 150, 200};
    const Recorder r = s.run();
    ASSERT_EQ(r.of(kBlockTool, InstanceList::Held).size(), 1u);
    expect_near(r.of(kBlockTool, InstanceList::Held)[0].tint.colour, {0.5f, 0.75f, 1.0f});
}

// A frame reads what the model's vertices give from the measures the
// content was installed with: it walks no vertex of the frame's geometry
// (here replaced after the install by one that would give other values).
// The colorized block tool, held by the viewer and by another player, takes
// the build colour over its brightest byte; a grounded rolling grenade sits
// with its lowest point on the ground under any rotation.
TEST(ModelInstances, ColorizedAndRollingItemsReadTheirModelsAsInstalled) {
    Scene s;
    s.models[kGrenadeFlying].vertices = {{{0.05f, -0.02f, 0}, {}}, {{-0.05f, 0.03f, 0.01f}, {}},
                                         {{0.05f, -0.02f, 0}, {}}, {{0, 0.04f, -0.06f}, {}}};
    s.measure();
    const auto geometry = s.models;
    for (auto& m : s.models) {
        for (auto& v : m.vertices) v = {{9, 9, 9}, {1, 1, 1, 0}};
    }
    s.frame.own.selected_weapon = 5;
    s.frame.own.block_color = {100, 150, 200};
    s.add_player(2, at(0.5, 0.5, 3.0), 0.0f);
    s.players.back().samples[0].record.weapon = 5;
    s.players.back().samples[0].record.block_color = {20, 30, 40};
    // A quarter turn about z: height is the model's x.
    net::GrenadeTrack rolling;
    rolling.current.record.id = 9;
    rolling.current.record.weapon = 1;
    rolling.current.record.position = at(0.5, 0.25, 2.0);
    rolling.current.orientation = {0, 0, std::sqrt(0.5f), std::sqrt(0.5f)};
    rolling.current.grounded = true;
    rolling.previous = rolling.current;
    s.grenades.tracks[9] = rolling;
    const Recorder r = s.run();
    ASSERT_EQ(r.of(kBlockTool, InstanceList::Held).size(), 1u);
    expect_near(r.of(kBlockTool, InstanceList::Held)[0].tint.colour, {0.5f, 0.75f, 1.0f});
    ASSERT_EQ(r.of(kBlockTool).size(), 1u);
    expect_near(r.of(kBlockTool)[0].tint.colour, {0.1f, 0.15f, 0.2f});
    const auto grenade = r.of(kGrenadeFlying);
    ASSERT_EQ(grenade.size(), 1u);
    // The least height over the installed vertices, walked here.
    const float c = grenade[0].basis[0][1], d = grenade[0].basis[1][1], e = grenade[0].basis[2][1];
    float least = std::numeric_limits<float>::infinity();
    for (const auto& v : geometry[kGrenadeFlying].vertices)
        least = std::min(least, c * v.position[0] + d * v.position[1] + e * v.position[2]);
    EXPECT_NEAR(least, -0.05f, 1e-6f);
    EXPECT_EQ(grenade[0].translation[1], 0.25f - s.p.weapons[1].projectile->radius - least)
        << "the ground under the grenade, less its radius and its lowest point";
}

// The flash is drawn only for a firing tool while the application says it
// shows: its back face sits on the tool's front face (the offset, measured at
// admission, taken along the tool's own axes) and it is scaled by the
// weapon's flash scale.
TEST(ModelInstances, TheMuzzleFlashSitsOnTheToolsFrontWhileItShows) {
    struct Case {
        const char* name;
        std::uint8_t weapon;
        defs::WeaponMechanism mechanism;
        bool launcher;
        bool showing;
        bool drawn;
    };
    const Case cases[] = {
        {"hitscan showing", 0, defs::WeaponMechanism::Hitscan, false, true, true},
        {"ballistic showing", 0, defs::WeaponMechanism::Ballistic, false, true, true},
        {"launcher showing", 2, defs::WeaponMechanism::Utility, true, true, true},
        {"hitscan after the flash", 0, defs::WeaponMechanism::Hitscan, false, false, false},
        {"melee showing", 0, defs::WeaponMechanism::Melee, false, true, false},
        {"build showing", 5, defs::WeaponMechanism::Build, false, true, false},
    };
    for (const Case& c : cases) {
        Scene s;
        defs::WeaponDef& w = s.p.weapons[c.weapon];
        w.mechanism = c.mechanism;
        if (c.launcher) w.launcher = defs::LauncherDef{};
        w.view.flash_scale = 0.5f;
        s.p.muzzle_offsets[c.weapon] = {0.1f, -0.2f, 0.9f};
        s.frame.own.selected_weapon = c.weapon;
        s.motion.muzzle_flash = c.showing;
        const Recorder r = s.run();
        const auto tool = r.of(s.p.weapon_models[c.weapon], InstanceList::Held);
        ASSERT_EQ(tool.size(), 1u) << c.name;
        const auto flash = r.of(kMuzzle, InstanceList::Held);
        ASSERT_EQ(flash.size(), c.drawn ? 1u : 0u) << c.name;
        if (!c.drawn) continue;
        const ModelInstanceRow& t = tool[0];
        Vec3f expected = t.translation;
        const float o[3] = {0.1f, -0.2f, 0.9f};
        for (int axis = 0; axis < 3; ++axis)
            for (int k = 0; k < 3; ++k) expected[k] += o[axis] * t.basis[axis][k];
        expect_near(flash[0].translation, expected);
        for (int axis = 0; axis < 3; ++axis)
            expect_near(flash[0].basis[axis],
                        {0.5f * t.basis[axis][0], 0.5f * t.basis[axis][1], 0.5f * t.basis[axis][2]});
        EXPECT_TRUE(r.of(kMuzzle).empty()) << "never in the scene list";
    }
}

TEST(ModelInstances, FarCellsStayFiniteAndBadIndicesAreSkippedAndCounted) {
    Scene s;
    constexpr std::int64_t kEdge = std::numeric_limits<std::int64_t>::max() - 5;
    const world::Position camera{{kEdge, kEdge, kEdge}, {0.5f, 0.5f, 0.5f}};
    s.add_player(2, world::Position{{kEdge - 10000, kEdge, kEdge}, {}}, 0.0f);
    std::size_t skipped = 0;
    Recorder r = s.run(camera, &skipped);
    ASSERT_EQ(r.of(kHead).size(), 1u);
    EXPECT_EQ(r.of(kHead)[0].translation[0], -10000.0f);
    EXPECT_EQ(skipped, 0u);

    Scene bad;
    bad.add_player(2, at(0, 0, 0), 0.0f);
    bad.players[0].samples[0].record.team = 7;  // beyond the teams
    bad.add_player(3, at(0, 0, 0), 0.0f);
    bad.players[1].samples[0].record.weapon = 40;  // beyond the weapons
    r = bad.run({}, &skipped);
    EXPECT_EQ(skipped, 2u);
    EXPECT_EQ(r.of(kHead).size(), 1u);
}

TEST(ModelInstances, MarkerRowsSumInDoublesAndSurviveACellDifferenceBeyond64Bits) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    struct Case {
        const char* name;
        world::Position position;
        world::Cell3 camera;
        float height;
        Vec3f translation;
    } cases[] = {
        {"offset and height", {{3, 2, -3}, {0.5f, 0.25f, 0.75f}}, {1, 0, 0}, 1.5f, {2.5f, 3.75f, -2.25f}},
        // 2^24 + 1 + 0.5 rounds up to 2^24 + 2 once; rounding the cell
        // first (to 2^24) and then adding 0.5 would stay at 2^24.
        {"one rounding", {{0, (1 << 24) + 1, 0}, {}}, {0, 0, 0}, 0.5f, {0, 16777218.0f, 0}},
        // 2^64 - 1 cells apart: a 64-bit subtraction would wrap to -1.
        {"wide difference", {{kMax, 0, kMin}, {}}, {kMin, 0, kMax}, 0.0f, {1.8446744e19f, 0, -1.8446744e19f}},
    };
    for (const Case& c : cases) {
        std::vector<ModelInstanceRow> rows(1);  // rows already listed stay
        const world::Position positions[] = {c.position, c.position};
        marker_instance_rows(positions, c.camera, c.height, rows);
        ASSERT_EQ(rows.size(), 3u) << c.name;
        for (std::size_t i = 1; i < 3; ++i) {
            EXPECT_EQ(rows[i].model, 1u) << c.name;
            EXPECT_EQ(rows[i].translation, c.translation) << c.name;
            const std::array<Vec3f, 3> identity{Vec3f{1, 0, 0}, Vec3f{0, 1, 0}, Vec3f{0, 0, 1}};
            EXPECT_EQ(rows[i].basis, identity) << c.name;
        }
    }
}

}  // namespace
}  // namespace tovek::present::model_instances_test
