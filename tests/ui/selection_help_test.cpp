/*
 * Exercises the loadout, weapon and team menus, the help overlay and the introduction against a
 * fake session, controls and shell. Apart from the pure layout test, a test builds a UiFixture,
 * takes an app from it, calls a free function and then reads what changed in the fixture. The app
 * works on the fixture's own state, so values set on the session or state after f.app() still
 * reach it. Weapons are linked by number: the position among the session's weapons is what loadout
 * items, choices and the held weapon refer to.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "defs/definition.hpp"
#include "defs/hud.hpp"
#include "defs/presentation.hpp"
#include "defs/weapon.hpp"
#include "support/ui/fake_ports.hpp"
#include "ui/app_screens.hpp"
#include "ui/help_topics.hpp"
#include "ui/menu_draw.hpp"
#include "ui/menu_entries.hpp"
#include "ui/selection_screens.hpp"

namespace tovek::ui {
namespace {

using testing::UiFixture;

// Teams go in before weapons, so a weapon's number is not its index in definitions. With 4 weapons
// and 2 teams, w1 is definition 3 but is still weapon 1 to the loadouts and menus. Every weapon
// made here is a primary.
net::SessionContent weapons_and_teams(std::size_t weapons, std::size_t teams) {
    net::SessionContent content;
    for (std::size_t i = 0; i < teams; ++i) {
        defs::TeamDef team;
        team.id = "t" + std::to_string(i);
        content.definitions.push_back(defs::Definition{team});
    }
    for (std::size_t i = 0; i < weapons; ++i) {
        defs::WeaponDef w;
        w.id = "w" + std::to_string(i);
        w.loadout = defs::LoadoutSlot::Primary;
        content.definitions.push_back(defs::Definition{w});
    }
    return content;
}

// Builds a loadout from weapon numbers, kept in the order given; the third value of an item is the
// weapon's number. Tests that need tools or throwables append further items to the result.
defs::ResolvedLoadout loadout(std::vector<std::uint16_t> primaries) {
    defs::ResolvedLoadout l;
    for (std::uint16_t w : primaries) l.items.push_back(defs::ResolvedLoadoutItem{0, 0, w, 1, 0});
    return l;
}

// Loadout 0 has two primaries, so choosing it must lead to a second menu, while loadout 1 has one
// and can be requested directly. The content needs four weapons because the loadouts name number
// 3.
TEST(SelectionScreens, TwoPrimariesOpenThePrimaryChoiceOneIsSentAtOnce) {
    UiFixture f;
    auto app = f.app();
    f.session.phase = SessionState::Playing;
    f.session.session_content = weapons_and_teams(4, 2);
    f.session.resolved_loadouts = {loadout({3, 1}), loadout({2})};
    open_loadout_menu(app, kCategoryPrimary);
    ASSERT_EQ(f.state.screen, Screen::Loadout);
    EXPECT_EQ(menu_row_count(app), 2u);
    activate_menu_row(app);  // row 0: two primaries
    EXPECT_EQ(f.state.screen, Screen::Weapon);
    EXPECT_EQ(f.state.selection.primary_choice, 1);
    // The choices come in ascending weapon number, not in the loadout's order, which was 3 and
    // then 1.
    EXPECT_EQ(weapon_choice_scan(app), (std::vector<std::uint8_t>{1, 3}));
    EXPECT_EQ(menu_title(app), "CHOOSE PRIMARY");
    // Opening the primary choice is only a step in the menus; the session must not have received a
    // request yet.
    EXPECT_TRUE(f.session.loadout_choices.empty());

    open_loadout_menu(app, kCategoryPrimary);
    // Row 1 is loadout 1, whose single primary leaves nothing to choose, so activating it sends
    // the request straight from the loadout menu.
    f.state.menu_selection = 1;
    activate_menu_row(app);
    ASSERT_EQ(f.session.loadout_choices.size(), 1u);
    // The second value is the weapon's number, not its position among the primaries: loadout 1 has
    // only weapon 2, which would be position 0.
    EXPECT_EQ(f.session.loadout_choices[0], (LoadoutChoice{1, 2}));
    EXPECT_EQ(f.state.hint_text, "Waiting for server\u2026");
    // Id in bits 0-31, loadout in 32-47, primary in 48-55.
    EXPECT_EQ(f.state.selection.loadout_request, 7u | (1ull << 32) | (2ull << 48));
    EXPECT_EQ(f.cues.played.size(), 2u);  // a confirmation cue per activation with content
}

// The throwables offered depend on three things together: the chosen category, the items of the
// current loadout, and a current weapon that really is a primary.
TEST(SelectionScreens, GrenadeMenuOffersTheThrowablesCarriedBesideTheCurrentPrimary) {
    UiFixture f;
    auto app = f.app();
    f.session.phase = SessionState::Playing;
    net::SessionContent content;  // weapons 0 and 1 primary, 2 to 4 throwable
    for (std::size_t i = 0; i < 5; ++i) {
        defs::WeaponDef w;
        w.id = "w" + std::to_string(i);
        w.loadout = i < 2 ? defs::LoadoutSlot::Primary : defs::LoadoutSlot::Throwable;
        content.definitions.push_back(defs::Definition{w});
    }
    f.session.session_content = content;
    // Primaries 0 and 1 plus throwables 2 and 3. Weapon 4 exists in the session but is left out,
    // so a scan over the session's weapons alone would wrongly list it.
    defs::ResolvedLoadout carried = loadout({0, 1});
    carried.items.push_back(defs::ResolvedLoadoutItem{0, 0, 2, 0, 0});
    carried.items.push_back(defs::ResolvedLoadoutItem{0, 0, 3, 0, 0});
    f.session.resolved_loadouts = {carried};
    // The scan is given no category and reads it from the selection state, so it must be set
    // first. The count below is passed its category and has to agree with the scan.
    f.state.selection.weapon_category = kCategoryGrenade;
    // Loadout 0 with weapon 1 as its primary.
    f.session.current = LoadoutChoice{0, 1};
    EXPECT_EQ(weapon_choice_scan(app), (std::vector<std::uint8_t>{2, 3}));  // 4 is not carried
    EXPECT_EQ(count_selection_choices(app, kCategoryGrenade), 2u);
    f.session.current = LoadoutChoice{0, 2};  // a throwable is no primary to carry them beside
    EXPECT_TRUE(weapon_choice_scan(app).empty());
}

// A request that is still waiting for its answer must block a second one, or repeated key presses
// would send the same request again.
TEST(SelectionScreens, SpectatorRowWaitsForTheServerOnce) {
    UiFixture f;
    auto app = f.app();
    f.session.phase = SessionState::Playing;
    f.session.session_content = weapons_and_teams(0, 2);
    set_screen(app, Screen::Team);
    // The two teams take rows 0 and 1, so the spectator row is 2; it moves if the number of teams
    // changes.
    f.state.menu_selection = 2;
    activate_menu_row(app);
    ASSERT_EQ(f.session.socials.size(), 1u);
    EXPECT_EQ(f.session.socials[0].kind, TeamRequest::Kind::Spectate);
    EXPECT_EQ(f.state.hint_text, "Waiting for server\u2026");
    // The same row again with no answer from the server in between: the count of requests stays at
    // 1.
    activate_menu_row(app);
    EXPECT_EQ(f.session.socials.size(), 1u);
}

// A refused request is an ordinary outcome shown as a hint, while a failed one is passed to the
// shell as an error. Both are tried on the same weapon row.
TEST(SelectionScreens, WeaponRefusalsAndFatalErrors) {
    UiFixture f;
    auto app = f.app();
    f.session.phase = SessionState::Playing;
    f.session.session_content = weapons_and_teams(2, 1);
    open_loadout_menu(app, kCategoryPrimary);  // no loadouts: the weapons
    ASSERT_EQ(f.state.screen, Screen::Weapon);
    EXPECT_EQ(menu_row_count(app), 2u);
    f.session.refuse_requests = true;
    activate_menu_row(app);
    EXPECT_EQ(f.state.hint_text, "Selection is unavailable.");
    // The refusal is lifted so that the next activation meets the error instead. That it gets
    // through also shows that a refused request does not leave the menu waiting.
    f.session.refuse_requests = false;
    f.session.fail_requests = core::other_error("session broke");
    activate_menu_row(app);
    EXPECT_EQ(f.shell.errors, std::vector<std::string>{"session broke"});
}

// Sizes are computed in units and multiplied by the scale. At scale 2 the 1280 pixel window is 640
// units wide and the overlay 592, which is 1184 pixels.
TEST(Help, LayoutOfTheWorkedWindow) {
    std::vector<HelpRow> rows(18, HelpRow{"k", "d"});
    const HelpLayout layout = help_overlay_layout(1280, 720, 2, rows, false);
    EXPECT_EQ(layout.width, 1184.0f);
    EXPECT_EQ(layout.key_column, 426.0f);  // 213 units at scale 2
    EXPECT_EQ(layout.visible_rows, 10u);
    // A row takes 22 units and the rest of the overlay 104, so ten rows make 324 units or 648
    // pixels. An eleventh would make 692, still under 720, so the layout keeps some space free
    // around the overlay.
    EXPECT_EQ(layout.height, (10 * 22 + 104) * 2.0f);
    // One row takes 22 + 104 = 126 of the 150 pixels. Two would take 148, yet one is shown, for
    // the same reason.
    EXPECT_EQ(help_overlay_layout(1280, 150, 1, rows, false).visible_rows, 1u);
    // Descriptions wrap to 347 pixels at scale 1.
    const auto lines = wrap_help_text(std::string(50, 'a') + " " + std::string(10, 'b'), 347);
    // A word longer than a line is cut where the line is full, here after 43 characters. Its
    // remaining 7 do not get a line of their own but share one with the next word: 7 + 1 + 10 = 18
    // characters.
    EXPECT_EQ(lines, (std::vector<std::string>{std::string(43, 'a'), std::string(7, 'a') + " " + std::string(10, 'b')}));
}

// The help key's row must come last in whichever context the overlay is opened. For the Screen
// context the last argument is the screen's number; the other contexts are given 0.
TEST(Help, ChatOverlayRowsEndWithTheHelpKey) {
    UiFixture f;
    auto app = f.app();
    const HelpOverlay chat = chat_help_rows(app, HelpContext::Screen, static_cast<std::uint8_t>(Screen::Chat));
    EXPECT_EQ(chat.title, "CHAT");
    ASSERT_EQ(chat.rows.size(), 19u);
    EXPECT_EQ(chat.rows.back().description, "Open / close this help");
    EXPECT_EQ(chat.rows.back().key, f.controls.describe_action(ActionTag::Help));
    for (auto context : {HelpContext::FrontEnd, HelpContext::Play, HelpContext::Map, HelpContext::Scoreboard})
        EXPECT_EQ(chat_help_rows(app, context, 0).rows.back().description, "Open / close this help");
}

// On a team, after the bindings: the HUD's mod prompts whose condition
// holds, with their action's key text, then every other bound mod action
// with its caption; point actions only while alive.
TEST(Help, PlayListsTheModPromptsThatHoldThenTheOtherModActions) {
    UiFixture f;
    f.session.phase = SessionState::Playing;
    f.session.part = Participation::OnTeam;
    f.session.session_content = weapons_and_teams(1, 1);
    defs::Presentation p;
    // The order fixes the action numbers used with describe_action below: push 0, mark 1, wave 2.
    // Only mark has a point target, so its key is looked up under ActionTag::Point and not Mod.
    p.actions = {{"push", "Push", std::nullopt}, {"mark", "Mark", defs::ActionTarget::Point}, {"wave", "Wave", std::nullopt}};
    // The prompts' order here is the order expected in the help, and it differs from the actions'
    // order: wave comes before mark. The text element is no prompt and must add no row.
    p.ui.elements = {defs::HudElement{defs::hud::ActionPrompt{"push", "Push the crate", defs::PromptCondition::Alive}},
                     defs::HudElement{defs::hud::Text{"SCORE"}},
                     defs::HudElement{defs::hud::ActionPrompt{"wave", "Wave goodbye", defs::PromptCondition::Dead}},
                     defs::HudElement{defs::hud::ActionPrompt{"mark", "Mark the flag", defs::PromptCondition::HasAttachedMarker}}};
    f.session.session_presentation = p;
    f.controls.install_session_actions({{"a.b", "push", "Push", false}, {"a.b", "mark", "Mark", true}, {"a.b", "wave", "Wave", false}},
                                       false, {});
    const std::string push = f.controls.describe_action(ActionTag::Mod, 0);
    const std::string mark = f.controls.describe_action(ActionTag::Point, 1);
    const std::string wave = f.controls.describe_action(ActionTag::Mod, 2);
    // Guards the comparisons below: with an unbound key, or one key for both actions, a row
    // carrying the wrong action's key could go unnoticed.
    ASSERT_NE(push, "Unbound");
    ASSERT_NE(push, wave);
    // Collects only the rows that come from the mod, in overlay order, with a new app on each
    // call. A caption starting with [mod] marks an action listed outside the prompts.
    const auto mod_rows = [&] {
        auto app = f.app();
        const HelpOverlay overlay = chat_help_rows(app, HelpContext::Play, 0);
        EXPECT_EQ(overlay.title, "PLAY");
        std::vector<std::pair<std::string, std::string>> out;
        for (const HelpRow& r : overlay.rows) {
            for (const char* d : {"Push the crate", "Wave goodbye", "Mark the flag", "[mod] Push", "[mod] Mark", "[mod] Wave"})
                if (r.description == d) out.emplace_back(r.key, r.description);
        }
        return out;
    };
    using Rows = std::vector<std::pair<std::string, std::string>>;
    f.session.alive = true;
    f.session.counters[2] = 100;
    // Only the Alive prompt holds, so push appears with its prompt's text and is not repeated as
    // an action. Mark and wave have prompts that do not hold, so they fall back to their captions.
    EXPECT_EQ(mod_rows(), (Rows{{push, "Push the crate"}, {mark, "[mod] Mark"}, {wave, "[mod] Wave"}}));
    f.session.alive = false;
    f.session.counters[2] = 0;
    // Wave's prompt now holds and push falls back to its caption. Mark has no row at all: its
    // prompt does not hold and point actions are left out while dead.
    EXPECT_EQ(mod_rows(), (Rows{{wave, "Wave goodbye"}, {push, "[mod] Push"}}));
    f.session.carries_marker = true;
    // Being dead hides only the fallback row of a point action. Once its prompt holds, mark is
    // listed again, after wave as in the HUD elements.
    EXPECT_EQ(mod_rows(), (Rows{{wave, "Wave goodbye"}, {mark, "Mark the flag"}, {push, "[mod] Push"}}));
}

// On a team, a tool key is listed only when the current loadout carries a
// weapon of its kind (melee, build, sidearm, throwable, utility); without
// loadouts, when the session has one.
TEST(Help, PlayListsTheToolKeysTheLoadoutCarries) {
    UiFixture f;
    f.session.phase = SessionState::Playing;
    f.session.part = Participation::OnTeam;
    using M = defs::WeaponMechanism;
    using S = defs::LoadoutSlot;
    // A row's position is its weapon number, which the loadouts below refer to, so new rows belong
    // at the end. Block and medkit share a slot with the spade and differ only in mechanism, while
    // pistol and rifle differ only in slot.
    const std::pair<M, S> table[] = {
        {M::Hitscan, S::Primary},      // 0 rifle
        {M::Melee, S::Shared},         // 1 spade
        {M::Build, S::Shared},         // 2 block
        {M::Hitscan, S::Sidearm},      // 3 pistol
        {M::Projectile, S::Throwable}, // 4 grenade
        {M::Utility, S::Shared},       // 5 medkit
    };
    net::SessionContent content;
    for (const auto& [mechanism, slot] : table) {
        defs::WeaponDef w;
        w.id = "w" + std::to_string(content.definitions.size());
        w.mechanism = mechanism;
        w.loadout = slot;
        content.definitions.push_back(defs::Definition{w});
    }
    f.session.session_content = content;
    // The rifle is in each loadout made here, and since it is no tool it must not bring a key of
    // its own.
    const auto carrying = [](std::vector<std::uint16_t> tools) {
        defs::ResolvedLoadout l = loadout({0});
        for (std::uint16_t w : tools) l.items.push_back(defs::ResolvedLoadoutItem{0, 0, w, 0, 0});
        return l;
    };
    // In binding order.
    const std::vector<std::string> keys = {"Select melee tool", "Select building tool", "Select / cycle throwable",
                                           "Select sidearm", "Select / cycle utility"};
    // Keeps the overlay's order instead of sorting, so the comparisons check the order of the keys
    // as well as their presence.
    const auto listed = [&] {
        auto app = f.app();
        std::vector<std::string> out;
        for (const HelpRow& r : chat_help_rows(app, HelpContext::Play, 0).rows)
            if (std::find(keys.begin(), keys.end(), r.description) != keys.end()) out.push_back(r.description);
        return out;
    };
    using Keys = std::vector<std::string>;
    // Without loadouts every kind the session has.
    EXPECT_EQ(listed(), keys);
    // The medkit was added last, so this removes the session's only utility weapon.
    f.session.session_content->definitions.pop_back();  // no utility weapon
    EXPECT_EQ(listed(), (Keys{"Select melee tool", "Select building tool", "Select / cycle throwable", "Select sidearm"}));
    f.session.session_content = content;

    // The two loadouts divide the five tools between them: spade and grenade in the first, block,
    // pistol and medkit in the second. A key listed from the wrong loadout would therefore show
    // up.
    f.session.resolved_loadouts = {carrying({1, 4}), carrying({2, 3, 5})};
    EXPECT_TRUE(listed().empty());  // no current loadout
    f.session.current = LoadoutChoice{0, 0};
    EXPECT_EQ(listed(), (Keys{"Select melee tool", "Select / cycle throwable"}));
    f.session.current = LoadoutChoice{1, 0};
    EXPECT_EQ(listed(), (Keys{"Select building tool", "Select sidearm", "Select / cycle utility"}));
    f.session.current = LoadoutChoice{2, 0};  // no such loadout
    EXPECT_TRUE(listed().empty());
}

// While a treatment or repair is under way the Reload key cancels it.
TEST(Help, PlayReloadCaptionFollowsTheTaskUnderWay) {
    UiFixture f;
    f.session.phase = SessionState::Playing;
    f.session.part = Participation::OnTeam;
    net::SessionContent content;
    defs::WeaponDef medkit;
    medkit.id = "medkit";
    // An empty definition is enough: the caption depends on the weapon having a treatment or a
    // repair, not on the values inside.
    medkit.treatment = defs::TreatmentDef{};
    defs::WeaponDef wrench;
    wrench.id = "wrench";
    wrench.repair = defs::RepairDef{};
    defs::WeaponDef rifle;
    rifle.id = "rifle";
    // The order gives the numbers used as held below: medkit 0, wrench 1, rifle 2.
    for (const auto& w : {medkit, wrench, rifle}) content.definitions.push_back(defs::Definition{w});
    f.session.session_content = content;
    const std::string reload_key = f.controls.describe_action(ActionTag::Reload);
    // Finds the row by its key because the caption is what varies. If no row has the key the
    // result is "none", which matches no expected caption.
    const auto reload_caption = [&] {
        auto app = f.app();
        for (const HelpRow& r : chat_help_rows(app, HelpContext::Play, 0).rows)
            if (r.key == reload_key) return r.description;
        return std::string("none");
    };
    struct Row {
        std::uint8_t held;
        bool under_way;
        const char* caption;
    };
    // Both conditions count: a held medkit alone keeps "Reload", and so does a task under way
    // while the rifle, which can neither treat nor repair, is held.
    const Row rows[] = {
        {0, false, "Reload"},
        {0, true, "Cancel treatment"},
        {1, true, "Cancel repair"},
        {1, false, "Reload"},
        {2, true, "Reload"},
    };
    for (const Row& row : rows) {
        f.session.held = row.held;
        f.session.task_under_way = row.under_way;
        EXPECT_EQ(reload_caption(), row.caption) << int(row.held) << " " << row.under_way;
    }
}

// Closing the introduction does several things in one step: it records the introduction as seen,
// saves the settings, and puts the help of the current screen in its place. A second press is
// needed to close that.
TEST(Help, IntroductionClosesRecordsSavesAndOpensTheContext) {
    UiFixture f;
    auto app = f.app();
    consider_introduction(app);
    ASSERT_TRUE(f.state.help_open);
    toggle_help(app);  // the Help key on the introduction
    EXPECT_FALSE(f.state.help_open);
    EXPECT_TRUE(f.settings.help_seen.contains(settings::IdentityBytes{1, 2, 3}));
    EXPECT_EQ(f.shell.wakes, 1);  // the settings were saved
    ASSERT_TRUE(f.state.context_help);
    EXPECT_EQ(f.state.context_help->title, "HOME");
    EXPECT_TRUE(f.state.close_focused);
    toggle_help(app);
    EXPECT_FALSE(f.state.context_help);
    // Once per run.
    f.settings.help_seen.clear();
    // The saved record was just cleared, so only a memory kept for this run can stop the
    // introduction from opening again.
    consider_introduction(app);
    EXPECT_FALSE(f.state.help_open);
}

// With no session only topics that make sense outside a game are offered, in this order.
TEST(Help, TopicsOfTheHelpScreenWithoutASession) {
    UiFixture f;
    auto app = f.app();
    std::vector<std::string> captions;
    for (const HelpTopic& t : present_help_topics(app)) captions.push_back(help_topic_caption(app, t));
    EXPECT_EQ(captions, (std::vector<std::string>{"Menus", "Server list", "Direct join", "Settings", "Key bindings",
                                                  "Client mods", "Replays"}));
    f.state.screen = Screen::Help;
    // One row more than the seven topics, so a topic's number cannot be checked against the row
    // count alone.
    EXPECT_EQ(menu_row_count(app), 8u);
}

}  // namespace
}  // namespace tovek::ui
