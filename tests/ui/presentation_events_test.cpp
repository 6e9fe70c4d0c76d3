#include "ui/events/presentation_events.hpp"

#include <gtest/gtest.h>

#include <numbers>

namespace tovek::ui::events::presentation_events_test {
namespace {

struct Lines : net::LineSink {
    std::vector<std::string> lines;
    void write_line(std::string_view line) override { lines.emplace_back(line); }
};

struct FakePort : FeedPort {
    std::vector<std::string> notices;
    std::vector<SelectionReply> replies;
    std::vector<PresentationEvent> events;
    std::vector<std::string> calls;
    std::optional<std::string> ended;
    std::vector<present::AudioId> interface_cues;
    std::vector<EventCue> event_cues;
    std::vector<std::uint64_t> stopped;
    int thunder = 0, bursts = 0, queued = 0, weapon_events = 0;
    std::vector<present::ModelId> burst_models;
    std::vector<world::Position> burst_positions;
    std::vector<present::Vec3f> burst_colours;
    struct Queued {
        std::uint16_t event;
        std::uint64_t actor;
        std::uint8_t weapon;
        friend bool operator==(const Queued&, const Queued&) = default;
    };
    std::vector<Queued> queued_events;

    std::vector<std::string> take_notices() override { return std::exchange(notices, {}); }
    std::vector<SelectionReply> take_selection_replies() override { return std::exchange(replies, {}); }
    std::vector<PresentationEvent> take_presentation_events() override { return std::exchange(events, {}); }
    void disconnect(std::string reason) override { ended = reason; }
    void resume_game() override { calls.push_back("resume"); }
    void open_loadout_menu() override { calls.push_back("loadout"); }
    void set_screen(Screen s) override { calls.push_back(std::string(screen_name(s))); }
    std::optional<float> player_yaw(std::uint64_t) const override { return std::nullopt; }
    void play_interface_cues(std::span<const present::AudioId> s) override {
        interface_cues.insert(interface_cues.end(), s.begin(), s.end());
    }
    void play_event_cue(const EventCue& c) override { event_cues.push_back(c); }
    CueReport cue_report(const EventCue&) const override { return {}; }
    void stop_cue(std::uint64_t owner) override { stopped.push_back(owner); }
    void offer_thunder(const world::Position&, float, float) override { ++thunder; }
    // What each emitted burst reports, in turn (nothing once they run out).
    std::vector<BurstEmission> emissions;
    BurstEmission emit_burst(const defs::Burst&, present::ModelId model, const world::Position& position,
                             const std::array<present::Vec3f, 3>&, const present::Vec3f& colour,
                             const world::Position&) override {
        ++bursts;
        burst_colours.push_back(colour);
        burst_models.push_back(model);
        burst_positions.push_back(position);
        return static_cast<std::size_t>(bursts) <= emissions.size() ? emissions[bursts - 1] : BurstEmission{};
    }
    void queue_burst_event(std::uint16_t event, std::uint64_t actor, std::uint8_t weapon) override {
        ++queued;
        queued_events.push_back({event, actor, weapon});
    }
    void apply_weapon_event(std::uint8_t, const defs::WeaponDef&, defs::LocalCue, float) override { ++weapon_events; }
};

struct Feed {
    FakePort port;
    Lines log;
    InterfaceMessages messages;
    DamageIndicators indicators;
    SelectionFields selection;
    ViewEffects view;
    WeatherLightning lightning;
    present::PlayerPresentation content;
    FeedInputs in;

    Feed() {
        content.teams = {{"red", "Red", {0, 128, 255}}, {"blue", "Blue", {10, 20, 30}}};
        defs::WeaponDef rifle;
        rifle.label = "Rifle";
        rifle.handling = defs::WeaponHandling{};
        content.weapons = {rifle};
        content.channels = {{"squad", "SQUAD", true}, {"trade", "TRADE", false}};
        in.now = os::MonotonicTime{std::chrono::seconds(1000)};
        in.playing = in.live = true;
        in.content = &content;
        in.viewed.subject = DamageSubject{1, 1};
        in.viewer_eye = world::Position{};
        in.server_tick = 100;
    }
    void run() { apply_presentation_events(port, in, {messages, indicators, selection, view, lightning}, log); }

