// Tool actions and choices: the local checks that keep a request from
// being sent, one action in flight, the expected choice and the reference
// pair, and point actions.

#include <functional>

#include <gtest/gtest.h>

#include "net/session/match_fixture.hpp"

namespace player_actions_test {

using namespace tovek;
using namespace tovek::net;
namespace act = protocol::action;
using tovek::test::Match;

// A request returns two layers: ok() says that nothing went wrong, the bool inside says whether
// the request was accepted. A shot held back by a local check is therefore ok and false, not an
// error.
TEST(PlayerActions, FireWaitsForTheNextFireTickAndTheCooldown) {
    struct Row {
        std::int64_t next_fire_offset;  // next_fire_tick - tick
        std::uint16_t cooldown;
        std::uint64_t record_age;
        bool sent;
    };
    const Row rows[] = {
        {0, 0, 0, true},    // exactly at next_fire_tick
        {1, 0, 0, false},   // one tick early
        {0, 10, 9, false},  // cooldown 10, record 9 ticks old
        {0, 10, 10, true},  // ... and 10 ticks old
    };
    for (const Row& row : rows) {
        Match t;
        // The fixture's tick is 100. In the third row the own player's record is from tick 91, 9
        // ticks old against a cooldown of 10, so the shot waits; from tick 90 the cooldown has
        // just run out.
        t.r.next_fire_tick = t.r.tick + row.next_fire_offset;
        t.r.combat.place_cooldown = row.cooldown;
        t.r.own_player_tick = t.r.tick - row.record_age;
        auto sent = t.s.request_fire(0.25f, -0.5f);
        ASSERT_TRUE(sent.ok());
        EXPECT_EQ(*sent, row.sent) << row.next_fire_offset << " " << row.cooldown << " " << row.record_age;
        const auto requests = t.sent<protocol::ActionRequest>();
        ASSERT_EQ(requests.size(), row.sent ? 1u : 0u);
        if (row.sent) {
            EXPECT_EQ(requests[0].action, protocol::Action(act::Fire{}));
            EXPECT_EQ(requests[0].yaw, 0.25f);
            EXPECT_EQ(requests[0].pitch, -0.5f);
            EXPECT_EQ(requests[0].life, 3);
            EXPECT_EQ(requests[0].request, 1u);
            // Sending moves the next fire tick on by the rifle's interval, here from 100 to 105,
            // without waiting for the server's answer.
            EXPECT_EQ(t.r.next_fire_tick, t.r.tick + 5);
        }
    }
}

TEST(PlayerActions, OneActionInFlightAndItsAnswerClosesIt) {
    Match t;
    ASSERT_TRUE(*t.s.request_fire(0, 0));
    const auto next_fire = t.r.next_fire_tick;
    // Tick 110 is past the next fire tick of 105, so only the unanswered action can refuse the
    // second shot.
    t.r.tick += 10;
    EXPECT_FALSE(*t.s.request_fire(0, 0));
    // A refused shot must not push the next fire tick further out, or repeated tries would delay
    // the weapon.
    EXPECT_EQ(t.r.next_fire_tick, next_fire);
    // The helper takes the request id from the pending slot, so it may only be called while an
    // action is pending.
    t.answer_action();
    EXPECT_FALSE(t.r.pending_action.has_value());
    EXPECT_EQ(t.r.next_action_id, 2u);
    EXPECT_TRUE(*t.s.request_fire(0, 0));
    EXPECT_EQ(t.sent<protocol::ActionRequest>().back().request, 2u);
}

TEST(PlayerActions, RepairNeedsNoCooldownAtAll) {
    // Unlike fire, repair does not weigh the cooldown against the record's age: with a cooldown of
    // 10 even a record 50 ticks old is refused.
    for (const std::uint64_t age : {9u, 10u, 50u}) {
        Match t;
        auto& rifle = t.rifle();
        rifle.mechanism = defs::WeaponMechanism::Utility;
        rifle.primary = defs::WeaponAction::Repair;
        rifle.repair = defs::RepairDef{};
        t.r.combat.place_cooldown = 10;
        t.r.own_player_tick = t.r.tick - age;
        EXPECT_FALSE(*t.s.request_repair(0, 0)) << age;
        // The same session then accepts the repair, which also shows that the refusal before it
        // left nothing in the pending slot.
        t.r.combat.place_cooldown = 0;
        EXPECT_TRUE(*t.s.request_repair(0, 0)) << age;
    }
}

TEST(PlayerActions, ReloadBlocksFireUnlessTheWeaponInterruptsIt) {
    Match t;
    t.r.combat.reload_ticks = 20;
    EXPECT_FALSE(*t.s.request_fire(0, 0));
    t.rifle().interrupt_reload = true;
    // The interrupt flag alone is not enough: with an empty magazine the running reload still
    // blocks the shot, and one round lets it through.
    t.r.combat.magazine = {0};
    EXPECT_FALSE(*t.s.request_fire(0, 0));
    t.r.combat.magazine = {1};
    EXPECT_TRUE(*t.s.request_fire(0, 0));
}

TEST(PlayerActions, HeldToolBeyondTheStockListCountsAsNoStock) {
    Match t;
    auto& rifle = t.rifle();
    // A plain rifle's fire request goes out even with no rounds, so the weapon is made a mine, for
    // which stock decides.
    rifle.mine = defs::MineDef{};
    // The held tool's index now lies past the end of the list. That has to read as zero stock, not
    // as an access out of range.
    t.r.combat.magazine.clear();
    EXPECT_FALSE(*t.s.request_fire(0, 0));
    t.r.combat.magazine = {1};
    EXPECT_TRUE(*t.s.request_fire(0, 0));
}

TEST(PlayerActions, ToolChoiceWaitsBehindAPendingFireAndThenGoesOut) {
    Match t;
    ASSERT_TRUE(*t.s.request_fire(0, 0));
    // True here means that the choice was accepted, not that it was sent. It is kept in
    // expected_action while the shot holds the only slot.
    ASSERT_TRUE(*t.s.select_tool(0));
    ASSERT_TRUE(t.r.expected_action.has_value());
    EXPECT_EQ(t.r.expected_action->action, protocol::Action(act::SelectTool{0}));
    EXPECT_EQ(t.sent<protocol::ActionRequest>().size(), 1u);  // only the fire
    // Fire is refused while the switch is expected.
    t.answer_action();
    // Moves past the next fire tick of 105, so that the expected switch is the only thing left to
    // hold the shot back.
    t.r.tick += 10;
    EXPECT_FALSE(*t.s.request_fire(0, 0));
    // The poll sends the expected switch; its answer confirms it.
    sim::TickInput in;
    ASSERT_TRUE(t.s.poll_session(in).ok());
    const auto requests = t.sent<protocol::ActionRequest>();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].action, protocol::Action(act::SelectTool{0}));
    t.answer_action();
    EXPECT_FALSE(t.r.expected_action.has_value());
    // The shot took id 1 and the switch id 2, so the pair becomes {0, 2}: an applied choice writes
    // its own id into the second value and leaves the first alone.
    EXPECT_EQ(t.r.action_reference, (std::array<std::uint32_t, 2>{0, requests[1].request}));
}

