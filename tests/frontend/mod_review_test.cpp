// The client-mods screens' logic: the rows of the mods list, whether a
// choice of mods can run, the policy an approval gives, and the texts of
// a mod's details and settings.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/mods/mod_review.hpp"
#include "frontend/mods/mod_texts.hpp"

namespace tovek::frontend::mod_review_test {
namespace {

using Schema = defs::ClientConfigSchema;

// Checks the way from approvals to a runnable set of mods, and the texts shown along it. Small
// builders make declarations, offers and grants whose hashes repeat one character, so a hash can
// stand for a file without real bytes behind it. Policy, server offers and library are merged into
// rows, and the rows then go with a policy and offers into the resolver, which gives a plan or a
// message; a few cases mismatch them on purpose. The other tests cover the policy after an
// approval, wrapping, detail lines and typed settings.
std::string hash_of(char c) { return "sha256:" + std::string(64, c); }

// The contract and the permission are the ones grant() approves, so a declaration and a grant
// built with the same id agree unless a test changes one of them. No settings are declared here,
// which the unknown-key case relies on.
defs::ClientMetadata declaration(std::string id, std::vector<std::string> dependencies = {}) {
    defs::ClientMetadata d;
    d.info.name = "mod";
    d.info.title = "Mod";
    d.abi = 1;
    d.id = std::move(id);
    d.label = "Mod";
    d.contract = "example.arena/1";
    d.presentation = "tovek.game.presentation/73";
    d.permissions = {defs::ClientPermission::PublicMatch};
    d.dependencies = std::move(dependencies);
    d.memory_pages = 1;
    return d;
}

// The hash is chosen freely and not computed from the declaration, so two offers can share a hash
// and still differ, as the two offers of example.a/1 do in the rows test.
defs::Component offer(std::string id, char hash, std::vector<std::string> dependencies = {}, bool required = false) {
    return defs::Component{hash_of(hash), declaration(std::move(id), std::move(dependencies)), required, std::nullopt, {}};
}

// Has no local path and no settings. The tests hand the library over ready-made, so no file has to
// exist for a grant.
settings::Grant grant(std::string id, char hash) {
    return settings::Grant{std::move(id), hash_of(hash), "example.arena/1", {defs::ClientPermission::PublicMatch},
                           std::nullopt, {}};
}

template <class R>
std::string text_of(const R& r) {
    // Success becomes a fixed word, so a table can hold the expected message and the expected
    // success in the same string column.
    return r.ok() ? std::string("(ok)") : r.error().message();
}

// Shortens a plan to id@digit, where substr(7, 1) skips the seven characters of "sha256:" and
// takes the first hash digit, as in example.b/1@2. The plan's order is kept, so the tests also
// check that dependencies come first. A failed plan gives an empty list.
std::vector<std::string> plan_ids(const core::Result<defs::ClientPlan>& plan) {
    std::vector<std::string> out;
    if (plan.ok()) {
        for (const auto& c : plan->components) out.push_back(c.metadata.id + "@" + c.hash.substr(7, 1));
    }
    return out;
}

TEST(ClientModRows, OffersAndApprovalsInIdThenHashOrder) {
    defs::ClientMetadata approved_c = declaration("example.c/1");
    approved_c.label = "Local C";
    // The two files of example.b/1 are approved as e before d, so the expected d before e shows
    // that the rows are sorted and do not follow the grants.
    const settings::Policy policy{{grant("example.b/1", 'e'), grant("example.b/1", 'd'), grant("example.c/1", 'c'),
                                   grant("example.z/1", 'f')},
                                  {}};
    defs::Component first_a = offer("example.a/1", 'a');
    defs::Component second_a = offer("example.a/1", 'a', {}, true);  // the later offer of the same file wins
    const ModLibrary library{
        {hash_of('c'), approved_c},                          // differs from the server's declaration
        {hash_of('d'), std::string("File no longer matches its approved SHA-256.")},
        {hash_of('e'), declaration("example.b/1")},
        {hash_of('9'), declaration("example.q/1")},          // no grant: not looked at
    };
    const auto rows = collect_client_mod_rows(policy, {first_a, offer("example.c/1", 'c'), second_a}, library);
    ASSERT_EQ(rows.size(), 5u);
    // Where the local and the offered declaration of example.c/1 differ, the row keeps the local
    // one, "Local C", and reports the difference. example.z/1 has a grant but no library entry, so
    // it has neither a declaration nor a problem. The last two flags come from the offers: a and c
    // are offered, and a is required.
    const ClientModRow expected[] = {
        {hash_of('a'), "example.a/1", declaration("example.a/1"), std::nullopt, true, true},
        {hash_of('d'), "example.b/1", std::nullopt, "File no longer matches its approved SHA-256.", false, false},
        {hash_of('e'), "example.b/1", declaration("example.b/1"), std::nullopt, false, false},
        {hash_of('c'), "example.c/1", approved_c, std::string(kDeclarationDiffersText), true, false},
        {hash_of('f'), "example.z/1", std::nullopt, std::nullopt, false, false},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i], expected[i]) << i;
    // The library alone makes no rows; a mod needs a grant or an offer to be listed.
    EXPECT_TRUE(collect_client_mod_rows({}, {}, library).empty());
}

TEST(ClientModSelection, DependenciesApprovalsAndProblems) {
    // Two approved files of example.b/1 and one offered by the server.
    const defs::Component a = offer("example.a/1", 'a', {"example.b/1"});
    const defs::Component b_server = offer("example.b/1", '5');
    // example.l/1 needs example.b/1, of which files 1 and 2 are both approved, so the choice is
    // open until something settles it. x and y need each other to form the cycle. File 8 is
    // approved in base() but absent here, which gives the case of a copy not read.
    const ModLibrary library{{hash_of('1'), declaration("example.b/1")},
                             {hash_of('2'), declaration("example.b/1")},
                             {hash_of('3'), declaration("example.l/1", {"example.b/1"})},
                             {hash_of('6'), declaration("example.x/1", {"example.y/1"})},
                             {hash_of('7'), declaration("example.y/1", {"example.x/1"})}};
    // Builds a fresh policy on each call, so the selection or setting one case adds does not reach
    // the next.
    const auto base = [] {
        return settings::Policy{{grant("example.b/1", '1'), grant("example.b/1", '2'), grant("example.l/1", '3'),
                                 grant("example.x/1", '6'), grant("example.y/1", '7'), grant("example.n/1", '8')},
                                {}};
    };
    const auto with_server_grant = [&] {
        settings::Policy p = base();
        p.grants.push_back(grant("example.b/1", '5'));
        return p;
    };
    struct Case {
        const char* what;
        std::set<std::string> selected;
        std::vector<defs::Component> offered;
        std::string result;  // the message, or "(ok)"
        std::vector<std::string> plan;
        bool server_grant = false;  // the server's file of example.b/1 is approved too
    };
    // With file 3 chosen, example.b/1 could be 1 or 2. Choosing 2 as well settles it, and so does
    // an offer of 5, which is taken ahead of both approved files. That offer still needs its own
    // grant: without one the resolver stops at 5 and does not fall back to 1 or 2.
    const Case cases[] = {
        {"nothing chosen", {}, {}, "(ok)", {}},
        {"two approved versions, neither chosen", {hash_of('3')}, {}, "Dependency example.b/1 needs one approved version. Import it first.", {}},
        {"the chosen version", {hash_of('3'), hash_of('2')}, {}, "(ok)", {"example.b/1@2", "example.l/1@3"}},
        {"the server's version wins", {hash_of('3')}, {b_server}, "(ok)", {"example.b/1@5", "example.l/1@3"}, true},
        {"a server offer is not an approval", {hash_of('3')}, {b_server}, "client mod example.b/1 (" + hash_of('5') + ") needs an independent code grant", {}},
        {"a cycle ends", {hash_of('6')}, {}, "cyclic client component dependencies", {}},
        {"no local copy read", {hash_of('8')}, {}, "example.n/1: import its WASM file to inspect its requirements.", {}},
    };
    for (const Case& c : cases) {
        settings::Policy policy = c.server_grant ? with_server_grant() : base();
        policy.selected = c.selected;
        const auto rows = collect_client_mod_rows(policy, c.offered, library);
        const auto plan = resolve_client_mod_selection(policy, rows, c.offered);
        EXPECT_EQ(text_of(plan), c.result) << c.what;
        // Compared for refused cases too: their expected plan is empty, which is what plan_ids
        // gives for an error.
        EXPECT_EQ(plan_ids(plan), c.plan) << c.what;
    }

    // A required offer pulls its dependency in from the approvals.
    settings::Policy policy = base();
    policy.grants.push_back(grant("example.a/1", 'a'));
    // Selects file 1 to settle which example.b/1 is meant. The required mod itself is not
    // selected, yet the plan holds it, after its dependency.
    policy.selected = {hash_of('1')};
    defs::Component required_a = a;
    required_a.required = true;
    auto rows = collect_client_mod_rows(policy, {required_a}, library);
    EXPECT_EQ(plan_ids(resolve_client_mod_selection(policy, rows, {required_a})),
              (std::vector<std::string>{"example.b/1@1", "example.a/1@a"}));

    // Rows built before the offer changed: the newly offered dependency has no row.
    policy.selected = {hash_of('3')};
    rows = collect_client_mod_rows(policy, {}, library);
    // The rows know files 1 and 2, but the resolver is given the offer and settles on 5. The
    // missing row is reported before the missing grant for 5.
    EXPECT_EQ(text_of(resolve_client_mod_selection(policy, rows, {b_server})), "Mod is no longer available.");

    // A file with a problem, a choice without approval, a bad setting.
    settings::Policy broken = base();
    broken.selected = {hash_of('1')};
    ModLibrary unreadable = library;
    // Overwrites the entry in a copy, so the intact library can serve the later cases. The problem
    // is shown with the mod's id in front of it.
    unreadable[hash_of('1')] = std::string("File identity does not match its approval.");
    rows = collect_client_mod_rows(broken, {}, unreadable);
    EXPECT_EQ(text_of(resolve_client_mod_selection(broken, rows, {})),
              "example.b/1: File identity does not match its approval.");
    // The row for file 5 comes from the offer alone. Selecting it therefore finds a row but no
    // grant, which is a different failure from a mod that has no row.
    rows = collect_client_mod_rows(base(), {b_server}, library);
    settings::Policy unapproved = base();
    unapproved.selected = {b_server.hash};
    EXPECT_EQ(text_of(resolve_client_mod_selection(unapproved, rows, {})), "Missing independent approval.");
    // Here the library is the intact one again, so the setting is all that stops file 1: its
    // declaration has no key named volume.
    broken.grants[0].config["volume"] = defs::ConfigValue{std::int64_t{3}};
    rows = collect_client_mod_rows(broken, {}, library);
    EXPECT_EQ(text_of(resolve_client_mod_selection(broken, rows, {})), "unknown mod configuration key");
}

TEST(ClientModApproval, TheGrantKeepsItsSettingsAndPlace) {
    // Has the hash of the second grant but a newer id and another permission, so the match can be
    // seen to go by hash. The three bytes are filler and do not produce that hash.
    ModCandidate candidate{{1, 2, 3}, hash_of('b'), declaration("example.b/2"), "b.wasm"};
    candidate.declaration.permissions = {defs::ClientPermission::HudPanels};
    settings::Policy policy{{grant("example.a/1", 'a'), grant("example.b/1", 'b'), grant("example.c/1", 'c')},
                            {hash_of('a')}};
    policy.grants[1].config["name"] = defs::ConfigValue{std::string("kept")};

    const auto replaced = resolve_mod_policy(policy, candidate, "client-mods/b.wasm");
    ASSERT_TRUE(replaced.ok()) << replaced.error().text();
    ASSERT_EQ(replaced->grants.size(), 3u);
    // Id, permissions and path come from the candidate, while the settings come from the old
    // grant. The entry stays at index 1, and the selection is unchanged: approving a mod does not
    // switch it on.
    const settings::Grant expected{"example.b/2", hash_of('b'), "example.arena/1", {defs::ClientPermission::HudPanels},
                                   std::string("client-mods/b.wasm"), policy.grants[1].config};
    EXPECT_EQ(replaced->grants[1], expected);
    EXPECT_EQ(replaced->selected, policy.selected);

    candidate.hash = hash_of('d');
    // Starts from the first policy again, not from the replaced one, so a new hash makes 3 + 1 = 4
    // grants. The new grant goes last and has no settings to inherit.
    const auto appended = resolve_mod_policy(policy, candidate, hash_of('d'));
    ASSERT_TRUE(appended.ok());
    ASSERT_EQ(appended->grants.size(), 4u);
    EXPECT_EQ(appended->grants[3].hash, hash_of('d'));
    EXPECT_TRUE(appended->grants[3].config.empty());
    EXPECT_EQ(appended->selected, policy.selected);

    EXPECT_EQ(text_of(resolve_mod_policy(policy, candidate, "client-mods/\nb.wasm")),
              "invalid independent client-code grant");
    // The policy passed in still has its three grants after two successes and one refusal; the
    // result is a separate policy.
    EXPECT_EQ(policy.grants.size(), 3u);
}

// Keeps the texts and checks that wrapping leaves the labels empty, since a label would otherwise
// be lost from the comparison unseen.
std::vector<std::string> wrapped(std::string_view text) {
    std::vector<ModLine> lines;
    push_wrapped_text(lines, text);
    std::vector<std::string> out;
    for (const auto& l : lines) {
        EXPECT_TRUE(l.label.empty());
        out.push_back(l.text);
    }
    return out;
}

TEST(ModTexts, WrappingAtSixtyFourCharacters) {
    // The lengths sit on the edge: 31 + 1 + 32 = 64 fits one line, 31 + 1 + 33 = 65 does not, and
    // 70 exceeds a line by itself.
    const std::string w31(31, 'a'), w32(32, 'b'), w33(33, 'c'), w70(70, 'd');
    EXPECT_EQ(wrapped(w31 + " " + w32), std::vector<std::string>{w31 + " " + w32});         // exactly 64
    EXPECT_EQ(wrapped(w31 + " " + w33), (std::vector<std::string>{w31, w33}));             // 65
    EXPECT_EQ(wrapped("x " + w70 + " y"), (std::vector<std::string>{"x", w70, "y"}));       // alone, uncut
    EXPECT_EQ(wrapped("one\r\ntwo  three\n\n \t\nfour"), (std::vector<std::string>{"one", "two three", "four"}));
    // Characters, not bytes: 31 two-byte letters and 32 more share a line.
    std::string e31, e32;
    // The joined line has 31 + 1 + 32 = 64 characters but 62 + 1 + 64 = 127 bytes, so a limit
    // counted in bytes would split it.
    for (int i = 0; i < 31; ++i) e31 += "\xc3\xa9";
    for (int i = 0; i < 32; ++i) e32 += "\xc3\xa9";
    EXPECT_EQ(wrapped(e31 + "\xe2\x80\x83" + e32), std::vector<std::string>{e31 + " " + e32});  // an em space splits
    EXPECT_TRUE(wrapped("").empty());
}

TEST(ModTexts, DetailLines) {
    defs::ClientMetadata d = declaration("example.hud/3", {"example.core/1"});
    d.label = "Score HUD";
    d.info.description = "Shows the score.";
    d.info.authors = {"Ana", "Bo"};
    d.info.license = "MIT";
    d.permissions = {defs::ClientPermission::HudPanels, defs::ClientPermission::PublicMatch};
    // Two halves of different digits, so that the cut after 32 and the order of the two lines can
    // be told apart.
    const std::string hex = std::string(32, '0') + std::string(32, 'f');
    std::vector<ModLine> lines;
    mod_detail_lines(lines, d, "sha256:" + hex, "Offered by this server");
    const std::vector<ModLine> expected{
        {"", "Score HUD"},
        {"", "Shows the score."},
        {"Mod ID", "example.hud/3"},
        {"Contract", "example.arena/1"},
        {"", "Authors (declared): Ana, Bo"},
        {"", "License: MIT"},
        {"", "Permission: display text in reserved HUD panels"},
        {"", "Permission: read public teams, scores and match phase"},
        {"", "Requires: example.core/1"},
        {"Source", "Offered by this server"},
        {"", "Exact file identity (SHA-256):"},
        {"", std::string(32, '0')},
        {"", std::string(32, 'f')},
    };
    EXPECT_EQ(lines, expected);

    struct Case {
        std::string hash;
        std::vector<std::string> shown;  // after the identity heading
    };
    // The prefix is stripped even when repeated, and nothing left means no identity line. The last
    // row is 33 bytes long: the cut after 32 falls inside the two-byte letter, which leaves broken
    // UTF-8 in both halves and so gives the replacement text twice.
    const Case cases[] = {
        {hex, {std::string(32, '0'), std::string(32, 'f')}},
        {"sha256:", {}},
        {"sha256:sha256:", {}},
        {"sha256:sha256:abc", {"abc"}},
        {std::string(31, 'a') + "\xc3\xa9", {"Invalid identity", "Invalid identity"}},
    };
    for (const Case& c : cases) {
        lines.clear();
        mod_detail_lines(lines, std::nullopt, c.hash, "Imported file");
        // Guards the indexes below. Without a declaration there are three fixed lines, the hint,
        // the source and the identity heading, so the identity itself starts at index 3.
        ASSERT_GE(lines.size(), 3u);
        EXPECT_EQ(lines[0], (ModLine{"", "Import the WASM file to see its description and settings."}));
        EXPECT_EQ(lines[1], (ModLine{"Source", "Imported file"}));
        std::vector<std::string> shown;
        for (std::size_t i = 3; i < lines.size(); ++i) shown.push_back(lines[i].text);
        EXPECT_EQ(shown, c.shown) << c.hash;
    }
    // mod_detail_lines appends to the vector, so lines of the previous case would shift the
    // indexes.
    lines.clear();
    d.permissions.clear();
    d.info.authors.clear();
    d.info.license.reset();
    d.dependencies.clear();
    mod_detail_lines(lines, d, hex, "Imported file");
    // Label, description, id and contract fill indexes 0 to 3. With the authors gone, the
    // permission text moves up to 4, and an empty permission list is stated rather than left out.
    EXPECT_EQ(lines[4], (ModLine{"", "No data or HUD permissions requested."}));
}

TEST(ModTexts, ValueLabelsAndSchemaHints) {
    struct Label {
        defs::ConfigValue value;
        const char* text;
    };
    // Whole floats lose their fraction and large ones are written out without an exponent.
    // Loadouts and entries change to the plural at anything but one, zero included. A default-made
    // value holds none of the supported kinds.
    const Label labels[] = {
        {{true}, "On"},
        {{false}, "Off"},
        {{std::int64_t{-42}}, "-42"},
        {{2.0}, "2"},
        {{0.1}, "0.1"},
        {{-1.5}, "-1.5"},
        {{1e20}, "100000000000000000000"},
        {{std::string("loud")}, "loud"},
        {{std::vector<std::string>{"a"}}, "1 selected"},
        {{std::vector<defs::LoadoutDef>(1)}, "1 loadout"},
        {{std::vector<defs::LoadoutDef>(2)}, "2 loadouts"},
        {{defs::ConfigDictionary{{"k", "v"}}}, "1 entry"},
        {{defs::ConfigDictionary{{"k", "v"}, {"l", "w"}}}, "2 entries"},
        {{defs::ConfigDictionary{}}, "0 entries"},
        {defs::ConfigValue{}, "Unsupported value"},
    };
    for (const Label& l : labels) EXPECT_EQ(config_value_label(l.value), l.text);

    struct Hint {
        Schema schema;
        const char* text;
    };
    // A list's numbers are how many choices may be made, 1 to 2, not how many are on offer, which
    // is three here. Kinds without a range or a label of their own share the general text.
    const Hint hints[] = {
        {{Schema::Dictionary{{}, 8, 8, "Player notes"}}, "Player notes"},
        {{Schema::Integer{5, 1, 10}}, "1 to 10"},
        {{Schema::AutoInteger{{std::string("auto")}, 0, 99}}, "auto or 0 to 99"},
        {{Schema::Float{1.0, 0.5, 2.0}}, "0.5 to 2"},
        {{Schema::List{{}, {"a", "b", "c"}, 1, 2}}, "1 to 2 choices"},
        {{Schema::String{"", 16, "Greeting"}}, "Greeting \u2022 up to 16 UTF-8 bytes"},
        {{Schema::Bool{false}}, "the mod's declared choices"},
        {{Schema::Enum{"a", {"a", "b"}}}, "the mod's declared choices"},
        {{Schema::Loadouts{}}, "the mod's declared choices"},
    };
    for (const Hint& h : hints) EXPECT_EQ(config_schema_hint(h.schema), h.text);
}

TEST(ModTexts, TypedSettingValues) {
    // Spans the whole 64-bit range, so no parsed number can be out of bounds and a refusal here
    // comes from reading the text. The one-to-ten schema below covers refusals by range.
    const Schema integer{Schema::Integer{0, std::numeric_limits<std::int64_t>::min(),
                                         std::numeric_limits<std::int64_t>::max()}};
    const Schema small{Schema::Integer{5, 1, 10}};
    const Schema automatic{Schema::AutoInteger{{std::string("auto")}, 0, 99}};
    const Schema real{Schema::Float{1.0, -10.0, 10.0}};
    const Schema text{Schema::String{"", 8, "Greeting"}};
    struct Case {
        const Schema* schema;
        std::string typed;
        std::optional<defs::ConfigValue> value;  // none: refused with `message`
        const char* message;
    };
    // One above the 64-bit maximum counts as unreadable, while 11 is read and then fails its
    // range. "auto" typed for a plain integer gets the range text too, and so does "inf" for a
    // float. Numbers are trimmed, a no-break space included, but a string setting keeps its
    // blanks.
    const Case cases[] = {
        {&integer, "+12", defs::ConfigValue{std::int64_t{12}}, nullptr},
        {&integer, " \u00a07 ", defs::ConfigValue{std::int64_t{7}}, nullptr},
        {&integer, "-9223372036854775808", defs::ConfigValue{std::numeric_limits<std::int64_t>::min()}, nullptr},
        {&integer, "9223372036854775807", defs::ConfigValue{std::numeric_limits<std::int64_t>::max()}, nullptr},
        {&integer, "9223372036854775808", std::nullopt, "Enter a whole number."},
        {&integer, "+", std::nullopt, "Enter a whole number."},
        {&integer, "-", std::nullopt, "Enter a whole number."},
        {&integer, "", std::nullopt, "Enter a whole number."},
        {&integer, "1.5", std::nullopt, "Enter a whole number."},
        {&integer, "+-1", std::nullopt, "Enter a whole number."},
        {&integer, "\xd9\xa3", std::nullopt, "Enter a whole number."},  // a digit, but not an ASCII one
        {&small, "11", std::nullopt, "Value does not fit 1 to 10"},
        {&small, "auto", std::nullopt, "Value does not fit 1 to 10"},
        {&automatic, " auto ", defs::ConfigValue{std::string("auto")}, nullptr},
        {&automatic, "42", defs::ConfigValue{std::int64_t{42}}, nullptr},
        {&automatic, "100", std::nullopt, "Value does not fit auto or 0 to 99"},
        {&real, "2", defs::ConfigValue{2.0}, nullptr},
        {&real, " -2.5e0 ", defs::ConfigValue{-2.5}, nullptr},
        {&real, "+.5", defs::ConfigValue{0.5}, nullptr},
        {&real, "inf", std::nullopt, "Value does not fit -10 to 10"},
        {&real, "1e3", std::nullopt, "Value does not fit -10 to 10"},
        {&real, "two", std::nullopt, "Enter a number."},
        {&real, "1,5", std::nullopt, "Enter a number."},
        {&text, " hi ", defs::ConfigValue{std::string(" hi ")}, nullptr},
        {&text, "123456789", std::nullopt, "Value does not fit Greeting \u2022 up to 8 UTF-8 bytes"},
    };
    for (const Case& c : cases) {
        const auto r = parse_mod_setting_text(*c.schema, c.typed);
        if (c.value) {
            // Stops the test before the value of a refused result is read on the next line.
            ASSERT_TRUE(r.ok()) << c.typed << ": " << r.error().text();
            EXPECT_EQ(*r, *c.value) << c.typed;
        } else {
            ASSERT_FALSE(r.ok()) << c.typed;
            EXPECT_EQ(r.error().message(), c.message) << c.typed;
        }
    }
}

}  // namespace
}  // namespace tovek::frontend::mod_review_test
