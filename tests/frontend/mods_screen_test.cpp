// The client-mods screen over a fake application: the statuses of the mods
// list, the pages and Back, the setting editors (stepping, defaults, the
// dictionary entries, the server's own settings, a failed settings write),
// and a file taken from the folder chooser through review, approval and
// removal with the real mod-file workers.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "defs/identifiers.hpp"
#include "frontend/mods/mods_screen.hpp"
#include "modhost/mod_fixture.hpp"

namespace tovek::frontend::mods_screen_test {
namespace {

namespace fs = std::filesystem;
using Schema = defs::ClientConfigSchema;
using Kind = ModsAction::Kind;

// Builds an identity in the form that defs::sha256_identity() also gives: a seven-character
// "sha256:" prefix and 64 hex digits. Tests strip the prefix with substr(7). Pass a lowercase hex
// digit, so hash_of('1') ends in 64 ones.
std::string hash_of(char c) { return "sha256:" + std::string(64, c); }

// A minimal description of a mod. The id needs at least eight characters, because substr(8, 1)
// throws on a shorter one, and its ninth character names the mod: "example.a/1" gives the label
// "Mod a".
defs::ClientMetadata declaration(std::string id, std::vector<std::string> dependencies = {}) {
    defs::ClientMetadata d;
    d.info.name = "mod";
    d.info.title = "Mod";
    d.abi = 1;
    d.id = std::move(id);
    // Reads d.id and not the parameter, which was moved from just above.
    d.label = "Mod " + d.id.substr(8, 1);
    d.contract = "example.arena/1";
    d.presentation = "tovek.game.presentation/73";
    d.permissions = {defs::ClientPermission::PublicMatch};
    d.dependencies = std::move(dependencies);
    d.memory_pages = 1;
    return d;
}

// An approval naming the same contract and permission as declaration(), so a grant and a
// declaration built from the same id agree. It starts with no setting stored.
settings::Grant grant(std::string id, char hash) {
    return settings::Grant{std::move(id), hash_of(hash), "example.arena/1", {defs::ClientPermission::PublicMatch},
                           std::nullopt, {}};
}

// Callers spell out std::int64_t{...} and std::string(...), so the held type is the one the screen
// is expected to store and compare.
defs::ConfigValue value(defs::ConfigValue::Held held) {
    defs::ConfigValue v;
    v.held = std::move(held);
    return v;
}

// An application held in plain fields. A test plays the player by setting selected and edit, plays
// the server by changing offered, and then reads shown, status, policy and the two counters to see
// what the screen did.
class FakeHost final : public ClientModsHost {
public:
    const settings::Policy& client_mod_policy() const override { return policy; }
    std::optional<std::string> write_client_mod_policy(const settings::Policy& next) override {
        // A refusal returns its text before policy or writes is touched, so writes counts only the
        // successful saves and policy stays what it was.
        if (refuse_writes) return std::string("settings file could not be written");
        policy = next;
        ++writes;
        return std::nullopt;
    }
    // One shared list while the offers stay the same, as a session gives.
    std::shared_ptr<const std::vector<defs::Component>> offered_client_mods() const override {
        // The offers are compared by content. A test may edit offered directly and the next call
        // gives a new list, while a holder of the earlier pointer keeps the list it had.
        if (!shared_offers || *shared_offers != offered) {
            shared_offers = std::make_shared<const std::vector<defs::Component>>(offered);
        }
        return shared_offers;
    }
    std::optional<fs::path> settings_file() const override { return settings; }
    std::optional<fs::path> user_profile() const override { return profile; }
    ui::Screen screen() const override { return shown; }
    // Switching clears the row, the status and the edit text. The screen under test therefore has
    // to set its status and the editor's text after the switch; set before it, they would be gone
    // when a test looks.
    void set_screen(ui::Screen screen) override {
        shown = screen;
        selected = 0;
        status.clear();
        edit.clear();
    }
    std::uint64_t selected_row() const override { return selected; }
    void set_status(std::string text) override { status = std::move(text); }
    std::string edit_text() const override { return edit; }
    void set_edit_text(std::string_view text) override { edit = std::string(text); }
    ModFileJob start_job(std::function<ModFileResult()> work) override {
        // Counted before the library check, so substituted jobs count too.
        ++jobs;
        if (library) {
            // The library is copied into the job, so the worker never reads the host's field,
            // which open_with() resets later. The work passed in is dropped on this path.
            return ModFileJob::start([l = *library] {
                ModFileResult r;
                r.kind = ModFileResult::Kind::Loaded;
                r.library = l;
                return r;
            });
        }
        return ModFileJob::start(std::move(work));
    }