TEST(PlayerActions, WeaponChoiceOnlyWithoutLoadouts) {
    Match t;
    ASSERT_TRUE(*t.s.choose_weapon(0));
    EXPECT_EQ(t.sent<protocol::ActionRequest>().back().action, protocol::Action(act::ChooseWeapon{0}));

    // A second session is needed because the choice above is still unanswered, and its slot would
    // refuse every request that follows.
    Match l;
    defs::ResolvedLoadout loadout;
    loadout.items.push_back(defs::ResolvedLoadoutItem{0, 0, 0, 1, 10});
    loadout.teams = std::vector<std::uint16_t>{1};
    l.r.content->loadout_table.push_back(loadout);
    // A single row in the loadout table is enough to turn weapon choices off, whichever weapon is
    // asked for.
    EXPECT_FALSE(*l.s.choose_weapon(0));
    EXPECT_TRUE(l.sent<protocol::ActionRequest>().empty());
    // The loadout is closed to team 0 until the player chose team 1.
    EXPECT_FALSE(*l.s.choose_loadout(0, 0));
    // The team the player has chosen next opens the loadout; the present team is left as it was.
    l.r.combat.next_team = 1;
    EXPECT_FALSE(*l.s.choose_loadout(1, 0));  // no such row
    EXPECT_TRUE(*l.s.choose_loadout(0, 0));
    EXPECT_EQ(l.sent<protocol::ActionRequest>().back().action, protocol::Action(act::ChooseLoadout{0, 0}));
    // A weapon that is no primary item of the loadout is refused.
    l.r.content->loadout_table[0].items[0].primary = 0;
    // The accepted loadout choice has to be answered first. Otherwise the full slot would refuse
    // the next one, and the check on the primary item would not be reached.
    l.answer_action();
    EXPECT_FALSE(*l.s.choose_loadout(0, 0));
}

