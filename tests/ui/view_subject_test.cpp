#include "ui/events/view_subject.hpp"

#include <gtest/gtest.h>

namespace tovek::ui::events {
namespace {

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
        in.content = &content;
        pistol.primary = defs::WeaponAction::Fire;
        in.own_weapon = &pistol;
    }
    void run() {
        shell.calls.clear();
        update_view_subject(shell, in, state, {indicators, selection, view});
    }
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
        s.shell.refusal = "Reloading";
        s.respawn();
        s.run();
        EXPECT_EQ(s.shell.saw("fire"), !automatic);
        EXPECT_EQ(s.selection.status_text, automatic ? "" : "Reloading");
    }
}

TEST(ViewSubject, DeathStartsTheCameraMoveAndNeverRaisesTheCamera) {
    world::World w = std::move(*world::World::create({{0, 0, 0}, {16, 32, 16}}));
    ASSERT_TRUE(w.set_voxel({4, 9, 4}, 0x808080 | world::kSolidBit));
    Step s;
    s.content.ui.death_view = defs::DeathView{1000, 1.5f, 0, 0};
    s.in.world = &w;
    s.in.camera_position = *world::Position{}.translate({4.5, 12.25, 4.5});  // 2.25 above the ground
    s.in.own_position = *world::Position{}.translate({4.5, 10.0, 4.5});
    s.run();
    s.in.own_alive = false;
    s.run();
    ASSERT_TRUE(s.state.transition.start);
    EXPECT_EQ(*s.state.transition.start, s.in.now);
    EXPECT_FLOAT_EQ(s.state.transition.offset, 1.5f - 2.25f);

    // An eye height beyond the ground: no rise.
    Step tall = Step();
    tall.content.ui.death_view = defs::DeathView{1000, 5.0f, 0, 0};
    tall.in.world = &w;
    tall.in.camera_position = s.in.camera_position;
    tall.run();
    tall.in.own_alive = false;
    tall.in.advancing = true;
    tall.run();
    EXPECT_EQ(tall.state.transition.offset, 0.0f);
    // Advancing a replay: the move is already over.
    EXPECT_EQ(*tall.state.transition.start, tall.in.now - std::chrono::milliseconds(1000));
}

}  // namespace
}  // namespace tovek::ui::events
