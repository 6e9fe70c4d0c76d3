// The once-a-second records about the own player, the viewed body, the
// interface, the roster, the aimed block, the placement preview, a replay
// being watched, the particle effects, the loading step, the objectives,
// the daylight, the tornadoes and the client mods.

#include "client/diagnostics/diagnostics_lines.hpp"
#include "client/diagnostics/objective_motion.hpp"
#include "client/diagnostics/second_lines.hpp"
#include "client/diagnostics/tick_diagnostics.hpp"

#include <gtest/gtest.h>

#include "net/session/client_session.hpp"
#include "net/session/session_record.hpp"
#include "platform/os/clock.hpp"

namespace tovek::client {
namespace {

// Cells print in the order the plan holds them, as nested lists with negative coordinates kept. An
// absent plan gives the same keys as a present one, with an empty list and both flags false, so a
// reader of the log needs no second form.
TEST(DiagnosticsLines, BuildingStatsPrintThePreviewOrTheFixedEmptyForm) {
    EXPECT_EQ(building_stats_line(std::nullopt), "building_stats cells=[] valid=false dragging=false");
    net::PlacementPlan plan;
    plan.cells = {{1, 2, 3}, {-4, 5, 6}};
    plan.valid = true;
    plan.dragging = false;
    EXPECT_EQ(building_stats_line(plan), "building_stats cells=[[1, 2, 3], [-4, 5, 6]] valid=true dragging=false");
}

TEST(DiagnosticsLines, FrameStatsCarryTheOwnCombatRecordAfterTheSessionState) {
    // The environment keeps only a pointer to this clock, so it is declared before the session and
    // outlives it.
    os::ManualClock clock;
    net::SessionEnvironment env;
    env.clock = &clock;
    net::ClientSession session = std::move(*net::ClientSession::offline(env));
    auto& r = session.record();
    net::SessionContent content;
    defs::WeaponDef rifle;
    rifle.id = "rifle";
    defs::WeaponDef grenade;
    grenade.id = "grenade";
    grenade.loadout = defs::LoadoutSlot::Throwable;
    // Two traits mark a hand grenade here: the Throwable slot and the Projectile mechanism. The
    // launcher below is copied from this definition and so shares both; only its launcher field
    // sets it apart.
    grenade.mechanism = defs::WeaponMechanism::Projectile;
    // A launcher's rounds and a third hand grenade beyond the counts held.
    defs::WeaponDef launcher = grenade;
    launcher.id = "launcher";
    launcher.launcher = defs::LauncherDef{};
    defs::WeaponDef smoke = grenade;
    smoke.id = "smoke";
    content.definitions.emplace_back(defs::Box<defs::WeaponDef>(rifle));
    content.definitions.emplace_back(defs::Box<defs::WeaponDef>(grenade));
    content.definitions.emplace_back(defs::Box<defs::WeaponDef>(launcher));
    content.definitions.emplace_back(defs::Box<defs::WeaponDef>(smoke));
    r.content = std::move(content);
    r.combat = sim::CombatState::initial(2);
    r.combat.team = 1;
    r.combat.health = 80;
    // Counts follow the order of the definitions: 12 for the rifle, 3 for the grenade, 4 for the
    // launcher. Smoke sits at index 3 and has no entry. The expected grenades=3 therefore shows
    // that the launcher's 4 are left out (the sum would be 7) and that a definition past the end
    // of the list adds nothing.
    r.combat.magazine = {12, 3, 4};
    r.combat.reserve = {60, 0, 0};
    r.combat.life = 2;
    r.combat.kills = 4;
    r.combat.deaths = 1;
    r.combat.blocks = 25;
    r.combat.cargo = 7;
    r.combat.loadout = sim::LoadoutChoice{0, 3};
    // The tool comes from the player's own record, not from the combat state, and prints as
    // WeaponId(1).
    r.own_player.held_tool = 1;
    const std::string line = frame_stats_line(60, 1200, session, {0.5f, -0.25f});
    // With a start position of 0, rfind matches only at the very beginning, so this is a prefix
    // test. The position's value lies between this prefix and the tail checked below and is left
    // open.
    EXPECT_EQ(line.rfind("frame_stats fps=60 ticks=1200 server_tick=0 position=", 0), 0u) << line;
    const std::string tail = " yaw=0.500 pitch=-0.250 revision=0 status=Idle team=1 health=80 tool=WeaponId(1) "
                             "ammo=[12, 3, 4] grenades=3 life=2 peers=0 scores=[] kills=4 deaths=1 blocks=25 "
                             "reserve=[60, 0, 0] loadout=Some(LoadoutChoice { index: 0, item: 3 }) next_loadout=None "
                             "cargo=7";
    // The sizes are unsigned: for a line shorter than the tail the subtraction would wrap and
    // substr would throw. The assertion ends the test first, with a readable failure.
    ASSERT_GE(line.size(), tail.size());
    EXPECT_EQ(line.substr(line.size() - tail.size()), tail);
}

TEST(DiagnosticsLines, BodyAndAimRecordsPrintTheirValuesInTheFixedForms) {
    WeaponStats weapon;
    weapon.aim = 0.5f;
    // Rounded to four decimals, 0.123456 becomes 0.1235. The sway's components instead print in
    // the shortest form that still shows a decimal point, so -0.5 stays -0.5 and zero is 0.0.
    weapon.support = 0.123456f;
    weapon.sway = {0.0025f, -0.5f};
    weapon.settled = 0.25f;
    weapon.reload_ticks = 42;
    WaterStats dry;
    // The dry case leaves level_q8 unset and expects None; the diving case sets 256 and expects
    // Some(256). The raw integer is printed, with no conversion to a fraction.
    dry.air = 1.0f;
    WaterStats diving;
    diving.swimming = true;
    diving.submerged = true;
    diving.air = 0.3333f;
    diving.level_q8 = 256;
    // The roster's numbers are printed as given and not reconciled: 2 + 0 + 1 ready and 1 pending
    // make 4, while the same row passes 5 players.
    const std::uint64_t ready[] = {2, 0, 1};
    // Each line is built while this table is initialised, so the stats above must be filled in
    // before it. A later change to them would not reach the rows.
    const struct {
        std::string line;
        std::string expected;
    } rows[] = {
        {weapon_stats_line(weapon), "weapon_stats aim=0.5000 support=0.1235 sway=[0.0025, -0.5] settled=0.250 reload_ticks=42"},
        {weapon_stats_line({}), "weapon_stats aim=0.0000 support=0.0000 sway=[0.0, 0.0] settled=0.000 reload_ticks=0"},
        {water_stats_line(dry), "water_stats swimming=false submerged=false air=1.000 level_q8=None"},
        {water_stats_line(diving), "water_stats swimming=true submerged=true air=0.333 level_q8=Some(256)"},
        {roster_stats_line(5, ready, 1), "roster_stats players=5 teams=[2, 0, 1] pending=1"},
        {roster_stats_line(0, {}, 0), "roster_stats players=0 teams=[] pending=0"},
        {voxel_stats_line(world::Cell3{-3, 40, 7}, 17u), "voxel_stats target=Some([-3, 40, 7]) wear=Some(17)"},
        {voxel_stats_line(std::nullopt, std::nullopt), "voxel_stats target=None wear=None"},
        {overview_stats_line(world::Position{{8, 145, 116}, {0.0f, 0.5f, 0.0f}}, {0.0f, -0.9999995f, 0.0009999996f},
                             304.2629f),
         "overview_stats eye=Position { cell: [8, 145, 116], offset: [0.0, 0.5, 0.0] } "
         "direction=[0.0, -0.9999995, 0.0009999996] far=304.263"},
    };
    for (const auto& row : rows) EXPECT_EQ(row.line, row.expected);
}

// Steady time over the sway's recovery time, held in [0, 1].
TEST(DiagnosticsLines, TheSwaySettlesOverItsRecoveryTime) {
    // Worked through: 0.5 of 2.0 gives 0.25, 2.0 of 2.0 just reaches 1, and 60 over 0.1 would be
    // 600 but is held at 1. The expected values are exact in binary, which is why plain equality
    // works on these floats.
    const struct {
        float steady, recovery, settled;
    } rows[] = {{0.0f, 2.0f, 0.0f}, {0.5f, 2.0f, 0.25f}, {2.0f, 2.0f, 1.0f}, {60.0f, 0.1f, 1.0f}};
    for (const auto& row : rows) EXPECT_EQ(sway_settled(row.steady, row.recovery), row.settled) << row.steady;
}

TEST(DiagnosticsLines, HelpAndMenuRecordsPrintTheirFlagsAndRectangles) {
    EXPECT_EQ(help_stats_line(true, false), "help_stats introduction=true open=false");
    MenuStats m;
    m.screen = "Settings";
    // In this record a rectangle is four numbers joined by commas, without brackets or spaces,
    // unlike the bracketed lists of the browser record. Code that splits the line at spaces gets
    // each rectangle as one piece.
    m.panel = {352.0f, 147.0f, 576.0f, 426.0f};
    m.first_row = {356.0f, 185.0f, 568.0f, 28.0f};
    m.row_step = 30.0f;
    // The row counts are independent inputs: 17 rows from scroll 2 out of 21 entries. The line
    // repeats them and derives none from the others.
    m.rows = 17;
    m.scroll = 2;
    m.entries = 21;
    EXPECT_EQ(menu_stats_line(m), "menu_stats screen=Settings panel=352.0,147.0,576.0,426.0 first_row=356.0,185.0,568.0,28.0 "
                                  "row_step=30.0 rows=17 scroll=2 entries=21");
}

TEST(DiagnosticsLines, UiStatsListTheInterfaceStateAndPrintANoticeInert) {
    UiStats u;
    u.screen = "Controls";
    u.selected = 3;
    u.entries = 47;
    u.editor_bytes = 5;
    // Binding is optional: a set value is wrapped as Some(12), while the idle case below, which
    // leaves it unset, prints None.
    u.binding = 12;
    u.minimap = true;
    u.map_zoom = 2;
    u.rounds = 30;
    u.round_ticks = 600;
    // The two floats use different forms. The map value prints in its shortest form, 1.25, and the
    // aim with three fixed decimals, 0.750.
    u.map = 1.25f;
    u.aim = 0.75f;
    u.color = {255, 8, 0};
    u.notice = "Map saved\x1b[2J";
    // Only some of the flags are set, and neighbours differ (minimap true beside full_map false,
    // team_pending true beside weapon_pending false), so two swapped fields would change the
    // expected text.
    u.team_pending = true;
    u.focused = true;
    u.history_selected = true;
    EXPECT_EQ(ui_stats_line(u),
              "ui_stats screen=Controls selected=3 entries=47 editor_bytes=5 binding=Some(12) scoreboard=false "
              "full_map=false minimap=true map_zoom=2 crouched=false rounds=30 round_ticks=600 match_over=false "
              "map=1.25 aim=0.750 color=[255, 8, 0] notice=Some(Map saved\\u{1b}[2J) map_open=false "
              "team_pending=true weapon_pending=false focused=true text_selected=false history_selected=true");
    // Everything but the screen keeps its default here. The expected map=1.0 shows that this field
    // starts at one, where the other numbers start at zero.
    UiStats idle;
    idle.screen = "Game";
    EXPECT_EQ(ui_stats_line(idle),
              "ui_stats screen=Game selected=0 entries=0 editor_bytes=0 binding=None scoreboard=false "
              "full_map=false minimap=false map_zoom=0 crouched=false rounds=0 round_ticks=0 match_over=false "
              "map=1.0 aim=0.000 color=[0, 0, 0] notice=None map_open=false team_pending=false "
              "weapon_pending=false focused=false text_selected=false history_selected=false");
}

TEST(DiagnosticsLines, ReplayStatsPrintWholeMicrosecondsAndTheSpeedByName) {
    ReplayStats r;
    r.tick = 812;
    // 13 s and 537,999,999 ns are 13,537,999.999 microseconds, printed as 13537999. Rounding would
    // give 13538000, a moment the replay has not reached yet.
    r.position = sim::Duration{13, 537'999'999};  // the last nanoseconds of a microsecond are cut
    r.total = sim::Duration{90, 0};
    r.paused = true;
    r.rewind_pending = true;
    // 0.0625 is held exactly, so three decimals lie halfway between 0.062 and 0.063. Half-up
    // rounding would print 0.063 and fail here.
    r.alpha = 0.0625f;  // an exact tie keeps the even digit
    r.behind = sim::Duration{2, 345'999'999};  // whole milliseconds, cut
    struct Row {
        std::uint8_t speed;
        const char* name;
    };
    // Values 0, 1 and 2 have names of their own. The 5 stands for a value beyond them and has to
    // print as Double, so an out-of-range speed still yields a complete record.
    for (const Row& row : {Row{0, "Half"}, Row{1, "Normal"}, Row{2, "Double"}, Row{5, "Double"}}) {
        r.speed = row.speed;
        EXPECT_EQ(replay_stats_line(r), std::string("replay_stats tick=812 position_us=13537999 total_us=90000000 speed=") +
                                            row.name +
                                            " paused=true step_pending=false skip_pending=false rewind_pending=true "
                                            "alpha=0.062 behind_ms=2345");
    }
}

TEST(DiagnosticsLines, ParticleStatsNameEachCounterOfTheEffects) {
    render::ParticleEffects e;
    // Reserving 8 and then holding 3 sets capacity and length apart: live counts the 3 particles,
    // while the byte figure counts the storage kept for at least 8.
    e.particles.reserve(8);
    e.particles.resize(3);
    e.events.resize(2);
    e.peak = 4;
    e.spawn_count = 5;
    e.step_tally = 7;
    e.dropped = 2;
    e.budget.allowed = 6;
    e.events.reserve(5);
    ParticleStats s = particle_stats_of(e, 96);
    // The expected size is taken from capacity() because a vector may reserve more than it was
    // asked for. The check after it proves that the figure covers the reserved room and not just
    // the 3 particles in use.
    EXPECT_EQ(s.body_cpu_bytes, e.particles.capacity() * sizeof(render::EffectParticle));
    EXPECT_GE(s.body_cpu_bytes, 8 * sizeof(render::EffectParticle));
    // The queue's storage, not its length.
    EXPECT_EQ(s.terrain_event_cpu_bytes, e.events.capacity() * sizeof(render::EffectEvent));
    EXPECT_GE(s.terrain_event_cpu_bytes, 5 * sizeof(render::EffectEvent));
    // A held probe is one more particle's storage.
    e.probe = render::EffectParticle{};
    // An optional probe lives outside the vector, so its size is added on top of the capacity,
    // whether or not the vector has room to spare.
    EXPECT_EQ(particle_stats_of(e, 96).body_cpu_bytes, (e.particles.capacity() + 1) * sizeof(render::EffectParticle));
    // Admitted is at least one while the effects are on, none when off.
    e.budget.allowed = 0;
    EXPECT_EQ(particle_stats_of(e, 96).admitted, 1u);
    // A scale of zero is what turns the effects off. The budget is still 0 from above, so this
    // step alone takes admitted from 1 to 0.
    e.scale = 0.0f;
    EXPECT_EQ(particle_stats_of(e, 96).admitted, 0u);
    // This copies the stats taken before the probe and the budget were changed, hence admitted=6.
    // The byte figures depend on the platform's type sizes and the vector's growth, so fixed
    // numbers replace them before the text is compared.
    ParticleStats plain = s;
    plain.body_cpu_bytes = 11;
    plain.wind_cell_capacity = 13;
    plain.terrain_event_cpu_bytes = 17;
    EXPECT_EQ(particle_stats_line(plain), "particle_stats live=3 peak=4 emitted=5 contacts=7 dropped=2 admitted=6 "
                                          "body_cpu_bytes=11 attachment_cpu_bytes=96 wind_cell_capacity=13 "
                                          "terrain_event_cpu_bytes=17");
}

TEST(DiagnosticsLines, ObjectiveStatsListOnlyTheBasesAndFlagsOnTheMap) {
    protocol::ObjectiveState o;
    o.record.teams.resize(3);
    o.record.teams[0].anchor = {{-1, 0, -7}, {0.0f, 0.0f, 0.0f}};
    o.record.teams[1].anchor = {{9, 9, 9}, {0.5f, 0.5f, 0.5f}};  // not on the map
    // The flag holds its position, then 7 as attached_to, then 120 as its timer, and prints in
    // that order as a Marker.
    o.record.teams[1].flag = {{{3, 40, -2}, {0.5f, 0.0f, 0.25f}}, 7, 120};
    o.record.teams[2].anchor = {{12, 30, 4}, {0.25f, 0.0f, 0.75f}};
    // These lists, indexed by team, decide what is printed, not whether a position is filled in:
    // team 1 has an anchor but is skipped. The output carries no team number, so team 2's base
    // simply comes second.
    o.anchor_present = {true, false, true};
    o.flag_present = {false, true, false};
    EXPECT_EQ(objective_stats_line(o),
              "objective_stats bases=[Position { cell: [-1, 0, -7], offset: [0.0, 0.0, 0.0] }, "
              "Position { cell: [12, 30, 4], offset: [0.25, 0.0, 0.75] }] "
              "markers=[Marker { position: Position { cell: [3, 40, -2], offset: [0.5, 0.0, 0.25] }, attached_to: 7, "
              "timer: 120 }]");
    o.anchor_present.clear();  // presence lists shorter than the teams count as absent
    o.flag_present.clear();
    EXPECT_EQ(objective_stats_line(o), "objective_stats bases=[] markers=[]");
}

TEST(DiagnosticsLines, ObjectiveMotionNamesTheTeamsWhoseDrawnBaseOrMarkerMoved) {
    // Session: three teams, team 0 with a base, team 1 with a carried marker.
    protocol::ObjectiveState o;
    o.record.teams.resize(3);
    o.record.teams[0].anchor = {{-1, 0, -7}, {0.0f, 0.0f, 0.0f}};
    o.record.teams[1].flag = {{{3, 40, -2}, {0.5f, 0.0f, 0.25f}}, 7, 120};
    o.anchor_present = {true, false, false};
    o.flag_present = {false, true, false};
    // The drawn positions differ slightly from the session's own (x offset 0.5 against 0.0 for the
    // base), so a record that mixed up base and base_view would not match.
    const world::Position base_drawn{{-1, 0, -7}, {0.5f, 0.0f, 0.0f}};
    const world::Position marker_drawn{{3, 40, -2}, {0.25f, 0.0f, 0.25f}};
    // The presentation: team 0's base shown, team 1's marker shown, and a
    // fourth team's base that the session does not have.
    present::ObjectiveSample drawn;
    // The lists differ in length on purpose: four bases and two markers against the session's
    // three teams. A team past the end of the marker list draws no marker, and the fourth base
    // gets no line because the lines cover the session's teams only.
    drawn.anchor_shown = {1, 0, 0, 1};
    drawn.anchors = {base_drawn, {}, {}, base_drawn};
    drawn.marker_shown = {0, 1};
    drawn.markers = {{}, marker_drawn};
    // The snapshot holds what was drawn in one frame. The caller keeps it and hands it back as the
    // previous one, and two snapshots are compared to find the teams that moved.
    const ObjectiveSnapshot first = objective_snapshot(drawn);

    const std::string team0 =
        "objective_motion frame=9 ms=1500 team=0 base=Some(Position { cell: [-1, 0, -7], offset: [0.0, 0.0, 0.0] }) "
        "base_view=Some(Position { cell: [-1, 0, -7], offset: [0.5, 0.0, 0.0] }) marker=None marker_view=None";
    const std::string team1 =
        "objective_motion frame=9 ms=1500 team=1 base=None base_view=None "
        "marker=Some(Marker { position: Position { cell: [3, 40, -2], offset: [0.5, 0.0, 0.25] }, attached_to: 7, "
        "timer: 120 }) marker_view=Some(Position { cell: [3, 40, -2], offset: [0.25, 0.0, 0.25] })";
    // The first snapshot: every drawn entry is new; team 2 draws nothing.
    EXPECT_EQ(objective_motion_lines(first, std::nullopt, o, 9, 1500), (std::vector<std::string>{team0, team1}));
    // Nothing moved: no line.
    EXPECT_TRUE(objective_motion_lines(first, first, o, 9, 1500).empty());
    // Team 1's marker glides; team 0 stays.
    present::ObjectiveSample glided = drawn;
    // Only the drawn marker moves, from 0.25 to 0.375; the session's state stays the same. A line
    // must still appear, since the comparison looks at what is drawn.
    glided.markers[1].offset[0] = 0.375f;
    auto lines = objective_motion_lines(objective_snapshot(glided), first, o, 10, 1516);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("objective_motion frame=10 ms=1516 team=1 base=None base_view=None marker=Some(", 0), 0u);
    // Team 0's base is no longer drawn: an entry present only before.
    present::ObjectiveSample hidden = drawn;
    // Only the shown flag is cleared and the old position stays in the list. The record has to
    // follow the flag and print base_view=None, while base still gives the session's position.
    hidden.anchor_shown[0] = 0;
    lines = objective_motion_lines(objective_snapshot(hidden), first, o, 11, 1532);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0],
              "objective_motion frame=11 ms=1532 team=0 base=Some(Position { cell: [-1, 0, -7], offset: [0.0, 0.0, "
              "0.0] }) base_view=None marker=None marker_view=None");
}

