/*
 * Builds definitions and weather records in memory, writes them as canonical JSON, and compares
 * the result byte for byte or by the order of its keys. Exact comparison works because the text is
 * compact, has a fixed key order and gives a number one spelling. A record passed as a Definition
 * gets a leading "kind", while the same record written directly does not. Later tests drive
 * Writer, Fields and Sink by hand to check durations, omitted fields and size limits. The last
 * ones check the variant's order, its value semantics and the enum names.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "defs/canonical.hpp"
#include "defs/definition.hpp"
#include "defs/scene.hpp"
#include "defs/session_manifest.hpp"
#include "platform/json/number.hpp"

namespace tovek::defs {
namespace {

// The parameter type converts a bare record to the Definition variant, and that is what puts
// "kind" in front. Tests that want the record alone call canonical_json_text on it instead.
std::string text(const Definition& d) { return canonical_json_text(d); }

// Sets the basic fields and leaves the optional ones absent, so the other tests can add one part
// at a time. Its exact text is kSmallestWeapon, and the two must change together.
WeaponDef smallest_weapon() {
    WeaponDef w;
    w.id = "w";
    w.label = "W";
    w.mechanism = WeaponMechanism::Hitscan;
    w.damage = 10;
    w.interval = 5;
    w.magazine = 30;
    w.reload = 60;
    w.pellets = 1;
    w.range = 100;
    w.automatic = true;
    return w;
}

// The keys here are the ones written for any weapon; the values not set in smallest_weapon, such
// as "shared" or the view offsets, come from defaults. Other tests use its length as a size limit
// and cut off its last character to append a field, so it must end in the weapon's own closing
// brace.
constexpr std::string_view kSmallestWeapon =
    R"({"kind":"weapon","id":"w","label":"W","mechanism":"hitscan","damage":10,"interval":5,"magazine":30,)"
    R"("reload":60,"interrupt_reload":false,"pellets":1,"range":100,"automatic":true,"loadout":"shared",)"
    R"("loadout_selectable":true,"draw_ticks":0,"primary":"none","secondary":"none","colorize":false,)"
    R"("sprint_blocks_use":false,"view":{"offset":[0.28,-0.27,0.82],"angles":[0.0,0.0,0.0],)"
    R"("pivot":[0.0,0.0,0.0],"scale":1.0,"flash_scale":1.0},"held":{"offset":[0.35,0.0,1.0],)"
    R"("pivot":[0.0,0.0,0.0],"scale":1.0}})";

// The keys of the outermost object of a compact JSON text, in order.
std::vector<std::string> top_keys(std::string_view t) {
    // A small scanner rather than a parser: it needs valid JSON without spaces and tracks just
    // nesting and strings.
    std::vector<std::string> keys;
    // Counts braces and brackets alike. Depth 1 is inside the outermost object, so keys of nested
    // objects, including those within arrays, sit at 2 or more.
    int depth = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const char c = t[i];
        if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            --depth;
        } else if (c == '"') {
            // Strings are consumed whole, so a brace or bracket inside one does not disturb the
            // depth. The inner loop relies on the closing quote being there.
            std::size_t j = i + 1;
            std::string s;
            while (t[j] != '"') {
                // Steps over the backslash so that an escaped quote does not end the string. The
                // escape itself is not decoded, which is enough for keys made of plain letters and
                // underscores.
                if (t[j] == '\\') ++j;
                s.push_back(t[j++]);
            }
            // A string is a key when a colon follows it directly. In {"a":"b"}, "a" is followed by
            // a colon and kept, while "b" is followed by a brace and dropped.
            if (depth == 1 && j + 1 < t.size() && t[j + 1] == ':') keys.push_back(s);
            // Leaves i on the closing quote, which the loop's increment then passes. Otherwise
            // that quote would be read as the start of a new string.
            i = j;
        }
    }
    return keys;
}

// A weather with one profile and no effect blocks. The validity of the values is not tested here,
// just how they are written.
Weather plain_weather() {
    Weather w;
    w.seed = 7;
    w.initial = "clear";
    WeatherProfile p;
    p.values.fog_end = 128;
    p.values.light = 1;
    // These counts are ticks at 60 per second, whatever the field name says: {30, 120} is written
    // as [0.5,2.0], and the blend below as [1.0,1.5].
    p.hold_seconds = {30, 120};
    p.blend_seconds = {60, 90};
    // Listed out of order on purpose of the comparison: the text must come out as "B", "clear",
    // "rain", sorted by bytes, with capitals before small letters.
    p.next = {{"rain", 1}, {"B", 2}, {"clear", 3}};
    w.profiles["clear"] = p;
    return w;
}

// Covers the short kinds in full. Integer fields such as capacity appear without a decimal point,
// float fields such as deposit_radius with one.
TEST(DefinitionText, TeamAndNamed) {
    EXPECT_EQ(text(TeamDef{"red", "Red", {255, 0, 16}}), R"({"kind":"team","id":"red","label":"Red","color":[255,0,16]})");
    EXPECT_EQ(text(NamedDef{"game.resources", "gold", "Gold"}),
              R"({"kind":"named","system":"game.resources","id":"gold","label":"Gold"})");
    EXPECT_EQ(text(TerrainDef{"t", "T", true}), R"({"kind":"terrain","id":"t","label":"T","collapse_unsupported":true})");
    EXPECT_EQ(text(DamagePolicy{"d", "D", false, true}),
              R"({"kind":"damage_policy","id":"d","label":"D","teammate_damage":false,"self_damage":true})");
    EXPECT_EQ(text(ResourceBankDef{"bank", "Bank", 500, 2.5f}),
              R"({"kind":"resource_bank","id":"bank","label":"Bank","capacity":500,"deposit_radius":2.5})");
}

TEST(DefinitionText, SmallestWeaponAndJetpackLast) {
    EXPECT_EQ(text(smallest_weapon()), kSmallestWeapon);

    WeaponDef w = smallest_weapon();
    // The two long floats must appear with the digits given here and not with those of the nearest
    // double.
    w.jetpack = JetpackDef{"jet", 20461.16f, 341.01935f, 120, 3, 30, 240, default_held_pose()};
    // Drops the weapon's closing brace so that the jetpack can be appended as the last key. The
    // three braces at the end of the new text close the mount, the jetpack and the weapon.
    std::string expected(kSmallestWeapon.substr(0, kSmallestWeapon.size() - 1));
    expected += R"(,"jetpack":{"action":"jet","acceleration":20461.16,"max_rise_speed":341.01935,)"
                R"("fuel_ticks":120,"ignition_ticks":3,"recharge_delay_ticks":30,"recharge_ticks":240,)"
                R"("mount":{"offset":[0.35,0.0,1.0],"pivot":[0.0,0.0,0.0],"scale":1.0}}})";
    EXPECT_EQ(text(w), expected);
}

// Optional parts are not simply added at the end: reserve sits between magazine and reload, and
// stencil between secondary and colorize.
TEST(DefinitionText, WeaponOptionalPlacement) {
    WeaponDef w = smallest_weapon();
    w.reserve = 0;  // present zero differs from absent
    w.stencil = BuildStencilDef{{{-1, 0, 2}}, StencilRotation::Fixed};
    w.firearm = FirearmDef{{0, 0, 1}, {0, 0.5f, 1}, 1.5f, 0.5f, 0.25f, SwayDef{{0.5f, 0.25f}, 2, 1, 0.5f, 0.25f}};
    // Without a penetration the flight object ends right after near_pass, which the last search in
    // this test relies on.
    w.flight = BulletFlight{100, 800, 9.8f, 0.01f, 2, 3, std::nullopt};
    w.magazine_reload = MagazineReload{true, 20};
    const std::string t = text(w);
    EXPECT_NE(t.find(R"("magazine":30,"reserve":0,"reload":60)"), std::string::npos) << t;
    EXPECT_NE(t.find(R"("secondary":"none","stencil":{"cells":[[-1,0,2]],"rotation":"fixed"},"colorize":false)"),
              std::string::npos)
        << t;
    // find returns npos, the largest value of its type, when a key is missing. A missing firearm
    // or flight therefore fails one of the two comparisons below. A missing magazine_reload would
    // pass them and is caught by the last search instead.
    const auto firearm = t.find(R"("firearm":)");
    const auto flight = t.find(R"("flight":)");
    const auto reload = t.find(R"("magazine_reload":)");
    EXPECT_LT(firearm, flight);
    EXPECT_LT(flight, reload);
    EXPECT_NE(t.find(R"("sway":{"angle":[0.5,0.25],"exertion_scale":2.0)"), std::string::npos) << t;
    EXPECT_NE(t.find(R"("near_pass":3.0},"magazine_reload":{"chamber":true,"empty_extra_ticks":20}})"),
              std::string::npos)
        << t;
}

// Gives the optional parts default values, since their content does not matter: top_keys looks at
// the outer keys alone.
TEST(DefinitionText, EveryWeaponKeyInOrder) {
    WeaponDef w = smallest_weapon();
    w.reserve = 90;
    w.stencil = BuildStencilDef{};
    w.aim = AimDef{};
    w.secondary_charge = ChargeDef{};
    w.secondary_excavation_radius = 2;
    w.use_animation = ChargeDef{};
    w.prime_animation = ChargeDef{};
    w.ballistics = Ballistics{};
    w.hit_damage = HitDamage{};
    w.handling = WeaponHandling{};
    w.projectile = ProjectileMotion{};
    w.throwing = ThrowingDef{};
    w.launcher = LauncherDef{};
    w.surface_charge = SurfaceChargeDef{};
    w.mine = MineDef{};
    w.emplacement = EmplacementDef{};
    w.smoke = SmokeDef{};
    w.blast_cover = BlastCover{};
    w.firearm = FirearmDef{};
    w.flight = BulletFlight{};
    w.magazine_reload = MagazineReload{};
    w.treatment = TreatmentDef{};
    w.repair = RepairDef{};
    w.supply = MedicalSupplyDef{};
    w.shield = ShieldDef{};
    w.recon = ReconStationDef{};
    w.jetpack = JetpackDef{};
    // The list has 48 keys: the 21 of the smallest weapon and the 27 optional parts set above. A
    // new weapon field belongs here at the place where it is written.
    const std::vector<std::string> expected = {
        "kind", "id", "label", "mechanism", "damage", "interval", "magazine", "reserve", "reload",
        "interrupt_reload", "pellets", "range", "automatic", "loadout", "loadout_selectable", "draw_ticks",
        "primary", "secondary", "stencil", "colorize", "sprint_blocks_use", "view", "held", "aim",
        "secondary_charge", "secondary_excavation_radius", "use_animation", "prime_animation", "ballistics",
        "hit_damage", "handling", "projectile", "throwing", "launcher", "surface_charge", "mine", "emplacement",
        "smoke", "blast_cover", "firearm", "flight", "magazine_reload", "treatment", "repair", "supply", "shield",
        "recon", "jetpack"};
    EXPECT_EQ(top_keys(text(w)), expected);
    EXPECT_EQ(top_keys(text(smallest_weapon())).size(), 21u);  // "kind" and the twenty always written
}

// Absent blocks of a weather are written as null instead of being left out, so wetness, clouds and
// the others are expected although nothing sets them.
TEST(WeatherText, EveryKeyInOrder) {
    Weather w = plain_weather();
    w.rain = WeatherRain{};
    w.storm = Storm{};
    // Coastal events are the exception: their key is written just when there is at least one
    // entry, so the test needs one to see it. An empty tornadoes map, in contrast, still appears
    // as {}.
    w.coastal["c"] = CoastalProfile{};
    const std::vector<std::string> expected = {"seed",     "dynamic",  "initial",    "profiles", "rain",
                                               "wetness",  "clouds",   "fog_banks",  "daylight", "regional",
                                               "audio",    "rain_audio", "storm",    "tornadoes", "coastal"};
    EXPECT_EQ(top_keys(canonical_json_text(w)), expected);
    EXPECT_EQ(top_keys(canonical_json_text(Storm{})),
              (std::vector<std::string>{"interval_seconds", "cloud_fraction", "energy", "search_radius", "height_bias",
                                        "damage", "damage_radius", "ground_damage", "ground_radius", "terrain_damage",
                                        "terrain_radius", "recovery_seconds", "height", "bolt_width", "flash",
                                        "thunder_gain", "thunder_range", "sound_speed"}));
    EXPECT_EQ(top_keys(canonical_json_text(Daylight{})),
              (std::vector<std::string>{"cycle_seconds", "start_hour", "inclination_degrees", "night_light",
                                        "night_visibility", "night_sky", "night_horizon", "twilight", "sun_degrees",
                                        "moon_degrees"}));
    EXPECT_EQ(top_keys(canonical_json_text(WeatherRain{})),
              (std::vector<std::string>{"radius", "height", "speed", "drops_per_second", "max_particles", "size",
                                        "splash_size", "splash_seconds"}));
}

// Sub-records checked one by one: (text produced, text expected).
TEST(RecordText, WeaponSubRecords) {
    // The lifetime is absent here, so its key is missing from the text altogether and "trigger"
    // follows "hit_points" directly.
    MineDef mine{1.5f, 0.25f, 60, 50, std::nullopt, MineTrigger::Enemies, 2, 10, 600, "mine"};
    const std::string no_lifetime =
        R"({"reach":1.5,"pressure_height":0.25,"arming_ticks":60,"hit_points":50,"trigger":"enemies",)"
        R"("terrain_radius":2,"terrain_damage":10,"terrain_recovery_ticks":600,"placed_model":"mine"})";
    MineDef lasting = mine;
    // The largest 32-bit value checks that a tick count is written as an unsigned integer, in full
    // and without a decimal point. This field stays in ticks and is not converted to seconds.
    lasting.lifetime_ticks = 4294967295u;
    lasting.trigger = MineTrigger::Any;
    const std::string with_lifetime =
        R"({"reach":1.5,"pressure_height":0.25,"arming_ticks":60,"hit_points":50,"lifetime_ticks":4294967295,)"
        R"("trigger":"any","terrain_radius":2,"terrain_damage":10,"terrain_recovery_ticks":600,"placed_model":"mine"})";

    BallisticShotDef shot;
    shot.damage = 20;
    shot.range = 80;
    shot.pellets = 1;
    // Includes a penetration, so the nested object at the end of a flight is covered here. Other
    // tests leave it out.
    shot.flight = BulletFlight{50, 400, 9.8f, 0, 1, 2, BulletPenetration{0.5f, 100}};
    shot.hit_damage = HitDamage{2, 0.75f, 0.5f, 0.25f};
    shot.terrain_damage = 5;
    shot.terrain_recovery_ticks = 300;

    ViewDef view = default_weapon_view();
    // The part has a reload animation of 3 ticks without frames and no fire animation. The text
    // must show "frames":[] and no "fire" key: an empty list stays, an absent part goes.
    view.parts = {ViewPart{"barrel", true, false, {}, {}, {}, std::nullopt, ChargeDef{3, {}}}};
    ViewPart lens;
    lens.model = "lens";
    // The sight sets a scope and leaves its reticle absent, while the view gets a reticle of its
    // own in the next line. A mix-up of the two levels would show in the text.
    view.sight = SightDef{"sight", 40.0f, std::nullopt, ScopeDef{0.5f}, {lens}};
    view.reticle = ReticleDef{ReticleShape::Ring, 4, 1, 0, {255, 255, 255, 128}, 0.5f, true};

    // The pairs hold finished strings, so all the writing happens while this array is built and
    // the loop merely compares. The activation rows wrap their record in the variant type first,
    // because it is the variant that writes "kind". A float such as the angle -3.1415927 keeps the
    // digits of its own width, and a whole float gets ".0".
    const std::pair<std::string, std::string> cases[] = {
        {canonical_json_text(mine), no_lifetime},
        {canonical_json_text(lasting), with_lifetime},
        {canonical_json_text(SurfaceChargeActivation(RemoteActivation{60, 600})),
         R"({"kind":"remote","arming_ticks":60,"lifetime_ticks":600})"},
        {canonical_json_text(SurfaceChargeActivation(TimedActivation{90})), R"({"kind":"timed","fuse_ticks":90})"},
        {canonical_json_text(ChargeDef{12, {}}), R"({"ticks":12,"frames":[]})"},
        {canonical_json_text(ChargeDef{12, {ToolFrame{1, {0, 0.5f, 0}, {0, 0, -3.1415927f}, true}}}),
         R"({"ticks":12,"frames":[{"at":1.0,"offset":[0.0,0.5,0.0],"angles":[0.0,0.0,-3.1415927],"visible":true}]})"},
        {canonical_json_text(default_weapon_view()),
         R"({"offset":[0.28,-0.27,0.82],"angles":[0.0,0.0,0.0],"pivot":[0.0,0.0,0.0],"scale":1.0,"flash_scale":1.0})"},
        {canonical_json_text(view),
         R"({"offset":[0.28,-0.27,0.82],"angles":[0.0,0.0,0.0],"pivot":[0.0,0.0,0.0],"scale":1.0,"flash_scale":1.0,)"
         R"("parts":[{"model":"barrel","world":true,"player_color":false,"offset":[0.0,0.0,0.0],)"
         R"("angles":[0.0,0.0,0.0],"pivot":[0.0,0.0,0.0],"reload":{"ticks":3,"frames":[]}}],)"
         R"("sight":{"model":"sight","fov":40.0,"scope":{"radius":0.5},"parts":[{"model":"lens","world":false,)"
         R"("player_color":false,"offset":[0.0,0.0,0.0],"angles":[0.0,0.0,0.0],"pivot":[0.0,0.0,0.0]}]},)"
         R"("reticle":{"shape":"ring","size":4.0,"thickness":1.0,"gap":0.0,"color":[255,255,255,128],)"
         R"("outline":0.5,"spread":true}})"},
        {canonical_json_text(BuildStencilDef{}), R"({"cells":[],"rotation":"cardinal"})"},
        {canonical_json_text(Recoil{1, -0.5f, 0.25f, 150, 1.5f, 2, 0.5f, 0.75f}),
         R"({"pitch":1.0,"yaw":-0.5,"retained":0.25,"recovery_ms":150,"moving_scale":1.5,"airborne_scale":2.0,)"
         R"("aimed_scale":0.5,"crouched_scale":0.75})"},
        {canonical_json_text(WeaponHandling{Recoil{}, Bloom{0.1f, 2, 4, 6}, 0.5f}),
         R"({"recoil":{"pitch":0.0,"yaw":0.0,"retained":0.0,"recovery_ms":0,"moving_scale":0.0,"airborne_scale":0.0,)"
         R"("aimed_scale":0.0,"crouched_scale":0.0},"bloom":{"per_shot":0.1,"maximum":2.0,"recovery_per_second":4.0,)"
         R"("delay_ticks":6},"crouched_spread":0.5})"},
        {canonical_json_text(shot),
         R"({"damage":20,"range":80,"pellets":1,"flight":{"zero_range":50.0,"speed":400.0,"gravity":9.8,)"
         R"("air_drag":0.0,"water_drag":1.0,"near_pass":2.0,"penetration":{"depth":0.5,"stop_speed":100.0}},)"
         R"("hit_damage":{"head":2.0,"arms":0.75,"legs":0.5,"feet":0.25},"terrain_damage":5,)"
         R"("terrain_recovery_ticks":300})"},
        {canonical_json_text(SmokeDef{8, 2, 30, 5, 0.5f, 1, 0.25f, {200, 200, 200}, SmokeInhalationDef{1.5f}}),
         R"({"radius":8.0,"growth_seconds":2.0,"lifetime_seconds":30.0,"fade_seconds":5.0,"extinction":0.5,)"
         R"("wind_response":1.0,"wind_dissipation":0.25,"color":[200,200,200],"inhalation":{"damage_per_second":1.5}})"},
        {canonical_json_text(ThrowingDef{180, 30, 5, 20, std::nullopt}),
         R"({"fuse_ticks":180,"charge_ticks":30,"minimum_speed":5.0,"maximum_speed":20.0})"},
        {canonical_json_text(ThrowingDef{180, 30, 5, 20, TerrainAdhesionDef{"sticky"}}),
         R"({"fuse_ticks":180,"charge_ticks":30,"minimum_speed":5.0,"maximum_speed":20.0,)"
         R"("terrain_adhesion":{"attached_model":"sticky"}})"},
        {canonical_json_text(LauncherDef{30, 90, LauncherTrigger::ContactOrFuse, {0, 0, 1}, {0, 0, 1}, "grenade"}),
         R"({"speed":30.0,"fuse_ticks":90,"trigger":"contact_or_fuse","muzzle":[0.0,0.0,1.0],)"
         R"("aimed_muzzle":[0.0,0.0,1.0],"projectile_model":"grenade"})"},
        {canonical_json_text(ShieldDef{HitBox{{-0.5f, 0, 0}, {0.5f, 2, 0.1f}}}),
         R"({"bounds":{"min":[-0.5,0.0,0.0],"max":[0.5,2.0,0.1]}})"},
        {canonical_json_text(RepairDef{300, 2}), R"({"health":300,"block_cost":2})"},
        {canonical_json_text(TreatmentDef{40, true}), R"({"health":40,"cancel_on_damage":true})"},
    };
    // The two strings are printed on a failure, and the expected one is enough to find the row.
    for (const auto& [got, expected] : cases) EXPECT_EQ(got, expected);
}

// Every record with all its optional parts present: its keys, in the order
// of its table. Records whose whole text is checked elsewhere are left out.
TEST(RecordText, KeyOrderOfEveryRecord) {
    using Keys = std::vector<std::string>;
    // Having both animations set makes "fire" and "reload" appear together, which fixes their
    // order. The same part is used again inside the sight.
    ViewPart part;
    part.fire = ChargeDef{};
    part.reload = ChargeDef{};
    ViewDef view;
    view.fov = 70;
    view.parts = {part};
    view.sight = SightDef{"s", 40.0f, ReticleDef{}, ScopeDef{}, {part}};
    view.reticle = ReticleDef{};
    BallisticShotDef shot;
    shot.ballistics = Ballistics{};
    shot.hit_damage = HitDamage{};
    MineDef mine;
    // The number does not matter, only that the lifetime is present, so that its key takes its
    // place between hit_points and trigger.
    mine.lifetime_ticks = 1;
    EmplacementDef emplacement;
    emplacement.lifetime_ticks = 1;
    MedicalSupplyDef supply;
    supply.lifetime_ticks = 1;
    Values values;
    // In these values an absent ground_fog or cloud_wind is written as null, so the keys would
    // show up either way. Setting them checks that the nested keys do not disturb the outer order.
    values.ground_fog = GroundFog{};
    values.cloud_wind = Pair{};
    // A key list is compared with the outermost object of its text, so nested records such as the
    // shot, the motion or the wave need rows of their own. The sight is taken out of the view
    // through its optional, which was filled above.
    const std::pair<std::string, Keys> cases[] = {
        {canonical_json_text(view),
         {"offset", "angles", "pivot", "scale", "flash_scale", "fov", "parts", "sight", "reticle"}},
        {canonical_json_text(*view.sight), {"model", "fov", "reticle", "scope", "parts"}},
        {canonical_json_text(part), {"model", "world", "player_color", "offset", "angles", "pivot", "fire", "reload"}},
        {canonical_json_text(ReticleDef{}), {"shape", "size", "thickness", "gap", "color", "outline", "spread"}},
        {canonical_json_text(HeldDef{}), {"offset", "pivot", "scale"}},
        {canonical_json_text(AimDef{}),
         {"offset", "angles", "fov_scale", "transition_ms", "move_speed_scale", "auto_step"}},
        {canonical_json_text(ToolFrame{}), {"at", "offset", "angles", "visible"}},
        {canonical_json_text(Ballistics{}),
         {"spread", "hip_spread", "moving_spread", "airborne_spread", "aimed_spread", "falloff_start",
          "minimum_damage", "rewind_ticks"}},
        {canonical_json_text(HitDamage{}), {"head", "arms", "legs", "feet"}},
        {canonical_json_text(Bloom{}), {"per_shot", "maximum", "recovery_per_second", "delay_ticks"}},
        {canonical_json_text(FirearmDef{}),
         {"muzzle", "aimed_muzzle", "support_depth", "rested_spread", "rested_recoil", "sway"}},
        {canonical_json_text(SwayDef{}), {"angle", "exertion_scale", "recovery_seconds", "crouched_scale", "rested_scale"}},
        {canonical_json_text(BulletFlight{}), {"zero_range", "speed", "gravity", "air_drag", "water_drag", "near_pass"}},
        {canonical_json_text(MagazineReload{}), {"chamber", "empty_extra_ticks"}},
        {canonical_json_text(shot),
         {"damage", "range", "pellets", "flight", "ballistics", "hit_damage", "terrain_damage",
          "terrain_recovery_ticks"}},
        {canonical_json_text(BlastCover{}), {"depth"}},
        {canonical_json_text(ProjectileMotion{}),
         {"radius", "gravity", "terminal_speed", "restitution", "friction", "rest_speed", "upward_speed",
          "velocity_inheritance", "water_drag", "water_buoyancy", "air_drag", "air_shelter"}},
        {canonical_json_text(SurfaceChargeDef{}),
         {"reach", "activation", "terrain_radius", "terrain_damage", "terrain_recovery_ticks", "projectile_model"}},
        {canonical_json_text(mine),
         {"reach", "pressure_height", "arming_ticks", "hit_points", "lifetime_ticks", "trigger", "terrain_radius",
          "terrain_damage", "terrain_recovery_ticks", "placed_model"}},
        {canonical_json_text(emplacement),
         {"reach", "arming_ticks", "hit_points", "lifetime_ticks", "rounds", "shot_interval_ticks", "turn_rate",
          "pitch_limit", "aim_tolerance", "detection_range", "sight_angle", "gun_offset", "muzzle", "placed_model",
          "gun_model", "shot"}},
        {canonical_json_text(supply),
         {"reach", "use_radius", "health", "uses", "hit_points", "use_interval_ticks", "lifetime_ticks",
          "placed_model", "motion"}},
        {canonical_json_text(ReconStationDef{}),
         {"reach", "scan_radius", "hit_points", "scan_interval_ticks", "lifetime_ticks", "report_lifetime_ticks",
          "placed_model", "motion"}},
        {canonical_json_text(JetpackDef{}),
         {"action", "acceleration", "max_rise_speed", "fuel_ticks", "ignition_ticks", "recharge_delay_ticks",
          "recharge_ticks", "mount"}},
        {canonical_json_text(Movement{}),
         {"walk_speed", "crouch_speed", "sprint_speed", "step_height", "step_smoothing", "ground_acceleration",
          "ground_braking", "air_acceleration", "gravity", "jump_speed", "terminal_speed", "safe_fall_speed",
          "fall_damage_scale", "fall_damage_exponent", "wade_speed_scale", "water_fall_drag", "swim_speed",
          "swim_acceleration", "water_buoyancy", "air_seconds", "air_recovery", "drowning_damage", "air_drag",
          "air_shelter"}},
        {canonical_json_text(values),
         {"sky", "horizon", "fog_start", "fog_end", "ground_fog", "wind", "cloud_wind", "gust", "rain", "clouds",
          "cloud_tint", "light", "storm"}},
        {canonical_json_text(WeatherProfile{}), {"values", "hold_seconds", "blend_seconds", "next"}},
        {canonical_json_text(Wetness{}), {"soak_seconds", "dry_seconds", "darkening"}},
        {canonical_json_text(FogBanks{}), {"wavelength", "contrast", "drift"}},
        {canonical_json_text(Regional{}), {"wavelength", "contrast", "wind_contrast"}},
        {canonical_json_text(Pulse{}), {"onset_seconds", "rise_seconds", "hold_seconds", "fall_seconds", "offset"}},
        {canonical_json_text(CoastalProfile{}), {"coast", "interval_seconds", "cancel_seconds", "wave"}},
        {canonical_json_text(Wave(SurgeWave{})),
         {"kind", "crest", "rise_seconds", "hold_seconds", "fall_seconds", "storm_minimum"}},
        {canonical_json_text(TornadoProfile{}),
         {"core_radius", "radius", "ceiling", "top_radius", "taper", "sway", "strength", "pulse_seconds", "debris",
          "supercell_radius", "supercell_height", "cloud_darkness", "supercell_role", "tilt", "tangential", "inflow",
          "updraft", "speed", "grow_seconds", "decay_seconds", "interval_seconds", "storm_minimum", "damage_speed",
          "player_damage", "terrain_damage", "recovery_seconds", "particle_size", "cloud_role", "dust_role",
          "audio_role", "audio_gain", "audio_range"}},
    };
    // The rows have no names, so the full text is printed to show which record failed.
    for (const auto& [got, keys] : cases) EXPECT_EQ(top_keys(got), keys) << got;
}

TEST(DefinitionText, BodiesAndNavigation) {
    // The torso, arms and legs are left at their defaults and the head gets distinct corners, so a
    // swap between the head and another box would be visible.
    HumanoidDef h{"body", "Body", HitBox{{0, 1, 0}, {1, 2, 1}}, {}, {}, {}, {0.25f, 0.125f}};
    const std::string box0 = R"({"min":[0.0,0.0,0.0],"max":[0.0,0.0,0.0]})";
    // Torso, arms and legs are each written as an array of two boxes, here all zero.
    const std::string pair = "[" + box0 + "," + box0 + "]";
    EXPECT_EQ(text(h), R"({"kind":"humanoid","id":"body","label":"Body","head":{"min":[0.0,1.0,0.0],"max":[1.0,2.0,1.0]},)"
                       R"("torso":)" + pair + R"(,"arms":)" + pair + R"(,"legs":)" + pair +
                           R"(,"foot_height":[0.25,0.125]})");

    MovementDef m{"move", "Move", Movement{}};
    const std::string t = text(m);
    EXPECT_TRUE(t.starts_with(R"({"kind":"movement","id":"move","label":"Move","motion":{"walk_speed":0.0,)")) << t;
    // These neighbours have different defaults, 1 for the exponent and the wading scale and 0 for
    // the drag, so the search also pins default values that a new movement starts with.
    EXPECT_NE(t.find(R"("fall_damage_exponent":1.0,"wade_speed_scale":1.0,"water_fall_drag":0.0)"), std::string::npos);
    EXPECT_TRUE(t.ends_with(R"("air_drag":0.0,"air_shelter":0.0}})")) << t;
    // No string value here contains a colon, so the number of colons equals the number of keys:
    // kind, id and label make 3, motion is 1, and the movement has 24. A field added to Movement
    // changes the last number.
    EXPECT_EQ(std::count(t.begin(), t.end(), ':'), 3 + 1 + 24);

    // The three visibilities are all different, so writing one field under another's key would be
    // noticed. The hold of 3600 stays in ticks, as its key says.
    Navigation n{"nav", "Nav", false, 64, 90, 3600, 30, EnemyVisibility::Never, EnemyVisibility::Spotted,
                 EnemyVisibility::Always, "Anchor", "Marker"};
    EXPECT_EQ(text(n), R"({"kind":"navigation","id":"nav","label":"Nav","share_with_team":false,"range":64.0,)"
                       R"("sight_angle":90.0,"hold_ticks":3600,"fade_ticks":30,"enemy_players":"never",)"
                       R"("enemy_anchors":"spotted","enemy_markers":"always","anchor_label":"Anchor",)"
                       R"("marker_label":"Marker"})");
}

TEST(DefinitionText, Loadouts) {
    // No team list at all: the "teams" key is left out.
    LoadoutDef plain{"a", "A", std::nullopt, 100, 50, 1.0f, {}};
    EXPECT_EQ(canonical_json_text(plain), R"({"id":"a","label":"A","health":100,"blocks":50,"speed_multiplier":1.0,"items":[]})");

    // An empty team list is a value of its own and is written as [], unlike the absent one above.
    // The multiplier of -0.0 must keep its sign. The two items set stock and reserve in turn, and
    // the one not set is omitted.
    LoadoutDef full{"rifleman", "Rifleman", std::vector<std::string>{}, 80, 0, -0.0f,
                    {LoadoutItem{"rifle", 31, std::nullopt}, LoadoutItem{"pistol", std::nullopt, 90}}};
    EXPECT_EQ(text(full), R"({"kind":"loadout","id":"rifleman","label":"Rifleman","teams":[],"health":80,"blocks":0,)"
                          R"("speed_multiplier":-0.0,"items":[{"weapon":"rifle","stock":31},)"
                          R"({"weapon":"pistol","reserve":90}]})");
}

TEST(DefinitionText, MapObjects) {
    // The lowest 64-bit cell must come out digit for digit. A detour through a double would not
    // keep neighbouring values of that size apart.
    ControlPointDef cp{"north", "North", CellSite{{std::numeric_limits<std::int64_t>::min(), -5}}, 0, 8, 4, {"south"}};
    EXPECT_EQ(text(cp), R"({"kind":"control_point","id":"north","label":"North",)"
                        R"("site":{"kind":"cell","cell":[-9223372036854775808,-5]},"search_radius":0.0,"radius":8.0,)"
                        R"("height":4.0,"links":["south"]})");
    EXPECT_EQ(canonical_json_text(ControlPointSite(RelativeSite{{0.5f, 0.5f}})), R"({"kind":"relative","fraction":[0.5,0.5]})");

    // An ordinary position, reused below in the sound region, the supply and the target.
    const world::EncodedPosition pos{{-3, 64, 12}, {0.5f, 0.0f, 0.25f}};
    EXPECT_EQ(canonical_json_text(pos), R"({"cell":[-3,64,12],"offset":[0.5,0.0,0.25]})");
    // Positions at their longest: every cell at the lowest value, offsets
    // of the widest float text, and a value that is no number.
    constexpr auto kLowest = std::numeric_limits<std::int64_t>::min();
    const world::EncodedPosition widest{{kLowest, kLowest, kLowest},
                                        {-3.4028235e38f, std::numeric_limits<float>::quiet_NaN(), -1.1754944e-38f}};
    EXPECT_EQ(canonical_json_text(widest),
              R"({"cell":[-9223372036854775808,-9223372036854775808,-9223372036854775808],)"
              R"("offset":[-3.4028235e+38,null,-1.1754944e-38]})");
    // Built from the cell and offset of the encoded position. The region below must write this
    // type with exactly the same text.
    const world::Position widest_place{widest.cell, widest.offset};
    const std::string widest_text = canonical_json_text(widest);
    EXPECT_EQ(canonical_json_text(SoundRegion{widest_place, world::Position{{1, 2, 3}, {0.5f, 0.0f, 0.25f}}, -3.4028235e38f}),
              R"({"min":)" + widest_text + R"(,"max":{"cell":[1,2,3],"offset":[0.5,0.0,0.25]},"fade":-3.4028235e+38})");
    // Both corners at their longest at once, where the case above has the long one first and a
    // short one second.
    EXPECT_EQ(canonical_json_text(SoundRegion{widest_place, widest_place, 4.5f}),
              R"({"min":)" + widest_text + R"(,"max":)" + widest_text + R"(,"fade":4.5})");
    // References likewise: the largest size and the longest kind name.
    Sha256Digest digest{};
    digest.fill(0xab);
    std::string hex;
    // Two hex digits for each of the 32 digest bytes, 64 characters in all.
    for (int i = 0; i < 32; ++i) hex += "ab";
    // The byte size is the largest unsigned 64-bit value, which a signed or floating conversion
    // could not reproduce.
    EXPECT_EQ(canonical_json_text(Reference{digest, std::numeric_limits<std::uint64_t>::max(), ArtifactKind::ClientDeclaration}),
              R"({"hash":"sha256:)" + hex + R"(","bytes":18446744073709551615,"kind":"client_declaration"})");

    // The pair's first type is the variant, so the records are converted and written with their
    // "kind". The name of the number depends on that kind: ammo has "rounds", the other three have
    // "amount".
    const std::pair<MapSupplyPayload, std::string> payloads[] = {
        {HealthPayload{65535}, R"({"kind":"health","amount":65535})"},
        {AmmoPayload{30}, R"({"kind":"ammo","rounds":30})"},
        {BlocksPayload{255}, R"({"kind":"blocks","amount":255})"},
        {ResourcePayload{7}, R"({"kind":"resource","amount":7})"},
    };
    for (const auto& [payload, expected] : payloads) EXPECT_EQ(canonical_json_text(payload), expected);

    // A replenish time of 0 is still written, so a reader can rely on the key being there.
    EXPECT_EQ(text(MapSupplyDef{"crate", "Crate", pos, "supply.crate", 1.5f, AmmoPayload{30}, 0}),
              R"({"kind":"map_supply","id":"crate","label":"Crate","position":{"cell":[-3,64,12],)"
              R"("offset":[0.5,0.0,0.25]},"model":"supply.crate","collection_radius":1.5,)"
              R"("payload":{"kind":"ammo","rounds":30},"replenish_ticks":0})");
    EXPECT_EQ(text(DamageableTargetDef{"gen", "Generator", pos, "red", "target.gen", 1000}),
              R"({"kind":"damageable_target","id":"gen","label":"Generator","position":{"cell":[-3,64,12],)"
              R"("offset":[0.5,0.0,0.25]},"team":"red","model":"target.gen","max_health":1000})");
}

TEST(WeatherText, ProfilesBlocksAndMaps) {
    // The expected values of the plain profile: fog_end and light are the fields it sets, the rest
    // are defaults. Absent ground fog and cloud wind appear as null.
    const std::string values =
        R"({"sky":[0,0,0],"horizon":[0,0,0],"fog_start":0.0,"fog_end":128.0,"ground_fog":null,"wind":[0.0,0.0],)"
        R"("cloud_wind":null,"gust":0.0,"rain":0.0,"clouds":0.0,"cloud_tint":[255,255,255],"light":1.0,"storm":0.0})";
    const std::string profile = R"({"values":)" + values +
                                R"(,"hold_seconds":[0.5,2.0],"blend_seconds":[1.0,1.5],"next":{"B":2,"clear":3,"rain":1}})";
    // The nine optional blocks in written order, all absent. There is no entry for coastal events,
    // since the plain weather has none and their key is then left out.
    const std::string nulls =
        R"("rain":null,"wetness":null,"clouds":null,"fog_banks":null,"daylight":null,"regional":null,"audio":null,)"
        R"("rain_audio":null,"storm":null)";
    Weather w = plain_weather();
    EXPECT_EQ(canonical_json_text(w), R"({"seed":7,"dynamic":false,"initial":"clear","profiles":{"clear":)" + profile +
                                     "}," + nulls + R"(,"tornadoes":{}})");

    // The counterpart to the nulls above: with both parts set, an object and a pair stand in the
    // same two places.
    Values fog;
    fog.ground_fog = GroundFog{2, 0.5f, 1};
    fog.cloud_wind = Pair{1, -1};
    EXPECT_NE(canonical_json_text(fog).find(R"("ground_fog":{"height":2.0,"falloff":0.5,"density":1.0},"wind":[0.0,0.0],)"
                                       R"("cloud_wind":[1.0,-1.0])"),
              std::string::npos);

    // Inserted before "alpha" but expected after it, because the entries are written in sorted
    // order. The intervals are ticks: 60 becomes 1.0, and 4294967295 / 60 is exactly 71582788.25.
    w.coastal["bay"] = CoastalProfile{"coast.bay", {60, 4294967295u}, 30, SurgeWave{1.5f, 60, 90, 30, 0.5f}};
    // Short and long tick counts side by side: 1 tick is 0.016666666666666666, 3 ticks are 0.05,
    // 10 are 0.16666666666666666 and 65535 are 1092.25. The offset is not a duration and is
    // written unchanged as -0.5.
    w.coastal["alpha"] = CoastalProfile{"coast.a", {0, 1}, 1, TsunamiWave{{Pulse{0, 3, 10, 65535, -0.5f}}}};
    const std::string t = canonical_json_text(w);
    // Matching the end of the text also proves that the coastal events are the last key of the
    // weather, directly after the tornadoes.
    EXPECT_TRUE(t.ends_with(
        R"("tornadoes":{},"coastal":{"alpha":{"coast":"coast.a","interval_seconds":[0.0,0.016666666666666666],)"
        R"("cancel_seconds":0.016666666666666666,"wave":{"kind":"tsunami","pulses":[{"onset_seconds":0.0,)"
        R"("rise_seconds":0.05,"hold_seconds":0.16666666666666666,"fall_seconds":1092.25,"offset":-0.5}]}},)"
        R"("bay":{"coast":"coast.bay","interval_seconds":[1.0,71582788.25],"cancel_seconds":0.5,)"
        R"("wave":{"kind":"surge","crest":1.5,"rise_seconds":1.0,"hold_seconds":1.5,"fall_seconds":0.5,)"
        R"("storm_minimum":0.5}}}})"))
        << t;

    // Checks the outer fields of an environment and how the weather begins inside it. The rest of
    // the weather is covered above.
    EnvironmentDef env{"env", "Env", true, plain_weather()};
    EXPECT_TRUE(text(env).starts_with(R"({"kind":"environment","id":"env","label":"Env","relative":true,"weather":{"seed":7,)"));
}

TEST(WeatherText, Blocks) {
    Storm storm;
    // Ticks again, 600 / 60 = 10.0 and 1200 / 60 = 20.0. The energy pair below is no duration, so
    // {1, 2} is written as it stands. Together they check that the conversion is applied to the
    // right fields.
    storm.interval_seconds = {600, 1200};
    storm.recovery_seconds = 65535;
    storm.energy = {1, 2};
    const std::string s = canonical_json_text(storm);
    EXPECT_TRUE(s.starts_with(R"({"interval_seconds":[10.0,20.0],"cloud_fraction":0.0,"energy":[1.0,2.0],)")) << s;
    EXPECT_NE(s.find(R"("terrain_radius":0,"recovery_seconds":1092.25,"height":0.0)"), std::string::npos) << s;

    // An absent water role is written as null, not omitted, and the materials are sorted although
    // stone is given first.
    RainAudio ra{{{"stone", "rain.stone"}, {"grass", "rain.grass"}}, std::nullopt, 0.5f};
    EXPECT_EQ(canonical_json_text(ra), R"({"materials":{"grass":"rain.grass","stone":"rain.stone"},"water":null,"gain":0.5})");
    ra.water = "rain.water";
    EXPECT_EQ(canonical_json_text(ra),
              R"({"materials":{"grass":"rain.grass","stone":"rain.stone"},"water":"rain.water","gain":0.5})");
    // Sorting goes by bytes: "B" is 0x42, "a" is 0x61, "ab" follows its prefix "a", and the
    // two-byte letter starting with 0xC3 comes last. The values count up in the expected order,
    // which makes a wrong order easy to read.
    RainAudio order{{{"\xC3\xA9", "4"}, {"b", "3"}, {"ab", "2"}, {"a", "1"}, {"B", "0"}}, std::nullopt, 1};
    EXPECT_EQ(canonical_json_text(order), "{\"materials\":{\"B\":\"0\",\"a\":\"1\",\"ab\":\"2\",\"b\":\"3\","
                                     "\"\xC3\xA9\":\"4\"},\"water\":null,\"gain\":1.0}");
    // Three of these fields have defaults other than zero, the shelter distance, the response time
    // and the wind reference. Changing a default in Audio changes this text.
    EXPECT_EQ(canonical_json_text(Audio{}),
              R"({"wind_gain":0.0,"rain_gain":0.0,"sheltered_gain":0.0,"shelter_distance":6.0,"response_seconds":0.6,)"
              R"("wind_reference":8.0})");
    EXPECT_EQ(canonical_json_text(Clouds{}),
              R"({"spacing":0.0,"height":0.0,"span":0.0,"size":[0.0,0.0,0.0],"fronts":true,"shadow_darkening":0.0})");

    TornadoProfile tornado;
    tornado.strength = {1, 2};
    // The strength is a plain pair of numbers and keeps its values. The interval further down,
    // {90, 180}, is in ticks and becomes [1.5,3.0].
    tornado.recovery_seconds = 65535;
    // The largest 32-bit tick count, while the recovery above is set to the largest 16-bit one, so
    // both widths are tried at their top.
    tornado.grow_seconds = 4294967295u;
    tornado.interval_seconds = {90, 180};
    std::string t = canonical_json_text(tornado);
    EXPECT_NE(t.find(R"("strength":[1.0,2.0],"pulse_seconds":0.0,"debris":null,"supercell_radius":0.0)"),
              std::string::npos)
        << t;
    EXPECT_NE(t.find(R"("grow_seconds":71582788.25,"decay_seconds":0.0,"interval_seconds":[1.5,3.0],)"),
              std::string::npos)
        << t;
    EXPECT_NE(t.find(R"("recovery_seconds":1092.25,"particle_size":0.0,"cloud_role":"","dust_role":"",)"
                     R"("audio_role":"","audio_gain":0.0,"audio_range":0.0})"),
              std::string::npos)
        << t;
    // Debris is null in the text above and a full object from here on, in the same place between
    // the pulse and the supercell fields.
    tornado.debris = Debris{};
    t = canonical_json_text(tornado);
    EXPECT_NE(t.find(R"("debris":{"air_drag":0.0,"gravity":0.0,"terminal_speed":0.0,"restitution":0.0,)"
                     R"("friction":0.0,"water_drag":0.0,"water_buoyancy":0.0,"impact_speed":0.0,"impact_damage":0.0},)"),
              std::string::npos)
        << t;
}

TEST(TickSeconds, Table) {
    // The expected text is the shortest decimal that reads back as the double ticks / 60.
    // Multiples of 15 end exactly, such as 45 giving 0.75, while 1 or 10 need up to 17 digits.
    const std::pair<std::uint32_t, std::string_view> cases[] = {
        {0, "0.0"},   {1, "0.016666666666666666"}, {2, "0.03333333333333333"}, {3, "0.05"},
        {10, "0.16666666666666666"}, {30, "0.5"}, {45, "0.75"}, {60, "1.0"}, {90, "1.5"}, {600, "10.0"},
        {65535, "1092.25"}, {4294967295u, "71582788.25"},
    };
    for (const auto& [ticks, expected] : cases) {
        std::string out;
        // The sink writes into the string it is given, so out has to be declared first and outlive
        // the sink and the writer.
        json::Sink sink = json::Sink::into(out);
        Writer w(sink);
        write_tick_seconds(w, ticks);
        EXPECT_EQ(out, expected) << ticks;
        // A duration may also be stored in 16 bits, and that overload must produce the same text.
        // Larger counts are skipped because the cast would wrap them to another number.
        if (ticks <= 65535) {
            std::string out16;
            json::Sink sink16 = json::Sink::into(out16);
            Writer w16(sink16);
            write_tick_seconds(w16, static_cast<std::uint16_t>(ticks));
            EXPECT_EQ(out16, expected) << ticks;
        }
    }
    std::string range;
    json::Sink sink = json::Sink::into(range);
    Writer w(sink);
    // A range is written as an array of two converted durations, here 30 / 60 and 120 / 60.
    write_tick_seconds_range(w, {30, 120});
    EXPECT_EQ(range, "[0.5,2.0]");
}

// Every written duration reads back as its own tick count (seconds × 60,
// rounded half away from zero), so each tick count has one canonical text.
TEST(TickSeconds, WrittenTextReadsBackExactly) {
    // Writes a tick count, reads the text back and compares. Text that does not parse gives an
    // empty result and counts as a failure too.
    const auto round_trips = [](std::uint32_t ticks) {
        std::string out;
        json::Sink sink = json::Sink::into(out);
        Writer w(sink);
        write_tick_seconds(w, ticks);
        const auto seconds = json::parse_f64(out);
        // The product can miss a whole number by a tiny amount, since 1/60 has no exact binary
        // form; rounding recovers the count. The comparison is made in double, which holds any
        // 32-bit integer exactly.
        return seconds && std::round(*seconds * 60) == static_cast<double>(ticks);
    };
    // All 16-bit counts are tried. ASSERT stops at the first failure, which keeps a general fault
    // from printing thousands of lines.
    for (std::uint32_t t = 0; t <= 65535; ++t) ASSERT_TRUE(round_trips(t)) << t;
    // A fixed start value makes the sample the same in each run, so a failure can be repeated. It
    // must not be zero, because the shifts and xors below would then yield zero for ever.
    std::uint64_t x = 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < 200000; ++i) {
        // A xorshift step. The comma operator runs the three parts from left to right, each
        // working on the result of the one before.
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        // Keeps the low 32 bits, which spreads the sample over the whole range of the type.
        const auto t = static_cast<std::uint32_t>(x);
        ASSERT_TRUE(round_trips(t)) << t;
    }
    // The largest count is added by hand, since the random sample need not hit it.
    ASSERT_TRUE(round_trips(4294967295u));
}

TEST(CanonicalText, TextEscapesAndNonFiniteFloats) {
    TeamDef team{"t", "a\t\x1f\xC3\xA9/\"\\", {0, 0, 0}};
    EXPECT_EQ(text(team), R"({"kind":"team","id":"t","label":"a\t\u001f)"
                          "\xC3\xA9"
                          R"(/\"\\","color":[0,0,0]})");
    // JSON has no spelling for NaN, so it is written as null while the key stays.
    ResourceBankDef bank{"b", "B", 1, std::numeric_limits<float>::quiet_NaN()};
    EXPECT_EQ(text(bank), R"({"kind":"resource_bank","id":"b","label":"B","capacity":1,"deposit_radius":null})");
}

// float32 fields are written at their own width, never widened.
TEST(CanonicalText, FloatFieldsKeepTheirWidth) {
    // The text is the shortest that reads back as the same float. Widened to double, 0.1f would
    // print as 0.10000000149011612. Floats near 1915074 lie 0.125 apart, so "1915074.2" is enough
    // to identify 1915074.25. The rows with 1e-6 and 1e-7 show where the exponent form begins for
    // small numbers.
    const std::pair<float, std::string_view> cases[] = {
        {0.1f, "0.1"},          {1.0f, "1.0"},        {1e13f, "1e+13"},           {1e-6f, "0.000001"},
        {1e-7f, "1e-7"},        {-0.0f, "-0.0"},      {1915074.25f, "1915074.2"}, {1.0f / 60, "0.016666668"},
        {3.4028235e38f, "3.4028235e+38"},
    };
    for (const auto& [v, expected] : cases) {
        // The speed multiplier serves as the carrier because a loadout writes it for any value,
        // including negative zero.
        LoadoutDef l{"a", "A", std::nullopt, 1, 1, v, {}};
        EXPECT_EQ(canonical_json_text(l), R"({"id":"a","label":"A","health":1,"blocks":1,"speed_multiplier":)" +
                                         std::string(expected) + R"(,"items":[]})");
    }
}

TEST(CanonicalText, FieldMarkers) {
    // Writes one small object with each of the field markers, so the calls below differ only in
    // the values passed in.
    const auto record = [](bool flag, float depth, std::optional<int> opt, std::vector<int> list) {
        std::string out;
        json::Sink sink = json::Sink::into(out);
        Writer w(sink);
        Fields f(w);
        f.unless_false("flag", flag)
            .unless_zero("depth", depth)
            .unless_absent("opt", opt)
            .unless_empty("list", list)
            .field("null_opt", std::optional<int>());
        // Completes the object, so it has to come after the last field and before out is returned.
        f.end();
        return out;
    };
    EXPECT_EQ(record(false, 0.0f, std::nullopt, {}), R"({"null_opt":null})");
    // Negative zero compares equal to zero and is dropped as well, although a field without a
    // condition would write it as -0.0.
    EXPECT_EQ(record(false, -0.0f, std::nullopt, {}), R"({"null_opt":null})");
    // NaN is not equal to zero, so the field is kept and written as null. The optional holding 0
    // is present, and that is what counts for unless_absent, not its value.
    EXPECT_EQ(record(true, std::numeric_limits<float>::quiet_NaN(), 0, {1}),
              R"({"flag":true,"depth":null,"opt":0,"list":[1],"null_opt":null})");
    EXPECT_EQ(record(false, 0.5f, std::nullopt, {}), R"({"depth":0.5,"null_opt":null})");
}

// Serialization must report an error when the sink runs out of room instead of returning shortened
// text as a success.
TEST(CanonicalText, SinkRefusalIsReported) {
    const Definition d = smallest_weapon();
    json::Sink counting = json::Sink::counting();
    EXPECT_TRUE(serialize_canonical(d, counting).ok());
    // A counting sink stores nothing but must arrive at the same length as the real text, which
    // lets a caller measure before writing.
    EXPECT_EQ(counting.size(), kSmallestWeapon.size());

    // One byte short of the full text is refused.
    json::Sink capped = json::Sink::counting(kSmallestWeapon.size() - 1);
    EXPECT_FALSE(serialize_canonical(d, capped).ok());

    std::string out;
    // A limit equal to the length is enough, so the limit counts as the last allowed size.
    json::Sink exact = json::Sink::into(out, kSmallestWeapon.size());
    EXPECT_TRUE(serialize_canonical(d, exact).ok());
    EXPECT_EQ(out, kSmallestWeapon);
}

TEST(Definition, KindOrderAndNames) {
    // Listed in the order of the variant's alternatives, with the names below in step. Default
    // values suffice, as only the index and the kind are checked.
    const Definition all[] = {ControlPointDef{}, MapSupplyDef{}, ResourceBankDef{}, DamageableTargetDef{},
                              EnvironmentDef{},  TeamDef{},      WeaponDef{},       LoadoutDef{},
                              MovementDef{},     TerrainDef{},   HumanoidDef{},     Navigation{},
                              DamagePolicy{},    NamedDef{}};
    const std::string_view names[] = {"control_point", "map_supply", "resource_bank", "damageable_target",
                                      "environment",   "team",       "weapon",        "loadout",
                                      "movement",      "terrain",    "humanoid",      "navigation",
                                      "damage_policy", "named"};
    for (std::size_t i = 0; i < std::size(all); ++i) {
        // Fixes the position of a kind in the variant. A new alternative placed in the middle
        // shifts the index of those after it and fails here.
        EXPECT_EQ(all[i].index(), i);
        EXPECT_EQ(kind_name(all[i]), names[i]);
        // The name must also be the one that actually opens the written text, with the comma
        // showing that more fields follow.
        EXPECT_TRUE(text(all[i]).starts_with(R"({"kind":")" + std::string(names[i]) + R"(",)"));
    }
}

TEST(Definition, BoxedPayloadsBehaveAsValues) {
    Definition a = smallest_weapon();
    Definition b = a;  // a deep copy
    ASSERT_NE(payload_if<WeaponDef>(b), nullptr);
    EXPECT_EQ(a, b);
    // A weapon sits behind a Box inside the variant, hence the arrow. The write goes through b
    // alone, and the checks below confirm that a still has its damage of 10.
    std::get<Box<WeaponDef>>(b)->damage = 11;
    EXPECT_NE(a, b);
    EXPECT_EQ(payload_if<WeaponDef>(a)->damage, 10);
    // Asking for another kind gives a null pointer, so a caller can test and fetch in one step.
    EXPECT_EQ(payload_if<TeamDef>(a), nullptr);
    Definition team = TeamDef{"t", "T", {1, 2, 3}};
    // ASSERT, not EXPECT, because the next line dereferences the pointer.
    ASSERT_NE(payload_if<TeamDef>(team), nullptr);
    EXPECT_EQ(payload_if<TeamDef>(team)->color[2], 3);
    // Holds only as long as the weapon is stored outside the variant. Placed inline, it would make
    // a Definition at least as large as a WeaponDef, whatever kind it held.
    EXPECT_LT(sizeof(Definition), sizeof(WeaponDef) / 4);
    // Assigns across kinds: the boxed weapon in b is replaced by a team, and the result must equal
    // the source.
    b = team;
    EXPECT_EQ(b, team);
}

// Every unit enum's names in variant order.
template <class E>
std::vector<std::string> names_of(std::size_t count) {
    std::vector<std::string> out;
    // Turns the numbers from 0 to count - 1 into enumerators, so the enum must be numbered from 0
    // without gaps.
    for (std::size_t i = 0; i < count; ++i) out.emplace_back(name(static_cast<E>(i)));
    return out;
}

TEST(EnumNames, EveryNameInVariantOrder) {
    using Names = std::vector<std::string>;
    // The count is given by hand and must match the length of the list. An enumerator added at the
    // end goes unchecked until both are extended; one added in the middle shifts the names and
    // fails.
    EXPECT_EQ(names_of<WeaponMechanism>(6), (Names{"hitscan", "ballistic", "melee", "build", "projectile", "utility"}));
    EXPECT_EQ(names_of<LoadoutSlot>(4), (Names{"shared", "primary", "sidearm", "throwable"}));
    EXPECT_EQ(names_of<WeaponAction>(11), (Names{"none", "fire", "prime", "remove", "place", "place_line", "use_ally",
                                                 "use_self", "place_stencil", "detonate", "repair"}));
    EXPECT_EQ(names_of<WeaponClass>(9), (Names{"combat", "impact", "reloadable", "non_building", "hitscan", "firearm",
                                               "melee", "projectile", "jetpack"}));
    EXPECT_EQ(names_of<StencilRotation>(2), (Names{"cardinal", "fixed"}));
    EXPECT_EQ(names_of<ReticleShape>(3), (Names{"cross", "ring", "dot"}));
    EXPECT_EQ(names_of<LauncherTrigger>(2), (Names{"fuse", "contact_or_fuse"}));
    EXPECT_EQ(names_of<MineTrigger>(2), (Names{"enemies", "any"}));
    EXPECT_EQ(names_of<EnemyVisibility>(3), (Names{"never", "spotted", "always"}));
}

TEST(WeaponNames, MatchWholeCaseSensitive) {
    EXPECT_EQ(match_weapon_mechanism_name("hitscan"), WeaponMechanism::Hitscan);
    EXPECT_EQ(match_weapon_mechanism_name("utility"), WeaponMechanism::Utility);
    // Matching is exact: a capital letter or a trailing space gives no result, with no trimming or
    // folding of case.
    EXPECT_FALSE(match_weapon_mechanism_name("Hitscan"));
    EXPECT_FALSE(match_weapon_mechanism_name("hitscan "));
    EXPECT_EQ(match_weapon_class_name("non_building"), WeaponClass::NonBuilding);
    EXPECT_EQ(match_weapon_class_name("jetpack"), WeaponClass::Jetpack);
    // "ballistic" is the name of a mechanism but not of a class, so the two lists must not be
    // mixed, although both contain "hitscan", "melee" and "projectile".
    EXPECT_FALSE(match_weapon_class_name("ballistic"));
    // "place" is the beginning of "place_stencil", so the pair checks that the longer name and the
    // shorter one stay apart.
    EXPECT_EQ(name(WeaponAction::PlaceStencil), "place_stencil");
    EXPECT_EQ(name(WeaponAction::Place), "place");
    EXPECT_EQ(name(LoadoutSlot::Throwable), "throwable");
}

}  // namespace
}  // namespace tovek::defs