    settings::Policy policy;
    std::vector<defs::Component> offered;
    mutable std::shared_ptr<const std::vector<defs::Component>> shared_offers;
    std::optional<fs::path> settings;
    std::optional<fs::path> profile;
    std::optional<ModLibrary> library;  // every job loads this library instead of its own work
    ui::Screen shown = ui::Screen::Settings;
    std::uint64_t selected = 0;
    std::string status;
    std::string edit;
    bool refuse_writes = false;
    int writes = 0;
    int jobs = 0;
};

// Waits for the worker (no time budget: it only has to end).
void finish_job(ClientModsScreen& screen) {
    // The loop is bounded: 10,000 polls about a millisecond apart, so a worker that never ends
    // fails the assertion below after ten seconds or more and does not hang the run.
    for (int i = 0; i < 10'000 && screen.job_running(); ++i) {
        screen.poll_job();
        // Asked again after the poll, so a job that has just finished costs no sleep.
        if (screen.job_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A fatal assertion returns from this helper only. The calling test goes on, with the job
    // still running.
    ASSERT_FALSE(screen.job_running());
}

// Reduces the rows to label and detail, which compare in one assertion. The action behind a row is
// not part of the comparison.
std::vector<std::pair<std::string, std::string>> shown_rows(const ClientModsScreen& screen) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const ModsRow& row : screen.rows()) out.emplace_back(row.label, row.detail);
    return out;
}

// Gives the first row with the label. When there is none it records a failure but does not stop
// the test, and returns rows().size(), which is no valid index: a caller that goes on to use it as
// one should assert the range first.
std::size_t row_labelled(const ClientModsScreen& screen, std::string_view label) {
    for (std::size_t i = 0; i < screen.rows().size(); ++i) {
        if (screen.rows()[i].label == label) return i;
    }
    ADD_FAILURE() << "no row " << label;
    return screen.rows().size();
}

// The file identity a detail or review page shows, its lines joined.
std::string shown_identity(const ClientModsScreen& screen) {
    const auto& rows = screen.rows();
    std::string out;
    // Collects rows after the heading while they have no detail and hold at most 32 lowercase hex
    // digits, so 64 digits may be spread over several rows. If the heading is missing the loop
    // starts past the end and the result is empty.
    for (std::size_t i = row_labelled(screen, "Exact file identity (SHA-256):") + 1;
         i < rows.size() && rows[i].detail.empty() && rows[i].label.size() <= 32 &&
         rows[i].label.find_first_not_of("0123456789abcdef") == std::string::npos;
         ++i) {
        out += rows[i].label;
    }
    return out;
}

// Opens the screen with the library loaded.
void open_with(ClientModsScreen& screen, FakeHost& host, ModLibrary library) {
    // Has to be set before open(), which starts the job that delivers it.
    host.library = std::move(library);
    screen.open();
    EXPECT_EQ(host.status, "Reading mod descriptions\u2026");
    finish_job(screen);
    // From here on jobs run the work they are given. Without this reset the import tests would get
    // this library again in place of a folder listing or a file.
    host.library.reset();
    EXPECT_EQ(host.status, "Changes apply on your next join.");
}

TEST(ClientModsScreen, TheListShowsOnlyAddAndBackWithNothingKnown) {
    FakeHost host;
    ClientModsScreen screen(host);
    open_with(screen, host, {});
    EXPECT_EQ(host.shown, ui::Screen::ClientMods);
    EXPECT_EQ(screen.title(), "CLIENT MODS");
    EXPECT_EQ(shown_rows(screen), (std::vector<std::pair<std::string, std::string>>{{"Add mod\u2026", "WASM file"},
                                                                                     {"Back", ""}}));
    host.selected = 1;
    // The argument is the step: 0 stands for Enter, -1 for Left and 1 for Right. The row itself
    // comes from host.selected, here Back.
    screen.activate_mod_row(0);
    EXPECT_EQ(host.shown, ui::Screen::Settings);
}

TEST(ClientModsScreen, ListStatusesFollowApprovalTheSelectionAndTheResolution) {
    FakeHost host;
    host.offered = {
        defs::Component{hash_of('a'), declaration("example.a/1"), true, std::nullopt, {}},
        defs::Component{hash_of('c'), declaration("example.c/1"), false, std::nullopt, {}},
    };
    // Each grant sets up one status. Mod c has no grant, g's file will turn out unusable, and h is
    // approved twice under different hashes, which shows that an approval belongs to a file and
    // not to an id.
    host.policy.grants = {grant("example.a/1", 'a'), grant("example.d/1", 'd'), grant("example.e/1", 'e'),
                          grant("example.f/1", 'f'), grant("example.g/1", '9'), grant("example.h/1", '1'),
                          grant("example.h/1", '2')};
    // The selection holds file hashes, not ids. Only d is chosen; e is to be in use merely because
    // d depends on it.
    host.policy.selected = {hash_of('d')};
    defs::ClientMetadata twin = declaration("example.h/1");
    twin.label = "Twin";
    ClientModsScreen screen(host);
    open_with(screen, host,
              {{hash_of('d'), declaration("example.d/1", {"example.e/1"})},
               {hash_of('e'), declaration("example.e/1")},
               {hash_of('f'), declaration("example.f/1")},
               {hash_of('9'), std::string("File no longer matches its approved SHA-256.")},
               {hash_of('1'), twin},
               {hash_of('2'), twin}});
    // Three labels have a source worth knowing. Mod g has no readable description, so its id
    // stands in for the label. The two files labelled "Twin" get the first eight digits of their
    // hashes to tell them apart. Mods a and c are not in the library, so their labels come from
    // the server's offer.
    EXPECT_EQ(shown_rows(screen), (std::vector<std::pair<std::string, std::string>>{
                                      {"Add mod\u2026", "WASM file"},
                                      {"Mod a", "Required"},
                                      {"Mod c", "Server offer \u2022 not approved"},
                                      {"Mod d", "On"},
                                      {"Mod e", "Dependency"},
                                      {"Mod f", "Off"},
                                      {"example.g/1", "File unavailable"},
                                      {"Twin \u2022 11111111", "Off"},
                                      {"Twin \u2022 22222222", "Off"},
                                      {"Back", ""}}));

    // A required offer without approval fails the resolution: the selected
    // mod needs attention and its dependency is no longer one.
    host.offered.push_back(defs::Component{hash_of('b'), declaration("example.b/1"), true, std::nullopt, {}});
    // The rows are built ahead of time, so a change made directly in the host shows only after a
    // rebuild. The new offer was added last, yet it appears between a and c, in the order of the
    // ids.
    screen.build_mods_screen();
    EXPECT_EQ(shown_rows(screen)[2], (std::pair<std::string, std::string>{"Mod b", "Required \u2022 needs approval"}));
    // The inserted row moves the later ones down by one: Mod d was row 3 and is now row 4.
    EXPECT_EQ(shown_rows(screen)[4], (std::pair<std::string, std::string>{"Mod d", "On \u2022 needs attention"}));
    EXPECT_EQ(shown_rows(screen)[5], (std::pair<std::string, std::string>{"Mod e", "Off"}));
    host.offered.pop_back();
    screen.build_mods_screen();

    // The details of the dependency: used by another mod, so not switchable.
    host.selected = 4;
    // Row 4 is Mod e again, since the extra offer was taken out and the list rebuilt.
    screen.activate_mod_row(0);
    EXPECT_EQ(screen.title(), "Mod e");
    EXPECT_EQ(shown_rows(screen), (std::vector<std::pair<std::string, std::string>>{
                                      {"Use on next join", "Used by another mod"},
                                      {"About & permissions", ""},
                                      {"Remove approval & local copy", ""},
                                      {"Back", ""}}));
    // Left or Right on a row that only opens or removes does nothing.
    for (std::uint64_t row : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{2}}) {
        // Set again for each row, and both directions are tried. An action that opened a page
        // would change the title, and one that saved would raise host.writes, which is checked
        // after the loop.
        host.selected = row;
        screen.activate_mod_row(1);
        screen.activate_mod_row(-1);
        EXPECT_EQ(screen.title(), "Mod e") << row;
    }
    EXPECT_EQ(host.writes, 0);
    // Removing it is refused with the label of the mod that needs it.
    host.selected = 2;
    // Through a row, a refusal becomes a page of its own whose first row is the message. The
    // direct run_mod_action() calls further down get the text as the return value, with nullopt
    // for success.
    screen.activate_mod_row(0);
    EXPECT_EQ(screen.page().kind, ModsPageKind::Attention);
    EXPECT_EQ(screen.rows().front().label, "Mod d needs this mod. Disable it before removing its dependency.");
    EXPECT_EQ(host.writes, 0);
    // Back returns to the details; Back again to the list.
    host.selected = screen.rows().size() - 1;
    // The last row of the page is Back.
    screen.activate_mod_row(0);
    EXPECT_EQ(screen.title(), "Mod e");
    screen.mods_back();
    EXPECT_EQ(screen.title(), "CLIENT MODS");