TEST(DiagnosticsLines, LoadingDaylightTornadoAndClientModRecords) {
    sim::DaylightSample d;
    d.hour = 13.25f;
    d.sun = {0.0f, 1.0f, -0.5f};
    d.light = 0.75f;
    d.visibility = 0.4f;
    sim::TornadoSample t;
    t.id = 4;
    // The id and the profile differ so that the debris count shows which one it matches: pieces of
    // kind 1 give 3, whereas counting by id 4 would give 0.
    t.profile = 1;
    t.base = {{100, 12, -30}, {0.5f, 0.0f, 0.5f}};
    // Another exact tie: 0.8125 to three decimals goes to the even digit and prints as 0.812.
    t.strength = 0.8125f;
    t.height = 120.505f;  // the float lies just below 120.505
    std::vector<sim::DebrisPiece> debris(5);
    debris[1].kind = debris[3].kind = debris[4].kind = 1;  // three pieces of this tornado's profile
    const std::pair<std::string, std::string> rows[] = {
        {loading_stats_line("content", 10, 20), "loading_stats phase=content done=10 total=20"},
        {daylight_stats_line(d), "daylight_stats hour=13.2500 sun=[0.0, 1.0, -0.5] light=0.7500 sight=0.400"},
        {tornado_stats_line(t, debris),
         "tornado_stats id=4 center=Position { cell: [100, 12, -30], offset: [0.5, 0.0, 0.5] } strength=0.812 "
         "height=120.50 debris=3"},
        {client_mod_stats_line(2, 3), "client_mod_stats active=2 panels=3"},
    };
    for (const auto& [line, expected] : rows) EXPECT_EQ(line, expected);
}

