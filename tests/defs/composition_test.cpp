/*
 * Tests the validation of a client composition, the lookup of its action handles and its canonical
 * JSON. Most cases start from one known-good composition, apply a single change and compare the
 * validator's first refusal, or "ok", with the expected message. A composition carries provider
 * and role tables derived from its modules and definitions, and settle rebuilds these after a
 * change so that a case fails for its own reason. Cases that aim at the tables themselves damage
 * them after settling and skip the rebuild. Boundary tests then add definitions and handles up to
 * and just past their limits.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "defs/canonical.hpp"
#include "defs/composition.hpp"
#include "definition_fixtures.hpp"
#include "presentation_fixtures.hpp"

namespace tovek::defs::composition_test {
namespace {

// Folds success and failure into one string, so a table can expect "ok" or a message in the same
// column.
std::string outcome(const core::Status<>& r) { return r.ok() ? std::string("ok") : r.error().message(); }

// The digit is not checked, which lets cases build malformed hashes from 'B' or 'g' as easily as
// valid ones.
std::string hash_of(char digit) { return "sha256:" + std::string(64, digit); }

// Names the capability that must own a definition. Loadouts belong to the weapons capability; for
// the other kinds the definition's role doubles as the capability id.
std::string owner_of(const Definition& d) {
    if (std::holds_alternative<LoadoutDef>(d)) return "game.weapons";
    return std::string(definition_role(d));
}

// Recomputes the provider table and the role table that the modules imply,
// the way a server composes them.
void settle(ClientComposition& c) {
    // The loop below appends to this table, so entries from an earlier settle would otherwise be
    // doubled.
    c.capabilities.clear();
    for (std::size_t i = 0; i < c.mods.size(); ++i) {
        PublicMod& m = c.mods[i];
        // The set sorts the ids and drops repeats, which the validator requires of a module's
        // capability list.
        std::set<std::string> ids;
        for (const auto& part : active_parts(m)) {
            for (const auto& cap : *part.provides) {
                ids.insert(cap.id);
                // Modules are visited in order, so the indices under a capability ascend: one
                // provided by both modules gets 0 and then 1.
                c.capabilities[cap.id].push_back(i);
            }
        }
        m.capabilities.assign(ids.begin(), ids.end());
    }
    // Roles are gathered in a local table and copied over at the end. A failed assertion returns
    // from this function early and leaves the composition's previous roles in place.
    AssetRoleTable table;
    for (const auto& m : c.mods) {
        for (const auto& part : active_parts(m)) {
            for (const auto& p : *part.roles) {
                for (const auto& name : expand_role_pattern(p, c.definitions)) {
                    ASSERT_TRUE(add_asset_role(table, name, p.kind).ok());
                }
            }
        }
    }
    // Beyond the patterns that modules declare, weapons, supplies and targets imply model roles of
    // their own. A kind clash with a declared pattern would surface here.
    ASSERT_TRUE(add_weapon_model_roles(table, c.definitions).ok());
    ASSERT_TRUE(add_supply_model_roles(table, c.definitions).ok());
    ASSERT_TRUE(add_target_model_roles(table, c.definitions).ok());
    c.roles.clear();
    for (const auto& [name, kind] : table.roles) c.roles.emplace(name, kind);
}

// Builds the baseline with two enabled modules: the first owns the fixture definitions and the
// rich presentation, the second is small. Cases rely on this order, since provider indices and
// action numbers follow from it.
ClientComposition valid_composition() {
    ClientComposition c;
    c.presentation = std::string(kPresentationContract);
    c.definitions = fixtures::composition();
    PublicMod base;
    base.hash = hash_of('a');
    base.enabled = true;
    Declaration& d = base.metadata;
    d.id = "acme.jets/1";
    // Starts from capabilities that the presentation and lifecycle need, then adds the owner of
    // each definition. The set keeps an owner shared by several definitions from being provided
    // twice.
    std::set<std::string> owners{"game.markers", "game.team_signals", "game.player_lifecycle"};
    for (const auto& def : c.definitions) owners.insert(owner_of(def));
    // The true flag makes the capability exclusive: no other module may provide it, and named
    // definitions need such an owner.
    for (const auto& id : owners) d.provides.push_back({id, true});
    d.clock_labels = {"alive", "dead"};
    d.roles = {RolePattern{"weapon.{id}.fire_sound", std::string("game.weapons"), WeaponClass::Firearm,
                           AssetKind::Audio},
               RolePattern{"player.head.model", std::nullopt, std::nullopt, AssetKind::Model}};
    d.presentation = testing::rich_presentation();
    // Added after the fixture's own actions, so it is numbered behind them. The jetpack cases
    // depend on this action.
    d.presentation.actions.push_back({"fly", "Fly", std::nullopt});
    PublicMod extra;
    extra.hash = hash_of('b');
    extra.enabled = true;
    extra.metadata.id = "acme.extra/1";
    // Composable, unlike the base module's capabilities, so a second module may provide it too.
    extra.metadata.provides = {{"server.kick", false}};
    extra.metadata.presentation.actions = {{"wave", "Wave", std::nullopt}};
    c.mods = {base, extra};
    settle(c);
    return c;
}

struct Case {
    const char* what;
    // Receives a fresh valid composition for its case, so changes never carry over from one case
    // to the next.
    std::function<void(ClientComposition&)> change;
    const char* message;
    // Must be false when the case damages a derived table by hand, because settle would repair the
    // damage before validation. It is also false where settle's own assertions would fail on the
    // conflict under test.
    bool resettle = true;  // recompute the tables after the change
};

// These return references into the module list, so they are valid only while that list is neither
// resized nor cleared.
Declaration& base(ClientComposition& c) { return c.mods[0].metadata; }
Declaration& extra(ClientComposition& c) { return c.mods[1].metadata; }

TEST(Composition, ValidCompositionPasses) {
    const ClientComposition c = valid_composition();
    EXPECT_EQ(outcome(validate_public_composition(c)), "ok");
    // Only the second module provides this capability, so its index alone is listed.
    EXPECT_EQ(c.capabilities.at("server.kick"), std::vector<std::uint64_t>{1});
}

TEST(Composition, RefusedAndAcceptedChanges) {
    const std::vector<Case> cases = {
        {"other contract", [](ClientComposition& c) { c.presentation = "tovek.game.presentation/74"; },
         "unsupported or oversized public composition"},
        {"no mods", [](ClientComposition& c) { c.mods.clear(); }, "unsupported or oversized public composition"},
        {"version 2", [](ClientComposition& c) { c.version = 2; }, "unsupported or oversized public composition"},
        {"invalid declaration", [](ClientComposition& c) { extra(c).version = 0; },
         "invalid public declaration identity/version/size"},
        {"upper-case hash digits", [](ClientComposition& c) { c.mods[1].hash = hash_of('B'); },
         "invalid public module selection"},
        {"upper-case hash prefix", [](ClientComposition& c) { c.mods[1].hash = "SHA256:" + std::string(64, 'b'); },
         "invalid public module selection"},
        {"same declaration id", [](ClientComposition& c) { extra(c).id = base(c).id; },
         "invalid public module selection"},
        {"features but none selected",
         [](ClientComposition& c) {
             // The capability moves into a feature, but the module selects none. Declaring
             // features without choosing one is refused.
             extra(c).features = {{"f", extra(c).provides, {}, {}}};
             extra(c).provides.clear();
         },
         "invalid public module selection"},
        {"feature selected",
         [](ClientComposition& c) {
             // Selecting f is enough; g stays unselected without harm. The capability now reaches
             // the tables through the chosen feature.
             extra(c).features = {{"f", extra(c).provides, {}, {}}, {"g", {}, {}, {}}};
             extra(c).provides.clear();
             c.mods[1].features = {"f"};
         },
         "ok"},
        {"unknown feature selected",
         [](ClientComposition& c) {
             extra(c).features = {{"f", extra(c).provides, {}, {}}};
             extra(c).provides.clear();
             c.mods[1].features = {"g"};
         },
         "invalid public module selection"},
        {"disabled module selecting a feature",
         [](ClientComposition& c) {
             extra(c).features = {{"f", extra(c).provides, {}, {}}};
             extra(c).provides.clear();
             c.mods[1].enabled = false;
             c.mods[1].features = {"f"};
         },
         "invalid public module selection"},
        {"disabled module listing a capability",
         [](ClientComposition& c) {
             // Settling while the module is still enabled fills in its capability list. Disabling
             // it afterwards leaves that list stale, which is the fault under test, and the
             // provider entry is erased to match the disabled state.
             settle(c);
             c.mods[1].enabled = false;
             c.capabilities.erase("server.kick");
         },
         "invalid public module selection", false},
        {"capabilities out of order",
         [](ClientComposition& c) {
             settle(c);
             // The ids were sorted by settle, so swapping the first two breaks only the order; the
             // set of capabilities is unchanged.
             std::swap(c.mods[0].capabilities[0], c.mods[0].capabilities[1]);
         },
         "inconsistent public module capabilities", false},
        {"capability repeated",
         [](ClientComposition& c) {
             settle(c);
             c.mods[1].capabilities.push_back("server.kick");
         },
         "inconsistent public module capabilities", false},
        {"capability missing",
         [](ClientComposition& c) {
             settle(c);
             c.mods[1].capabilities.clear();
         },
         "inconsistent public module capabilities", false},
        {"shared composable capability",
         [](ClientComposition& c) { base(c).provides.push_back({"server.kick", false}); }, "ok"},
        {"exclusive in one, composable in the other",
         [](ClientComposition& c) { base(c).provides.push_back({"my.thing", true}); extra(c).provides.push_back({"my.thing", false}); },
         "conflicting public providers"},
        {"exclusive twice", [](ClientComposition& c) { extra(c).provides.push_back({"game.teams", true}); },
         "conflicting public providers"},
        {"announcement without markers",
         [](ClientComposition& c) {
             // The announcement stays in the base presentation while the capability that must
             // accompany it is withdrawn.
             std::erase_if(base(c).provides, [](const Capability& cap) { return cap.id == "game.markers"; });
         },
         "public objective announcement lacks owner"},
        {"signals without owner",
         [](ClientComposition& c) {
             // The base module provides the team signals capability, but that does not cover
             // signals presented by another module.
             extra(c).presentation.signals = {{"go", "Go", SignalGlyph::Alert, SignalIntent::Attention}};
         },
         "public team signal presentation lacks owner"},
        {"owner without signals",
         [](ClientComposition& c) { base(c).presentation.signals.clear(); },
         "public team signal presentation lacks owner"},
        {"provider table differs",
         [](ClientComposition& c) {
             settle(c);
             // Points at the base module instead of the second one, so the key is right and only
             // the provider is wrong.
             c.capabilities["server.kick"] = {0};
         },
         "inconsistent public provider table", false},
        {"extra provider table key",
         [](ClientComposition& c) {
             settle(c);
             // Even a key with no providers counts as a difference from the expected table.
             c.capabilities["server.ban"] = {};
         },
         "inconsistent public provider table", false},
        {"named weapon shadows a weapon",
         [](ClientComposition& c) { c.definitions.push_back(NamedDef{"game.weapons", "rifle", "Rifle"}); },
         "duplicate or unowned public definition"},
        {"a repeat before an invalid definition",
         [](ClientComposition& c) {
             // The baseline already has a weapon called rifle. Both faults are present, and the
             // one earlier in the list decides the message.
             c.definitions.push_back(NamedDef{"game.weapons", "rifle", "Rifle"});
             c.definitions.push_back(NamedDef{"game.weapons", "", "Nameless"});
         },
         "duplicate or unowned public definition"},
        {"an invalid definition before a repeat",
         [](ClientComposition& c) {
             // The same faults in the opposite order: now the invalid definition is met first, and
             // its message wins.
             c.definitions.push_back(NamedDef{"game.weapons", "", "Nameless"});
             c.definitions.push_back(NamedDef{"game.weapons", "rifle", "Rifle"});
             c.definitions.push_back(NamedDef{"game.weapons", "rifle", "Rifle"});
         },
         "invalid definition ID or label"},
        {"unowned named system",
         [](ClientComposition& c) { c.definitions.push_back(NamedDef{"game.nobody", "x", "X"}); },
         "duplicate or unowned public definition"},
        {"composable named system",
         [](ClientComposition& c) {
             // Both modules now provide the capability, but only as composable, and a named
             // definition needs an exclusive owner.
             c.definitions.push_back(NamedDef{"server.kick", "x", "X"});
             base(c).provides.push_back({"server.kick", false});
         },
         "duplicate or unowned public definition"},
        {"loadout and weapon share an id",
         [](ClientComposition& c) {
             // Loadouts and weapons share an owner, yet their ids are kept apart, so a loadout may
             // be called rifle alongside the weapon.
             for (auto& d : c.definitions) {
                 if (auto* l = std::get_if<LoadoutDef>(&d); l && l->id == "sniper") l->id = "rifle";
             }
         },
         "ok"},
        {"second movement",
         [](ClientComposition& c) {
             MovementDef m = fixtures::first_of<MovementDef>();
             // The new id rules out a duplicate refusal, leaving the count of movement definitions
             // as the only fault.
             m.id = "movement2";
             c.definitions.push_back(m);
         },
         "public definition count exceeds representation"},
        {"255 teams",
         [](ClientComposition& c) {
             // Together with the teams already in the fixtures, these 253 make the 255 of the case
             // name, which is one too many.
             for (int i = 0; i < 253; ++i) c.definitions.push_back(TeamDef{"t" + std::to_string(i), "T", {}});
         },
         "public definition count exceeds representation"},
        {"loadout too fast",
         [](ClientComposition& c) {
             for (auto& d : c.definitions) {
                 // Only the soldier loadout is changed, and the message has to name it.
                 if (auto* l = std::get_if<LoadoutDef>(&d); l && l->id == "soldier") l->speed_multiplier = 100;
             }
         },
         "loadout soldier exceeds movement bounds"},
        {"targeted jetpack action",
         [](ClientComposition& c) {
             for (auto& a : base(c).presentation.actions) {
                 // Giving the action a target is enough to make it unusable for a jetpack,
                 // although the handle still resolves.
                 if (a.id == "fly") a.target = ActionTarget::Point;
             }
         },
         "jetpack requires an admitted non-targeted held action"},
        {"jetpack action of a disabled module",
         [](ClientComposition& c) {
             for (auto& d : c.definitions) {
                 // Points each jetpack at the second module's action before that module is
                 // disabled, so the handle names an action that is no longer active.
                 if (auto* w = std::get_if<Box<WeaponDef>>(&d); w && (*w)->jetpack) (*w)->jetpack->action = "mod.acme.extra/1.wave";
             }
             c.mods[1].enabled = false;
             // With nothing provided, settle has no capability to list for the disabled module, so
             // the refusal can only concern the action.
             extra(c).provides.clear();
         },
         "jetpack requires an admitted non-targeted held action"},
        {"jetpack action of the other module",
         [](ClientComposition& c) {
             for (auto& d : c.definitions) {
                 // The same handle as in the case before, but with its module enabled: a jetpack
                 // may use another module's action.
                 if (auto* w = std::get_if<Box<WeaponDef>>(&d); w && (*w)->jetpack) (*w)->jetpack->action = "mod.acme.extra/1.wave";
             }
         },
         "ok"},
        {"damage policy capability without definition",
         [](ClientComposition& c) {
             // The base module's capabilities were fixed when the baseline was built, so the one
             // for damage policy stays behind without its definition.
             std::erase_if(c.definitions, [](const Definition& d) { return payload_if<DamagePolicy>(d) != nullptr; });
         },
         "missing public system definition"},
        {"environment capability without definition",
         [](ClientComposition& c) {
             std::erase_if(c.definitions, [](const Definition& d) { return payload_if<EnvironmentDef>(d) != nullptr; });
         },
         "missing public environment definition"},
        {"pattern conflicts with a model role",
         [](ClientComposition& c) {
             settle(c);
             // The base module already declares this name as a model. Settling again would trip
             // the assertion in settle, so the tables are left as they were before the clash.
             extra(c).roles = {RolePattern{"player.head.model", std::nullopt, std::nullopt, AssetKind::Audio}};
         },
         "invalid or conflicting public role", false},
        {"pattern repeated in another module",
         [](ClientComposition& c) { extra(c).roles = base(c).roles; }, "ok"},
        {"weapon view model missing from roles",
         [](ClientComposition& c) {
             settle(c);
             c.roles.erase("weapon.rifle.model");
             bool erased = false;
             for (auto it = c.roles.begin(); it != c.roles.end() && !erased; ++it) {
                 if (it->first.starts_with("weapon.rifle.") && it->second == AssetKind::Model) {
                     c.roles.erase(it);
                     erased = true;
                 }
             }
             ASSERT_TRUE(erased);
         },
         "public role set differs from declarations", false},
        {"role of the wrong kind",
         [](ClientComposition& c) {
             settle(c);
             // The names still match exactly; only the kind differs, so the comparison has to
             // cover kinds as well.
             c.roles["player.head.model"] = AssetKind::Audio;
         },
         "public role set differs from declarations", false},
        // Names the composition does not declare still meet every later
        // rule: the refusal that comes first is the one given.
        {"undeclared role then the same name of the other kind",
         [](ClientComposition& c) {
             settle(c);
             // The name is absent from the role table, which is a fault too, but the clash between
             // the two kinds is the one reported.
             extra(c).roles = {RolePattern{"acme.unlisted", std::nullopt, std::nullopt, AssetKind::Model},
                               RolePattern{"acme.unlisted", std::nullopt, std::nullopt, AssetKind::Audio}};
         },
         "invalid or conflicting public role", false},
        {"undeclared audio role that a weapon models",
         [](ClientComposition& c) {
             settle(c);
             // Removing the role makes the pattern below undeclared. The assertion makes sure that
             // the name existed, so the case cannot pass on a misspelled one.
             ASSERT_EQ(c.roles.erase("weapon.rifle.sight"), 1u);
             // As a pattern alone this is accepted; the clash appears when the rifle contributes
             // the same name as a model, hence a different message from the case before.
             extra(c).roles = {RolePattern{"weapon.rifle.sight", std::nullopt, std::nullopt, AssetKind::Audio}};
         },
         "incompatible content role types: weapon.rifle.sight", false},
        {"undeclared malformed loadout roles, the first in name order named",
         [](ClientComposition& c) {
             settle(c);
             // The b role is declared first, yet the expected message names a, so the check
             // follows name order and not declaration order.
             extra(c).roles = {RolePattern{"player.loadout.b.feet.model", std::nullopt, std::nullopt, AssetKind::Model},
                               RolePattern{"player.loadout.a.feet.model", std::nullopt, std::nullopt, AssetKind::Model}};
         },
         "invalid loadout player model role: player.loadout.a.feet.model", false},
        {"32 actions", [](ClientComposition& c) {
             // The limit applies to both modules together, so the loop counts both while filling
             // only the second. Using its current size in the id keeps the new names distinct.
             while (base(c).presentation.actions.size() + extra(c).presentation.actions.size() < 32) {
                 extra(c).presentation.actions.push_back({"a" + std::to_string(extra(c).presentation.actions.size()), "A", std::nullopt});
             }
         }, "ok"},
        {"33 actions", [](ClientComposition& c) {
             // One action more than the accepted case above, which fixes the limit at 32.
             while (base(c).presentation.actions.size() + extra(c).presentation.actions.size() < 33) {
                 extra(c).presentation.actions.push_back({"a" + std::to_string(extra(c).presentation.actions.size()), "A", std::nullopt});
             }
         }, "public handles exceed representation"},
        {"255 channels", [](ClientComposition& c) {
             // Refused at 255; the later table shows that 254 channels still pass.
             while (base(c).presentation.channels.size() + extra(c).presentation.channels.size() < 255) {
                 extra(c).presentation.channels.push_back({"c" + std::to_string(extra(c).presentation.channels.size()), "C", false});
             }
         }, "public handles exceed representation"},
        {"chat command in both modules",
         [](ClientComposition& c) { extra(c).presentation.commands = {testing::valid_command()}; },
         "conflicting chat command names"},
        {"phase in both modules", [](ClientComposition& c) { extra(c).presentation.ui.phase = PhaseUi{"a", "b", "c"}; },
         "conflicting public presentation owners"},
        {"phase here, scoreboard there",
         [](ClientComposition& c) {
             // Ownership is settled piece by piece: one module may keep the phase display while
             // another takes over the scoreboard.
             base(c).presentation.ui.scoreboard.reset();
             extra(c).presentation.ui.scoreboard = ScoreboardUi{"K", "D", false};
         },
         "ok"},
        {"title in both", [](ClientComposition& c) { extra(c).presentation.ui.title = "T"; },
         "conflicting public presentation owners"},
        {"empty title in one",
         [](ClientComposition& c) {
             // An empty title counts as no claim, so two of them do not conflict.
             base(c).presentation.ui.title = "";
             extra(c).presentation.ui.title = "";
         },
         "ok"},
        {"two air elements",
         [](ClientComposition& c) { extra(c).presentation.ui.elements = {HudElement{hud::Air{"Air"}}}; },
         "conflicting public presentation owners"},
        {"player black key twice", [](ClientComposition& c) { extra(c).presentation.player_black_key = true; },
         "conflicting public presentation owners"},
        // Every other singular piece, claimed by a second module.
        {"palette in both", [](ClientComposition& c) { extra(c).presentation.palette = base(c).presentation.palette; },
         "conflicting public presentation owners"},
        {"terrain effects in both",
         [](ClientComposition& c) { extra(c).presentation.terrain_effects = base(c).presentation.terrain_effects; },
         "conflicting public presentation owners"},
        {"markers in both", [](ClientComposition& c) { extra(c).presentation.ui.markers = base(c).presentation.ui.markers; },
         "conflicting public presentation owners"},
        {"selection in both",
         [](ClientComposition& c) { extra(c).presentation.ui.selection = base(c).presentation.ui.selection; },
         "conflicting public presentation owners"},
        {"scoreboard in both",
         [](ClientComposition& c) { extra(c).presentation.ui.scoreboard = base(c).presentation.ui.scoreboard; },
         "conflicting public presentation owners"},
        {"death view in both",
         [](ClientComposition& c) { extra(c).presentation.ui.death_view = base(c).presentation.ui.death_view; },
         "conflicting public presentation owners"},
        {"control points in both",
         [](ClientComposition& c) { extra(c).presentation.ui.control_points = base(c).presentation.ui.control_points; },
         "conflicting public presentation owners"},
        {"two loadout elements",
         [](ClientComposition& c) { extra(c).presentation.ui.elements = {HudElement{hud::Loadout{"H", "A", "B", "P"}}}; },
         "conflicting public presentation owners"},
    };
    for (const auto& c : cases) {
        // Rebuilt for each case. The change comes first, then the optional settle, then
        // validation, so that derived tables reflect the change.
        ClientComposition comp = valid_composition();
        c.change(comp);
        if (c.resettle) settle(comp);
        EXPECT_EQ(outcome(validate_public_composition(comp)), c.message) << c.what;
    }
}

// Adds definitions until the list holds `total` of the kind that `make`
// builds (make(i) gives the i-th new one).
template <class Make>
void fill_to(ClientComposition& c, std::size_t total, Make make) {
    using T = decltype(make(std::size_t{0}));
    // The total covers definitions already present, so a count is taken first. New ones are
    // numbered from 0 whatever that count is, and nothing is added if the total is already
    // reached.
    std::size_t have = 0;
    for (const Definition& d : c.definitions) have += payload_if<T>(d) != nullptr;
    for (std::size_t i = 0; have < total; ++i, ++have) c.definitions.push_back(make(i));
}

// Copies the first fixture of a kind under a new id, so that a refusal is about the count and not
// about a duplicate.
template <class T>
void add_second(ClientComposition& c) {
    T copy = fixtures::first_of<T>();
    copy.id += "2";
    // Environments are stored boxed in the definition list while the other kinds passed here go in
    // directly, so the choice has to be made at compile time.
    if constexpr (std::is_same_v<T, EnvironmentDef>) {
        c.definitions.push_back(Box<EnvironmentDef>(std::move(copy)));
    } else {
        c.definitions.push_back(std::move(copy));
    }
}

void add_events(ClientComposition& c, std::size_t total) {
    // Only the base module's events are counted, which gives the right total because the second
    // module starts with none.
    std::size_t have = base(c).presentation.events.size();
    for (std::size_t i = 0; have < total; ++i, ++have) {
        EventDef e;
        e.id = "e" + std::to_string(i);
        extra(c).presentation.events.push_back(std::move(e));
    }
}

// Pairs of cases stand on both sides of a limit. Weapons pass at 255 and fail at 256, control
// points pass at 65535 and fail at 65536, and events pass at 65536 and fail at 65537, since
// handles counted from 0 still fit 16 bits there.
TEST(Composition, DefinitionCountsHandlesAndHashDigits) {
    const char* kCount = "public definition count exceeds representation";
    const Case cases[] = {
        {"second resource bank", [](ClientComposition& c) { add_second<ResourceBankDef>(c); }, kCount},
        {"second environment", [](ClientComposition& c) { add_second<EnvironmentDef>(c); }, kCount},
        {"second terrain", [](ClientComposition& c) { add_second<TerrainDef>(c); }, kCount},
        {"second humanoid", [](ClientComposition& c) { add_second<HumanoidDef>(c); }, kCount},
        {"second navigation", [](ClientComposition& c) { add_second<Navigation>(c); }, kCount},
        {"second damage policy", [](ClientComposition& c) { add_second<DamagePolicy>(c); }, kCount},
        {"255 weapons",
         [](ClientComposition& c) {
             fill_to(c, 255, [](std::size_t i) {
                 WeaponDef w = fixtures::spade();
                 // Copies of one weapon need their own ids, or they would be refused as duplicates
                 // before the count mattered.
                 w.id = "s" + std::to_string(i);
                 return Box<WeaponDef>(std::move(w));
             });
         },
         "ok"},
        {"256 weapons",
         [](ClientComposition& c) {
             fill_to(c, 256, [](std::size_t i) {
                 WeaponDef w = fixtures::spade();
                 w.id = "s" + std::to_string(i);
                 return Box<WeaponDef>(std::move(w));
             });
         },
         kCount},
        {"65535 control points",
         [](ClientComposition& c) {
             fill_to(c, 65535, [](std::size_t i) {
                 return ControlPointDef{"p" + std::to_string(i), "P", RelativeSite{{0.5f, 0.5f}}, 0, 1, 1, {}};
             });
         },
         "ok"},
        {"65536 control points",
         [](ClientComposition& c) {
             fill_to(c, 65536, [](std::size_t i) {
                 return ControlPointDef{"p" + std::to_string(i), "P", RelativeSite{{0.5f, 0.5f}}, 0, 1, 1, {}};
             });
         },
         kCount},
        {"65536 loadouts",
         [](ClientComposition& c) {
             fill_to(c, 65536, [](std::size_t i) {
                 // Each new loadout carries the fixture's rifle, so its weapon reference resolves.
                 return LoadoutDef{"l" + std::to_string(i), "L", std::nullopt, 100, 0, 1, {{"rifle", {}, {}}}};
             });
         },
         kCount},
        {"65536 events", [](ClientComposition& c) { add_events(c, 65536); }, "ok"},
        {"65537 events", [](ClientComposition& c) { add_events(c, 65537); }, "public handles exceed representation"},
        {"254 channels", [](ClientComposition& c) {
             while (base(c).presentation.channels.size() + extra(c).presentation.channels.size() < 254) {
                 extra(c).presentation.channels.push_back({"c" + std::to_string(extra(c).presentation.channels.size()), "C", false});
             }
         }, "ok"},
        {"hash of zeros", [](ClientComposition& c) { c.mods[1].hash = hash_of('0'); }, "ok"},
        {"hash of nines", [](ClientComposition& c) { c.mods[1].hash = hash_of('9'); }, "ok"},
        {"hash of f", [](ClientComposition& c) { c.mods[1].hash = hash_of('f'); }, "ok"},
        {"hash of g", [](ClientComposition& c) { c.mods[1].hash = hash_of('g'); }, "invalid public module selection"},
        {"hash one digit short", [](ClientComposition& c) { c.mods[1].hash.pop_back(); }, "invalid public module selection"},
    };
    for (const auto& c : cases) {
        ClientComposition comp = valid_composition();
        c.change(comp);
        if (c.resettle) settle(comp);
        EXPECT_EQ(outcome(validate_public_composition(comp)), c.message) << c.what;
    }
}

TEST(Composition, OnlyWeaponIsAJetpack) {
    ClientComposition c;
    c.presentation = std::string(kPresentationContract);
    // The jetpack is the only weapon, so there is no hand tool to select, and the first validation
    // refuses it.
    c.definitions = {Box<WeaponDef>(fixtures::jetpack())};
    PublicMod m;
    m.hash = hash_of('c');
    m.enabled = true;
    m.metadata.id = "acme.jets/1";
    m.metadata.provides = {{"game.weapons", true}};
    m.metadata.presentation.actions = {{"fly", "Fly", std::nullopt}};
    c.mods = {m};
    settle(c);
    EXPECT_EQ(outcome(validate_public_composition(c)), "equipment requires a selectable hand tool");
    c.definitions.push_back(Box<WeaponDef>(fixtures::rifle()));
    WeaponDef second = fixtures::jetpack();
    // A separate id avoids the duplicate check, so that the second jetpack itself is what gets
    // refused.
    second.id = "jetpack2";
    c.definitions.push_back(Box<WeaponDef>(second));
    // Weapons contribute model roles, so the tables must be rebuilt after each change to the
    // definitions.
    settle(c);
    EXPECT_EQ(outcome(validate_public_composition(c)), "unprofiled equipment carries multiple jetpacks");
    // Removes the second jetpack again. One jetpack beside the rifle is accepted, which shows that
    // the rifle was the missing piece.
    c.definitions.pop_back();
    settle(c);
    EXPECT_EQ(outcome(validate_public_composition(c)), "ok");
}

TEST(Composition, SignalHandlesAcrossActivePresentations) {
    ClientComposition c;
    c.presentation = std::string(kPresentationContract);
    PublicMod m;
    m.hash = hash_of('d');
    m.enabled = true;
    // The capability comes from this selected feature and not from the module's own declaration,
    // and it still covers the signals that the module presents itself.
    m.features = {"signals"};
    m.metadata.id = "acme.signals/1";
    m.metadata.features = {{"signals", {{"game.team_signals", true}}, {}, {}}};
    // Exactly 65536 signals, the full range of a 16-bit handle, so the next one added anywhere
    // must overflow.
    for (int i = 0; i < 65536; ++i) {
        m.metadata.presentation.signals.push_back({"s" + std::to_string(i), "S", SignalGlyph::Chevron, SignalIntent::Attack});
    }
    c.mods = {m};
    settle(c);
    EXPECT_EQ(outcome(validate_public_composition(c)), "ok");
    // Adds a single signal through the feature's presentation, making 65537 across the two. No
    // settle is needed, because signals feed neither the provider table nor the role table.
    c.mods[0].metadata.features[0].presentation.signals = {{"s0", "S", SignalGlyph::Chevron, SignalIntent::Attack}};
    EXPECT_EQ(outcome(validate_public_composition(c)), "public team signal handles exceed representation");
}

TEST(Composition, PlayerLifecycleAndActionIndex) {
    ClientComposition c = valid_composition();
    // These are the clock labels declared by the base module, in their declared order.
    EXPECT_EQ(c.player_lifecycle(), (std::vector<std::string>{"alive", "dead"}));
    // Actions are numbered across modules in list order: the base module's three take 0 to 2, and
    // the second module's first continues at 3.
    EXPECT_EQ(c.public_action_index("mod.acme.jets/1.push"), std::optional<std::uint8_t>(0));
    EXPECT_EQ(c.public_action_index("mod.acme.jets/1.mark"), std::optional<std::uint8_t>(1));
    EXPECT_EQ(c.public_action_index("mod.acme.jets/1.fly"), std::optional<std::uint8_t>(2));
    EXPECT_EQ(c.public_action_index("mod.acme.extra/1.wave"), std::optional<std::uint8_t>(3));
    // The action exists, but in the other module; the handle has to match module and action
    // together.
    EXPECT_EQ(c.public_action_index("mod.acme.extra/1.push"), std::nullopt);
    c.mods[0].enabled = false;
    // Actions of a disabled module are skipped, so wave moves from 3 to 0. An index is only
    // meaningful for one particular selection of modules.
    EXPECT_EQ(c.public_action_index("mod.acme.extra/1.wave"), std::optional<std::uint8_t>(0));
    c.capabilities.erase("game.player_lifecycle");
    // The labels are still declared, but without a provider entry for the capability they are not
    // used.
    EXPECT_TRUE(c.player_lifecycle().empty());
}

TEST(Composition, ActionIndexMatchesWholeHandlesAmongTheFirst256) {
    const auto module = [](std::string id, std::vector<std::string> actions) {
        PublicMod m;
        // Must be set, since actions of disabled modules get no index.
        m.enabled = true;
        m.metadata.id = std::move(id);
        for (std::string& a : actions) m.metadata.presentation.actions.push_back(ActionDef{std::move(a), "", std::nullopt});
        return m;
    };
    ClientComposition c;
    // "mod.a.b.c" is both a's "b.c" and a.b's "c": the first in the walk.
    c.mods = {module("a", {"b.c", "x"}), module("a.b", {"c", "x"}), module("ab", {"x"})};
    // Numbering runs through the modules: a takes 0 and 1, a.b takes 2 and 3, ab takes 4. The
    // handles without an index are near misses, such as a bare module prefix, a missing or altered
    // "mod." and a trailing dot.
    const struct {
        std::string_view handle;
        std::optional<std::uint8_t> index;
    } cases[] = {
        {"mod.a.b.c", 0}, {"mod.a.x", 1},    {"mod.a.b.x", 3},  {"mod.ab.x", 4},  {"mod.a.b", std::nullopt},
        {"mod.a.", std::nullopt}, {"mod.ab", std::nullopt}, {"mod.abx", std::nullopt}, {"mod.a.b.c.", std::nullopt},
        {"mods.a.x", std::nullopt}, {"a.x", std::nullopt},  {"", std::nullopt},
    };
    for (const auto& k : cases) EXPECT_EQ(c.public_action_index(k.handle), k.index) << k.handle;
    // With a.b first, its c now answers the ambiguous handle at 0, and a's x moves from 1 to 3
    // behind both of a.b's actions.
    std::swap(c.mods[0], c.mods[1]);
    EXPECT_EQ(c.public_action_index("mod.a.b.c"), std::optional<std::uint8_t>(0));
    EXPECT_EQ(c.public_action_index("mod.a.x"), std::optional<std::uint8_t>(3));
    // Past the 256th action nothing is numbered, a repeat of an earlier
    // handle included.
    std::vector<std::string> many;
    for (int i = 0; i < 300; ++i) many.push_back("a" + std::to_string(i));
    // Repeats the first name at position 300, where it can have no number of its own.
    many.push_back("a0");
    c.mods = {module("m", many)};
    // 255 is the largest value the returned std::uint8_t can hold, so a256 must yield nothing and
    // not wrap to 0.
    EXPECT_EQ(c.public_action_index("mod.m.a255"), std::optional<std::uint8_t>(255));
    EXPECT_EQ(c.public_action_index("mod.m.a256"), std::nullopt);
    EXPECT_EQ(c.public_action_index("mod.m.a299"), std::nullopt);
    // The lookup settles on the first match, so the late repeat does not hide the original.
    EXPECT_EQ(c.public_action_index("mod.m.a0"), std::optional<std::uint8_t>(0));
}

TEST(Composition, CanonicalText) {
    ClientComposition c;
    c.presentation = std::string(kPresentationContract);
    PublicMod m;
    m.hash = hash_of('a');
    m.metadata.id = "a.b/1";
    m.capabilities = {"x.y"};
    m.features = {"f"};
    m.enabled = true;
    c.mods = {m};
    // The composition is only rendered, not validated, so the table may list a module 1 that does
    // not exist. It shows how several indices are written.
    c.capabilities = {{"x.y", {0, 1}}};
    // Given with b before a, while the expected text has a first: the output is in name order.
    c.roles = {{"b.model", AssetKind::Model}, {"a.sound", AssetKind::Audio}};
    // The module's metadata is spliced in from its own canonical text, so this test fixes the
    // surrounding layout without repeating the form of a declaration.
    EXPECT_EQ(canonical_json_text(c), R"({"version":1,"presentation":"tovek.game.presentation/73","mods":[{"hash":")" +
                                     hash_of('a') + R"(","metadata":)" + canonical_json_text(m.metadata) +
                                     R"(,"capabilities":["x.y"],"features":["f"],"enabled":true}],)"
                                     R"("capabilities":{"x.y":[0,1]},"definitions":[],)"
                                     R"("roles":{"a.sound":"audio","b.model":"model"}})");
}

}  // namespace
}  // namespace tovek::defs::composition_test