TEST(PlayerActions, ReferenceFollowsTheLastPendingTeamRequest) {
    Match t;
    // With no team request pending, the stored pair is returned unchanged.
    t.r.action_reference = {4, 9};
    EXPECT_EQ(t.s.action_reference(), (std::array<std::uint32_t, 2>{4, 9}));
    t.r.content->team_selection = true;
    // The call returns whether the request went out and its id. Social requests do not wait for
    // each other, so three in a row take ids 1, 2 and 3.
    const auto team = t.s.send_social(protocol::social::SelectTeam{0});
    const auto chat = t.s.send_social(protocol::social::Chat{0, "hello"});
    const auto leave = t.s.send_social(protocol::social::Spectate{});
    ASSERT_TRUE(team.first && chat.first && leave.first);
    EXPECT_EQ(team.second, 1u);
    EXPECT_EQ(leave.second, 3u);
    // The chat with id 2 does not count, but leaving for the spectators does, so the first value
    // is 3. The second is 0, not the stored 9, since that choice belonged to the older reference.
    EXPECT_EQ(t.s.action_reference(), (std::array<std::uint32_t, 2>{3, 0}));
    // Actions wait while a team request is pending.
    EXPECT_FALSE(*t.s.request_fire(0, 0));
}

TEST(PlayerActions, PointTargets) {
    Match t;
    // One bit for each action: bit 1 is set, so action 1 takes a point target and action 0 does
    // not.
    t.r.content->point_actions = 0b10;
    using protocol::signal_target::Direction;
    using protocol::signal_target::MapPoint;
    // An offset within a cell must stay below 1: 1.0 is refused here, while 0.999 passes this
    // check at the end of the test.
    EXPECT_EQ(t.s.request_point_action(1, MapPoint{3, 4, 1.0f, 0.5f}), "invalid point target");
    // The pitch is what fails: 1.6 is too steep, while the same yaw with a pitch of 1.54 goes out
    // below.
    EXPECT_EQ(t.s.request_point_action(1, Direction{3.1415927f, 1.6f}), "invalid point target");
    EXPECT_EQ(t.s.request_point_action(0, Direction{3.1415927f, 1.54f}), "action does not accept a point target");
    // No value means success; the other results carry the reason for the refusal.
    EXPECT_EQ(t.s.request_point_action(1, Direction{3.1415927f, 1.54f}), std::nullopt);
    const auto signals = t.sent<protocol::TeamSignal>();
    ASSERT_EQ(signals.size(), 1u);
    EXPECT_EQ(signals[0].signal, 1);
    EXPECT_EQ(signals[0].life, 3);
    // The target is valid this time, so the message differs: the first signal has had no answer,
    // and a second one is turned down.
    EXPECT_EQ(t.s.request_point_action(1, MapPoint{3, 4, 0.0f, 0.999f}), "point action is unavailable");
}