TEST(DiagnosticsLines, WeatherStatsCarryTheTransitionTheSampleAndTheRainVisuals) {
    defs::WeatherState state;
    state.revision = 9;
    state.from = 1;
    state.to = 2;
    state.start = 600;
    state.duration = 300;
    sim::WeatherSample sample;
    sample.fog_start = 40.0f;
    sample.fog_end = 180.5f;
    sample.rain = 0.25f;
    sample.wind = {1.5f, 0.0f, -2.0f};
    sample.clouds = 0.6f;
    sample.storm = 0.125f;
    // The offset is fixed point with 32 fractional bits: minus 2^40 over 2^32 is -256, and 3 times
    // 2^31 over 2^32 is 1.5.
    sample.cloud_offset = {-(core::i128{1} << 40), core::i128{3} << 31};  // -256 and 1.5 cells
    render::WeatherVisuals v;
    v.drops.resize(3);
    // Dead drops stay in the list, so its length is not the live count: of three drops one is
    // dead, and the line prints live=2.
    v.drops[1].age = render::kDeadDropAge;  // a dead drop is not live
    // Several counters print under other keys: spawned as emitted, spawned_ahead as exterior,
    // rejected as sheltered, landed as impacts and probe_work as queries. Their distinct values
    // pin each pairing.
    v.spawned = 40;
    v.spawned_ahead = 12;
    v.rejected = 5;
    v.landed = 30;
    v.probe_work = 77;
    v.audio_gains = {0.5f, 0.25f};
    v.shelter = {1.0f, 0.0f};
    v.rain_shelter = 0.4f;
    v.lightning_events = 2;
    v.rain_at_eye = 0.2f;
    v.rain_audio_gains = {0.75f};
    // Tick 1234 is past the start 600 plus the duration 300, yet from and to are still printed as
    // the state holds them. The last argument is the flash, which belongs to neither the sample
    // nor the visuals.
    EXPECT_EQ(weather_stats_line(state, 1234, sample, v, 0.5f),
              "weather_stats revision=9 from=1 to=2 tick=1234 start=600 duration=300 fog_start=40.000 fog_end=180.500 "
              "rain=0.250 wind=[1.5, 0.0, -2.0] clouds=0.600 live=2 emitted=40 exterior=12 sheltered=5 impacts=30 "
              "queries=77 levels=[0.5, 0.25] cover=[1.0, 0.0] rain_shelter=0.400 cloud_offset=[-256.0, 1.5] "
              "storm=0.125 strikes=2 flash=0.500 local_rain=0.200 rain_surfaces=[0.75]");
    // Without a weather state the record prints zeros, not None, so its keys stay numeric. The
    // rain_surfaces list follows its vector and is empty here, while levels and cover keep their
    // two entries.
    EXPECT_EQ(weather_stats_line(std::nullopt, 0, sim::WeatherSample{}, render::WeatherVisuals{}, 0.0f),
              "weather_stats revision=0 from=0 to=0 tick=0 start=0 duration=0 fog_start=0.000 fog_end=0.000 "
              "rain=0.000 wind=[0.0, 0.0, 0.0] clouds=0.000 live=0 emitted=0 exterior=0 sheltered=0 impacts=0 "
              "queries=0 levels=[0.0, 0.0] cover=[0.0, 0.0] rain_shelter=0.000 cloud_offset=[0.0, 0.0] storm=0.000 "
              "strikes=0 flash=0.000 local_rain=0.000 rain_surfaces=[]");
}

