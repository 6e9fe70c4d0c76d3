/*
 * Checks how an action tag becomes a tool request, a tool switch, a replay command or an interface
 * change. The tests put run_input_action, or the functions beneath it, between a recording host
 * and a real InterfaceState. Requests for the held tool land in the sink's calls, other host calls
 * in the host's log, and remembered choices such as the last tool in the state. A test sets host
 * fields, runs actions in order and compares the records, so an action that must be ignored shows
 * up as a record that did not grow.
 */
#include "ui/input_actions.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tovek::ui {
namespace {

using A = ActionTag;
using W = defs::WeaponAction;

// Records every request with the angles it took.
struct RecordingSink : ToolRequestSink {
    std::vector<std::string> calls;
    bool fail = false;
    bool queued = true;

    // Shared outcome of the requests that return a Status. Each caller pushes its record first, so
    // a failing request still appears in calls.
    core::Status<> result() {
        if (fail) return core::fail(core::other_error("link lost"));
        return core::ok_unit;
    }
    // The int casts cut the angles to whole numbers so that the text is short and exact: 10 and 20
    // give "(10,20)". Fractional test angles would lose their fraction here.
    std::string at(float yaw, float pitch) { return "(" + std::to_string(int(yaw)) + "," + std::to_string(int(pitch)) + ")"; }
    // Fire has three outcomes, unlike the other requests: a failure, a success that was queued,
    // and a success that was not. That is why it returns a bool inside the result and has its own
    // failure branch.
    core::Result<bool> request_fire(float y, float p) override {
        calls.push_back("fire" + at(y, p));
        if (fail) return core::fail(core::other_error("link lost"));
        return queued;
    }
    core::Status<> request_prime(float y, float p) override { calls.push_back("prime" + at(y, p)); return result(); }
    core::Status<> request_block_edit(bool place, float y, float p) override {
        calls.push_back(std::string(place ? "place" : "remove") + at(y, p));
        return result();
    }
    void request_place_line(float y, float p) override { calls.push_back("line" + at(y, p)); }
    void request_place_stencil(float y, float p) override { calls.push_back("stencil" + at(y, p)); }
    core::Status<> request_use(bool self, float y, float p) override {
        calls.push_back(std::string(self ? "use_self" : "use_ally") + at(y, p));
        return result();
    }
    core::Status<> request_detonate() override { calls.push_back("detonate"); return result(); }
    core::Status<> request_repair(float y, float p) override { calls.push_back("repair" + at(y, p)); return result(); }
};

// Four different values, so the recorded text proves which pair a request took: fire must show 1,2
// and the other aimed requests 10,20. Equal pairs would let a mix-up pass.
const RequestAngles kAngles{10, 20, 1, 2};

TEST(ToolRequests, SprintBlocksAllButDetonationAndReloadBlocksRepair) {
    struct Case {
        W action;
        bool sprint, reload;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {W::Fire, false, false, {"fire(1,2)"}},  // interpolated, without sway
        {W::Fire, true, false, {}},
        {W::Detonate, true, false, {"detonate"}},
        {W::Prime, false, false, {"prime(10,20)"}},  // aimed, with sway
        {W::Remove, false, false, {"remove(10,20)"}},
        {W::Place, false, false, {"place(10,20)"}},
        {W::PlaceLine, false, false, {"line(10,20)"}},
        {W::UseAlly, false, false, {"use_ally(10,20)"}},
        {W::UseSelf, true, false, {}},
        {W::PlaceStencil, false, false, {"stencil(10,20)"}},
        {W::Repair, false, false, {"repair(10,20)"}},
        {W::Repair, false, true, {}},
        {W::None, false, false, {}},
    };
    for (const Case& c : cases) {
        // A new sink for each row keeps the calls of one action out of the next comparison.
        RecordingSink sink;
        const auto r = raise_tool_request(sink, c.action, kAngles, c.sprint, c.reload);
        // Blocked rows must succeed too: a request held back by sprint or reload is no error. The
        // assert also stops the test before r is dereferenced below without a value.
        ASSERT_TRUE(r) << int(c.action);
        EXPECT_EQ(sink.calls, c.calls) << int(c.action);
        // The raised flag must agree with the sink: true when a request reached it, false for
        // blocked rows and for None.
        EXPECT_EQ(r->raised, !c.calls.empty()) << int(c.action);
    }
    RecordingSink sink;
    sink.queued = false;
    // A fire request that the sink accepts but does not queue is still a success, with fire_queued
    // set to false. Only a failing sink, as in the next check, makes the whole result fail.
    EXPECT_EQ(raise_tool_request(sink, W::Fire, kAngles, false, false)->fire_queued, false);
    sink.fail = true;
    EXPECT_FALSE(raise_tool_request(sink, W::Prime, kAngles, false, false));
    EXPECT_EQ(tool_request_line(true, 1200, 5000123), "tool_request kind=fire queued=true tick=1200 elapsed_us=5000123");
}

// Host double whose defaults describe a living player in the game, in their own body, with the
// cursor captured and weapon 0 held. A test changes only the condition it is about. The getters
// read these fields directly, so a change takes effect on the next action.
struct FakeHost : InputActionHost {
    RecordingSink sink;
    std::vector<std::string> log;
    bool playing_ = true;
    bool replay = false;
    ViewSubject view = ViewSubject::OwnBody;
    bool alive = true;
    bool navigation = true;
    bool captured = true;
    bool sprint = false;
    bool reload = false;
    bool at_end = false;
    std::optional<std::uint8_t> speed = 1;
    std::uint8_t held = 0;
    std::vector<defs::WeaponDef> table;
    std::vector<defs::ResolvedLoadout> loadout_list;
    std::optional<CurrentLoadout> current;
    std::optional<std::string> point_refusal;
    std::optional<std::string> fatal;
    bool select_fails = false;