// Which requests the held weapon allows: prime needs a weapon that is not
// a utility, mine or emplacement; use needs a utility with a treatment whose
// action matches and stock to spend; detonate needs a remote surface charge
// on the secondary action; fire with equipment needs stock, no activity in
// progress and no blocked sprint, and a utility without supply or recon
// never fires.
TEST(PlayerActions, TheHeldWeaponDecidesWhichRequestsGo) {
    using W = defs::WeaponDef;
    using Request = core::Result<bool> (*)(ClientSession&);
    const auto utility = [](W& w) { w.mechanism = defs::WeaponMechanism::Utility; };
    const auto treatment = [](W& w, defs::WeaponAction action) {
        w.mechanism = defs::WeaponMechanism::Utility;
        w.treatment = defs::TreatmentDef{};
        w.primary = action;
    };
    // Leaves the primary action and the mechanism alone, since only the secondary action and the
    // charge's activation matter to detonate.
    const auto remote_charge = [](W& w) {
        w.secondary = defs::WeaponAction::Detonate;
        w.surface_charge = defs::SurfaceChargeDef{};
        w.surface_charge->activation = defs::RemoteActivation{};
    };
    const Request prime = [](ClientSession& s) { return s.request_prime(0, 0); };
    const Request use_self = [](ClientSession& s) { return s.request_use(true, 0, 0); };
    const Request use_ally = [](ClientSession& s) { return s.request_use(false, 0, 0); };
    const Request detonate = [](ClientSession& s) { return s.request_detonate(); };
    const Request fire = [](ClientSession& s) { return s.request_fire(0, 0); };
    struct Row {
        const char* name;
        // A std::function, because some of the setups capture the helpers above by reference.
        std::function<void(W&, SessionRecord&)> setup;
        // A plain function pointer, so a lambda stored here must not capture anything.
        Request request;
        bool sent;
    };
    const Row rows[] = {
        {"prime a rifle", [](W&, SessionRecord&) {}, prime, true},
        {"prime a utility", [&](W& w, SessionRecord&) { utility(w); }, prime, false},
        {"prime a mine", [](W& w, SessionRecord&) { w.mine = defs::MineDef{}; }, prime, false},
        {"prime an emplacement", [](W& w, SessionRecord&) { w.emplacement = defs::EmplacementDef{}; }, prime, false},
        {"use on oneself", [&](W& w, SessionRecord&) { treatment(w, defs::WeaponAction::UseSelf); }, use_self, true},
        {"use on an ally with a self treatment",
         [&](W& w, SessionRecord&) { treatment(w, defs::WeaponAction::UseSelf); }, use_ally, false},
        {"use on an ally", [&](W& w, SessionRecord&) { treatment(w, defs::WeaponAction::UseAlly); }, use_ally, true},
        {"use without a treatment",
         [](W& w, SessionRecord&) {
             // The mechanism and the action both match, which leaves the missing treatment as the
             // only ground for refusal.
             w.mechanism = defs::WeaponMechanism::Utility;
             w.primary = defs::WeaponAction::UseSelf;
         },
         use_self, false},
        {"use with no stock left",
         [&](W& w, SessionRecord& r) {
             treatment(w, defs::WeaponAction::UseSelf);
             // The fixture gives 10 rounds, so the other rows have stock unless they empty it
             // themselves.
             r.combat.magazine = {0};
         },
         use_self, false},
        {"use while busy",
         [&](W& w, SessionRecord& r) {
             treatment(w, defs::WeaponAction::UseSelf);
             r.combat.task_remaining = 4;
         },
         use_self, false},
        {"detonate a remote charge", [&](W& w, SessionRecord&) { remote_charge(w); }, detonate, true},
        {"detonate a timed charge",
         [&](W& w, SessionRecord&) {
             remote_charge(w);
             // The secondary action stays Detonate; only the activation changes, so a charge on a
             // timer cannot be set off by hand.
             w.surface_charge->activation = defs::TimedActivation{};
         },
         detonate, false},
        {"detonate while observing",
         [&](W& w, SessionRecord& r) {
             remote_charge(w);
             // The fixture sets the view to 2, the player's own; any row that leaves it alone acts
             // from there.
             r.view = 1;
         },
         detonate, false},
        {"fire a utility without equipment", [&](W& w, SessionRecord&) { utility(w); }, fire, false},
        {"fire a medical supply",
         [&](W& w, SessionRecord&) {
             utility(w);
             // The supply is the only difference from the row before it, and it turns a utility
             // that never fires into one that does.
             w.supply = defs::MedicalSupplyDef{};
         },
         fire, true},
        {"fire a medical supply while busy",
         [&](W& w, SessionRecord& r) {
             utility(w);
             w.supply = defs::MedicalSupplyDef{};
             r.combat.task_remaining = 1;
         },
         fire, false},
        {"fire a recon station while sprinting when that blocks use",
         [&](W& w, SessionRecord& r) {
             utility(w);
             w.recon = defs::ReconStationDef{};
             // Both the weapon's flag and the sprint are set, because the refusal rests on the two
             // together.
             w.sprint_blocks_use = true;
             r.body.sprinting = true;
         },
         fire, false},
        {"fire a mine with no stock",
         [](W& w, SessionRecord& r) {
             // The same empty magazine stops a mine here but not the rifle in the next row, whose
             // fire request still goes out.
             w.mine = defs::MineDef{};
             r.combat.magazine = {0};
         },
         fire, false},
        {"fire a rifle with no stock", [](W&, SessionRecord& r) { r.combat.magazine = {0}; }, fire, true},
    };
    for (const auto& row : rows) {
        // Each row gets a new session, since an accepted request fills the slot and the setup
        // changes the weapon's definition in place.
        Match t;
        row.setup(t.rifle(), t.r);
        auto sent = row.request(t.s);
        // A refusal by the local rules must not surface as an error, so this holds for the refused
        // rows as well.
        ASSERT_TRUE(sent.ok()) << row.name;
        EXPECT_EQ(*sent, row.sent) << row.name;
        EXPECT_EQ(t.sent<protocol::ActionRequest>().size(), row.sent ? 1u : 0u) << row.name;
    }
}