    // A required mod of the session cannot be removed.
    EXPECT_EQ(screen.run_mod_action(ModsAction{Kind::Remove, {}, hash_of('a'), {}, {}, {}, {}}, 0),
              "Leave the server before removing a required mod.");
    // Turning on a mod whose file is unusable is refused, nothing written;
    // turning one off never is.
    EXPECT_EQ(screen.run_mod_action(ModsAction{Kind::ToggleUse, {}, hash_of('9'), {}, {}, {}, {}}, 1),
              "example.g/1: File no longer matches its approved SHA-256.");
    EXPECT_EQ(host.writes, 0);
    // A step of -1 turns the mod off. The dependency e needs no change of its own, because it was
    // never in the selection.
    EXPECT_EQ(screen.run_mod_action(ModsAction{Kind::ToggleUse, {}, hash_of('d'), {}, {}, {}, {}}, -1), std::nullopt);
    EXPECT_EQ(host.policy.selected, std::set<std::string>{});
    EXPECT_EQ(host.status, "Saved \u2022 applies on your next join");
}

TEST(ClientModsScreen, AttentionPagesDoNotNestAndBackClimbsOneLevelAtATime) {
    FakeHost host;
    host.policy.grants = {grant("example.d/1", 'd')};
    defs::ClientMetadata d = declaration("example.d/1");
    // The dictionary has a default entry, so the entry page has something to show although the
    // grant stores no setting.
    d.config = {defs::Config{"colour_names", Schema{Schema::Dictionary{{{"red", "ff0000"}}, 16, 16, "Colour names"}}}};
    ClientModsScreen screen(host);
    open_with(screen, host, {{hash_of('d'), d}});
    ModsPage entry;
    entry.kind = ModsPageKind::Entry;
    entry.mod = hash_of('d');
    entry.setting = "colour_names";
    entry.old_key = "red";
    // The page is opened straight from the list, without walking through the pages above it. The
    // Back sequence below depends on this.
    ASSERT_EQ(screen.run_mod_action(ModsAction{Kind::Open, entry, {}, {}, {}, {}, {}}, 0), std::nullopt);
    // "ff0000" is the schema's default for the key "red", found through old_key.
    EXPECT_EQ(shown_rows(screen), (std::vector<std::pair<std::string, std::string>>{
                                      {"Key", "red"}, {"Value", "ff0000"}, {"Save entry", ""}, {"Remove entry", ""},
                                      {"Back", ""}}));
    screen.push_mods_view("first");
    screen.push_mods_view("second");
    // One Back leaves both messages: the second took the place of the first and kept the entry
    // page as the one to return to.
    screen.mods_back();
    EXPECT_EQ(screen.title(), "MOD SETTING ENTRY");
    // None of these pages was visited on the way in, so the parent of a page is worked out from
    // the page itself and not from a history: entry, dictionary, settings, details, list.
    const std::vector<std::string> titles = {"Colour names", "MOD SETTINGS", "Mod d", "CLIENT MODS"};
    for (const std::string& title : titles) {
        screen.mods_back();
        EXPECT_EQ(screen.title(), title);
        EXPECT_EQ(host.shown, ui::Screen::ClientMods);
    }
    screen.mods_back();
    EXPECT_EQ(host.shown, ui::Screen::Settings);
}

// An approved local mod with one setting of each kind that steps.
class ModSettings : public ::testing::Test {
protected:
    void SetUp() override {
        host_.policy.grants = {grant("example.d/1", 'd')};
        defs::ClientMetadata d = declaration("example.d/1");
        // The numbers are default, minimum and maximum: rows starts at 4 within 0 to 10. Each enum
        // gives its default and then its choices, and "single" has just one so that stepping must
        // wrap onto itself.
        d.config = {
            defs::Config{"show_names", Schema{Schema::Bool{true}}},
            defs::Config{"rows", Schema{Schema::Integer{4, 0, 10}}},
            defs::Config{"scale", Schema{Schema::Float{0.3, 0.1, 0.5}}},
            defs::Config{"corner", Schema{Schema::Enum{"left", {"left", "middle", "right"}}}},
            defs::Config{"single", Schema{Schema::Enum{"only", {"only"}}}},
            defs::Config{"colour_names", Schema{Schema::Dictionary{{}, 16, 16, "Colour names"}}},
        };
        // Kept so that a test can let the server offer this very file.
        declaration_ = d;
        open_with(screen_, host_, {{hash_of('d'), d}});
    }
    // Acts as if the setting's row were used with step s, without opening the settings page, so
    // the screen stays on the list.
    std::optional<std::string> step(std::string_view setting, int s) {
        return screen_.run_mod_action(ModsAction{Kind::EditSetting, {}, hash_of('d'), std::string(setting), {}, {}, {}},
                                      s);
    }
    // Looks only at what the grant holds. nullopt means nothing is stored, which is different from
    // current_mod_setting(), where the default fills in.
    std::optional<defs::ConfigValue> stored(std::string_view setting) const {
        const auto& config = host_.policy.grants.front().config;
        const auto it = config.find(std::string(setting));
        return it == config.end() ? std::nullopt : std::optional(it->second);
    }
    FakeHost host_;
    ClientModsScreen screen_{host_};
    defs::ClientMetadata declaration_;
};

TEST_F(ModSettings, StepsStoreCheckedValuesAndNeverADefault) {
    struct Row {
        const char* setting;
        defs::ConfigValue start;  // none stored: the default
        int step;
        defs::ConfigValue after;
    };
    // An integer moves by 1 and a float by 0.1, both held at their limits, and Enter steps a
    // choice forward as Right does. A stored choice that is not in the list counts as the first:
    // from "elsewhere", Right gives "middle" and Left wraps round to "right". The order matters,
    // since the checks after the loop see what the last row for each setting left: rows at 6 and
    // scale at 0.1.
    const Row rows[] = {
        {"show_names", value(true), 1, value(false)},
        {"show_names", value(false), 0, value(true)},
        {"rows", value(std::int64_t{10}), 1, value(std::int64_t{10})},  // at its max: stored again
        {"rows", value(std::int64_t{0}), -1, value(std::int64_t{0})},
        {"rows", value(std::int64_t{7}), 1, value(std::int64_t{8})},
        {"rows", value(std::int64_t{7}), -1, value(std::int64_t{6})},
        {"scale", value(0.3), 1, value(0.4)},
        {"scale", value(0.5), 1, value(0.5)},
        {"scale", value(0.2), -1, value(0.1)},
        {"corner", value(std::string("elsewhere")), 1, value(std::string("middle"))},
        {"corner", value(std::string("elsewhere")), -1, value(std::string("right"))},
        {"corner", value(std::string("right")), 0, value(std::string("left"))},
        {"single", value(std::string("elsewhere")), 1, value(std::string("only"))},
    };
    for (const Row& row : rows) {
        // Written straight into the policy, past the screen's checks, because some starts are
        // values the screen would not store: a default, or a choice that does not exist.
        host_.policy.grants.front().config.insert_or_assign(row.setting, row.start);
        const int writes = host_.writes;
        EXPECT_EQ(step(row.setting, row.step), std::nullopt) << row.setting;
        // A step that cannot move the value still saves once.
        EXPECT_EQ(host_.writes, writes + 1) << row.setting;
        EXPECT_EQ(host_.status, "Saved • applies on your next join");
        // Reads the value in effect. It also holds for a result equal to the default, which is no
        // longer in the grant by now.
        EXPECT_EQ(screen_.current_mod_setting(hash_of('d'), row.setting), row.after) << row.setting;
    }
    // Each value equal to its default left the grant's config.
    EXPECT_EQ(stored("show_names"), std::nullopt);
    EXPECT_EQ(stored("corner"), std::nullopt);
    EXPECT_EQ(stored("single"), std::nullopt);
    // The minimum is not the default of 0.3, so it stays stored.
    EXPECT_EQ(stored("scale"), value(0.1));
    // Enter on an integer opens the editor with its value; a typed value
    // outside the range stays on the editor with the parser's text.
    EXPECT_EQ(step("rows", 0), std::nullopt);
    EXPECT_EQ(host_.shown, ui::Screen::ModText);
    // The last "rows" step in the table went from 7 to 6.
    EXPECT_EQ(host_.edit, "6");
    EXPECT_EQ(host_.status, "0 to 10");
    EXPECT_EQ(screen_.field_limit(), 64u);
    host_.edit = "11";
    screen_.commit_mod_text();
    EXPECT_EQ(host_.shown, ui::Screen::ModText);
    EXPECT_EQ(host_.status, "Value does not fit 0 to 10");
    // The blanks around the number are ignored.
    host_.edit = " 9 ";
    screen_.commit_mod_text();
    EXPECT_EQ(host_.shown, ui::Screen::ClientMods);
    EXPECT_EQ(stored("rows"), value(std::int64_t{9}));
    // Closing the editor returns to the page it was opened over, here still the list.
    EXPECT_EQ(screen_.page().kind, ModsPageKind::List);
}

TEST_F(ModSettings, RefusalsChangeNothing) {
    host_.refuse_writes = true;
    EXPECT_EQ(step("rows", 1), "settings file could not be written");
    // The new value reaches the policy only through a write the host accepts.
    EXPECT_EQ(stored("rows"), std::nullopt);
    host_.refuse_writes = false;
    // Stepping holds a value at its limit, but a value applied directly is refused when out of
    // range and is not clamped.
    EXPECT_EQ(screen_.apply_mod_setting(hash_of('d'), "rows", value(std::int64_t{11})), "Choose 0 to 10.");
    EXPECT_EQ(screen_.apply_mod_setting(hash_of('d'), "gone", value(std::int64_t{1})), "Setting is no longer available.");
    // A step needs the schema to work out the next value, so an unknown setting gets a different
    // message here than from apply_mod_setting().
    EXPECT_EQ(step("gone", 1), "Missing setting schema.");
    // Covers all four refusals above, as the failed write was not counted either.
    EXPECT_EQ(host_.writes, 0);
    // Once the server offers the same file its settings are the server's:
    // the rows are inert and storing is refused.
    defs::Component offer{hash_of('d'), declaration_, false, std::nullopt, {}};
    // The server's value differs from the default of 4, so the page can show which of the two it
    // uses.
    offer.config = {{"rows", value(std::int64_t{3})}};
    host_.offered = {offer};
    EXPECT_EQ(screen_.apply_mod_setting(hash_of('d'), "rows", value(std::int64_t{5})),
              "This session's mod settings are set by the server.");
    screen_.show_client_mods(ModsPage{ModsPageKind::Settings, hash_of('d'), {}, {}, {}, nullptr});
    ASSERT_GE(screen_.rows().size(), 2u);
    EXPECT_EQ(screen_.rows()[1].label, "Rows");
    // The server's 3, not the default 4.
    EXPECT_EQ(screen_.rows()[1].detail, "3");
    for (const ModsRow& row : screen_.rows()) {
        EXPECT_TRUE(row.action.kind == Kind::Inert || row.action.kind == Kind::Back) << row.label;
    }
}

TEST_F(ModSettings, DictionaryEntriesAreAddedRenamedAndRemoved) {
    // Left and Right leave a dictionary setting alone; Enter opens its page.
    for (const int s : {-1, 1}) {
        EXPECT_EQ(step("colour_names", s), std::nullopt);
        EXPECT_NE(screen_.page().kind, ModsPageKind::Dictionary) << s;
    }
    EXPECT_EQ(step("colour_names", 0), std::nullopt);
    EXPECT_EQ(screen_.page().kind, ModsPageKind::Dictionary);
    // Goes through the whole entry page: open it, type the key, type the value, save. An old_key
    // of nullopt makes a new entry, and a given one edits that entry. Only the result of the save
    // is returned. The typed key has to survive the second visit to the editor.
    const auto save = [&](std::optional<std::string> old_key, std::string key, std::string text) {
        ModsPage entry{ModsPageKind::Entry, hash_of('d'), "colour_names", std::move(old_key), {}, nullptr};
        EXPECT_EQ(screen_.run_mod_action(ModsAction{Kind::Open, entry, {}, {}, {}, {}, {}}, 0), std::nullopt);
        // Typed through the editor, as the player does.
        screen_.run_mod_action(ModsAction{Kind::EditText, {}, {}, {}, {}, ModTextTarget::Kind::EntryKey, {}}, 0);
        EXPECT_EQ(host_.status, "Colour names");
        // The text has to be set after EditText ran, because opening the editor replaces what the
        // field held.
        host_.edit = key;
        screen_.commit_mod_text();
        screen_.run_mod_action(ModsAction{Kind::EditText, {}, {}, {}, {}, ModTextTarget::Kind::EntryValue, {}}, 0);
        host_.edit = text;
        screen_.commit_mod_text();
        return screen_.run_mod_action(ModsAction{Kind::SaveEntry, {}, {}, {}, {}, {}, {}}, 0);
    };
    EXPECT_EQ(save(std::nullopt, "red", "ff0000"), std::nullopt);
    EXPECT_EQ(screen_.page().kind, ModsPageKind::Dictionary);
    EXPECT_EQ(save(std::nullopt, "blue", "0000ff"), std::nullopt);
    // Refused because a new entry may not take over an existing key. The page left open by the
    // refusal does no harm to the next save, which opens its own.
    EXPECT_EQ(save(std::nullopt, "red", "aa0000"), "That key already exists.");
    EXPECT_EQ(save(std::string("red"), "red", "cc0000"), std::nullopt);       // its own key: replaced
    EXPECT_EQ(save(std::string("blue"), "navy", "000080"), std::nullopt);     // renamed
    // The rename removed "blue" and added "navy" in one save, and the refused "aa0000" left no
    // trace.
    EXPECT_EQ(stored("colour_names"), value(defs::ConfigDictionary{{"navy", "000080"}, {"red", "cc0000"}}));
    EXPECT_EQ(shown_rows(screen_), (std::vector<std::pair<std::string, std::string>>{
                                       {"navy", "000080"}, {"red", "cc0000"}, {"Add entry…", ""}, {"Back", ""}}));
    ModsPage red{ModsPageKind::Entry, hash_of('d'), "colour_names", std::string("red"), {}, nullptr};
    screen_.run_mod_action(ModsAction{Kind::Open, red, {}, {}, {}, {}, {}}, 0);
    // The action carries no key; the entry to remove is taken from the open page.
    EXPECT_EQ(screen_.run_mod_action(ModsAction{Kind::RemoveEntry, {}, {}, {}, {}, {}, {}}, 0), std::nullopt);
    EXPECT_EQ(stored("colour_names"), value(defs::ConfigDictionary{{"navy", "000080"}}));
    // Restoring the defaults empties the grant's config.
    EXPECT_EQ(screen_.run_mod_action(ModsAction{Kind::RestoreDefaults, {}, hash_of('d'), {}, {}, {}, {}}, 0),
              std::nullopt);
    // The grant itself is still there: only its settings are cleared.
    EXPECT_TRUE(host_.policy.grants.front().config.empty());
    EXPECT_EQ(host_.status, "Mod defaults restored • applies on next join");
}

// A real file: listed in the chooser, read and reviewed, stored and
// approved, then removed with its stored copy.
class ModImport : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep tests that run at the same time out of each
        // other's folders.
        dir_ = fs::temp_directory_path() / ("tovek-mods-screen-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier run with the same process id may have left behind.
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "pick");
        auto mod = modhost::test::make_mod(modhost::test::metadata("example.hud/1"), "i32.const 0");
        // Skipping in SetUp leaves out the test body, but TearDown still runs and removes the
        // folder.
        if (!mod) GTEST_SKIP() << "wat2wasm is not installed";
        code_ = mod->code;
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a worker opens it.
        std::ofstream(dir_ / "pick" / "hud.wasm", std::ios::binary)
            .write(reinterpret_cast<const char*>(code_.data()), static_cast<std::streamsize>(code_.size()));
        // Its folder decides where approved files are stored: "client-mods" is made next to it.
        // The settings themselves stay in the fake host's policy.
        host_.settings = dir_ / "settings.json";
        // The folder chooser starts here when it has no folder of its own yet.
        host_.profile = dir_ / "pick";
        open_with(screen_, host_, {});
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path dir_;
    modhost::test::Bytes code_;
    FakeHost host_;
    ClientModsScreen screen_{host_};
};