    bool playing() const override { return playing_; }
    bool replay_viewed() const override { return replay; }
    ViewSubject view_subject() const override { return view; }
    bool own_alive() const override { return alive; }
    // Derived from the table, so a test that empties the table also has no content.
    bool has_content() const override { return !table.empty(); }
    bool declares_navigation() const override { return navigation; }
    bool session_id_known() const override { return true; }
    bool viewed_present() const override { return true; }
    std::uint8_t held_weapon() const override { return held; }
    std::span<const defs::WeaponDef> weapons() const override { return table; }
    std::span<const defs::ResolvedLoadout> loadouts() const override { return loadout_list; }
    std::optional<CurrentLoadout> current_loadout() const override { return current; }
    const defs::SelectionUi* selection_ui() const override { return nullptr; }
    ToolRequestSink& tool_requests() override { return sink; }
    core::Status<> request_reload() override { log.push_back("reload"); return core::ok_unit; }
    core::Status<> select_tool(std::uint8_t w) override {
        log.push_back("select " + std::to_string(w));
        // The held weapon changes before the failure check, so later actions see the new tool, and
        // a failed selection leaves it changed as well.
        held = w;
        if (select_fails) return core::fail(core::other_error("select failed"));
        return core::ok_unit;
    }
    core::Status<> switch_observed(bool previous) override {
        log.push_back(previous ? "observe previous" : "observe next");
        return core::ok_unit;
    }
    std::optional<std::string> request_point(std::uint8_t i, float, float) override {
        log.push_back("point " + std::to_string(i));
        // An empty optional means the point was accepted; a text is the reason for refusal. The
        // attempt is logged in both cases.
        return point_refusal;
    }
    // Names no tool for any action, so the sidearm that SelectSidearm reaches in these tests
    // cannot come from this call.
    std::optional<std::uint8_t> tool_for(ActionTag, const SelectionState&) const override { return std::nullopt; }
    // Hands the weapon back unchanged, which makes LastTool return to exactly the index that was
    // remembered.
    std::uint8_t last_tool_without_loadouts(std::uint8_t w, const SelectionState&) const override { return w; }
    bool cursor_captured() const override { return captured; }
    bool sprint_active() const override { return sprint; }
    bool reload_held() const override { return reload; }
    bool scoreboard_held() const override { return false; }
    RequestAngles angles() const override { return kAngles; }
    // Keeps the text instead of ending anything, so a test can go on and compare it.
    void exit_with_error(std::string text) override { fatal = std::move(text); }
    void toggle_diagnostics() override { log.push_back("diagnostics"); }
    void apply_colour_action(ActionTag) override { log.push_back("colour"); }
    void trace_fire(bool queued) override { log.push_back(queued ? "trace queued" : "trace not queued"); }
    void set_screen(Screen s) override { log.push_back("screen " + std::string(screen_name(s))); }
    void open_chat(bool team) override { log.push_back(team ? "chat team" : "chat all"); }
    void open_team_selection() override { log.push_back("team selection"); }
    void open_loadout_menu(std::uint8_t kind) override { log.push_back("loadout menu " + std::to_string(kind)); }
    void set_full_map_open(bool open) override { log.push_back(open ? "map open" : "map close"); }
    bool replay_file_busy() const override { return false; }
    bool replay_at_end() const override { return at_end; }
    std::optional<std::uint8_t> replay_speed_index() const override { return speed; }
    void replay_control(ActionTag a) override { log.push_back("replay " + std::string(action_name(a))); }
};

// Bundles the host, the interface state and the ActionState built on that state. The state must
// stay declared before ui, because members are initialised in declaration order and ui takes state
// as its argument.
struct ActionFixture {
    FakeHost host;
    InterfaceState state;
    ActionState ui{state};
    ActionFixture() {
        defs::WeaponDef rifle;
        rifle.primary = W::Fire;
        rifle.secondary = W::None;
        rifle.loadout = defs::LoadoutSlot::Primary;
        defs::WeaponDef charge;
        charge.primary = W::Detonate;
        charge.loadout = defs::LoadoutSlot::Throwable;
        defs::WeaponDef pistol;
        pistol.primary = W::Fire;
        pistol.loadout = defs::LoadoutSlot::Sidearm;
        // The order fixes the indices used as plain numbers in the tests: 0 is the rifle, 1 the
        // charge, 2 the pistol. Insert new weapons at the end, or those numbers point to other
        // tools.
        host.table = {rifle, charge, pistol};
    }
    void run(A a, std::uint8_t index = 0) { run_input_action(host, ui, {a, index}); }
};

TEST(InputActions, FireNeedsACapturedCursorAndNoSprint) {
    ActionFixture f;
    f.run(A::PrimaryFire);
    EXPECT_EQ(f.host.sink.calls, (std::vector<std::string>{"fire(1,2)"}));
    EXPECT_EQ(f.host.log, (std::vector<std::string>{"trace queued"}));
    f.host.captured = false;
    f.run(A::PrimaryFire);
    f.host.captured = true;
    f.host.sprint = true;
    f.run(A::PrimaryFire);
    // Still the single call from the first shot: neither the free cursor nor the sprint let
    // another request through.
    EXPECT_EQ(f.host.sink.calls.size(), 1u);
    // The charge still detonates while sprinting; reload waits.
    f.host.held = 1;
    f.run(A::PrimaryFire);
    EXPECT_EQ(f.host.sink.calls.back(), "detonate");
    f.run(A::Reload);
    // The log holds only "trace queued" from the first shot. So reload was held back by the
    // sprint, and the detonation before it wrote no fire trace.
    EXPECT_EQ(f.host.log.size(), 1u);
    f.host.sprint = false;
    f.run(A::Reload);
    EXPECT_EQ(f.host.log.back(), "reload");
    // Observers switch players instead.
    f.host.view = ViewSubject::Observed;
    f.run(A::PrimaryFire);
    f.run(A::SecondaryFire);
    EXPECT_EQ(f.host.log.back(), "observe previous");
    // Primary runs first and asks for the next player, secondary then asks for the previous one,
    // so "observe next" is the entry before the last.
    EXPECT_EQ(f.host.log[f.host.log.size() - 2], "observe next");
}

TEST(InputActions, ASessionErrorEndsTheClient) {
    ActionFixture f;
    f.host.sink.fail = true;
    f.run(A::PrimaryFire);
    EXPECT_EQ(f.host.fatal, "link lost");
    // A second fixture is needed because fatal keeps its text; reusing the first could hide a
    // selection error that was never reported.
    ActionFixture g;
    g.host.select_fails = true;
    g.run(A::SelectSidearm);
    EXPECT_EQ(g.host.fatal, "select failed");
}

TEST(InputActions, MinimapLevelCyclesAndTheMapNeedsNavigation) {
    ActionFixture f;
    std::vector<int> levels;
    for (int i = 0; i < 4; ++i) {
        f.run(A::MapZoom);
        levels.push_back(f.state.minimap_level);
    }
    // The first press gives 2, so the level starts at 1. It then wraps after 3: 1 to 2, 3, 0 and
    // back to 1.
    EXPECT_EQ(levels, (std::vector<int>{2, 3, 0, 1}));
    f.run(A::ToggleMap);
    EXPECT_EQ(f.host.log.back(), "map open");
    f.host.navigation = false;
    f.host.log.clear();
    f.run(A::ToggleMap);
    f.run(A::MapZoom);
    // Without navigation both keys do nothing: no map call is logged, and the level keeps the 1
    // left by the fourth press above.
    EXPECT_TRUE(f.host.log.empty());
    EXPECT_EQ(f.state.minimap_level, 1);
}

TEST(InputActions, LastToolSwapsBackAndForth) {
    ActionFixture f;
    f.run(A::SelectSidearm);  // 0 → 2
    EXPECT_EQ(f.host.held, 2);
    // The tool being left is remembered, not the one selected. Here 0 is stored while 2 is held,
    // and each LastTool exchanges the two, which is what makes the key swap endlessly.
    EXPECT_EQ(f.state.last_tool, 0);
    f.run(A::LastTool);
    EXPECT_EQ(f.host.held, 0);
    EXPECT_EQ(f.state.last_tool, 2);
    f.run(A::LastTool);
    EXPECT_EQ(f.host.held, 2);
    EXPECT_EQ(f.host.log, (std::vector<std::string>{"select 2", "select 0", "select 2"}));
    // Selecting the rifle confirms it; the charge confirms the throwable.
    f.run(A::LastTool);
    // The rifle has now been selected twice and the value is still 1, so it does not count
    // selections. The confirmed weapon below is the table index, 0.
    EXPECT_EQ(f.state.selection.weapon_confirmed, 1);
    EXPECT_EQ(f.state.selection.confirmed_weapon, 0);
    select_tool(f.host, f.ui, 1);
    EXPECT_EQ(f.state.selection.grenade_confirmed, 1);
    EXPECT_EQ(f.state.selection.confirmed_grenade, 1);
}

TEST(InputActions, LoadoutsLimitSelectionToTheCurrentPrimaryAndItsItems) {
    ActionFixture f;
    defs::ResolvedLoadout l;
    l.items = {{0, 0, 0, 1, 0}, {0, 0, 3, 1, 0}, {0, 0, 2, 0, 0}};
    f.host.loadout_list = {l};
    defs::WeaponDef second = f.host.table[0];
    f.host.table.push_back(second);  // weapon 3: a second primary
    f.host.current = CurrentLoadout{0, 0};
    select_tool(f.host, f.ui, 3);
    // The refusal is silent: weapon 3 is also a primary but not the current one, so the host is
    // never asked to select it and no error is raised.
    EXPECT_TRUE(f.host.log.empty());
    select_tool(f.host, f.ui, 2);
    EXPECT_EQ(f.host.log, (std::vector<std::string>{"select 2"}));
    EXPECT_EQ(find_loadout_sidearm(f.host.table, f.host.loadout_list, f.host.current), 2u);
    // Loadouts exist but none is current, so there is no answer. The search of the whole table,
    // checked next, applies only when the loadout list is empty.
    EXPECT_EQ(find_loadout_sidearm(f.host.table, f.host.loadout_list, std::nullopt), std::nullopt);
    // Without loadouts: the first sidearm of the table.
    EXPECT_EQ(find_loadout_sidearm(f.host.table, {}, std::nullopt), 2u);
}

TEST(InputActions, ReplayKeysAndTheEndOfAFinishedReplay) {
    ActionFixture f;
    f.host.replay = true;
    f.run(A::ReplayPause);
    f.run(A::PrimaryFire);  // ignored while a replay is viewed
    f.run(A::Diagnostics);  // still acts
    EXPECT_EQ(f.host.log, (std::vector<std::string>{"replay ReplayPause", "diagnostics"}));
    f.host.log.clear();
    f.host.at_end = true;
    for (const A a : {A::ReplayPause, A::ReplayStep, A::ReplayForward, A::ReplayFaster, A::ReplayBackward}) f.run(a);
    // At the end of the replay the four actions that pause or move on are dropped, and only going
    // backward reaches the host.
    EXPECT_EQ(f.host.log, (std::vector<std::string>{"replay ReplayBackward"}));
    f.host.log.clear();
    f.host.at_end = false;
    f.host.speed = 0;
    f.run(A::ReplaySlower);
    f.host.speed = 2;
    f.run(A::ReplayFaster);
    // Speed index 0 cannot go slower and index 2 cannot go faster, so both keys are dropped at the
    // ends of the range. The default of 1 lies between them.
    EXPECT_TRUE(f.host.log.empty());
    // Not without a replay, nor with the map open.
    f.host.replay = false;
    f.run(A::ReplayPause);
    f.host.replay = true;
    // The end flag and the replay flag are set back first, so the open map is the only thing left
    // that can block the pause.
    f.state.full_map_open = true;
    f.run(A::ReplayPause);
    EXPECT_TRUE(f.host.log.empty());
}

TEST(InputActions, InterfaceActionsAndPointRefusals) {
    ActionFixture f;
    f.state.scoreboard_page = 3;
    f.run(A::Scoreboard);
    EXPECT_EQ(f.state.scoreboard_page, 0u);
    f.run(A::OpenTeamChat);
    f.run(A::Menu);
    f.run(A::ColorLeft);
    f.host.point_refusal = "invalid point target";
    f.run(A::Point, 7);
    // The scoreboard action leaves no entry here, since it only set the page from 3 back to 0. The
    // refused point is logged and its reason becomes the hint text.
    EXPECT_EQ(f.host.log, (std::vector<std::string>{"chat team", "screen Menu", "colour", "point 7"}));
    EXPECT_EQ(f.state.hint_text, "invalid point target");
}

TEST(InputActions, ThrowablesThatNeedStock) {
    defs::WeaponDef grenade;
    grenade.loadout = defs::LoadoutSlot::Throwable;
    grenade.mechanism = defs::WeaponMechanism::Projectile;
    EXPECT_TRUE(throwable_needs_stock(grenade));
    defs::WeaponDef station = grenade;
    station.mechanism = defs::WeaponMechanism::Utility;
    EXPECT_FALSE(throwable_needs_stock(station));
    // The same utility throwable changes its answer once it has a recon definition, so the
    // mechanism alone does not decide.
    station.recon = defs::ReconStationDef{};
    EXPECT_TRUE(throwable_needs_stock(station));
    defs::WeaponDef remote = grenade;
    remote.surface_charge = defs::SurfaceChargeDef{};
    // The copy keeps the grenade's Projectile mechanism, which needs stock by itself. Remote
    // activation must therefore take precedence for the answer to become false.
    remote.surface_charge->activation = defs::RemoteActivation{};
    EXPECT_FALSE(throwable_needs_stock(remote));
    defs::WeaponDef sidearm;
    sidearm.loadout = defs::LoadoutSlot::Sidearm;
    EXPECT_FALSE(throwable_needs_stock(sidearm));
}

}  // namespace
}  // namespace tovek::ui