// The answer to an action: a refused choice keeps the inputs held now
// ignored until released; an applied choice made under the current
// reference becomes the reference's second value; the expected choice it
// confirms is cleared; the id moves on and the line is written.
TEST(PlayerActions, ActionResultsSettleChoices) {
    using protocol::ActionOutcome;
    struct Row {
        const char* name;
        protocol::Action action;
        ActionOutcome outcome;
        std::uint32_t suppressed;
        std::array<std::uint32_t, 2> reference;
    };
    const Row rows[] = {
        {"weapon choice in cooldown", act::ChooseWeapon{0}, ActionOutcome::Cooldown, 0b101, {4, 0}},
        {"weapon choice applied", act::ChooseWeapon{0}, ActionOutcome::Applied, 0, {4, 1}},
        {"tool choice applied", act::SelectTool{0}, ActionOutcome::Applied, 0, {4, 1}},
        {"fire refused", act::Fire{}, ActionOutcome::Empty, 0, {4, 0}},
        {"fire applied", act::Fire{}, ActionOutcome::Applied, 0, {4, 0}},
    };
    for (const auto& row : rows) {
        Match t;
        // The request below carries the same pair, 4 and 0, so it counts as made under the current
        // reference. An applied choice with id 1 then gives {4, 1}; a shot leaves the pair as it
        // was.
        t.r.action_reference = {4, 0};
        // Two inputs are held, bits 0 and 2. The refused weapon choice copies both into the
        // suppressed set, while a refused shot suppresses nothing.
        t.r.held_inputs = 0b101;
        protocol::ActionRequest sent;
        sent.request = 1;
        sent.ack_a = 4;
        sent.ack_b = 0;
        sent.action = row.action;
        t.r.pending_action = sent;
        // Set for every row, the shots included, so that the check for an empty value afterwards
        // proves that the answer cleared it.
        t.r.expected_action = ExpectedAction{{4, 0}, row.action};
        // Drops what the staging may have written, so the count of one below covers the result's
        // line alone.
        t.w.lines.lines.clear();
        // The last two values are the seed and then the hit count; the written line gives them the
        // other way round.
        ASSERT_TRUE(t.s.handle_server_message(protocol::ActionResult{*t.r.session, t.r.transfer, 1, row.outcome, 77, 2})
                        .ok());
        EXPECT_EQ(t.r.suppressed_inputs, row.suppressed) << row.name;
        EXPECT_EQ(t.r.action_reference, row.reference) << row.name;
        EXPECT_FALSE(t.r.expected_action.has_value()) << row.name;
        EXPECT_FALSE(t.r.pending_action.has_value()) << row.name;
        EXPECT_EQ(t.r.next_action_id, 2u) << row.name;
        ASSERT_EQ(t.w.lines.lines.size(), 1u) << row.name;
        EXPECT_EQ(t.w.lines.lines[0], "action result id=1: " +
                                          std::string(protocol::action_outcome_name(row.outcome)) + ", hits=2 seed=77")
            << row.name;
    }
    // A result for another id, or a second acknowledgement of a point
    // action, is dropped.
    Match t;
    protocol::ActionRequest sent;
    sent.request = 1;
    t.r.pending_action = sent;
    // Id 2 does not match the pending id 1. The message is still handled without an error, but the
    // slot stays full and the next id stays at 1, so the true answer can still arrive.
    ASSERT_TRUE(t.s.handle_server_message(protocol::ActionResult{*t.r.session, t.r.transfer, 2, ActionOutcome::Applied, 0, 0})
                    .ok());
    EXPECT_TRUE(t.r.pending_action.has_value());
    EXPECT_EQ(t.r.next_action_id, 1u);
    protocol::TeamSignal point;
    point.sequence = 1;
    t.r.pending_client_input = point;
    const protocol::TeamSignalResult ack{*t.r.session, t.r.transfer, 1, true};
    // Point actions have a slot and an id counter of their own, so this acknowledgement leaves the
    // pending action from above untouched.
    ASSERT_TRUE(t.s.handle_server_message(ack).ok());
    EXPECT_FALSE(t.r.pending_client_input.has_value());
    EXPECT_EQ(t.r.next_client_input_id, 2u);
    // The slot is already empty, so the repeat must not advance the counter to 3, or later ids
    // would skip one.
    ASSERT_TRUE(t.s.handle_server_message(ack).ok());
    EXPECT_EQ(t.r.next_client_input_id, 2u);
}

}  // namespace player_actions_test

