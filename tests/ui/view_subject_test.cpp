/*
 * Runs update_view_subject against a fake shell and checks which shell calls it makes and what it
 * leaves in the view, selection and camera transition state. A Step holds the inputs and the
 * state; a test edits the inputs, calls run() and reads the results. State carries over between
 * runs while recorded calls do not, so a first run often settles the identity and a second shows
 * the effect of one change. The current and presented subjects have to change together, or the
 * update stops at its readiness gate.
 */
#include "ui/events/view_subject.hpp"

#include <gtest/gtest.h>

namespace tovek::ui::events {
namespace {

// Writes each port call down as text, in call order. What refusal holds is handed back from
// request_fire, so a test chooses the answer before the run.
struct FakeShell : ViewSubjectPort {
    std::vector<std::string> calls;
    std::optional<std::string> refusal;
    void drop_held_inputs() override { calls.push_back("drop"); }
    void release_held_actions() override { calls.push_back("release"); }
    void reset_tool_view() override { calls.push_back("tool"); }
    void set_screen(Screen s) override { calls.push_back(std::string(screen_name(s))); }
    void select_team_row(std::uint8_t team) override { calls.push_back("row " + std::to_string(team)); }
    std::optional<std::string> request_fire(float, float) override {
        calls.push_back("fire");
        return refusal;
    }
    void release_cursor() override { calls.push_back("cursor"); }
    bool saw(const std::string& c) const { return std::find(calls.begin(), calls.end(), c) != calls.end(); }
};

struct Step {
    FakeShell shell;
    ViewSubjectState state;
    DamageIndicators indicators;
    SelectionFields selection;
    ViewEffects view;
    present::PlayerPresentation content;
    defs::WeaponDef pistol;
    ViewSubjectInputs in;