    // An event of one weapon-indexed sound, with one burst at the event.
    std::uint16_t add_event(defs::EventDef def) {
        present::PresentedEvent e;
        def.particles.push_back(defs::Burst{});
        e.models = {present::ModelId{9}};
        e.def = std::move(def);
        e.sounds = {present::AudioId{77}};
        e.per_weapon = true;
        content.events.push_back(std::move(e));
        return static_cast<std::uint16_t>(content.events.size() - 1);
    }
};

TEST(EventFeed, ChatLabelsColoursScopesAndTheSenderSpan) {
    struct Case {
        std::uint8_t channel;
        bool has_team;
        std::uint8_t team;
        const char* line;
        Rgba colour;
        ChannelKey key;
    } cases[] = {
        {0, true, 0, "[ALL] Bob: hi", {0.95f, 0.95f, 0.95f, 1.0f}, {kScopeOpen, 0, 0}},
        {1, false, 0, "[SPECTATORS] Bob: hi", {0.8f, 0.9f, 1.0f, 1.0f}, {kScopeOpen, 0, 1}},
        {1, true, 0, "[TEAM] Bob: hi", {0.35f, 128 / 255.0f, 1.0f, 1.0f}, {kScopeTeam, 0, 1}},
        {2, true, 1, "[SQUAD] Bob: hi", {0.35f, 0.35f, 0.35f, 1.0f}, {kScopeTeam, 1, 2}},
        {3, true, 1, "[TRADE] Bob: hi", {0.35f, 0.35f, 0.35f, 1.0f}, {kScopeOpen, 0, 3}},
        {9, true, 1, "[CHAT] Bob: hi", {0.35f, 0.35f, 0.35f, 1.0f}, {kScopeOpen, 0, 9}},
    };
    for (const Case& c : cases) {
        Feed f;
        f.port.events.push_back(Chat{"Bob", "hi", 42, c.has_team, c.team, c.channel});
        f.run();
        ASSERT_EQ(f.messages.messages.size(), 1u);
        const FeedMessage& m = f.messages.messages.entries().back();
        EXPECT_EQ(m.text, c.line);
        for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(m.colour[i], c.colour[i]) << c.line;
        EXPECT_EQ(m.channel, c.key) << c.line;
        ASSERT_TRUE(m.sender);
        EXPECT_EQ(m.sender->player_id, 42u);
        EXPECT_EQ(std::string(m.text).substr(m.sender->name_start, m.sender->name_end - m.sender->name_start), "Bob");
    }
    Feed team;
    team.port.events.push_back(Chat{"Bob", "hi", 42, true, 0, 1});
    team.run();
    EXPECT_EQ(team.messages.messages.entries().back().sender->name_start, 7u);
    EXPECT_EQ(team.messages.messages.entries().back().sender->name_end, 10u);
}

TEST(EventFeed, NoticesAlwaysReachTheLogAndSelectionRepliesEndTheirRequest) {
    Feed f;
    f.port.notices = {"server restarting"};
    f.selection.team_request_state = 1;
    f.selection.team_request_id = 9;
    f.port.replies = {{0, 8, 1}, {0, 9, 1}};  // another request's reply is dropped
    f.run();
    EXPECT_EQ(f.log.lines, std::vector<std::string>{"server restarting"});
    EXPECT_EQ(f.messages.messages.entries().back().text, "server restarting");
    EXPECT_EQ(f.selection.status_text, "Please wait before selecting again.");
    EXPECT_EQ(f.selection.team_request_state, 2);

    // Accepted with a team: the loadout menu, when a primary could be chosen.
    Feed accepted;
    accepted.content.weapons[0].loadout = defs::LoadoutSlot::Primary;
    accepted.selection.team_request_state = 1;
    accepted.selection.team_request_id = 3;
    accepted.port.replies = {{2, 3, 0}};
    accepted.run();
    EXPECT_TRUE(accepted.selection.team_chosen);
    EXPECT_TRUE(accepted.selection.team_choice_pending);
    EXPECT_EQ(accepted.port.calls, std::vector<std::string>{"loadout"});

    // A refused weapon choice leaves the chosen weapons.
    Feed refused;
    refused.selection.weapon_request = {{5, 0}};
    refused.in.ack = {5, 1};
    refused.run();
    EXPECT_EQ(refused.selection.status_text, "The server did not accept this selection.");
    EXPECT_FALSE(refused.selection.confirmed_weapon);
    EXPECT_FALSE(refused.selection.weapon_request);
}

TEST(EventFeed, PlaceholdersExpandOnceLeftToRight) {
    EXPECT_EQ(expand_event_text("{value}", "a", "b", "-", "-", -5), "-5");
    EXPECT_EQ(expand_event_text("plain", "a", "b", "-", "-", 0), "plain");
    EXPECT_EQ(expand_event_text("{actor} hit {target} ({weapon}, {team})", "{target}", "Eve", "Red", "Rifle", 0),
              "{target} hit Eve (Rifle, Red)");
}

// Each burst at the event gets its own resolved model and its offset turned
// into the actor's yaw frame; bursts at a muzzle or grip are queued once per
// event, and only when the event names a weapon.
TEST(EventFeed, BurstsAtTheEventEmitTheirModelsAndAttachedOnesQueueOnce) {
    struct Row {
        const char* name;
        std::optional<std::uint8_t> weapon;
        std::vector<FakePort::Queued> queued;
    } rows[] = {
        {"with a weapon", 0, {{0, 1, 0}}},
        {"without a weapon", std::nullopt, {}},
    };
    for (const Row& row : rows) {
        Feed f;
        defs::EventDef def;
        def.id = "blast";
        def.text = "boom";
        for (const auto anchor : {defs::BurstAnchor::Event, defs::BurstAnchor::Muzzle, defs::BurstAnchor::Event}) {
            defs::Burst b;
            b.anchor = anchor;
            b.offset = {1.0f, 0.25f, 2.0f};  // right, up and ahead of the actor
            def.particles.push_back(b);
        }
        present::PresentedEvent e;
        e.def = def;
        e.models = {4, 5, 6};
        f.content.events.push_back(e);
        // Facing +x: the frame's axes are (cos, 0, -sin) = (0, 0, -1),
        // (0, 1, 0) and (sin, 0, cos) = (1, 0, 0).
        f.in.aimed_view_yaw = std::numbers::pi_v<float> / 2.0f;
        const world::Position at{{10, 10, 10}, {0.5f, 0.5f, 0.5f}};
        f.port.events.push_back(Defined{"Ann", "", 1, 0, at, 0, 0, std::nullopt, row.weapon, 100, 0});
        f.run();
        EXPECT_EQ(f.port.burst_models, (std::vector<present::ModelId>{4, 6})) << row.name;
        ASSERT_EQ(f.port.burst_positions.size(), 2u) << row.name;
        for (const world::Position& p : f.port.burst_positions) {
            EXPECT_NEAR(p.relative_to(at.cell)[0], 2.5, 1e-5) << row.name;
            EXPECT_NEAR(p.relative_to(at.cell)[1], 0.75, 1e-5) << row.name;
            EXPECT_NEAR(p.relative_to(at.cell)[2], -0.5, 1e-5) << row.name;
        }
        EXPECT_EQ(f.port.queued_events, row.queued) << row.name;
    }
}

// The event's own bursts report their particles on a line of their own
// after its mod_effect line, whose text runs to the end: the counts summed
// over its bursts at its point, the budget as the first one met it. An
// event whose bursts are not thrown here (at a grid node) writes none.
TEST(EventFeed, AnEventsOwnBurstsReportTheirParticles) {
    for (const std::uint8_t origin : {std::uint8_t{0}, std::uint8_t{1}}) {
        SCOPED_TRACE(int{origin});
        Feed f;
        f.in.diagnostics = true;
        defs::EventDef def;
        def.id = "burst";
        def.text = "emitted=99 boom";
        const std::uint16_t e = f.add_event(def);
        f.content.events[e].def.particles.push_back(defs::Burst{});
        f.content.events[e].models.push_back(present::ModelId{3});
        f.port.emissions = {{24, 0, 300, 800}, {16, 4, 280, 20}};
        f.port.events.push_back(Defined{"Ann", "", 1, 0, {}, 0, e, std::nullopt, 0, 100, origin});
        f.run();
        std::vector<std::string> lines;
        for (const std::string& l : f.log.lines)
            if (l.starts_with("mod_effect ") || l.starts_with("event_particles ")) lines.push_back(l);
        std::vector<std::string> expected{"mod_effect id=burst actor=1 target=0 weapon=Rifle sound=true "
                                          "text=emitted=99 boom"};
        if (origin == 0) expected.push_back("event_particles id=burst emitted=40 dropped=4 allowed=300 time_us=800");
        EXPECT_EQ(lines, expected);
    }
}

// An event's origin is its anchor: every player's event at a point throws
// its bursts, one at a grid node is heard at a surface point, one without a
// position is heard nowhere. The viewed player's own events (player 1's)
// kick the view and carry the reload whatever their anchor. A burst at the
// muzzle follows the player, not the event's position: every fresh event
// requests it whatever its anchor (the viewed player's own shot at a grid
// node or without a position keeps its muzzle flash), an old one or one
// skipped over does not.
TEST(EventFeed, BurstsFollowTheAnchorAndTheViewedPlayersOwnEventsKeepTheirEffects) {
    struct Row {
        const char* name;
        std::uint64_t actor;
        std::uint8_t origin;
        int bursts;
        bool kicked;
        std::optional<std::uint8_t> form;  // the cue's position form; none without a cue
        bool reload;
        bool attached;  // the muzzle burst requested
        std::uint32_t tick = 100;
        bool advancing = false;
    } rows[] = {
        {"own at a point", 1, 0, 1, true, 1, true, true},
        {"own at a grid node", 1, 1, 0, true, 2, true, true},
        {"own without a position", 1, 2, 0, true, std::nullopt, false, true},
        {"another's at a point", 3, 0, 1, false, 1, false, true},
        {"another's at a grid node", 3, 1, 0, false, 2, false, true},
        {"another's without a position", 3, 2, 0, false, std::nullopt, false, true},
        {"own without a position, two ticks old", 1, 2, 0, true, std::nullopt, false, false, 98},
        {"own at a grid node, skipped over", 1, 1, 0, false, std::nullopt, false, false, 100, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Feed f;
        defs::EventDef def;
        def.id = "reload";
        def.spatial = true;
        def.local = defs::LocalCue::Reload;
        def.camera_kick = 2.0f;
        const std::uint16_t e = f.add_event(def);
        defs::Burst muzzle;
        muzzle.anchor = defs::BurstAnchor::Muzzle;
        f.content.events[e].def.particles.push_back(muzzle);
        f.content.events[e].models.push_back(present::ModelId{10});
        f.in.advancing = row.advancing;
        f.port.events.push_back(Defined{"Ann", "", row.actor, 0, {}, 0, e, std::nullopt, 0, row.tick, row.origin});
        f.run();
        EXPECT_EQ(f.port.bursts, row.bursts);
        EXPECT_EQ(f.view.camera_kick > 0.0f, row.kicked);
        std::vector<FakePort::Queued> queued;
        if (row.attached) queued.push_back({e, row.actor, 0});
        EXPECT_EQ(f.port.queued_events, queued);
        ASSERT_EQ(f.port.event_cues.size(), row.form ? 1u : 0u);
        if (!row.form) continue;
        EXPECT_EQ(f.port.event_cues[0].position_form, *row.form);
        EXPECT_EQ(f.port.event_cues[0].reload, row.reload);
    }
}

TEST(EventFeed, AnOldEventGetsNoBurstsAndAdvancingKeepsOnlyFeedAndStops) {
    defs::EventDef def;
    def.id = "shot";
    def.text = "{actor} fired";
    def.feed = defs::FeedKind::Combat;
    def.notice = defs::Audience::All;
    def.local = defs::LocalCue::ReloadCancel;
    def.camera_kick = 2.0f;
    Feed fresh;
    const std::uint16_t e = fresh.add_event(def);
    fresh.port.events.push_back(Defined{"Ann", "", 1, 0, {}, 0, e, std::nullopt, 0, 100, 0});
    fresh.run();
    EXPECT_EQ(fresh.port.bursts, 1);
    EXPECT_GT(fresh.view.camera_kick, 0.0f);

    Feed old;
    old.add_event(def);
    // The combat line's links are found as a chat line's are.
    old.messages.find_links = [](std::string_view text) { return std::vector<TextSpan>{{0, text.find(' ')}}; };
    old.port.events.push_back(Defined{"Ann", "", 1, 0, {}, 0, e, std::nullopt, 0, 98, 0});  // 2 ticks
    old.run();
    EXPECT_EQ(old.port.bursts, 0);
    EXPECT_EQ(old.port.event_cues.size(), 1u);
    EXPECT_EQ(old.view.notice_text, "Ann fired");
    ASSERT_EQ(old.messages.combat_feed.size(), 1u);
    EXPECT_EQ(old.messages.combat_feed.entries().front().links, (std::vector<TextSpan>{{0, 3}}));
    // Shown for 7 s from the event, two ticks ago.
    const auto left = old.messages.combat_feed.entries().front().expires_at - old.in.now;
    EXPECT_NEAR(std::chrono::duration<double>(left).count(), 7.0 - 2.0 / 60.0, 1e-6);

    Feed skipping;
    skipping.add_event(def);
    skipping.in.advancing = true;
    skipping.in.viewed.subject = DamageSubject{2, 1};
    skipping.port.events.push_back(Defined{"Ann", "Eve", 1, 2, {}, 0, e, std::nullopt, 0, 100, 0});
    skipping.port.events.push_back(DamageFeedback{2, 100, std::nullopt, 1, 2});
    skipping.run();
    EXPECT_EQ(skipping.port.bursts, 0);
    EXPECT_TRUE(skipping.port.event_cues.empty());
    EXPECT_TRUE(skipping.view.notice_text.empty());
    EXPECT_EQ(skipping.view.camera_kick, 0.0f);
    EXPECT_EQ(skipping.messages.combat_feed.size(), 1u);
    EXPECT_EQ(skipping.view.subject_combat_line, "Ann fired");
    EXPECT_EQ(skipping.port.stopped, std::vector<std::uint64_t>{1});
    EXPECT_EQ(skipping.indicators.slots[32].strength, 0.0f);
}

TEST(EventFeed, LightningWithoutEnergyIsOfferedToThunderButNeverFlashes) {
    Feed f;
    f.lightning = {true, true, true, 0, std::nullopt};
    f.in.diagnostics = true;
    f.port.events.push_back(Lightning{{}, 100, 7, 0.0f, LightningKind::Cloud});
    f.port.events.push_back(Lightning{{}, 100, 8, 0.5f, LightningKind::Ground});
    f.port.events.push_back(Lightning{{}, 100, 9, 0.9f, LightningKind::Ground});  // same tick: the first stays
    f.run();
    EXPECT_EQ(f.port.thunder, 3);
    EXPECT_EQ(f.lightning.strikes, 2u);
    ASSERT_TRUE(f.lightning.flash);
    EXPECT_EQ(f.lightning.flash->seed, 8u);
    ASSERT_EQ(f.log.lines.size(), 3u);
    EXPECT_EQ(f.log.lines[0],
              "lightning_event tick=100 seed=7 position=Position { cell: [0, 0, 0], offset: [0.0, 0.0, 0.0] } "
              "energy=0.000 age=0.000 reduced=false kind=Cloud");
}

TEST(EventFeed, RecoilRandomnessAndAnUndeclaredEventEndsTheSession) {
    EXPECT_FLOAT_EQ(recoil_random(1), -0.21780956f);
    Feed f;
    f.port.events.push_back(Defined{"Ann", "", 1, 0, {}, 0, 5, std::nullopt, 0, 100, 0});
    f.port.events.push_back(SystemText{"after"});
    f.run();
    EXPECT_EQ(f.port.ended, "event references an undeclared presentation");
    EXPECT_TRUE(f.messages.messages.empty());

    defs::EventDef def;
    Feed g;
    const std::uint16_t e = g.add_event(def);
    g.port.events.push_back(Defined{"Ann", "", 1, 0, {}, 0, e, std::nullopt, std::uint8_t{3}, 100, 0});
    g.run();
    EXPECT_EQ(g.port.ended, "event references an undeclared definition");
}

// The first index past each prepared table ends the session.
TEST(EventFeed, TheFirstIndexPastEachTableIsUndeclared) {
    struct Row {
        const char* name;
        std::uint16_t event;  // the Feed holds one event
        std::optional<std::uint8_t> team;  // and two teams
        std::optional<std::uint8_t> weapon;  // and one weapon
        std::optional<std::string> ended;
    } rows[] = {
        {"the last of each", 0, 1, 0, std::nullopt},
        {"one past the events", 1, std::nullopt, std::nullopt, "event references an undeclared presentation"},
        {"one past the teams", 0, 2, std::nullopt, "event references an undeclared definition"},
        {"one past the weapons", 0, std::nullopt, 1, "event references an undeclared definition"},
    };
    for (const Row& row : rows) {
        Feed f;
        f.add_event(defs::EventDef{});
        f.port.events.push_back(Defined{"Ann", "", 1, 0, {}, 0, row.event, row.team, row.weapon, 100, 0});
        f.run();
        EXPECT_EQ(f.port.ended, row.ended) << row.name;
    }
}

// A followed player's thrown item starts its own throw: the fire and prime
// cues of a plain thrown weapon do not move the held tool while following;
// its other cues, a launcher's, and the own player's always do.
TEST(EventFeed, AFollowedPlayersThrowIsNotAlsoPlayedOnTheHeldTool) {
    struct Row {
        const char* name;
        bool following;
        defs::LocalCue cue;
        bool launcher;
        int applied;
    } rows[] = {
        {"followed, thrown, fire", true, defs::LocalCue::Fire, false, 0},
        {"followed, thrown, prime", true, defs::LocalCue::Prime, false, 0},
        {"followed, thrown, reload", true, defs::LocalCue::Reload, false, 1},
        {"followed, launched, fire", true, defs::LocalCue::Fire, true, 1},
        {"own, thrown, fire", false, defs::LocalCue::Fire, false, 1},
    };
    for (const Row& row : rows) {
        Feed f;
        defs::WeaponDef& grenade = f.content.weapons[0];
        grenade.mechanism = defs::WeaponMechanism::Projectile;
        if (row.launcher) grenade.launcher = defs::LauncherDef{};
        defs::EventDef def;
        def.local = row.cue;
        const std::uint16_t e = f.add_event(def);
        f.in.viewed.following = row.following;
        f.port.events.push_back(Defined{"Ann", "", 1, 0, {}, 0, e, std::nullopt, 0, 100, 0});
        f.run();
        EXPECT_EQ(f.port.weapon_events, row.applied) << row.name;
    }
}

TEST(EventFeed, RecoilWithNothingRetainedMovesOnlyTheOffset) {
    defs::EventDef def;
    def.local = defs::LocalCue::Fire;
    Feed f;
    const std::uint16_t e = f.add_event(def);
    defs::Recoil& r = f.content.weapons[0].handling->recoil;
    r.pitch = 2.0f;
    r.yaw = 1.0f;
    r.retained = 0.0f;
    r.moving_scale = r.airborne_scale = r.aimed_scale = r.crouched_scale = 1.0f;
    f.in.own_alive = true;
    f.view.view_yaw = 0.3f;
    f.view.view_pitch = 1.52f;
    f.port.events.push_back(Defined{"Ann", "", 1, 0, {}, 0, e, std::nullopt, std::uint8_t{0}, 100, 0});
    f.run();
    EXPECT_FLOAT_EQ(f.view.view_yaw, 0.3f);
    EXPECT_FLOAT_EQ(f.view.view_pitch, 1.52f);
    // The pitch offset would be 2 degrees (0.0349); it may not lift the
    // view past 1.54.
    EXPECT_NEAR(f.view.recoil_pitch, 0.02f, 1e-6f);
    EXPECT_NEAR(f.view.recoil_yaw, -0.21780956f * std::numbers::pi_v<float> / 180.0f, 1e-7f);
    EXPECT_EQ(f.view.recoil_shots, 1u);
    EXPECT_EQ(f.port.weapon_events, 1);
}

// Each accepted reply form and each acknowledgement moves the selection as
// its own rule says; a replay drops the replies and forgets every request.
TEST(EventFeed, SelectionRepliesByFormAndTheLoadoutAcknowledgement) {
    Feed leave;
    leave.selection.team_choice_pending = leave.selection.team_chosen = true;
    leave.selection.team_request_state = 0;
    leave.selection.team_request_id = 4;
    leave.port.replies = {{3, 4, 0}};  // accepted, form 3: back to the game without a team
    leave.run();
    EXPECT_FALSE(leave.selection.team_choice_pending);
    EXPECT_FALSE(leave.selection.team_chosen);
    EXPECT_EQ(leave.port.calls, std::vector<std::string>{"resume"});

    Feed again;
    again.selection.team_chosen = true;
    again.selection.team_request_state = 0;
    again.selection.team_request_id = 4;
    again.port.replies = {{5, 4, 0}};  // accepted, form 5: choose a team again
    again.run();
    EXPECT_TRUE(again.selection.team_choice_pending);
    EXPECT_FALSE(again.selection.team_chosen);
    EXPECT_EQ(again.port.calls, std::vector<std::string>{std::string(screen_name(Screen::Team))});

    struct Ack {
        const char* name;
        std::uint8_t result;
        std::optional<std::uint16_t> loadout;
        const char* status;
    };
    for (const Ack& a : {Ack{"accepted", 0, 3, ""}, Ack{"refused", 2, std::nullopt, "The server did not accept this loadout."}}) {
        Feed f;
        f.selection.team_choice_pending = true;
        f.selection.loadout_request = {{7, 3}};
        f.in.ack = {7, a.result};
        f.run();
        EXPECT_FALSE(f.selection.loadout_request) << a.name;
        EXPECT_EQ(f.selection.current_loadout, a.loadout) << a.name;
        EXPECT_EQ(f.selection.status_text, a.status) << a.name;
        EXPECT_EQ(f.selection.team_choice_pending, a.result != 0) << a.name;
    }

    Feed replay;
    replay.in.replay_playing = true;
    replay.selection.team_choice_pending = true;
    replay.selection.team_request_state = 1;
    replay.selection.team_request_id = 4;
    replay.selection.loadout_request = {{7, 3}};
    replay.selection.weapon_request = {{8, 0}};
    replay.in.ack = {7, 0};
    replay.port.replies = {{2, 4, 0}};
    replay.run();
    EXPECT_EQ(replay.selection.team_request_state, 2);
    EXPECT_FALSE(replay.selection.loadout_request);
    EXPECT_FALSE(replay.selection.weapon_request);
    EXPECT_FALSE(replay.selection.team_choice_pending);
    EXPECT_FALSE(replay.selection.current_loadout);  // the acknowledgement is not read
    EXPECT_TRUE(replay.port.calls.empty());
}

// A game feed line is pushed in its own colour, empty text included; a sound
// table with team columns plays the column of the event's team; a chat cue
// is played only while the session is live.
TEST(EventFeed, GameFeedLinesTeamColumnsAndChatCues) {
    for (const char* text : {"Red scores", ""}) {
        defs::EventDef def;
        def.text = text;
        def.feed = defs::FeedKind::Game;
        Feed f;
        const std::uint16_t e = f.add_event(def);
        f.content.events[e].per_weapon = false;
        f.content.events[e].per_team = true;
        f.content.events[e].stride = 2;
        f.content.events[e].sounds = {present::AudioId{70}, present::AudioId{71}};
        f.port.events.push_back(Defined{"Ann", "", 3, 0, {}, 0, e, std::uint8_t{1}, std::nullopt, 100, 0});
        f.run();
        ASSERT_EQ(f.messages.messages.size(), 1u) << text;
        const FeedMessage& m = f.messages.messages.entries().back();
        EXPECT_EQ(m.text, text);
        const Rgba game{1.0f, 0.77f, 0.30f, 1.0f};
        for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(m.colour[i], game[i]) << text;
        EXPECT_TRUE(f.messages.combat_feed.empty());
        ASSERT_EQ(f.port.event_cues.size(), 1u) << text;
        EXPECT_EQ(f.port.event_cues[0].sound, present::AudioId{71}) << text;
    }
    for (const bool live : {true, false}) {
        defs::EventDef def;
        def.local = defs::LocalCue::Chat;
        Feed f;
        const std::uint16_t e = f.add_event(def);
        f.content.events[e].per_weapon = false;
        f.in.live = live;
        f.port.events.push_back(Chat{"Bob", "hi", 42, false, 0, 0});
        f.run();
        EXPECT_EQ(f.messages.messages.size(), 1u);
        EXPECT_EQ(f.port.interface_cues, live ? std::vector<present::AudioId>{77} : std::vector<present::AudioId>{})
            << live;
    }
}

// Every chat line sounds each event with a chat cue, in definition order;
// events with other cues stay silent.
TEST(EventFeed, EachChatLineSoundsEveryChatCueInOrder) {
    Feed f;
    const auto event_with = [&](defs::LocalCue cue, std::uint16_t sound) {
        defs::EventDef def;
        def.local = cue;
        const std::uint16_t e = f.add_event(def);
        f.content.events[e].per_weapon = false;
        f.content.events[e].sounds = {present::AudioId{sound}};
    };
    event_with(defs::LocalCue::Chat, 50);
    event_with(defs::LocalCue::Fire, 51);
    event_with(defs::LocalCue::Chat, 52);
    f.port.events.push_back(Chat{"Bob", "hi", 42, false, 0, 0});
    f.port.events.push_back(Chat{"Ann", "yo", 43, false, 0, 0});
    f.run();
    EXPECT_EQ(f.messages.messages.size(), 2u);
    EXPECT_EQ(f.port.interface_cues, (std::vector<present::AudioId>{50, 52, 50, 52}));
}

// A shot kicks the view by the retained share of the recoil, scaled by aim,
// movement and rest, wraps the yaw into [-pi, pi), eases the offset toward
// its target by the recovery decay of the event's age and grows the bloom.
TEST(EventFeed, RecoilScalesKicksTheViewAndEasesTheOffset) {
    defs::EventDef def;
    def.local = defs::LocalCue::Fire;
    Feed f;
    const std::uint16_t e = f.add_event(def);
    defs::WeaponDef& w = f.content.weapons[0];
    defs::Recoil& r = w.handling->recoil;
    r.pitch = 4.0f;
    r.yaw = 2.0f;
    r.retained = 0.5f;
    r.recovery_ms = 100;
    r.moving_scale = 1.5f;
    r.airborne_scale = 1.0f;
    r.aimed_scale = 0.5f;
    r.crouched_scale = 1.0f;
    w.handling->bloom = {0.3f, 0.5f, 0.0f, 7};
    w.firearm = defs::FirearmDef{};
    w.firearm->rested_recoil = 0.5f;
    f.in.view_aim_probe = 1.0f;  // fully rested: half the kick
    f.in.aim_progress = 0.5f;    // 1 + (0.5 - 1) * 0.5 = 0.75
    f.in.walk_speed = 4.0f;
    f.in.horizontal_speed = 2.0f;  // 1 + (1.5 - 1) * 0.5 = 1.25
    f.in.own_alive = true;
    f.view.view_yaw = -3.1405f;
    f.view.view_pitch = 0.2f;
    f.view.recoil_pitch = 0.01f;
    f.view.bloom = {{0.4f, 0}};
    // Six ticks old: the offset moves half way (2^(-1000 * 0.1 / 100)).
    f.port.events.push_back(Defined{"Ann", "", 1, 0, {}, 0, e, std::nullopt, std::uint8_t{0}, 94, 0});
    f.run();
    const double degree = std::numbers::pi / 180.0;
    const double scale = 0.75 * 1.25;
    const double kick_pitch = 4.0 * 0.5 * degree * scale;
    const double kick_yaw = -0.21780956 * 2.0 * 0.5 * degree * scale;
    EXPECT_NEAR(f.view.view_pitch, 0.2 + 0.5 * kick_pitch, 1e-6);
    EXPECT_NEAR(f.view.view_yaw, -3.1405 + 0.5 * kick_yaw + 2.0 * std::numbers::pi, 1e-5);  // wrapped
    EXPECT_NEAR(f.view.recoil_pitch, 0.01 + 0.5 * (0.5 * kick_pitch), 1e-6);
    EXPECT_NEAR(f.view.recoil_yaw, 0.5 * (0.5 * kick_yaw), 1e-7);
    EXPECT_EQ(f.view.recoil_recovery_ms, 100);
    ASSERT_EQ(f.view.bloom.size(), 1u);
    EXPECT_FLOAT_EQ(f.view.bloom[0].amount, 0.5f);
    EXPECT_EQ(f.view.bloom[0].delay, 7);
}

// A burst takes the colour of the solid voxel 0.05 below the event, each
// byte over 255; with nothing solid there, or no world, it is white.
TEST(EventFeed, ABurstTakesTheColourOfTheVoxelJustBelow) {
    world::World w = std::move(*world::World::create({{0, 0, 0}, {16, 32, 16}}));
    ASSERT_TRUE(w.set_voxel({4, 9, 4}, 0x3366CC | world::kSolidBit));  // red 0xCC, green 0x66, blue 0x33
    struct Row {
        const char* name;
        const world::World* world;
        world::Position at;
        present::Vec3f colour;
    } rows[] = {
        {"on the voxel", &w, {{4, 10, 4}, {0.5f, 0.02f, 0.5f}}, {0xCC / 255.0f, 0x66 / 255.0f, 0x33 / 255.0f}},
        {"0.1 above it (only 0.05 is looked below)", &w, {{4, 10, 4}, {0.5f, 0.1f, 0.5f}}, {1.0f, 1.0f, 1.0f}},
        {"a cell above it", &w, {{4, 11, 4}, {0.5f, 0.02f, 0.5f}}, {1.0f, 1.0f, 1.0f}},
        {"without a world", nullptr, {{4, 10, 4}, {0.5f, 0.02f, 0.5f}}, {1.0f, 1.0f, 1.0f}},
    };
    for (const Row& row : rows) {
        Feed f;
        defs::EventDef def;
        def.id = "blast";
        const std::uint16_t e = f.add_event(def);
        f.in.world = row.world;
        f.port.events.push_back(Defined{"Ann", "", 3, 0, row.at, 0, e, std::nullopt, std::nullopt, 100, 0});
        f.run();
        ASSERT_EQ(f.port.burst_colours.size(), 1u) << row.name;
        for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(f.port.burst_colours[0][i], row.colour[i]) << row.name << " " << i;
    }
}

// A notice shows for 3 s and a combat line for 7 s from the event: an
// older one is not shown at all. A game line is pushed whatever its age.
TEST(EventFeed, OldNoticesAndCombatLinesAreNotShownGameLinesAlwaysAre) {
    struct Row {
        std::uint32_t age_ticks;
        bool notice, combat;
    } rows[] = {{179, true, true}, {181, false, true}, {419, false, true}, {421, false, false}};
    for (const Row& row : rows) {
        Feed f;
        defs::EventDef kill;
        kill.text = "Ann scored";
        kill.feed = defs::FeedKind::Combat;
        kill.notice = defs::Audience::All;
        const std::uint16_t k = f.add_event(kill);
        defs::EventDef goal;
        goal.text = "goal";
        goal.feed = defs::FeedKind::Game;
        const std::uint16_t g = f.add_event(goal);
        f.in.server_tick = 1000;
        const std::uint32_t tick = 1000 - row.age_ticks;
        f.port.events.push_back(Defined{"Ann", "", 1, 0, {}, 0, k, std::nullopt, std::nullopt, tick, 0});
        f.port.events.push_back(Defined{"Ann", "", 1, 0, {}, 0, g, std::nullopt, std::nullopt, tick, 0});
        f.run();
        EXPECT_EQ(f.view.notice_text, row.notice ? "Ann scored" : "") << row.age_ticks;
        EXPECT_EQ(f.messages.combat_feed.size(), row.combat ? 1u : 0u) << row.age_ticks;
        ASSERT_EQ(f.messages.messages.size(), 1u) << row.age_ticks;
        EXPECT_EQ(f.messages.messages.entries().back().text, "goal");
    }
}

}  // namespace
}  // namespace tovek::ui::events::presentation_events_test