TEST_F(ModImport, AChosenFileIsReviewedApprovedAndRemoved) {
    const std::string hash = defs::sha256_identity(std::span<const std::uint8_t>(code_));
    host_.selected = 0;
    screen_.activate_mod_row(0);  // "Add mod…"
    EXPECT_EQ(screen_.title(), "ADD CLIENT MOD");
    EXPECT_EQ(host_.status, "Choose a client WASM file.");
    finish_job(screen_);
    const std::size_t file = row_labelled(screen_, "hud.wasm");
    // row_labelled() does not stop the test on a missing row, and the index is used next.
    ASSERT_LT(file, screen_.rows().size());
    // The chooser shows the resolved path, which differs from dir_ when the temporary folder is
    // reached through a symbolic link.
    EXPECT_EQ(screen_.rows()[0].detail, fs::canonical(dir_ / "pick").string());
    host_.selected = file;
    screen_.activate_mod_row(0);
    EXPECT_EQ(host_.status, "Reading…");
    finish_job(screen_);
    EXPECT_EQ(screen_.title(), "REVIEW CLIENT MOD");
    // The file under review is the one read: its identity as shown.
    EXPECT_EQ(shown_identity(screen_), hash.substr(7));
    const std::size_t approve = row_labelled(screen_, "Approve permissions & add");
    EXPECT_EQ(screen_.rows()[approve].detail, "Off unless required");
    EXPECT_EQ(screen_.rows().back().label, "Cancel");
    // While the store job runs only Back is taken.
    host_.selected = approve;
    screen_.activate_mod_row(0);
    EXPECT_EQ(host_.status, "Adding mod…");
    const int jobs = host_.jobs;
    screen_.activate_mod_row(0);
    // Had the second Enter been taken, another job would have been counted.
    EXPECT_EQ(host_.jobs, jobs);
    finish_job(screen_);
    EXPECT_EQ(host_.status, "Approved • applies on your next join");
    EXPECT_EQ(screen_.page().kind, ModsPageKind::Details);
    EXPECT_EQ(screen_.page().mod, hash);
    ASSERT_EQ(host_.policy.grants.size(), 1u);
    // The stored name is the digest without its prefix, so it follows from the content and not
    // from the name "hud.wasm".
    const fs::path stored = dir_ / "client-mods" / (hash.substr(7) + ".wasm");
    EXPECT_EQ(host_.policy.grants.front().local, stored.string());
    EXPECT_TRUE(host_.policy.selected.empty());  // approved, not switched on
    EXPECT_TRUE(fs::exists(stored));
    // Nothing is left under review to approve a second time.
    EXPECT_EQ(screen_.run_mod_action(ModsAction{Kind::Approve, {}, {}, {}, {}, {}, {}}, 0), "No file to approve.");
    EXPECT_EQ(shown_rows(screen_).front(), (std::pair<std::string, std::string>{"Use on next join", "Off"}));

    // The same file chosen again: its grant is kept, and so is its choice.
    screen_.run_mod_action(ModsAction{Kind::Browse, {}, {}, {}, {}, {}, dir_ / "pick" / "hud.wasm"}, 0);
    finish_job(screen_);
    // The wording changed from "Off unless required" because this hash already has a grant.
    EXPECT_EQ(screen_.rows()[row_labelled(screen_, "Approve permissions & add")].detail, "Keeps current choice");
    // Leaving the review discards the file that was read, so the Approve below finds nothing.
    screen_.mods_back();
    EXPECT_EQ(screen_.run_mod_action(ModsAction{Kind::Approve, {}, {}, {}, {}, {}, {}}, 0), "No file to approve.");
    // Back led to the list, where the approved mod is the only one and sits right after "Add
    // mod…".
    host_.selected = 1;
    screen_.activate_mod_row(0);
    EXPECT_EQ(screen_.page().mod, hash);
    host_.selected = 0;
    screen_.activate_mod_row(1);  // Right on "Use on next join"
    EXPECT_EQ(host_.policy.selected, std::set<std::string>{hash});
    // Being switched on does not prevent removal; that takes another mod that needs this one, or a
    // session that requires it.
    host_.selected = row_labelled(screen_, "Remove approval & local copy");
    screen_.activate_mod_row(0);
    EXPECT_EQ(host_.status, "Approval removed • active session changes on next join");
    EXPECT_EQ(screen_.title(), "CLIENT MODS");
    // The status and the list are already shown before this, but the stored copy can be checked
    // only once the worker has ended.
    finish_job(screen_);
    EXPECT_TRUE(host_.policy.grants.empty());
    // Removal also takes the hash out of the selection, so no choice is left without an approval.
    EXPECT_TRUE(host_.policy.selected.empty());
    EXPECT_FALSE(fs::exists(stored));
}