    Step() {
        // Far enough from zero that a start time of now minus 1000 ms still lies after the clock's
        // origin.
        in.now = os::MonotonicTime{std::chrono::seconds(100)};
        in.playing = true;
        in.own_view = true;
        in.joined = true;
        in.own_player = 7;
        in.own_generation = 1;
        in.own_alive = true;
        in.session_instance = 3;
        in.current_subject = DamageSubject{7, 1};
        in.presented = PresentedSubject{DamageSubject{7, 1}, 3, true};
        in.viewed_body_check = true;
        in.viewed_body = true;
        // Points into this same object, as own_weapon does below, so a copy of a Step would go on
        // reading the content and pistol of its source.
        in.content = &content;
        pistol.primary = defs::WeaponAction::Fire;
        in.own_weapon = &pistol;
    }
    void run() {
        shell.calls.clear();
        update_view_subject(shell, in, state, {indicators, selection, view});
    }
    // Begins the next life of player 7: the generation rises by one while player and session stay,
    // which tells a respawn from a new identity. Both subjects are updated, since a presented one
    // left at the old generation would differ from the current one.
    void respawn() {
        in.own_generation += 1;
        in.current_subject = DamageSubject{7, in.own_generation};
        in.presented->subject = in.current_subject;
    }
};

TEST(ViewSubject, AnUnreadySubjectOnlyReleasesTheCursorAndForgetsRequests) {
    Step s;
    s.in.presented->ready = false;
    s.in.idle_or_disconnected = true;
    s.in.cursor_captured = true;
    s.in.viewed_body = false;
    s.selection.team_request_state = 1;
    s.selection.weapon_request = {{4, 2}};
    s.run();
    EXPECT_EQ(s.shell.calls, std::vector<std::string>{"cursor"});
    EXPECT_FALSE(s.state.identity.joined);  // nothing of the identity steps ran
    EXPECT_EQ(s.selection.team_request_state, 2);
    EXPECT_FALSE(s.selection.weapon_request);
    // A presented record of another subject holds the same gate.
    Step other;
    // Ready stays true here, so the mismatch of player 8 against 7 is what stops the update. With
    // the cursor inputs at their defaults, not even a cursor release is recorded.
    other.in.presented->subject = DamageSubject{8, 1};
    other.run();
    EXPECT_TRUE(other.shell.calls.empty());
}

TEST(ViewSubject, ARespawnKeepsHeldInputsANewIdentityDropsThemAndJoiningOpensTheTeamScreen) {
    Step s;
    s.content.ui.selection = defs::SelectionUi{};
    s.content.ui.selection->on_join = true;
    s.in.own_team = 1;
    s.selection.current_loadout = 2;
    s.run();  // first join: a new identity
    EXPECT_TRUE(s.shell.saw("drop"));
    EXPECT_FALSE(s.shell.saw("release"));
    EXPECT_TRUE(s.shell.saw("Team"));
    EXPECT_TRUE(s.shell.saw("row 1"));
    EXPECT_TRUE(s.selection.team_choice_pending);
    EXPECT_FALSE(s.selection.current_loadout);
    EXPECT_FLOAT_EQ(s.view.view_pitch, -0.08f);

    // Only the generation differs from the run before, so held actions are released, held inputs
    // stay, and the team screen does not open again.
    s.respawn();
    s.run();
    EXPECT_TRUE(s.shell.saw("release"));
    EXPECT_FALSE(s.shell.saw("drop"));
    EXPECT_FALSE(s.shell.saw("Team"));
}

TEST(ViewSubject, ARespawnWithTheTriggerHeldFiresOnlyANonAutomaticWeapon) {
    for (const bool automatic : {false, true}) {
        Step s;
        s.run();
        s.in.cursor_captured = s.in.window_focused = s.in.primary_fire_held = true;
        s.pistol.automatic = automatic;
        // Set for both weapons, but the text reaches status_text through request_fire; the
        // automatic weapon makes no such call and leaves the status empty.
        s.shell.refusal = "Reloading";
        s.respawn();
        s.run();
        EXPECT_EQ(s.shell.saw("fire"), !automatic);
        EXPECT_EQ(s.selection.status_text, automatic ? "" : "Reloading");
    }
}

TEST(ViewSubject, DeathStartsTheCameraMoveAndNeverRaisesTheCamera) {
    world::World w = std::move(*world::World::create({{0, 0, 0}, {16, 32, 16}}));
    // The solid cell fills y 9 to 10, so its top at 10 is the ground below the camera and at the
    // player's feet.
    ASSERT_TRUE(w.set_voxel({4, 9, 4}, 0x808080 | world::kSolidBit));
    Step s;
    s.content.ui.death_view = defs::DeathView{1000, 1.5f, 0, 0};
    s.in.world = &w;
    s.in.camera_position = *world::Position{}.translate({4.5, 12.25, 4.5});  // 2.25 above the ground
    s.in.own_position = *world::Position{}.translate({4.5, 10.0, 4.5});
    // Records the player as alive, so that the next run sees a death and not a player who was dead
    // from the start.
    s.run();
    s.in.own_alive = false;
    s.run();
    ASSERT_TRUE(s.state.transition.start);
    EXPECT_EQ(*s.state.transition.start, s.in.now);
    EXPECT_FLOAT_EQ(s.state.transition.offset, 1.5f - 2.25f);

    // An eye height beyond the ground: no rise.
    Step tall = Step();
    // 5.0 less 2.25 would lift the camera by 2.75; the offset is held at 0 instead.
    tall.content.ui.death_view = defs::DeathView{1000, 5.0f, 0, 0};
    tall.in.world = &w;
    tall.in.camera_position = s.in.camera_position;
    tall.run();
    tall.in.own_alive = false;
    // Sets the start back by the full length of the move: with now at 100 s it becomes 99 s.
    tall.in.advancing = true;
    tall.run();
    EXPECT_EQ(tall.state.transition.offset, 0.0f);
    // Advancing a replay: the move is already over.
    EXPECT_EQ(*tall.state.transition.start, tall.in.now - std::chrono::milliseconds(1000));
}

// A respawn or a new identity resets the per-life view: aim, sprint
// blend, recoil, kick, the death move and the subject's combat line.
TEST(ViewSubject, ANewLifeResetsTheViewState) {
    Step s;
    s.run();
    const auto dirty = [&] {
        s.state.aim_progress = 0.5f;
        s.view.sprint_blend = 0.5f;
        s.view.recoil_yaw = 0.1f;
        s.view.recoil_pitch = 0.2f;
        s.view.recoil_shots = 3;
        s.view.recoil_recovery_ms = 90;
        s.view.camera_kick = 0.05f;
        s.view.subject_combat_line = "Eve got you";
        s.state.transition.start = s.in.now;
    };
    // True only when all nine fields are back at rest, so a single field missed by a reset makes
    // it false.
    const auto reset = [&] {
        return s.state.aim_progress == 0.0f && s.view.sprint_blend == 0.0f && s.view.recoil_yaw == 0.0f &&
               s.view.recoil_pitch == 0.0f && s.view.recoil_shots == 0 && s.view.recoil_recovery_ms == 0 &&
               s.view.camera_kick == 0.0f && s.view.subject_combat_line.empty() && !s.state.transition.start;
    };
    dirty();
    s.run();  // the same life: kept
    EXPECT_FALSE(reset());
    s.respawn();
    s.run();
    EXPECT_TRUE(reset());
    EXPECT_TRUE(s.shell.saw("tool"));
    dirty();
    s.in.own_player = 8;  // another identity
    // The generation stays at 2, so the changed player number alone makes this a new identity.
    s.in.current_subject = s.in.presented->subject = DamageSubject{8, s.in.own_generation};
    s.run();
    EXPECT_TRUE(reset());
}

// Watching the followed player die animates the death move; switching to
// one already dead shows its end at once. Any change of the followed player
// resets the view's kick and recoil and ends the flash.
TEST(ViewSubject, TheFollowedPlayerDyingIsAnimatedAnAlreadyDeadOneIsNot) {
    world::World w = std::move(*world::World::create({{0, 0, 0}, {16, 32, 16}}));
    ASSERT_TRUE(w.set_voxel({4, 8, 4}, 0x808080 | world::kSolidBit));
    // Switches the step to watching another player. Generation and pose are the same in each call,
    // so the offset expected below holds for both rows.
    const auto follow = [&](Step& s, std::uint64_t player, bool alive) {
        s.in.own_view = false;
        s.in.following = true;
        s.in.current_subject = s.in.presented->subject = DamageSubject{player, 4};
        FollowedPose pose;
        pose.player = player;
        pose.generation = 4;
        pose.alive = alive;
        pose.position = *world::Position{}.translate({4.5, 10.0, 4.5});
        pose.eye = *world::Position{}.translate({4.5, 11.5, 4.5});
        s.in.followed = pose;
    };
    struct Row {
        const char* name;
        std::uint64_t before;  // alive before
        std::uint64_t dead;
        bool animated;
    } rows[] = {{"the same player dies", 9, 9, true}, {"another player, already dead", 9, 10, false}};
    for (const Row& row : rows) {
        Step s;
        s.content.ui.death_view = defs::DeathView{1000, 1.5f, 0, 0};
        s.in.world = &w;
        follow(s, row.before, true);
        s.run();
        EXPECT_EQ(s.state.followed, (FollowedSubject{row.before, 4, 1})) << row.name;
        s.view.camera_kick = 0.05f;
        s.view.recoil_pitch = 0.2f;
        s.view.flash_deadline = s.in.now + std::chrono::seconds(1);
        // Moving the clock on by 10 ms tells a start set by the second run from one left by the
        // first.
        s.in.now += std::chrono::milliseconds(10);
        follow(s, row.dead, false);
        s.run();
        ASSERT_TRUE(s.state.transition.start) << row.name;
        // A death that was watched starts now; for player 10, first seen dead, the start lies a
        // full 1000 ms back, so the move is at its end.
        EXPECT_EQ(*s.state.transition.start, row.animated ? s.in.now : s.in.now - std::chrono::milliseconds(1000))
            << row.name;
        // The ground is 2.5 below the eye.
        EXPECT_FLOAT_EQ(s.state.transition.offset, 1.5f - 2.5f) << row.name;
        EXPECT_EQ(s.view.camera_kick, 0.0f) << row.name;
        EXPECT_EQ(s.view.recoil_pitch, 0.0f) << row.name;
        EXPECT_EQ(s.view.flash_deadline, s.in.now) << row.name;
    }
}

}  // namespace
}  // namespace tovek::ui::events