TEST(DiagnosticsLines, BrowserStatsPrintTheRectanglesTheStateAndAnInertSearch) {
    BrowserStats b;
    b.layout.panel = {80.0f, 40.0f, 1120.0f, 640.0f};
    b.layout.address_field = {96.0f, 100.5f, 400.0f, 24.0f};
    // Only the first and last of the five buttons, and the last of the seven menu items, are set.
    // Unset rectangles print as zeros and keep their place, so an entry's position in the list
    // still tells which one it is.
    b.layout.buttons[0] = {96.0f, 600.0f, 120.0f, 32.0f};
    b.layout.buttons[4] = {736.0f, 600.0f, 120.0f, 32.0f};
    b.layout.row_list = {96.0f, 160.0f, 1088.0f, 384.0f};
    b.layout.visible_rows = 8;
    b.layout.menu_items[6] = {1.0f, 2.0f, 3.0f, 4.0f};
    b.layout.back = {1100.0f, 48.0f, 88.0f, 24.0f};
    // The two chips print together under filters, free slots first and favorites second.
    b.layout.free_slots_chip = {700.0f, 60.0f, 90.0f, 20.0f};
    b.layout.favorites_chip = {800.0f, 60.0f, 90.0f, 20.0f};
    b.entries = 12;
    b.selected = 3;
    b.scroll = 4;
    b.scanning = true;
    b.page = frontend::FrontScreen::Servers;
    b.focus = {frontend::FocusKind::Filter, 1};
    b.status_counts = {5, 2, 1};
    // The search text is printed without quotes and keeps its space, so its end is found by the
    // next key, filters=, and not by the first blank. The escape character is spelled out as in
    // the notice.
    b.search = "red \x1b[2Jbase";
    b.favorites_only = true;
    EXPECT_EQ(browser_stats_line(b),
              "browser_stats panel=[80.0, 40.0, 1120.0, 640.0] address=[96.0, 100.5, 400.0, 24.0] "
              "buttons=[[96.0, 600.0, 120.0, 32.0], [0.0, 0.0, 0.0, 0.0], [0.0, 0.0, 0.0, 0.0], "
              "[0.0, 0.0, 0.0, 0.0], [736.0, 600.0, 120.0, 32.0]] list=[96.0, 160.0, 1088.0, 384.0] rows=8 "
              "entries=12 selected=Some(3) scroll=4 resolving=false scanning=true remembered=false page=Servers "
              "menu=[[0.0, 0.0, 0.0, 0.0], [0.0, 0.0, 0.0, 0.0], [0.0, 0.0, 0.0, 0.0], [0.0, 0.0, 0.0, 0.0], "
              "[0.0, 0.0, 0.0, 0.0], [0.0, 0.0, 0.0, 0.0], [1.0, 2.0, 3.0, 4.0]] back=[1100.0, 48.0, 88.0, 24.0] "
              "focus=Filter(1) status_counts=[5, 2, 1] search=red \\u{1b}[2Jbase "
              "filters=[[700.0, 60.0, 90.0, 20.0], [800.0, 60.0, 90.0, 20.0]] free_only=false favorites_only=true");
    // Each focus by its printed name.
    using K = frontend::FocusKind;
    // Button carries its index in brackets, as Filter does above; the other kinds print the bare
    // name and drop the index.
    const std::pair<frontend::BrowserFocus, std::string> focus[] = {
        {{K::None, 0}, "None"},   {{K::List, 0}, "List"},         {{K::Search, 0}, "Search"},
        {{K::Address, 0}, "Address"}, {{K::Button, 4}, "Button(4)"}, {{K::Back, 0}, "Back"},
    };
    for (const auto& [f, name] : focus) {
        b.focus = f;
        const std::string line = browser_stats_line(b);
        // The blanks on both sides make this a match of the whole value, so a longer name that
        // merely starts the same way would not pass.
        EXPECT_NE(line.find(" focus=" + name + " "), std::string::npos) << line;
    }
}