// A file dropped on the window goes straight to the file reader, never to
// the folder chooser: a dropped folder is refused, a dropped file reviewed.
TEST_F(ModImport, ADroppedFileIsReadForReview) {
    screen_.take_dropped_file(dir_ / "pick");
    // The status is the same as for a file, since it is set before the worker has looked at what
    // was dropped.
    EXPECT_EQ(host_.status, "Reading client mod\u2026");
    finish_job(screen_);
    EXPECT_EQ(screen_.page().kind, ModsPageKind::Attention);
    EXPECT_EQ(screen_.rows().front().label, "Choose a WASM file.");

    screen_.mods_back();
    screen_.take_dropped_file(dir_ / "pick" / "hud.wasm");
    EXPECT_EQ(host_.status, "Reading client mod\u2026");
    // A second drop while the file is read is ignored.
    const int jobs = host_.jobs;
    // A folder on purpose: if this drop replaced the first one, the result would be the refusal
    // and not the review.
    screen_.take_dropped_file(dir_ / "pick");
    EXPECT_EQ(host_.jobs, jobs);
    finish_job(screen_);
    EXPECT_EQ(screen_.title(), "REVIEW CLIENT MOD");
    EXPECT_EQ(shown_identity(screen_), defs::sha256_identity(std::span<const std::uint8_t>(code_)).substr(7));
}

