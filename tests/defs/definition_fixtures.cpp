/*
 * Builds the sample definitions that the tests share, from single motions and weapons up to a full
 * composition. Small helpers supply common values, and each weapon function overrides what makes
 * it different. The functions return fresh values and keep no shared state, so a test may change
 * its copy freely. Tests rely on ids, model role names, counts and order from here, and
 * composition() links its entries by id, so renaming an id means changing the places that refer to
 * it.
 */
#include "definition_fixtures.hpp"

namespace tovek::defs::fixtures {

ProjectileMotion thrown_motion() {
    ProjectileMotion m;
    m.radius = 0.1f;
    m.gravity = 20;
    m.terminal_speed = 50;
    m.restitution = 0.3f;
    m.friction = 0.5f;
    m.rest_speed = 1;
    m.upward_speed = 2;
    m.velocity_inheritance = 0.5f;
    m.water_drag = 4;
    m.water_buoyancy = 0.5f;
    m.air_drag = 0.1f;
    m.air_shelter = 1;
    return m;
}

ProjectileMotion placed_motion() {
    // Starts from the thrown motion, so a change to drag, friction or gravity there reaches placed
    // objects too. Only the upward speed and the inherited velocity are cleared.
    ProjectileMotion m = thrown_motion();
    m.upward_speed = 0;
    m.velocity_inheritance = 0;
    return m;
}

// The first and last frames are identical, so the movement returns to where it began, and only the
// middle one is displaced. The tick count varies by caller, while the frames at 0, 0.5 and 1 stay
// the same.
ChargeDef charge(std::uint16_t ticks) {
    ChargeDef c;
    c.ticks = ticks;
    c.frames = {ToolFrame{0, {0, 0, 0}, {0, 0, 0}, true}, ToolFrame{0.5f, {0.1f, 0, 0}, {0.2f, 0, 0}, true},
                ToolFrame{1, {0, 0, 0}, {0, 0, 0}, true}};
    return c;
}

// Used by the marksman and by the emplacement's shot, so a change here affects both.
BulletFlight flight() {
    BulletFlight f;
    f.zero_range = 100;
    f.speed = 800;
    f.gravity = 9.8f;
    f.air_drag = 0.001f;
    f.water_drag = 10;
    f.near_pass = 2;
    f.penetration = BulletPenetration{0.5f, 100};
    return f;
}

namespace {

// The id doubles as the label. Magazine, reserve and reload are not set here and keep the defaults
// of WeaponDef unless a weapon sets them, which matters for the Reloadable class.
WeaponDef base(const char* id, WeaponMechanism m) {
    WeaponDef w;
    w.id = id;
    w.label = id;
    w.mechanism = m;
    w.damage = 30;
    w.interval = 6;
    w.pellets = 1;
    w.range = 128;
    w.draw_ticks = 20;
    w.primary = WeaponAction::Fire;
    return w;
}

Ballistics ballistics() {
    Ballistics b;
    b.spread = 0.01f;
    b.hip_spread = 0.05f;
    b.moving_spread = 0.05f;
    b.airborne_spread = 0.1f;
    b.aimed_spread = 0.2f;
    b.falloff_start = 64;
    b.minimum_damage = 0.5f;
    // Zero here is the common value. The rifle raises it after taking its copy.
    b.rewind_ticks = 0;
    return b;
}

// The rifle and the marksman are the two weapons that carry this block, and they are the two that
// the class table expects to be firearms.
FirearmDef firearm() {
    FirearmDef f;
    f.muzzle = {0.1f, -0.1f, 0.8f};
    f.aimed_muzzle = {0, -0.05f, 0.9f};
    f.support_depth = 0.2f;
    f.rested_spread = 0.5f;
    f.rested_recoil = 0.5f;
    f.sway = SwayDef{{0.01f, 0.02f}, 2, 3, 0.5f, 0.25f};
    return f;
}

ViewPart part(const char* model) {
    ViewPart p;
    p.model = model;
    p.offset = {0.1f, 0.1f, 0.1f};
    p.angles = {0, 3.5f, 0};
    // Six ticks equal the firing interval that base() sets, so the animation lasts as long as the
    // gap between shots.
    p.fire = charge(6);
    return p;
}

}  // namespace

// The most complete weapon here, and the one that tests copy and modify. Its body, sight and lens
// give three separate model roles, two of which disappear when the sight is removed. It counts as
// reloadable because both magazine and reload are above zero.
WeaponDef rifle() {
    WeaponDef w = base("rifle", WeaponMechanism::Hitscan);
    w.magazine = 30;
    w.reserve = 90;
    w.reload = 120;
    w.automatic = true;
    w.loadout = LoadoutSlot::Primary;
    w.secondary = WeaponAction::None;
    w.view.parts = {part("weapon.rifle.body")};
    SightDef sight;
    sight.model = "weapon.rifle.sight";
    sight.fov = 60;
    sight.reticle = ReticleDef{ReticleShape::Cross, 8, 1, 2, {255, 255, 255, 255}, 1, true};
    sight.scope = ScopeDef{0.3f};
    sight.parts = {part("weapon.rifle.lens")};
    // This stores a copy, so the sight has to be complete by now. Later changes to the local would
    // not reach the weapon.
    w.view.sight = sight;
    w.view.reticle = ReticleDef{ReticleShape::Dot, 4, 1, 0, {255, 0, 0, 255}, 0, false};
    w.aim = AimDef{{0, -0.1f, 0.5f}, {0, 0, 0}, 0.8f, 200, 0.6f, false};
    w.ballistics = ballistics();
    // Has to follow the assignment above, which both creates the value that the arrow needs and
    // sets this field to 0.
    w.ballistics->rewind_ticks = 10;
    w.hit_damage = HitDamage{2, 0.8f, 0.8f, 0.5f};
    w.handling = WeaponHandling{Recoil{1, 0.5f, 0.2f, 200, 1.5f, 2, 0.5f, 0.8f}, Bloom{0.01f, 0.1f, 0.5f, 10}, 0.5f};
    w.firearm = firearm();
    w.magazine_reload = MagazineReload{true, 30};
    return w;
}

// Reloadable and a firearm like the rifle, but its Ballistic mechanism and bullet flight keep it
// out of the Hitscan class.
WeaponDef marksman() {
    WeaponDef w = base("marksman", WeaponMechanism::Ballistic);
    w.magazine = 5;
    w.reserve = 20;
    w.reload = 100;
    w.loadout = LoadoutSlot::Primary;
    w.range = 512;
    w.flight = flight();
    w.firearm = firearm();
    w.ballistics = ballistics();
    w.interrupt_reload = true;
    return w;
}

// The one weapon with the Melee mechanism. Patterns filtered by that class are expected to yield
// this id alone, so a second melee weapon would change those results.
WeaponDef spade() {
    WeaponDef w = base("spade", WeaponMechanism::Melee);
    w.range = 3;
    w.primary = WeaponAction::Fire;
    w.secondary = WeaponAction::Remove;
    w.secondary_charge = charge(40);
    w.secondary_excavation_radius = 2;
    w.hit_damage = HitDamage{1.5f, 1, 1, 1};
    w.loadout = LoadoutSlot::Sidearm;
    return w;
}

WeaponDef block_tool() {
    // The id is "blocks", not the function's name. The class table expects none of the nine
    // classes for this weapon, not even the non-building one.
    WeaponDef w = base("blocks", WeaponMechanism::Build);
    w.damage = 0;
    w.range = 2;
    w.primary = WeaponAction::Place;
    w.secondary = WeaponAction::PlaceStencil;
    // Four cells, each one step from the one before it, so the stencil is a single connected
    // shape.
    w.stencil = BuildStencilDef{{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {2, 1, 0}}, StencilRotation::Cardinal};
    return w;
}

// Has a magazine but sets no reload time, so it is not reloadable. The adhesion entry names a
// model and so adds a role of its own.
WeaponDef grenade() {
    WeaponDef w = base("grenade", WeaponMechanism::Projectile);
    w.damage = 100;
    w.magazine = 2;
    w.reserve = 0;
    w.primary = WeaponAction::Prime;
    w.loadout = LoadoutSlot::Throwable;
    w.projectile = thrown_motion();
    w.throwing = ThrowingDef{120, 30, 4, 24, TerrainAdhesionDef{"weapon.grenade.stuck"}};
    w.blast_cover = BlastCover{0.5f};
    w.prime_animation = charge(10);
    return w;
}

// Unlike the grenade it has no adhesion entry, so it contributes no model role. Its damage is 0,
// overriding the 30 from base().
WeaponDef smoke_grenade() {
    WeaponDef w = base("smoke", WeaponMechanism::Projectile);
    w.damage = 0;
    w.magazine = 1;
    w.projectile = thrown_motion();
    w.throwing = ThrowingDef{90, 0, 0, 20, std::nullopt};
    w.smoke = SmokeDef{6, 2, 30, 5, 1, 0.5f, 0.1f, {200, 200, 200}, SmokeInhalationDef{1}};
    return w;
}

// Shows that a projectile weapon can also be reloadable: it has one round and a reload of 90
// ticks, where the grenade sets no reload.
WeaponDef launcher() {
    WeaponDef w = base("launcher", WeaponMechanism::Projectile);
    w.damage = 120;
    w.magazine = 1;
    w.reserve = 4;
    w.reload = 90;
    w.loadout = LoadoutSlot::Primary;
    w.projectile = thrown_motion();
    w.launcher = LauncherDef{40, 300, LauncherTrigger::ContactOrFuse, {0.2f, 0, 1}, {0, 0, 1}, "weapon.launcher.shell"};
    w.handling = WeaponHandling{Recoil{5, 1, 0, 300, 1, 1, 0.5f, 0.5f}, Bloom{0, 0, 1, 0}, 0};
    return w;
}

WeaponDef charge_weapon() {
    WeaponDef w = base("charge", WeaponMechanism::Projectile);
    w.damage = 200;
    w.magazine = 1;
    w.reserve = 0;
    w.secondary = WeaponAction::Detonate;
    w.projectile = thrown_motion();
    w.surface_charge = SurfaceChargeDef{3, RemoteActivation{60, 600}, 3, 10, 600, "weapon.charge.placed"};
    return w;
}

// Uses the Projectile mechanism and has damage, yet the class table expects neither Projectile,
// Combat nor Impact for it. The class therefore does not follow from the mechanism alone.
WeaponDef mine() {
    WeaponDef w = base("mine", WeaponMechanism::Projectile);
    w.damage = 150;
    w.magazine = 2;
    w.reserve = 0;
    w.projectile = placed_motion();
    w.mine = MineDef{3, 0.15f, 60, 50, 36000, MineTrigger::Enemies, 2, 5, 600, "weapon.mine.placed"};
    return w;
}

WeaponDef emplacement() {
    WeaponDef w = base("turret", WeaponMechanism::Projectile);
    w.damage = 0;
    w.magazine = 1;
    w.reserve = 0;
    w.range = 0;  // an emplacement may have no reach of its own
    w.projectile = placed_motion();
    EmplacementDef e;
    e.reach = 3;
    e.hit_points = 200;
    e.rounds = 100;
    e.shot_interval_ticks = 6;
    e.turn_rate = 3;
    e.pitch_limit = 1;
    e.aim_tolerance = 0.1f;
    e.detection_range = 64;
    e.sight_angle = 120;
    e.gun_offset = {0, 1, 0};
    e.muzzle = {0, 0, 0.5f};
    e.placed_model = "weapon.turret.base";
    e.gun_model = "weapon.turret.gun";
    // The shot carries its own flight, ballistics and hit values, which is why the weapon around
    // it can have zero damage and range.
    e.shot = BallisticShotDef{20, 256, 1, flight(), ballistics(), HitDamage{2, 1, 1, 1}, 0, 0};
    w.emplacement = e;
    return w;
}

namespace {

// Common ground for the items that are not attacks: no damage, a short range, and not selectable
// in a loadout. The magazine and reserve are left to each caller.
WeaponDef utility(const char* id) {
    WeaponDef w = base(id, WeaponMechanism::Utility);
    w.damage = 0;
    w.loadout_selectable = false;
    w.range = 4;
    return w;
}

}  // namespace

// Both actions, on oneself and on an ally, rely on the same treatment and the same animation.
WeaponDef medkit() {
    WeaponDef w = utility("medkit");
    w.magazine = 3;
    w.primary = WeaponAction::UseSelf;
    w.secondary = WeaponAction::UseAlly;
    w.treatment = TreatmentDef{50, true};
    w.use_animation = charge(60);
    return w;
}

WeaponDef repair_tool() {
    WeaponDef w = utility("wrench");
    w.reserve = 0;
    w.primary = WeaponAction::Repair;
    w.repair = RepairDef{10, 1};
    return w;
}

WeaponDef supply_crate() {
    WeaponDef w = utility("crate");
    w.magazine = 1;
    // The motion belongs to the supply entry and not to w.projectile, since this item uses the
    // Utility mechanism. The recon station is built the same way.
    w.supply = MedicalSupplyDef{3, 2, 25, 10, 100, 60, 3600, "weapon.crate.placed", placed_motion()};
    return w;
}

WeaponDef recon_station() {
    WeaponDef w = utility("radar");
    w.magazine = 1;
    w.reserve = 0;
    w.recon = ReconStationDef{3, 64, 100, 60, 3600, 300, "weapon.radar.placed", placed_motion()};
    return w;
}

WeaponDef shield() {
    WeaponDef w = utility("shield");
    // There is no primary action here, so the interval from base() and the range from utility()
    // are set back to zero. The jetpack does the same.
    w.interval = 0;
    w.range = 0;
    w.reserve = 0;
    w.primary = WeaponAction::None;
    // The two corners give a plate 1 wide, 1.8 high and 0.1 deep, from 0.4 to 0.5 in front of the
    // origin on the z axis.
    w.shield = ShieldDef{HitBox{{-0.5f, 0, 0.4f}, {0.5f, 1.8f, 0.5f}}};
    return w;
}

WeaponDef jetpack() {
    WeaponDef w = utility("jetpack");
    w.interval = 0;
    w.range = 0;
    w.reserve = 0;
    w.primary = WeaponAction::None;
    w.jetpack = JetpackDef{"mod.acme.jets/1.fly", 20, 8, 300, 10, 60, 600, HeldDef{{0, 0, -0.3f}, {0, 0, 0}, 1}};
    return w;
}

// The order and the count are both relied on. The rifle comes first, so a weapon directly follows
// the teams in composition(), and pattern expansion expects these 16 weapons in list order.
std::vector<WeaponDef> all_weapons() {
    return {rifle(),         marksman(),      spade(),  block_tool(),  grenade(),     smoke_grenade(),
            launcher(),      charge_weapon(), mine(),   emplacement(), medkit(),      repair_tool(),
            supply_crate(),  recon_station(), shield(), jetpack()};
}

namespace {

// The base for the other weather values. The wind of 3 and 4 has a length of exactly 5, which is
// convenient for checking by hand.
Values calm() {
    Values v;
    v.fog_start = 32;
    v.fog_end = 256;
    v.wind = {3, 4};
    v.gust = 0.2f;
    v.light = 1;
    return v;
}

// Without a second argument the profile has no successors, which is how the single-profile
// weather() uses it.
WeatherProfile profile(Values v, std::map<std::string, std::uint32_t> next = {}) {
    WeatherProfile p;
    p.values = v;
    p.hold_seconds = {600, 1200};
    p.blend_seconds = {60, 120};
    p.next = std::move(next);
    return p;
}

}  // namespace

Weather weather() {
    Weather w;
    // The initial name has to match a key in profiles, so the two strings change together.
    w.initial = "clear";
    w.profiles["clear"] = profile(calm());
    return w;
}

TornadoProfile tornado() {
    TornadoProfile t;
    t.core_radius = 4;
    t.radius = 20;
    t.ceiling = 100;
    t.top_radius = 10;
    t.taper = 1;
    t.sway = 5;
    t.strength = {0.5f, 1};
    t.pulse_seconds = 10;
    t.debris = Debris{1, 20, 30, 0.2f, 0.5f, 4, 0.5f, 10, 0.5f};
    t.supercell_radius = 200;
    t.supercell_height = 150;
    t.cloud_darkness = 0.5f;
    t.supercell_role = "map.tornado.supercell";
    t.tilt = 5;
    t.tangential = 30;
    t.inflow = 10;
    t.updraft = 20;
    t.speed = 5;
    t.grow_seconds = 600;
    // Growth and decay take 600 + 600 = 1200 seconds, which is shorter than the smallest interval
    // of 3600.
    t.decay_seconds = 600;
    t.interval_seconds = {3600, 7200};
    t.storm_minimum = 0.5f;
    t.damage_speed = 20;
    t.player_damage = 5;
    t.terrain_damage = 2;
    t.recovery_seconds = 600;
    t.particle_size = 0.5f;
    t.cloud_role = "map.tornado.cloud";
    t.dust_role = "map.tornado.dust";
    t.audio_role = "map.tornado.roar";
    t.audio_gain = 0.8f;
    t.audio_range = 300;
    return t;
}

CoastalProfile surge() {
    return CoastalProfile{"west", {3600, 7200}, 600, SurgeWave{2, 600, 1200, 600, 0.5f}};
}

// Holds a different wave type from surge() in the same field, so the two together cover both
// alternatives. The last values of the two pulses, 3 and -1.5, have opposite signs.
CoastalProfile tsunami() {
    return CoastalProfile{"east", {36000, 72000}, 1200,
                          TsunamiWave{{Pulse{0, 60, 120, 60, 3}, Pulse{240, 60, 0, 60, -1.5f}}}};
}

Weather rich_weather() {
    Weather w;
    w.seed = 7;
    w.dynamic = true;
    w.initial = "clear";
    // A copy of the calm values, so fog, wind, gust and light stay equal in both profiles and only
    // the fields below differ.
    Values stormy = calm();
    stormy.rain = 0.8f;
    stormy.clouds = 1;
    stormy.storm = 0.5f;
    stormy.ground_fog = GroundFog{2, 0.5f, 1};
    stormy.cloud_wind = Pair{10, -10};
    // The clear profile may be followed by itself or by the storm, and the storm leads back to
    // clear. Each name used as a successor is also a key in profiles.
    w.profiles["clear"] = profile(calm(), {{"clear", 1}, {"storm", 2}});
    w.profiles["storm"] = profile(stormy, {{"clear", 1}});
    w.rain = WeatherRain{16, 16, 20, 1000, 4000, {0.01f, 0.2f, 0.01f}, 0.1f, 0.2f};
    w.wetness = Wetness{10, 60, 0.3f};
    w.clouds = Clouds{64, 120, 512, {40, 20, 40}, true, 0.3f};
    w.fog_banks = FogBanks{200, 0.5f, 0.2f};
    w.daylight = Daylight{600, 8, 30, 0.3f, 0.5f, {0, 0, 20}, {0, 0, 40}, {200, 100, 50}, 10, 8};
    w.regional = Regional{500, 0.3f, 0.2f};
    // The value must exist before the arrow on the next line can set a field in it.
    w.audio = Audio{};
    w.audio->wind_gain = 0.5f;
    w.rain_audio = RainAudio{{{"grass", "map.rain.grass"}, {"stone", "map.rain.stone"}}, "map.rain.water", 0.7f};
    Storm s;
    s.interval_seconds = {600, 1200};
    s.cloud_fraction = 0.5f;
    s.energy = {0.2f, 0.8f};
    s.search_radius = 8;
    s.height_bias = 2;
    s.damage = 100;
    s.damage_radius = 2;
    s.ground_damage = 50;
    s.ground_radius = 4;
    s.terrain_damage = 10;
    s.terrain_radius = 2;
    s.recovery_seconds = 600;
    s.height = 120;
    s.bolt_width = 0.1f;
    s.flash = 0.2f;
    s.thunder_gain = 0.8f;
    s.thunder_range = 1000;
    s.sound_speed = 340;
    w.storm = s;
    w.tornadoes["twister"] = tornado();
    w.coastal["surge"] = surge();
    w.coastal["tsunami"] = tsunami();
    return w;
}

// Puts one linked set of content together. The loadouts name weapons and teams by id, the two
// control points name each other, and the target names a team, so an entry cannot be removed
// without checking who refers to it. New entries are best added after the weapons, because tests
// index the start of the list.
std::vector<Definition> composition() {
    std::vector<Definition> list;
    list.push_back(TeamDef{"red", "Red", {200, 0, 0}});
    list.push_back(TeamDef{"blue", "Blue", {0, 0, 200}});
    // The temporary vector lives until the loop ends, so its weapons can be moved out one at a
    // time instead of copied.
    for (WeaponDef& w : all_weapons()) list.push_back(Box<WeaponDef>(std::move(w)));
    LoadoutDef soldier;
    soldier.id = "soldier";
    soldier.label = "Soldier";
    soldier.teams = std::vector<std::string>{"red", "blue"};
    // The rifle's own numbers, 31 and 60, differ from its definition's magazine of 30 and reserve
    // of 90, while the other items leave both values empty. This covers both forms of an item.
    soldier.items = {LoadoutItem{"rifle", 31, 60}, LoadoutItem{"spade", {}, {}}, LoadoutItem{"grenade", {}, {}},
                     LoadoutItem{"jetpack", {}, {}}};
    list.push_back(soldier);
    LoadoutDef sniper;
    sniper.id = "sniper";
    sniper.label = "Sniper";
    // Negative zero compares equal to 0 but has a different sign bit. Code that writes or hashes
    // the value can therefore treat the two differently, which an ordinary zero would not reveal.
    sniper.speed_multiplier = -0.0f;
    sniper.items = {LoadoutItem{"marksman", {}, {}}, LoadoutItem{"medkit", {}, {}}};
    list.push_back(sniper);
    Movement m;
    m.walk_speed = 4;
    m.crouch_speed = 2;
    m.sprint_speed = 7;
    m.step_height = 0.5f;
    m.step_smoothing = 0.1f;
    m.ground_acceleration = 50;
    m.ground_braking = 50;
    m.air_acceleration = 10;
    m.gravity = 20;
    // With gravity 20, a jump at speed 7 rises 7 * 7 / (2 * 20) = 1.225 before drag, well above
    // the step height of 0.5.
    m.jump_speed = 7;
    m.terminal_speed = 30;
    m.safe_fall_speed = 12;
    m.fall_damage_scale = 5;
    m.fall_damage_exponent = 2;
    m.wade_speed_scale = 0.7f;
    m.water_fall_drag = 10;
    m.swim_speed = 3;
    m.swim_acceleration = 20;
    m.water_buoyancy = 1;
    m.air_seconds = 20;
    m.air_recovery = 5;
    m.drowning_damage = 10;
    m.air_drag = 0.1f;
    m.air_shelter = 1;
    list.push_back(MovementDef{"movement", "Movement", m});
    HumanoidDef h;
    h.id = "humanoid";
    h.label = "Humanoid";
    h.head = HitBox{{-0.2f, 1.5f, -0.2f}, {0.2f, 1.9f, 0.2f}};
    // The second box of each pair is the lower stance. In both, the torso starts where the legs
    // end: at 0.9 in the first and at 0.6 in the second.
    h.torso = {HitBox{{-0.3f, 0.9f, -0.2f}, {0.3f, 1.5f, 0.2f}}, HitBox{{-0.3f, 0.6f, -0.2f}, {0.3f, 1.2f, 0.2f}}};
    h.arms = {HitBox{{-0.5f, 0.9f, -0.1f}, {0.5f, 1.5f, 0.1f}}, HitBox{{-0.5f, 0.6f, -0.1f}, {0.5f, 1.2f, 0.1f}}};
    h.legs = {HitBox{{-0.3f, 0, -0.2f}, {0.3f, 0.9f, 0.2f}}, HitBox{{-0.3f, 0, -0.2f}, {0.3f, 0.6f, 0.2f}}};
    h.foot_height = {0.2f, 0.2f};
    list.push_back(h);
    Navigation nav;
    nav.id = "navigation";
    nav.label = "Navigation";
    nav.range = 128;
    nav.sight_angle = 90;
    nav.hold_ticks = 300;
    nav.fade_ticks = 60;
    nav.anchor_label = "Anchor";
    nav.marker_label = "Marker";
    list.push_back(nav);
    list.push_back(TerrainDef{"terrain", "Terrain", true});
    list.push_back(DamagePolicy{"damage", "Damage", false, true});
    // The first field is itself the role that definition_role() returns, so a system without a
    // definition type of its own can still appear in the list.
    list.push_back(NamedDef{"game.scoring", "scoring", "Scoring"});
    // One point uses a relative site and the other a cell site, so both ways of giving a position
    // are present.
    list.push_back(ControlPointDef{"alpha", "Alpha", RelativeSite{{0.25f, 0.5f}}, 8, 6, 4, {"bravo"}});
    list.push_back(ControlPointDef{"bravo", "Bravo", CellSite{{-100, 200}}, 0, 6, 4, {"alpha"}});
    // The two supplies differ in payload type, one ammunition and one resource, and each adds its
    // own model role.
    list.push_back(MapSupplyDef{"ammo-box", "Ammo", {{1, 2, 3}, {0.5f, 0, 0}}, "map.supply.ammo", 1.5f,
                                AmmoPayload{60}, 600});
    list.push_back(MapSupplyDef{"gold", "Gold", {{4, 2, 3}, {0, 0, 0}}, "map.supply.gold", 1, ResourcePayload{5}, 60});
    list.push_back(ResourceBankDef{"bank", "Bank", 1000, 3});
    list.push_back(DamageableTargetDef{"core", "Core", {{0, 0, 0}, {0, 0, 0}}, "red", "map.target.core", 5000});
    list.push_back(Box<EnvironmentDef>(EnvironmentDef{"environment", "Environment", true, rich_weather()}));
    return list;
}

}  // namespace tovek::defs::fixtures