// A standing body's eye is 2.25 cells above its feet less the step offset
// the view still smooths out: from a foot offset of 0.5, a step up of 0.25
// puts it at 22.5, a step down of 0.5 at 23.25.
TEST(TickDiagnostics, StepsUpAndDownNameTheirLineAndLevelGroundPrintsNothing) {
    sim::PlayerBody body;
    body.position = world::Position{{10, 20, -30}, {0.5f, 0.5f, 0.25f}};
    // The feet print unsmoothed and are the same for a climb and a descent; only the eye and the
    // offset change between the cases.
    const std::string feet = " body=Position { cell: [10, 20, -30], offset: [0.5, 0.5, 0.25] }";
    struct Case {
        float offset;
        std::optional<std::string> line;
    };
    const Case cases[] = {
        {0.25f, "climb_stats tick=7" + feet +
                    " eye=Position { cell: [10, 22, -30], offset: [0.5, 0.5, 0.25] } offset=0.250000"},
        {-0.5f, "descent_stats tick=7" + feet +
                    " eye=Position { cell: [10, 23, -30], offset: [0.5, 0.25, 0.25] } offset=-0.500000"},
        {0.0f, std::nullopt},
    };
    for (const Case& c : cases) {
        body.step_offset = c.offset;
        EXPECT_EQ(step_stats_line(7, body), c.line) << c.offset;
    }
    // Too small for six decimals, still a step up.
    body.step_offset = 0.0000004f;
    const auto tiny = step_stats_line(7, body);
    ASSERT_TRUE(tiny);
    EXPECT_EQ(tiny->rfind("climb_stats tick=7", 0), 0u);
    // The expected ending is 15 characters long: 7 for the key with its equals sign and 8 for the
    // number.
    EXPECT_EQ(tiny->substr(tiny->size() - 15), "offset=0.000000");
}