TEST_F(ModImport, BackWhileAListingRunsKeepsThePageButStoresTheFolder) {
    screen_.run_mod_action(ModsAction{Kind::Import, {}, {}, {}, {}, {}, {}}, 0);
    // Back comes before any poll, so the listing's result arrives when the chooser is no longer
    // shown.
    screen_.mods_back();
    EXPECT_EQ(screen_.title(), "CLIENT MODS");
    finish_job(screen_);
    EXPECT_EQ(screen_.title(), "CLIENT MODS");
    // The next Import starts from the folder the listing stored.
    host_.profile = dir_;
    // The profile folder was changed just before, so starting from it would show dir_. Showing
    // "pick" proves that the stored folder is preferred.
    screen_.run_mod_action(ModsAction{Kind::Import, {}, {}, {}, {}, {}, {}}, 0);
    // Checked before the job is finished, so the folder is shown without waiting for its new
    // listing.
    EXPECT_EQ(screen_.rows()[0].detail, fs::canonical(dir_ / "pick").string());
    finish_job(screen_);
    // A folder typed where a file is needed is refused on the worker.
    EXPECT_EQ(screen_.run_mod_action(ModsAction{Kind::Approve, {}, {}, {}, {}, {}, {}}, 0), "No file to approve.");
    screen_.run_mod_action(ModsAction{Kind::EditText, {}, {}, {}, {}, ModTextTarget::Kind::FolderPath, {}}, 0);
    EXPECT_EQ(host_.shown, ui::Screen::ModText);
    // A path gets far more room than the 64 characters of a setting.
    EXPECT_EQ(screen_.field_limit(), 4096u);
    EXPECT_EQ(host_.status, "Folder or client .wasm file path");
    // This path names a file that does not exist. The editor still closes at once, and the failure
    // comes back from the job as a message page.
    host_.edit = (dir_ / "missing.wasm").string();
    screen_.commit_mod_text();
    EXPECT_EQ(host_.shown, ui::Screen::ClientMods);
    finish_job(screen_);
    EXPECT_EQ(screen_.page().kind, ModsPageKind::Attention);
    // Only the presence of a message is checked, not its wording.
    EXPECT_FALSE(screen_.rows().front().label.empty());
}

}  // namespace
}  // namespace tovek::frontend::mods_screen_test