namespace player_actions_test {

// While a recording plays, requests are checked and encoded as if live and
// take their pending slot, so that what follows sees the session as the
// recording saw it; nothing leaves the client.
TEST(PlayerActions, DuringPlaybackRequestsTakeTheirSlotAndNothingIsSent) {
    Match t;
    t.r.replay_playing = true;
    // Returns true as it would live, although the sink stays empty: the caller cannot tell
    // playback from the result.
    auto fired = t.s.request_fire(0.25f, 0.0f);
    ASSERT_TRUE(fired.ok());
    EXPECT_TRUE(*fired);
    ASSERT_TRUE(t.r.pending_action.has_value());
    EXPECT_EQ(std::get<protocol::ActionRequest>(*t.r.pending_action).action, protocol::Action(act::Fire{}));
    EXPECT_FALSE(*t.s.request_reload());  // one action in flight, as live
    // Edits have their own slot, so this one is accepted while the shot is still pending.
    auto edit = t.s.send_edit(false, {3, 4, 5}, 0.0f, 0.0f);
    ASSERT_TRUE(edit.ok());
    EXPECT_TRUE(*edit);
    EXPECT_TRUE(t.r.pending_edit.has_value());
    EXPECT_TRUE(t.sink.sent.empty());
    // The encoder's checks still hold: an aim it refuses is an error.
    t.r.pending_edit.reset();
    // The edit slot was emptied just before, so it is the encoder that refuses, since 4.0 lies
    // beyond pi. The message names the offline case, unlike the one for a live send.
    auto refused = t.s.send_edit(false, {3, 4, 5}, 4.0f, 0.0f);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message(), "invalid offline outgoing packet");
    // The slot is taken only once encoding succeeds; a refused edit that filled it would block
    // later edits with no answer to come.
    EXPECT_FALSE(t.r.pending_edit.has_value());
    EXPECT_TRUE(t.sink.sent.empty());
}

}  // namespace player_actions_test