TEST(TickDiagnostics, CombatLinesOnlyWhenTheTickChangedTheStateOrAReloadRuns) {
    sim::CombatState combat;
    combat.magazine = {30, 2};
    combat.reserve = {90, 0};
    // The tool is not part of the combat state, so it is passed to the snapshot separately. Tool 0
    // here is what the "another tool" case is compared with.
    const CombatSnapshot before = combat_snapshot(0, combat);
    sim::PlayerBody body;
    body.crouched = true;
    struct Case {
        const char* what;
        std::uint8_t tool;
        std::vector<std::uint8_t> magazine;
        std::vector<std::uint16_t> reserve;
        std::optional<sim::LoadoutChoice> loadout;
        std::uint16_t reload;
        std::optional<std::string> line;
    };
    // A change in the reserve or the loadout brings out a line although neither value is printed
    // in it. The reloading row has two equal snapshots, so there the 12 remaining ticks alone
    // cause the line.
    const Case cases[] = {
        {"unchanged", 0, {30, 2}, {90, 0}, std::nullopt, 0, std::nullopt},
        {"reloading", 0, {30, 2}, {90, 0}, std::nullopt, 12,
         "combat_stats tick=40 tool=WeaponId(0) ammo=[30, 2] reload=12 sprint=false crouched=true"},
        {"a round fired", 0, {29, 2}, {90, 0}, std::nullopt, 0,
         "combat_stats tick=40 tool=WeaponId(0) ammo=[29, 2] reload=0 sprint=false crouched=true"},
        {"reserve taken", 0, {30, 2}, {60, 0}, std::nullopt, 0,
         "combat_stats tick=40 tool=WeaponId(0) ammo=[30, 2] reload=0 sprint=false crouched=true"},
        {"another tool", 1, {30, 2}, {90, 0}, std::nullopt, 0,
         "combat_stats tick=40 tool=WeaponId(1) ammo=[30, 2] reload=0 sprint=false crouched=true"},
        {"another loadout", 0, {30, 2}, {90, 0}, sim::LoadoutChoice{1, 2}, 0,
         "combat_stats tick=40 tool=WeaponId(0) ammo=[30, 2] reload=0 sprint=false crouched=true"},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh copy of the first state, so a change made for one row does
        // not carry over into the next.
        sim::CombatState after = combat;
        after.magazine = c.magazine;
        after.reserve = c.reserve;
        after.loadout = c.loadout;
        EXPECT_EQ(combat_stats_line(40, before, combat_snapshot(c.tool, after), c.reload, body), c.line) << c.what;
    }
}

