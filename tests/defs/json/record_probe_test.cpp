// Three probes held against every record the definition readers fill: a
// value of the wrong kind, an unknown key, and (where the count rule shows)
// a short array form. The expected names, key lists and counts are the
// records' own texts, written out here by hand.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "defs/json/client_config_json.hpp"
#include "defs/json/definition_json.hpp"
#include "defs/json/presentation_json.hpp"
#include "defs/json/weather_json.hpp"
#include "platform/json/kit/buffered.hpp"

namespace tovek::defs::record_probe_test {
namespace {

// Picks the entry point a probe text goes to. Definition hands the raw text to the document
// reader, and the text's own `kind` settles which record is filled. Hud and Schema are read by
// calling one form directly on a buffered root. A new value needs a branch of its own in
// `refusal`, because the last `else` there treats whatever is not Hud as Schema.
enum class Reader { Definition, Hud, Schema };

// The message of the first error, without a position.
std::string refusal(Reader reader, const std::string& text) {
    // This branch returns early because the definition reader takes the text itself. Malformed
    // JSON would therefore come back from here as a bare message, without the `syntax: ` prefix
    // the other two readers get.
    if (reader == Reader::Definition) {
        auto r = read_definition_document(text);
        // Success is folded into the string "ok" so that one string comparison covers both
        // outcomes. `message()` is used rather than `to_string()`, so a probe can stand deeper in
        // a document, at another column, and still expect the same text.
        return r.ok() ? "ok" : r.error().message();
    }
    auto b = json::buffer_document(text);
    // The prefix keeps a malformed probe apart from a record's own refusal. No expected text in
    // the tables starts with it, so a slip in a handwritten slot fails with its cause in the
    // output.
    if (!b.ok()) return "syntax: " + b.error().to_string();
    json::JsonStatus s = core::ok_unit;
    if (reader == Reader::Hud) {
        // The filled record is local and dropped on return. The probes judge the status alone, so
        // whatever a refused read leaves behind in the record plays no part in the result.
        HudElement h;
        s = HudElementForm::read(b->root(), h);
    } else {
        ClientConfigSchema c;
        s = ClientConfigSchemaForm::read(b->root(), c);
    }
    return s.ok() ? "ok" : s.error().message();
}

// "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
std::string key_list(const std::string& keys) {
    // Names are split on whitespace and kept in the order given, which matters because the list is
    // compared as part of a whole message. Extra spaces do no harm, but a long list broken over
    // several literals needs a space at each break: without it the last name of one line and the
    // first of the next become a single key.
    std::vector<std::string> k;
    std::istringstream in(keys);
    for (std::string w; in >> w;) k.push_back("`" + w + "`");
    // One and two names have wordings of their own, and three or more fall through to the last
    // form. `depth` gives "`depth`", `cells rotation` gives "`cells` or `rotation`", and `offset
    // pivot scale` gives "one of `offset`, `pivot`, `scale`". Every row lists at least one key; an
    // empty list would end as a bare "one of ".
    if (k.size() == 1) return k[0];
    if (k.size() == 2) return k[0] + " or " + k[1];
    std::string out = "one of ";
    for (std::size_t i = 0; i < k.size(); ++i) out += (i ? ", " : "") + k[i];
    return out;
}

// Puts a value where the slot's first '@' stands, so `{"kind":"loadout","items":[@]}` with `7`
// becomes `{"kind":"loadout","items":[7]}`. The slot must hold an '@': without one, `find` returns
// `npos` and `replace` throws `std::out_of_range`. A second '@' would stay in the text.
std::string at(const std::string& slot, const std::string& value) {
    std::string s = slot;
    s.replace(s.find('@'), 1, value);
    return s;
}

// An unfinished object: it ends in a comma and has no closing brace, so it is JSON only after
// `weapon` has added a member. The members here are enough for the weapon to read as "ok" once the
// added member is good, which leaves that member as the one possible source of an error.
const std::string kWeapon =
    R"({"kind":"weapon","id":"w","label":"W","mechanism":"hitscan","damage":1,"interval":1,"magazine":1,)"
    R"("reload":1,"pellets":1,"range":1,"automatic":true,)";
// `member` must be a full `"key":value` pair or several joined by commas. An empty string would
// leave the comma of `kWeapon` right before the closing brace, which is not valid JSON.
std::string weapon(const std::string& member) { return kWeapon + member + "}"; }
// Wraps one weather member in an environment definition and closes both objects. Weather keys that
// a probe does not touch are left out, so the expected messages also show that a bad member is
// refused as it is read, before any absent key is reported.
std::string weather(const std::string& member) {
    return R"({"kind":"environment","id":"e","label":"E","relative":true,"weather":{)" + member + "}}";
}
// The tornado, coastal and value helpers add the map level their records sit under, with `t`, `c`
// and `p` as arbitrary entry names. All three go through `weather`, so a change to the environment
// text there reaches every weather probe built from them.
std::string tornado(const std::string& member) { return weather(R"("tornadoes":{"t":{)" + member + "}}"); }
std::string coastal(const std::string& member) { return weather(R"("coastal":{"c":{)" + member + "}}"); }
std::string values(const std::string& member) {
    return weather(R"("profiles":{"p":{"values":{)" + member + "}}}");
}

// One row of the probe table, in one of three shapes. An empty slot with a tag is a whole
// definition, a slot with a tag is a variant inside that slot, and a slot without a tag is a plain
// record. The loop tests them in that order, so a row with neither slot nor tag would be taken for
// a definition whose kind is empty.
struct Probe {
    Reader reader;
    std::string name;  // the record's text after "expected "
    // Space-separated, in the order the error message lists them. The tag's own key is left out:
    // the weapon row starts at `id`, not at `kind`, because the tag is not among the keys the
    // message offers.
    std::string keys;
    std::string slot;  // where the probed value stands ('@'); for a tagged variant, its tag value
    // Also set for whole definitions, where the slot is empty. In tagged rows `name` is just the
    // label printed on failure, since the wrong-kind message that contains it is compared for
    // plain records alone.
    std::string tag;   // empty for a plain record
};

TEST(RecordProbe, WrongKindAndUnknownKey) {
    // A nested record is reached through its parents: the scope row's slot passes through `view`
    // and `sight`, and a slot such as `"parts":[@]` probes the first element of a list. Three rows
    // share the name `struct Profile` (weather profile, tornado and coastal event), so a failure
    // in one of them has to be told apart by its key list. When a record gains, loses or reorders
    // a key, its row here changes with it.
    const Probe probes[] = {
        {Reader::Definition, "struct WeaponDef",
         "id label mechanism damage interval magazine reserve reload interrupt_reload pellets range automatic loadout "
         "loadout_selectable draw_ticks primary secondary stencil colorize sprint_blocks_use view held aim "
         "secondary_charge secondary_excavation_radius use_animation prime_animation ballistics hit_damage handling "
         "projectile throwing launcher surface_charge mine emplacement smoke blast_cover firearm flight "
         "magazine_reload treatment repair supply shield recon jetpack",
         "", "weapon"},
        {Reader::Definition, "struct ViewDef", "offset angles pivot scale flash_scale fov parts sight reticle",
         weapon(R"("view":@)"), ""},
        {Reader::Definition, "struct SightDef", "model fov reticle scope parts", weapon(R"("view":{"sight":@})"), ""},
        {Reader::Definition, "struct ReticleDef", "shape size thickness gap color outline spread",
         weapon(R"("view":{"reticle":@})"), ""},
        {Reader::Definition, "struct ScopeDef", "radius", weapon(R"("view":{"sight":{"scope":@}})"), ""},
        {Reader::Definition, "struct ViewPart", "model world player_color offset angles pivot fire reload",
         weapon(R"("view":{"parts":[@]})"), ""},
        {Reader::Definition, "struct ChargeDef", "ticks frames", weapon(R"("use_animation":@)"), ""},
        {Reader::Definition, "struct ToolFrame", "at offset angles visible",
         weapon(R"("prime_animation":{"frames":[@]})"), ""},
        {Reader::Definition, "struct HeldDef", "offset pivot scale", weapon(R"("held":@)"), ""},
        {Reader::Definition, "struct AimDef", "offset angles fov_scale transition_ms move_speed_scale auto_step",
         weapon(R"("aim":@)"), ""},
        {Reader::Definition, "struct BuildStencilDef", "cells rotation", weapon(R"("stencil":@)"), ""},
        {Reader::Definition, "struct JetpackDef",
         "action acceleration max_rise_speed fuel_ticks ignition_ticks recharge_delay_ticks recharge_ticks mount",
         weapon(R"("jetpack":@)"), ""},
        {Reader::Definition, "struct FirearmDef",
         "muzzle aimed_muzzle support_depth rested_spread rested_recoil sway", weapon(R"("firearm":@)"), ""},
        {Reader::Definition, "struct SwayDef", "angle exertion_scale recovery_seconds crouched_scale rested_scale",
         weapon(R"("firearm":{"sway":@})"), ""},
        {Reader::Definition, "struct Ballistics",
         "spread hip_spread moving_spread airborne_spread aimed_spread falloff_start minimum_damage rewind_ticks",
         weapon(R"("ballistics":@)"), ""},
        {Reader::Definition, "struct HitDamage", "head arms legs feet", weapon(R"("hit_damage":@)"), ""},
        {Reader::Definition, "struct WeaponHandling", "recoil bloom crouched_spread", weapon(R"("handling":@)"), ""},
        {Reader::Definition, "struct Recoil",
         "pitch yaw retained recovery_ms moving_scale airborne_scale aimed_scale crouched_scale",
         weapon(R"("handling":{"recoil":@})"), ""},
        {Reader::Definition, "struct Bloom", "per_shot maximum recovery_per_second delay_ticks",
         weapon(R"("handling":{"bloom":@})"), ""},
        {Reader::Definition, "struct BulletFlight", "zero_range speed gravity air_drag water_drag near_pass penetration",
         weapon(R"("flight":@)"), ""},
        {Reader::Definition, "struct BulletPenetration", "depth stop_speed",
         weapon(R"("flight":{"penetration":@})"), ""},
        {Reader::Definition, "struct MagazineReload", "chamber empty_extra_ticks", weapon(R"("magazine_reload":@)"),
         ""},
        {Reader::Definition, "struct BlastCover", "depth", weapon(R"("blast_cover":@)"), ""},
        {Reader::Definition, "struct ProjectileMotion",
         "radius gravity terminal_speed restitution friction rest_speed upward_speed velocity_inheritance "
         "water_drag water_buoyancy air_drag air_shelter",
         weapon(R"("projectile":@)"), ""},
        {Reader::Definition, "struct ThrowingDef",
         "fuse_ticks charge_ticks minimum_speed maximum_speed terrain_adhesion", weapon(R"("throwing":@)"), ""},
        {Reader::Definition, "struct TerrainAdhesionDef", "attached_model",
         weapon(R"("throwing":{"terrain_adhesion":@})"), ""},
        {Reader::Definition, "struct LauncherDef", "speed fuse_ticks trigger muzzle aimed_muzzle projectile_model",
         weapon(R"("launcher":@)"), ""},
        {Reader::Definition, "struct SurfaceChargeDef",
         "reach activation terrain_radius terrain_damage terrain_recovery_ticks projectile_model",
         weapon(R"("surface_charge":@)"), ""},
        {Reader::Definition, "struct variant SurfaceChargeActivation::Timed", "fuse_ticks",
         weapon(R"("surface_charge":{"activation":@})"), "timed"},
        {Reader::Definition, "struct variant SurfaceChargeActivation::Remote", "arming_ticks lifetime_ticks",
         weapon(R"("surface_charge":{"activation":@})"), "remote"},
        {Reader::Definition, "struct MineDef",
         "reach pressure_height arming_ticks hit_points lifetime_ticks trigger terrain_radius terrain_damage "
         "terrain_recovery_ticks placed_model",
         weapon(R"("mine":@)"), ""},
        {Reader::Definition, "struct EmplacementDef",
         "reach arming_ticks hit_points lifetime_ticks rounds shot_interval_ticks turn_rate pitch_limit "
         "aim_tolerance detection_range sight_angle gun_offset muzzle placed_model gun_model shot",
         weapon(R"("emplacement":@)"), ""},
        {Reader::Definition, "struct BallisticShotDef",
         "damage range pellets flight ballistics hit_damage terrain_damage terrain_recovery_ticks",
         weapon(R"("emplacement":{"shot":@})"), ""},
        {Reader::Definition, "struct ReconStationDef",
         "reach scan_radius hit_points scan_interval_ticks lifetime_ticks report_lifetime_ticks placed_model motion",
         weapon(R"("recon":@)"), ""},
        {Reader::Definition, "struct MedicalSupplyDef",
         "reach use_radius health uses hit_points use_interval_ticks lifetime_ticks placed_model motion",
         weapon(R"("supply":@)"), ""},
        {Reader::Definition, "struct ShieldDef", "bounds", weapon(R"("shield":@)"), ""},
        {Reader::Definition, "struct HitBox", "min max", weapon(R"("shield":{"bounds":@})"), ""},
        {Reader::Definition, "struct TreatmentDef", "health cancel_on_damage", weapon(R"("treatment":@)"), ""},
        {Reader::Definition, "struct RepairDef", "health block_cost", weapon(R"("repair":@)"), ""},
        {Reader::Definition, "struct SmokeDef",
         "radius growth_seconds lifetime_seconds fade_seconds extinction wind_response wind_dissipation color "
         "inhalation",
         weapon(R"("smoke":@)"), ""},
        {Reader::Definition, "struct SmokeInhalationDef", "damage_per_second", weapon(R"("smoke":{"inhalation":@})"),
         ""},
        // Bodies and rules.
        {Reader::Definition, "struct TeamDef", "id label color", "", "team"},
        {Reader::Definition, "struct HumanoidDef", "id label head torso arms legs foot_height", "", "humanoid"},
        {Reader::Definition, "struct MovementDef", "id label motion", "", "movement"},
        {Reader::Definition, "struct Movement",
         "walk_speed crouch_speed sprint_speed step_height step_smoothing ground_acceleration ground_braking "
         "air_acceleration gravity jump_speed terminal_speed safe_fall_speed fall_damage_scale fall_damage_exponent "
         "wade_speed_scale water_fall_drag swim_speed swim_acceleration water_buoyancy air_seconds air_recovery "
         "drowning_damage air_drag air_shelter",
         R"({"kind":"movement","motion":@})", ""},
        {Reader::Definition, "struct TerrainDef", "id label collapse_unsupported", "", "terrain"},
        {Reader::Definition, "struct DamagePolicy", "id label teammate_damage self_damage", "", "damage_policy"},
        {Reader::Definition, "struct variant Definition::Named", "system id label", "", "named"},
        {Reader::Definition, "struct Navigation",
         "id label share_with_team range sight_angle hold_ticks fade_ticks enemy_players enemy_anchors "
         "enemy_markers anchor_label marker_label",
         "", "navigation"},
        {Reader::Definition, "struct LoadoutDef", "id label teams health blocks speed_multiplier items", "",
         "loadout"},
        {Reader::Definition, "struct LoadoutItem", "weapon stock reserve", R"({"kind":"loadout","items":[@]})", ""},
        // The environment and its weather.
        {Reader::Definition, "struct EnvironmentDef", "id label relative weather", "", "environment"},
        {Reader::Definition, "struct Weather",
         "seed dynamic initial profiles rain wetness clouds fog_banks daylight regional audio rain_audio storm "
         "tornadoes coastal",
         R"({"kind":"environment","weather":@})", ""},
        {Reader::Definition, "struct Profile", "values hold_seconds blend_seconds next",
         weather(R"("profiles":{"p":@})"), ""},
        {Reader::Definition, "struct Values",
         "sky horizon fog_start fog_end ground_fog wind cloud_wind gust rain clouds cloud_tint light storm",
         weather(R"("profiles":{"p":{"values":@}})"), ""},
        {Reader::Definition, "struct GroundFog", "height falloff density", values(R"("ground_fog":@)"), ""},
        {Reader::Definition, "struct Rain",
         "radius height speed drops_per_second max_particles size splash_size splash_seconds",
         weather(R"("rain":@)"), ""},
        {Reader::Definition, "struct Wetness", "soak_seconds dry_seconds darkening", weather(R"("wetness":@)"), ""},
        {Reader::Definition, "struct Clouds", "spacing height span size fronts shadow_darkening",
         weather(R"("clouds":@)"), ""},
        {Reader::Definition, "struct FogBanks", "wavelength contrast drift", weather(R"("fog_banks":@)"), ""},
        {Reader::Definition, "struct Daylight",
         "cycle_seconds start_hour inclination_degrees night_light night_visibility night_sky night_horizon "
         "twilight sun_degrees moon_degrees",
         weather(R"("daylight":@)"), ""},
        {Reader::Definition, "struct Regional", "wavelength contrast wind_contrast", weather(R"("regional":@)"), ""},
        {Reader::Definition, "struct Audio",
         "wind_gain rain_gain sheltered_gain shelter_distance response_seconds wind_reference",
         weather(R"("audio":@)"), ""},
        {Reader::Definition, "struct RainAudio", "materials water gain", weather(R"("rain_audio":@)"), ""},
        {Reader::Definition, "struct Storm",
         "interval_seconds cloud_fraction energy search_radius height_bias damage damage_radius ground_damage "
         "ground_radius terrain_damage terrain_radius recovery_seconds height bolt_width flash thunder_gain "
         "thunder_range sound_speed",
         weather(R"("storm":@)"), ""},
        {Reader::Definition, "struct Profile",
         "core_radius radius ceiling top_radius taper sway strength pulse_seconds debris supercell_radius "
         "supercell_height cloud_darkness supercell_role tilt tangential inflow updraft speed grow_seconds "
         "decay_seconds interval_seconds storm_minimum damage_speed player_damage terrain_damage recovery_seconds "
         "particle_size cloud_role dust_role audio_role audio_gain audio_range",
         weather(R"("tornadoes":{"t":@})"), ""},
        {Reader::Definition, "struct Debris",
         "air_drag gravity terminal_speed restitution friction water_drag water_buoyancy impact_speed impact_damage",
         tornado(R"("debris":@)"), ""},
        {Reader::Definition, "struct Profile", "coast interval_seconds cancel_seconds wave",
         weather(R"("coastal":{"c":@})"), ""},
        {Reader::Definition, "struct variant Wave::Surge", "crest rise_seconds hold_seconds fall_seconds storm_minimum",
         coastal(R"("wave":@)"), "surge"},
        {Reader::Definition, "struct variant Wave::Tsunami", "pulses", coastal(R"("wave":@)"), "tsunami"},
        {Reader::Definition, "struct Pulse", "onset_seconds rise_seconds hold_seconds fall_seconds offset",
         coastal(R"("wave":{"kind":"tsunami","pulses":[@]})"), ""},
        // Things placed on the map.
        {Reader::Definition, "struct ControlPointDef", "id label site search_radius radius height links", "",
         "control_point"},
        {Reader::Definition, "struct variant Site::Relative", "fraction",
         R"({"kind":"control_point","site":@})", "relative"},
        {Reader::Definition, "struct variant Site::Cell", "cell", R"({"kind":"control_point","site":@})", "cell"},
        {Reader::Definition, "struct MapSupplyDef",
         "id label position model collection_radius payload replenish_ticks", "", "map_supply"},
        {Reader::Definition, "struct EncodedPosition", "cell offset", R"({"kind":"map_supply","position":@})", ""},
        {Reader::Definition, "struct variant MapSupplyPayload::Health", "amount",
         R"({"kind":"map_supply","payload":@})", "health"},
        {Reader::Definition, "struct variant MapSupplyPayload::Ammo", "rounds",
         R"({"kind":"map_supply","payload":@})", "ammo"},
        {Reader::Definition, "struct variant MapSupplyPayload::Blocks", "amount",
         R"({"kind":"map_supply","payload":@})", "blocks"},
        {Reader::Definition, "struct variant MapSupplyPayload::Resource", "amount",
         R"({"kind":"map_supply","payload":@})", "resource"},
        {Reader::Definition, "struct ResourceBankDef", "id label capacity deposit_radius", "", "resource_bank"},
        {Reader::Definition, "struct DamageableTargetDef", "id label position team model max_health", "",
         "damageable_target"},
        // Interface elements and client settings.
        {Reader::Hud, "struct variant HudElement::Text", "text", "@", "text"},
        {Reader::Hud, "struct variant HudElement::PlayerCounter", "label field", "@", "player_counter"},
        {Reader::Hud, "struct variant HudElement::ActionPrompt", "action text when", "@", "action_prompt"},
        {Reader::Hud, "struct variant HudElement::Loadout", "health ammo blocks projectiles", "@", "loadout"},
        {Reader::Hud, "struct variant HudElement::Air", "label", "@", "air"},
        {Reader::Schema, "struct variant Schema::Loadouts", "default", "@", "loadouts"},
        {Reader::Schema, "struct variant Schema::Dictionary", "default key_max_bytes value_max_bytes purpose", "@",
         "dictionary"},
        {Reader::Schema, "struct variant Schema::Bool", "default", "@", "bool"},
        {Reader::Schema, "struct variant Schema::Integer", "default min max", "@", "integer"},
        {Reader::Schema, "struct variant Schema::AutoInteger", "default min max", "@", "auto_integer"},
        {Reader::Schema, "struct variant Schema::Float", "default min max", "@", "float"},
        {Reader::Schema, "struct variant Schema::Enum", "default values", "@", "enum"},
        {Reader::Schema, "struct variant Schema::List", "default values min max", "@", "list"},
        {Reader::Schema, "struct variant Schema::String", "default max_bytes purpose", "@", "string"},
    };
    // The checks are EXPECT, not ASSERT, so one stale row does not hide the rows after it. The
    // row's name is streamed because all rows fail at the same few source lines.
    for (const Probe& p : probes) {
        const std::string unknown = "unknown field `zzz`, expected " + key_list(p.keys);
        // For the tag `team` the text is `{"kind":"team","zzz":0}`. The kind stands first and is
        // valid, so the refusal must come from the chosen record's own key list. The other keys
        // are absent, yet the expected error names `zzz`: an unknown key is refused before missing
        // ones are counted.
        if (p.slot.empty()) {
            // A definition of its own kind.
            EXPECT_EQ(refusal(p.reader, R"({"kind":")" + p.tag + R"(","zzz":0})"), unknown) << p.name;
            // Needed, not just tidy: the code below calls `at` with the slot, and an empty slot
            // has no '@' to replace.
            continue;
        }
        if (!p.tag.empty()) {
            // A variant: its tag, then a key it does not declare.
            const std::string tag_key = p.reader == Reader::Schema ? "type" : "kind";
            // Schema variants are tagged by `type`, definition and interface variants by `kind`.
            // The remote charge gives `{"kind":"remote","zzz":0}` inside its weapon, while the
            // integer setting gives `{"type":"integer","zzz":0}` as the whole text, because its
            // slot is a lone "@".
            const std::string variant = "{\"" + tag_key + "\":\"" + p.tag + "\",\"zzz\":0}";
            EXPECT_EQ(refusal(p.reader, at(p.slot, variant)), unknown) << p.name;
            continue;
        }
        // A number stands where the record is expected, so `"view":7` must answer "invalid type:
        // integer `7`, expected struct ViewDef". This ties the slot to the record: a slot that led
        // to another type would name that type instead.
        EXPECT_EQ(refusal(p.reader, at(p.slot, "7")), "invalid type: integer `7`, expected " + p.name) << p.name;
        // An object is the right kind, so the reader gets as far as looking up the key. Together
        // with the line above, this covers both the record's name and its key list.
        EXPECT_EQ(refusal(p.reader, at(p.slot, R"({"zzz":0})")), unknown) << p.name;
    }
}

// Checks the number reported when an array form ends too soon. Many readers report the zero-based
// position of the first key that cannot be left off, which may lie beyond the array's end; others
// report how many elements were present. The two agree unless optional keys come next, so telling
// them apart takes an array that stops just before an optional key.
TEST(RecordProbe, ShortArraysCountAsTheirReadersSay) {
    struct Case {
        std::string text;
        std::string error;  // "ok" when the array is complete
    };
    // One value for each of the 24 movement keys, used for the complete array. The short movement
    // case holds 13 values: positions 13 and 14 may be left off and `water_fall_drag` at position
    // 15 may not, hence "invalid length 15".
    const std::string n24 = "1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1";
    // A tornado array with every key but the last, `audio_range`. The odd values follow the key
    // order: a pair for `strength` at position 6, null for `debris` at 8, a string for
    // `supercell_role` at 12, a pair for `interval_seconds` at 20. Moving a key in the record
    // means moving its value here, or the read stops on a wrong kind before the count is reached.
    const std::string tornado31 =
        R"([1,1,1,1,1,1,[1,1],1,null,1,1,1,"s",1,1,1,1,1,1,1,[1,2],1,1,1,1,1,1,"c","d","a",1])";
    // The leading tag is not counted. The first weapon row has seven elements, six after the tag,
    // which fill `id` to `magazine`. `reserve` at position 6 may be left off and `reload` at 7 may
    // not, so the error says 7. A null fills its place: the ballistic shot reports 6 with or
    // without nulls for `ballistics` and `hit_damage`, and 7 once `terrain_damage` is given. Too
    // many elements get another wording, as in the `named` row.
    const Case cases[] = {
        // The weapon: optional keys may be left off, required ones count their position.
        {R"(["weapon","w","W","hitscan",1,2,3])", "invalid length 7, expected struct WeaponDef with 47 elements"},
        {R"(["weapon","w","W","hitscan",1,2,3,null,4,false,1,1])",
         "invalid length 11, expected struct WeaponDef with 47 elements"},
        {R"(["weapon","w","W","hitscan",1,2,3,null,4,false,1,1,true])", "ok"},
        {weapon(R"("view":[[0,0,0]])"), "invalid length 2, expected struct ViewDef with 9 elements"},
        {weapon(R"("view":[[0,0,0],[0,0,0],[0,0,0]])"), "invalid length 3, expected struct ViewDef with 9 elements"},
        {weapon(R"("view":[[0,0,0],[0,0,0],[0,0,0],1])"), "ok"},
        {weapon(R"("view":{"offset":[0,0,0],"pivot":[0,0,0],"scale":1,"sight":["m"]})"), "ok"},
        {weapon(R"("view":{"reticle":["dot",1,1]})"), "invalid length 4, expected struct ReticleDef with 7 elements"},
        {weapon(R"("stencil":[])"), "invalid length 0, expected struct BuildStencilDef with 2 elements"},
        {weapon(R"("stencil":[[]])"), "ok"},
        {weapon(R"("throwing":{"terrain_adhesion":[]})"),
         "invalid length 0, expected struct TerrainAdhesionDef with 1 element"},
        {weapon(R"("surface_charge":{"activation":["timed"]})"),
         "invalid length 0, expected struct variant SurfaceChargeActivation::Timed with 1 element"},
        {weapon(R"("supply":[1,2,3,4,5,6,null,"m",[1,2,3,4,5,6,7,8,9,10,11,12]])"), "ok"},
        {weapon(R"("ballistics":[1])"), "invalid length 2, expected struct Ballistics with 8 elements"},
        {weapon(R"("launcher":[1,2])"), "invalid length 3, expected struct LauncherDef with 6 elements"},
        {weapon(R"("mine":[1,2,3,4])"), "invalid length 5, expected struct MineDef with 10 elements"},
        {weapon(R"("emplacement":[1,2,3])"), "invalid length 4, expected struct EmplacementDef with 16 elements"},
        {weapon(R"("emplacement":[1,2,3,null,4,5,6,7,8,9,10,[0,0,0],[0,0,0],"p","g"])"),
         "invalid length 15, expected struct EmplacementDef with 16 elements"},
        {weapon(R"("supply":[1,2,3,4,5,6])"), "invalid length 7, expected struct MedicalSupplyDef with 9 elements"},
        {weapon(R"("emplacement":{"shot":[1,2,3,[1,2,3,0,4,5]]})"),
         "invalid length 6, expected struct BallisticShotDef with 8 elements"},
        {weapon(R"("emplacement":{"shot":[1,2,3,[1,2,3,0,4,5],null,null]})"),
         "invalid length 6, expected struct BallisticShotDef with 8 elements"},
        {weapon(R"("emplacement":{"shot":[1,2,3,[1,2,3,0,4,5],null,null,1]})"),
         "invalid length 7, expected struct BallisticShotDef with 8 elements"},
        {weapon(R"("surface_charge":{"activation":["remote",10]})"),
         "invalid length 1, expected struct variant SurfaceChargeActivation::Remote with 2 elements"},
        // Bullet flight counts what its array holds.
        {weapon(R"("flight":[1,2,3])"), "invalid length 3, expected struct BulletFlight with 7 elements"},
        {weapon(R"("flight":[1,2,3,0.1,4])"), "invalid length 5, expected struct BulletFlight with 7 elements"},
        {R"({"kind":"movement","id":"m","label":"M","motion":[1,1,1,1,1,1,1,1,1,1,1,1,1]})",
         "invalid length 15, expected struct Movement with 24 elements"},
        {R"({"kind":"movement","id":"m","label":"M","motion":[)" + n24 + "]}", "ok"},
        {R"(["environment","e","E",true])", "invalid length 3, expected struct EnvironmentDef with 4 elements"},
        {R"(["named","s","n","N","x"])", "invalid length 4, expected 3 elements in sequence"},
        // Loadout definitions count what they hold.
        {R"(["loadout","rifleman","Rifleman"])", "invalid length 2, expected struct LoadoutDef with 7 elements"},
        // The weather's records count what they hold.
        {weather(R"("profiles":{"p":{"values":[[0,0,0],[0,0,0],1,2]}})"),
         "invalid length 4, expected struct Values with 13 elements"},
        {weather(R"("tornadoes":{"t":)" + tornado31 + "}"),
         "invalid length 31, expected struct Profile with 32 elements"},
    };
    // These rows carry no name, so the text itself is printed on failure. All of them use the
    // definition reader, which means an interface or schema array could not be added here without
    // a reader field in the case.
    for (const auto& c : cases) {
        EXPECT_EQ(refusal(Reader::Definition, c.text), c.error) << c.text;
    }
}

// Holds the two counting rules against one and the same weather text, so the route taken is the
// only difference between the two results.
TEST(RecordProbe, WeatherCountsByItsPath) {
    // The manifest's own weather is read from text and counts the missing
    // key's position; inside an environment definition it is read from a
    // buffered value and counts the elements held.
    const std::string weather =
        R"({"seed":1,"dynamic":false,"initial":"a","profiles":{"p":{"values":[[0,0,0],[0,0,0],1,2]}}})";
    // The value array fills `sky`, `horizon`, `fog_start` and `fog_end`, positions 0 to 3.
    // `ground_fog` at 4 may be left off, and `wind` at 5 is the first key that may not, so this
    // route reports 5 where the other reports the 4 elements present.
    auto text = read_weather_json(weather);
    // ASSERT rather than EXPECT, because the next line reads `error()`, which needs a failed
    // result.
    ASSERT_FALSE(text.ok());
    EXPECT_EQ(text.error().message(), "invalid length 5, expected struct Values with 13 elements");
    EXPECT_EQ(refusal(Reader::Definition, R"({"kind":"environment","id":"e","label":"E","relative":true,"weather":)" +
                                              weather + "}"),
              "invalid length 4, expected struct Values with 13 elements");
}

}  // namespace
}  // namespace tovek::defs::record_probe_test
