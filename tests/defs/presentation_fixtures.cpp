/*
 * Builds a valid baseline in layers: the burst goes into the event and the terrain lists, and the
 * event and the command go into the full presentation. Everything is returned by value, so a
 * caller can change its copy without touching another test's. The validation tests reach parts by
 * event id and by position, so ids and list order here matter to them.
 */
#include "presentation_fixtures.hpp"

namespace tovek::defs::testing {

// The values sit within the accepted bounds, so one change is enough to cause a refusal; size runs
// low to high, and {1.0, 0.5} would be refused.
Burst valid_burst() {
    Burst b;
    b.model = "effect.spark";
    b.count = 8;
    b.lifetime_ms = 400;
    b.size = {0.05f, 0.1f};
    b.speed = 2;
    b.lift = 1;
    b.gravity = 9;
    b.drag = 0.5f;
    b.bounce = 0.25f;
    b.spread = 0.5f;
    b.offset = {0, 0.5f, 0};
    b.velocity = {0, 1, 0};
    return b;
}

EventDef valid_event(std::string id) {
    EventDef e;
    e.id = std::move(id);
    e.text = "{actor} hit {target} with {weapon}";
    e.sound = "weapon.{weapon}.fire_sound";
    // Gunfire is refused unless the event is spatial and has a sound.
    e.sound_kind = SoundKind::Gunfire;
    e.spatial = true;
    e.audience = Audience::All;
    e.feed = FeedKind::Combat;
    e.camera_kick = 0.5f;
    e.flash_ms = 50;
    e.particles = {valid_burst()};
    return e;
}

ChatCommand valid_command() {
    ChatCommand c;
    c.name = "vote";
    c.description = "Start a vote";
    c.syntax = "/vote <map> [player]";
    c.help = {"Votes on the next map"};
    // The two flags are optional, then rest: map is required, so it must come before the optional
    // player, whose last field names an earlier argument.
    ChatArgument map{"map", ArgumentKind::Text, false, false, {"alpha", "beta"}, std::nullopt};
    ChatArgument player{"player", ArgumentKind::Player, true, false, {}, std::string("map")};
    c.arguments = {map, player};
    return c;
}

Presentation rich_presentation() {
    Presentation p;
    p.actions = {{"push", "Push", std::nullopt}, {"mark", "Mark", ActionTarget::Point}};
    p.signals = {{"attack", "Attack", SignalGlyph::Chevron, SignalIntent::Attack}};
    EventDef step;
    step.id = "step";
    step.text = "";
    step.sound = "step.{team}";
    step.sound_kind = SoundKind::Movement;
    step.spatial = true;
    step.ground_variants = {{"sand", "step.sand"}};
    step.water_variant = "step.water";
    step.water_min_depth = 0.5f;
    // Copying keeps text and sound kind equal to step, as a variant needs; its own variants are
    // cleared to avoid a chain, and the depth is zeroed because a depth needs a water variant.
    EventDef sand = step;
    sand.id = "step.sand";
    sand.ground_variants.clear();
    sand.water_variant.reset();
    sand.water_min_depth = 0;
    sand.sound = "step.sand";
    EventDef water = sand;
    water.id = "step.water";
    water.sound = "step.water";
    EventDef taken;
    taken.id = "flag.taken";
    taken.text = "{actor} took the flag";
    taken.marker_notice = MarkerEvent::Taken;
    taken.feed = FeedKind::Game;
    taken.notice = Audience::Team;
    taken.local = LocalCue::Confirm;
    p.events = {valid_event("shot"), step, sand, water, taken};
    p.channels = {{"all", "All", false}, {"team", "Team", true}};
    p.commands = {valid_command()};
    Ui& ui = p.ui;
    ui.title = "Capture";
    ui.score_label = "Score";
    ui.rounds_label = "Rounds";
    ui.death_label = "Dead";
    ui.respawn_label = "Respawn in";
    ui.death_view = DeathView{1000, 1.0f, 0.5f, -1.5f};
    ui.markers = MarkerUi{true, std::string("flag.{team}"), std::nullopt, {"Taken", "Dropped", "Home"}, 1.0f,
                          Vector{0, 1, 0}, Vector{0, 0.5f, 0}};
    ui.control_points = ControlPointUi{"point.model", false, Colour{200, 200, 200}, "Capturing", "Neutralizing",
                                       "Contested"};
    ui.selection = SelectionUi{"Team", "Weapon", {WeaponMechanism::Hitscan, WeaponMechanism::Ballistic}, true};
    ui.scoreboard = ScoreboardUi{"Kills", "Deaths", true};
    ui.phase = PhaseUi{"Round over", "Match over", "Next round"};
    // Tests replace these by index, and the prompt needs the push action declared above.
    ui.elements = {HudElement{hud::Text{"Hold the point"}}, HudElement{hud::PlayerCounter{"Blocks", 56}},
                   HudElement{hud::ActionPrompt{"push", "Press to push", PromptCondition::Alive}},
                   HudElement{hud::Loadout{"HP", "Ammo", "Blocks", "Nades"}}, HudElement{hud::Air{"Air"}}};
    p.player_black_key = false;
    p.palette = Palette{"Blocks", {Colour{255, 0, 0}, Colour{0, 0, 255}}, 2, 1};
    TerrainEffects t;
    t.remove = {valid_burst()};
    // Three bursts is the most one list may hold.
    t.place = {valid_burst(), valid_burst(), valid_burst()};
    p.terrain_effects = t;
    return p;
}

}  // namespace tovek::defs::testing