// The scale is a float in its plain printed form (a whole factor keeps its
// ".0"); the fps limit keeps the settings file's quotes; no frame period
// prints 0 microseconds.
TEST(DiagnosticsLines, DisplayStatsPrintSizesTheScaleAsAFloatAndThePeriodInMicroseconds) {
    DisplayStats d;
    d.size = {1280, 720};
    d.windowed = {1280, 720};
    d.monitor = {2560, 1440};
    d.scale = 2.0;
    d.refresh_millihertz = 59'940;
    d.fps_limit = "\"auto\"";
    d.vsync = true;
    // This is the period of the refresh rate above: 59.940 Hz gives about 16,683,350 ns, printed
    // as 16683 whole microseconds.
    d.period = sim::Duration::from_nanos(16'683'350);
    EXPECT_EQ(display_stats_line(d),
              "display_stats mode=windowed size=1280x720 windowed=1280x720 monitor=2560x1440 scale=2.0 "
              "refresh_millihertz=59940 fps_limit=\"auto\" vsync=true target_micros=16683");
    // The same object is reused, so the sizes and the refresh rate carry over. An empty monitor
    // size prints as 0x0, and the limit 144 appears without quotes because its text has none.
    d.borderless = true;
    d.monitor = {};
    d.scale = 1.25;
    d.fps_limit = "144";
    d.vsync = false;
    d.period.reset();
    EXPECT_EQ(display_stats_line(d),
              "display_stats mode=borderless size=1280x720 windowed=1280x720 monitor=0x0 scale=1.25 "
              "refresh_millihertz=59940 fps_limit=144 vsync=false target_micros=0");
}

}  // namespace
}  // namespace tovek::client
