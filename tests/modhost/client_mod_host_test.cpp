// The client-mod host: a good mod's imports, hostile modules each ending in
// that mod disabled while the others run, dependents disabled with their
// dependency, required mods failing the host, and the time budgets on
// injected clocks.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "defs/client_held_bytes.hpp"
#include "defs/json/bounded_json.hpp"
#include "modhost/client_mod_host.hpp"
#include "modhost/mod_fixture.hpp"
#include "platform/wasm/held_bytes.hpp"
#include "platform/wasm/instance.hpp"
#include "platform/wasm/support/wat.hpp"

namespace tovek::modhost {
namespace {

using test::make_mod;
using test::metadata;
using test::Session;

#define REQUIRE_WABT() \
    if (!wasm::test::wabt_available()) GTEST_SKIP() << "wabt not available"


world::LoadingLedger::MemorySource memory_of(std::uint64_t bytes) {
    return [bytes]() -> core::Result<os::MemoryStatus> { return os::MemoryStatus{bytes, bytes, bytes}; };
}

// A mod that writes "ok" into the upper panel in red-green-blue 0x030201.
constexpr const char* kWritesOk = R"(
    (drop (call $panel (i32.const 0) (i32.const 100) (i32.const 2) (i32.const 0x030201)))
    (i32.const 0))";
constexpr const char* kOkData = R"((data (i32.const 100) "ok"))";

std::vector<std::string> notices(ClientModHost& host) { return host.take_notices(); }

TEST(ClientModHost, AGoodModReadsTheMatchAndItsSettingsAndWritesItsPanel) {
    REQUIRE_WABT();
    defs::ClientMetadata m = metadata("example.good/1");
    m.config = {
        {"name", {defs::ClientConfigSchema::String{"", 16, "Name"}}},
        {"count", {defs::ClientConfigSchema::AutoInteger{defs::ConfigValue{std::string("auto")}, 0, 9}}},
        {"scale", {defs::ClientConfigSchema::Float{1, 0, 2}}},
    };
    const std::map<std::string, defs::ConfigValue> config{
        {"name", defs::ConfigValue{std::string("seven!!")}},
        {"count", defs::ConfigValue{std::string("auto")}},
        {"scale", defs::ConfigValue{1.5}},
    };
    // Each check returns its own code when it fails; at the start event
    // there are no teams.
    auto mod = make_mod(m, R"(
    (if (i32.eqz (local.get $kind)) (then (return (i32.const 0))))
    (if (i32.ne (call $team_count) (i32.const 2)) (then (return (i32.const 10))))
    (if (i64.ne (call $team_value (i32.const 1) (i32.const 0)) (i64.const 0x0A0B0C)) (then (return (i32.const 11))))
    (if (i64.ne (call $team_value (i32.const 1) (i32.const 1)) (i64.const 4000000000)) (then (return (i32.const 12))))
    (if (i32.ne (call $team_label (i32.const 1) (i32.const 200) (i32.const 16)) (i32.const 4)) (then (return (i32.const 13))))
    (if (i32.ne (i32.load (i32.const 200)) (i32.const 0x65756C42)) (then (return (i32.const 14))))
    (if (i32.ne (call $phase) (i32.const 3)) (then (return (i32.const 15))))
    (if (i64.ne (call $tick) (i64.const 1234567890123)) (then (return (i32.const 16))))
    (if (i64.ne (call $config (i32.const 0) (i32.const -1)) (i64.const 7)) (then (return (i32.const 17))))
    (if (i64.ne (call $config (i32.const 0) (i32.const 6)) (i64.const 33)) (then (return (i32.const 18))))
    (if (i64.ne (call $config (i32.const 1) (i32.const 0)) (i64.const -1)) (then (return (i32.const 19))))
    (if (i64.ne (call $config (i32.const 2) (i32.const 0)) (i64.const 0x3FF8000000000000)) (then (return (i32.const 20))))
    (drop (call $panel (i32.const 0) (i32.const 200) (i32.const 4) (i32.const 0x030201)))
    (i32.const 0))",
                        "", config);
    ASSERT_TRUE(mod);
    Session s;
    s.add(std::move(*mod));
    auto host = ClientModHost::load(s.plan, s.grants, s.map);
    ASSERT_TRUE(host.ok()) << host.error().text();
    EXPECT_EQ(notices(**host), std::vector<std::string>{});
    ASSERT_TRUE((*host)->dispatch_client_event({{"Red", {1, 2, 3}, 5}, {"Blue", {0x0C, 0x0B, 0x0A}, 4'000'000'000u}}, 1234567890123, 3).ok());
    EXPECT_EQ(notices(**host), std::vector<std::string>{});
    EXPECT_EQ((*host)->lines(), (std::vector<PanelLine>{{"example.good/1", "Blue", 0, {1, 2, 3}}}));
}

// Every other kind of setting, the first byte and element of a text and a
// list, a label written exactly into its capacity at the very end of the
// memory, and a one-byte panel line.
TEST(ClientModHost, EveryKindOfSettingAndTheEdgesOfTheTextImports) {
    REQUIRE_WABT();
    defs::ClientMetadata m = metadata("example.settings/1");
    m.config = {
        {"shown", {defs::ClientConfigSchema::Bool{false}}},
        {"rounds", {defs::ClientConfigSchema::Integer{5, 0, 9}}},
        {"colour", {defs::ClientConfigSchema::Enum{"red", {"red", "blue"}}}},
        {"order", {defs::ClientConfigSchema::List{{}, {"red", "blue"}, 0, 2}}},
        {"tag", {defs::ClientConfigSchema::String{"", 8, "Tag"}}},
        {"kits", {defs::ClientConfigSchema::Loadouts{}}},
        {"names", {defs::ClientConfigSchema::Dictionary{{}, 8, 8, "Names"}}},
    };
    const std::map<std::string, defs::ConfigValue> config{
        {"shown", defs::ConfigValue{true}},
        {"rounds", defs::ConfigValue{std::int64_t{5}}},
        {"colour", defs::ConfigValue{std::string("blue")}},
        {"order", defs::ConfigValue{std::vector<std::string>{"blue", "red"}}},
        {"tag", defs::ConfigValue{std::string("Ab")}},
        {"kits", defs::ConfigValue{std::vector<defs::LoadoutDef>{}}},
        {"names", defs::ConfigValue{defs::ConfigDictionary{{"a", "x"}, {"b", "y"}}}},
    };
    auto mod = make_mod(m, R"(
    (if (i32.eqz (local.get $kind)) (then (return (i32.const 0))))
    (if (i32.ne (local.get $kind) (i32.const 1)) (then (return (i32.const 9))))
    (if (i64.ne (call $config (i32.const 0) (i32.const 0)) (i64.const 1)) (then (return (i32.const 10))))
    (if (i64.ne (call $config (i32.const 1) (i32.const 0)) (i64.const 5)) (then (return (i32.const 11))))
    (if (i64.ne (call $config (i32.const 2) (i32.const 0)) (i64.const 1)) (then (return (i32.const 12))))
    (if (i64.ne (call $config (i32.const 3) (i32.const -1)) (i64.const 2)) (then (return (i32.const 13))))
    (if (i64.ne (call $config (i32.const 3) (i32.const 0)) (i64.const 1)) (then (return (i32.const 14))))
    (if (i64.ne (call $config (i32.const 3) (i32.const 1)) (i64.const 0)) (then (return (i32.const 15))))
    (if (i64.ne (call $config (i32.const 4) (i32.const 0)) (i64.const 65)) (then (return (i32.const 16))))
    (if (i64.ne (call $config (i32.const 5) (i32.const -1)) (i64.const 0)) (then (return (i32.const 17))))
    (if (i64.ne (call $config (i32.const 6) (i32.const -1)) (i64.const 2)) (then (return (i32.const 18))))
    (if (i32.ne (call $team_label (i32.const 0) (i32.const 65533) (i32.const 3)) (i32.const 3)) (then (return (i32.const 19))))
    (drop (call $panel (i32.const 0) (i32.const 65533) (i32.const 1) (i32.const 0)))
    (i32.const 0))",
                        "", config);
    ASSERT_TRUE(mod);
    Session s;
    s.add(std::move(*mod));
    auto host = ClientModHost::load(s.plan, s.grants, s.map);
    ASSERT_TRUE(host.ok()) << host.error().text();
    ASSERT_TRUE((*host)->dispatch_client_event({{"Red", {1, 2, 3}, 5}}, 1, 0).ok());
    EXPECT_EQ(notices(**host), std::vector<std::string>{});
    EXPECT_EQ((*host)->lines(), (std::vector<PanelLine>{{"example.settings/1", "R", 0, {0, 0, 0}}}));
}

// Reads past a setting's bytes or elements, a scalar a kind does not
// have, and a setting that is not declared: each fails the mod's call.
TEST(ClientModHost, ConfigReadsOutsideASettingFail) {
    REQUIRE_WABT();
    defs::ClientMetadata m = metadata("example.reads/1");
    m.config = {
        {"name", {defs::ClientConfigSchema::String{"", 16, "Name"}}},
        {"order", {defs::ClientConfigSchema::List{{}, {"red", "blue"}, 0, 2}}},
        {"shown", {defs::ClientConfigSchema::Bool{false}}},
    };
    const std::map<std::string, defs::ConfigValue> config{
        {"name", defs::ConfigValue{std::string("seven!!")}},
        {"order", defs::ConfigValue{std::vector<std::string>{"blue", "red"}}},
        {"shown", defs::ConfigValue{true}},
    };
    const struct {
        int index;
        int arg;
        std::string text;
    } rows[] = {
        {0, 7, "config byte index"},   {0, -2, "config byte index"}, {1, 2, "config list index"},
        {1, -2, "config list index"},  {2, 1, "invalid config scalar access"},
        {2, -1, "invalid config scalar access"}, {3, 0, "client config field"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.index) + "," + std::to_string(row.arg));
        auto mod = make_mod(m,
                            "(if (i32.eqz (local.get $kind)) (then (return (i32.const 0)))) (drop (call $config (i32.const " +
                                std::to_string(row.index) + ") (i32.const " + std::to_string(row.arg) +
                                "))) (i32.const 0)",
                            "", config);
        ASSERT_TRUE(mod);
        Session s;
        s.add(std::move(*mod));
        auto host = ClientModHost::load(s.plan, s.grants, s.map);
        ASSERT_TRUE(host.ok()) << host.error().text();
        ASSERT_TRUE((*host)->dispatch_client_event({}, 1, 0).ok());
        EXPECT_EQ(notices(**host), std::vector<std::string>{"Client mod example.reads/1 disabled: " + row.text});
    }
}

struct Hostile {
    std::string name;
    std::string body;
    std::string text;  // the notice's reason
    std::string extra = "";
    std::string extra_imports = "";
    std::vector<defs::ClientPermission> permissions = {defs::ClientPermission::PublicMatch,
                                                       defs::ClientPermission::HudPanels};
};

TEST(ClientModHost, HostileModulesAreDisabledWhileTheOthersRun) {
    REQUIRE_WABT();
    const std::vector<Hostile> cases = {
        {"loop", "(if (local.get $kind) (then (loop $l (br $l)))) (i32.const 0)", "client WASM execution budget exhausted"},
        {"grow", "(drop (memory.grow (i32.const 1))) (i32.const 0)", "memory growth above its limit"},
        {"unreachable", "(unreachable)", "unreachable"},
        {"deep", "(call $down (i32.const 63)) (i32.const 0)", "call stack exhausted",
         "(func $down (param i32) (if (local.get 0) (then (call $down (i32.sub (local.get 0) (i32.const 1))))))"},
        {"abort", "(i32.const 0)", "forbidden client import env.abort", "",
         R"((import "env" "abort" (func $abort)))"},
        {"nosuch", "(i32.const 0)", "forbidden client import tovek_client_v1.nosuch", "",
         R"((import "tovek_client_v1" "nosuch" (func $nosuch)))"},
        {"unpermitted", "(i32.const 0)", "client import permission not declared", "", "",
         {defs::ClientPermission::PublicMatch}},
        {"rejects", "(i32.const 7)", "client callback rejected with code 7"},
        {"third", R"((drop (call $panel (i32.const 0) (i32.const 100) (i32.const 2) (i32.const 0)))
                     (drop (call $panel (i32.const 0) (i32.const 100) (i32.const 2) (i32.const 0)))
                     (drop (call $panel (i32.const 0) (i32.const 100) (i32.const 2) (i32.const 0))) (i32.const 0))",
         "client panel output budget or color", kOkData},
        {"colour", "(drop (call $panel (i32.const 0) (i32.const 100) (i32.const 2) (i32.const 0x1000000))) (i32.const 0)",
         "client panel output budget or color", kOkData},
        {"utf8", "(drop (call $panel (i32.const 0) (i32.const 100) (i32.const 2) (i32.const 0))) (i32.const 0)",
         "invalid panel UTF-8", R"((data (i32.const 100) "\ff\fe"))"},
        {"tab", "(drop (call $panel (i32.const 0) (i32.const 100) (i32.const 2) (i32.const 0))) (i32.const 0)",
         "control character in panel", R"((data (i32.const 100) "a\09"))"},
        {"tab-first", "(drop (call $panel (i32.const 0) (i32.const 100) (i32.const 2) (i32.const 0))) (i32.const 0)",
         "control character in panel", R"((data (i32.const 100) "\09a"))"},
        {"pointer", "(drop (call $panel (i32.const 0) (i32.const -1) (i32.const 2) (i32.const 0))) (i32.const 0)",
         "out of bounds memory access"},
        {"empty", "(drop (call $panel (i32.const 0) (i32.const 100) (i32.const 0) (i32.const 0))) (i32.const 0)",
         "client panel output budget or color", kOkData},
        {"long", "(drop (call $panel (i32.const 0) (i32.const 100) (i32.const 129) (i32.const 0))) (i32.const 0)",
         "client panel output budget or color", R"((data (i32.const 100) ")" + std::string(129, 'x') + R"("))"},
        {"lower", "(drop (call $panel (i32.const 1) (i32.const 100) (i32.const 2) (i32.const 0))) (i32.const 0)",
         "unowned client panel slot", kOkData},
        {"label", "(drop (call $team_label (i32.const 0) (i32.const 100) (i32.const 2))) (i32.const 0)",
         "client text capacity"},
        {"team", "(drop (call $team_value (i32.const 2) (i32.const 0))) (i32.const 0)", "client team index"},
        {"field", "(drop (call $team_value (i32.const 0) (i32.const 2))) (i32.const 0)", "unknown public team field"},
        {"config", "(drop (call $config (i32.const -1) (i32.const 0))) (i32.const 0)", "client config field"},
    };
    for (const Hostile& c : cases) {
        SCOPED_TRACE(c.name);
        Session s;
        auto good = make_mod(metadata("example.good/1"), kWritesOk, kOkData);
        defs::ClientMetadata m = metadata("example." + c.name + "/1");
        m.permissions = c.permissions;
        if (m.permissions.size() == 1) m.slots.clear();
        // Hostile behaviour shows at the first dispatch, not at the start.
        const std::string body = c.name == "loop" || c.name == "abort" || c.name == "nosuch" || c.name == "unpermitted"
                                     ? c.body
                                     : "(if (i32.eqz (local.get $kind)) (then (return (i32.const 0)))) " + c.body;
        auto bad = make_mod(m, body, c.extra, {}, c.extra_imports);
        ASSERT_TRUE(good && bad);
        s.add(std::move(*bad));
        s.add(std::move(*good));
        test::FakeClocks clocks;
        clocks.cpu_step = 100'000;
        clocks.wall_step = 100'000;
        world::LoadingLedger ledger(memory_of(std::uint64_t{1} << 32));
        auto host = ClientModHost::load(s.plan, s.grants, s.map, {&ledger, &clocks});
        ASSERT_TRUE(host.ok()) << host.error().text();
        ASSERT_TRUE((*host)->dispatch_client_event({{"Red", {1, 2, 3}, 5}, {"Blue", {4, 5, 6}, 6}}, 10, 1).ok());
        std::vector<std::string> all = notices(**host);
        EXPECT_EQ(all, std::vector<std::string>{"Client mod " + m.id + " disabled: " + c.text});
        // The disabled mod is gone; the good one stays (its panel line below).
        EXPECT_EQ((*host)->loaded_count(), 1u);
        // A mod that overran the tick's budget leaves none for the mods
        // after it: they are skipped, not disabled.
        const auto expected = c.name == "loop" ? std::vector<PanelLine>{}
                                               : std::vector<PanelLine>{{"example.good/1", "ok", 0, {1, 2, 3}}};
        EXPECT_EQ((*host)->lines(), expected);
        // The mods take turns with one value stack, whatever ended a call.
        EXPECT_EQ((*host)->idle_stacks(), 1u);
    }
}

TEST(ClientModHost, PackagesThatDoNotMatchTheirDeclaration) {
    REQUIRE_WABT();
    auto base = make_mod(metadata("example.bad/1"), "(i32.const 0)");
    ASSERT_TRUE(base);
    test::Bytes big = base->code;
    test::append_custom_section(big, "pad", std::string(1'048'577 - big.size() - 8, 'x'));
    big.resize(1'048'577, 'x');
    test::Bytes section = {0x00, 0x61, 0x73, 0x6D, 0x01, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F};
    test::Bytes twice = base->code;
    test::append_custom_section(twice, "tovek.client/2", defs::client_metadata_json_text(base->component.metadata));
    defs::ClientMetadata more_memory = base->component.metadata;
    more_memory.memory_pages = 2;
    const struct {
        test::TestMod mod;
        std::string text;
    } cases[] = {
        {test::mod_over(base->component.metadata, big), "invalid WASM header or artifact size"},
        {test::mod_over(base->component.metadata, section), "truncated WASM section"},
        {test::mod_over(base->component.metadata, twice), "duplicate mod metadata section"},
        {test::mod_over(more_memory, base->code), "client code/declaration mismatch"},
    };
    for (const auto& c : cases) {
        Session s;
        s.add(c.mod);
        auto host = ClientModHost::load(s.plan, s.grants, s.map);
        ASSERT_TRUE(host.ok());
        EXPECT_EQ(notices(**host), std::vector<std::string>{"Client mod example.bad/1 disabled: " + c.text});
    }
    // Code that is not there, and a component without a grant.
    Session missing;
    missing.add(*base);
    missing.map.clear();
    auto host = ClientModHost::load(missing.plan, missing.grants, missing.map);
    ASSERT_TRUE(host.ok());
    EXPECT_EQ(notices(**host),
              std::vector<std::string>{"Client mod example.bad/1 disabled: selected client code unavailable"});
    Session ungranted;
    ungranted.add(*base);
    ungranted.grants.clear();
    auto refused = ClientModHost::load(ungranted.plan, ungranted.grants, ungranted.map);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().text(),
              "client mod example.bad/1 (" + base->component.hash + ") needs an independent code grant");
}

TEST(ClientModHost, ALedgerRefusalNamesItselfInPlaceOfTheTrap) {
    REQUIRE_WABT();
    defs::ClientMetadata m = metadata("example.hungry/1");
    m.memory_pages = 64;
    auto mod = make_mod(m, "(if (local.get $kind) (then (drop (memory.grow (i32.const 40))))) (i32.const 0)");
    ASSERT_TRUE(mod);
    Session s;
    s.add(std::move(*mod));
    // Capacity is half of the measured memory: 8 pages.
    world::LoadingLedger ledger(memory_of(16 * 65'536));
    auto host = ClientModHost::load(s.plan, s.grants, s.map, {&ledger, nullptr});
    ASSERT_TRUE(host.ok());
    ASSERT_TRUE((*host)->dispatch_client_event({}, 1, 0).ok());
    const auto all = notices(**host);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].rfind("Client mod example.hungry/1 disabled: WASM storage admission failed: ", 0), 0u) << all[0];
    // The host's plan (as copied in) stays charged while the host keeps it.
    EXPECT_EQ(ledger.state().reserved, defs::held_bytes(defs::ClientPlan(s.plan)));
    host->reset();
    EXPECT_EQ(ledger.state().reserved, 0u);
}

TEST(ClientModHost, CompiledCodeIsChargedToTheLedgerWhileTheModIsLoaded) {
    REQUIRE_WABT();
    // 4,000 table items take a byte of code each and far more compiled.
    std::string items;
    for (int i = 0; i < 4'000; ++i) items += " 7";  // the event function, after seven imports
    auto mod = make_mod(metadata("example.wide/1"), "(i32.const 0)",
                        "(table 4000 funcref) (elem (i32.const 0) func" + items + ")");
    ASSERT_TRUE(mod);
    const std::uint64_t code_size = mod->code.size();
    Session s;
    s.add(std::move(*mod));
    world::LoadingLedger ledger(memory_of(std::uint64_t{1} << 30));
    auto host = ClientModHost::load(s.plan, s.grants, s.map, {&ledger, nullptr});
    ASSERT_TRUE(host.ok());
    ASSERT_EQ((*host)->loaded_count(), 1u);
    // The store's page of memory and its 4,000 table elements, and what the
    // compiled module holds.
    auto compiled = wasm::compile(s.code.front());
    ASSERT_TRUE(compiled.ok());
    const std::uint64_t held = wasm::held_bytes(**compiled);
    EXPECT_GT(held, 4 * code_size);
    // Besides, the host's plan and the mod's own copy of its component.
    const defs::ClientPlan plan = s.plan;
    const std::uint64_t kept = defs::held_bytes(plan) + defs::held_bytes(defs::Component(plan.components.front()));
    EXPECT_EQ(ledger.state().reserved, 65'536 + 4 * 4'000 + held + kept);
    host->reset();
    EXPECT_EQ(ledger.state().reserved, 0u);

    // A ledger that cannot hold the compile refuses the mod before it is
    // compiled; capacity is half of the measured memory.
    world::LoadingLedger small(memory_of(kCompileBytesPerCodeByte * code_size));
    auto refused = ClientModHost::load(s.plan, s.grants, s.map, {&small, nullptr});
    ASSERT_TRUE(refused.ok());
    EXPECT_EQ((*refused)->loaded_count(), 0u);
    EXPECT_EQ(notices(**refused), std::vector<std::string>{"Client mod example.wide/1 disabled: loading memory is busy"});
    EXPECT_EQ(small.state().reserved, defs::held_bytes(plan));
    refused->reset();
    EXPECT_EQ(small.state().reserved, 0u);

    // The compile's room is given back, and the ledger measured again,
    // before the module's own size is reserved: a ledger with room for the
    // plan and the compile, and nothing more, loads the mod.
    const std::uint64_t compile = kCompileBytesPerCodeByte * code_size;
    ASSERT_GE(compile, held + defs::held_bytes(defs::Component(plan.components.front())) + 65'536 + 4 * 4'000);
    world::LoadingLedger exact(memory_of(2 * (defs::held_bytes(plan) + compile)));
    auto fitted = ClientModHost::load(s.plan, s.grants, s.map, {&exact, nullptr});
    ASSERT_TRUE(fitted.ok());
    EXPECT_EQ(notices(**fitted), std::vector<std::string>{});
    EXPECT_EQ((*fitted)->loaded_count(), 1u);
    EXPECT_EQ(exact.state().reserved, 65'536 + 4 * 4'000 + held + kept);
}

// A depends on C; B depends on A; D stands alone.
Session chain(const char* a_body) {
    Session s;
    defs::ClientMetadata a = metadata("example.a/1");
    a.dependencies = {"example.c/1"};
    defs::ClientMetadata b = metadata("example.b/1");
    b.dependencies = {"example.a/1"};
    s.add(*make_mod(metadata("example.c/1"), "(i32.const 0)"), false);
    s.add(*make_mod(a, a_body));
    s.add(*make_mod(b, kWritesOk, kOkData));
    s.add(*make_mod(metadata("example.d/1"), kWritesOk, kOkData));
    return s;
}

TEST(ClientModHost, DisablingAModDropsItsDependentsAndWhatOnlyItNeeded) {
    REQUIRE_WABT();
    Session s = chain("(if (local.get $kind) (then (return (i32.const 7)))) (i32.const 0)");
    auto host = ClientModHost::load(s.plan, s.grants, s.map);
    ASSERT_TRUE(host.ok());
    ASSERT_EQ((*host)->loaded_count(), 4u);
    ASSERT_TRUE((*host)->dispatch_client_event({}, 1, 0).ok());
    EXPECT_EQ(notices(**host),
              std::vector<std::string>{"Client mod example.a/1 disabled: client callback rejected with code 7"});
    // a, b and c are gone; d alone still runs and shows its line.
    EXPECT_EQ((*host)->loaded_count(), 1u);
    EXPECT_EQ((*host)->lines(), (std::vector<PanelLine>{{"example.d/1", "ok", 0, {1, 2, 3}}}));
    EXPECT_EQ((*host)->plan().roots, (std::set<std::string>{"example.d/1"}));
    ASSERT_EQ((*host)->plan().components.size(), 1u);
}

TEST(ClientModHost, ARequiredModFailingEndsTheHost) {
    REQUIRE_WABT();
    Session s = chain("(if (local.get $kind) (then (return (i32.const 7)))) (i32.const 0)");
    s.plan.components[2].required = true;  // B, which depends on A
    auto host = ClientModHost::load(s.plan, s.grants, s.map);
    ASSERT_TRUE(host.ok());
    const auto failed = (*host)->dispatch_client_event({}, 1, 0);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().text(),
              "required client mod example.b/1 failed because of example.a/1: client callback rejected with code 7");
    EXPECT_EQ((*host)->loaded_count(), 0u);
    EXPECT_TRUE((*host)->lines().empty());

    Session at_start = chain("(i32.const 9)");
    at_start.plan.components[1].required = true;  // A itself
    auto refused = ClientModHost::load(at_start.plan, at_start.grants, at_start.map);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().text(),
              "required client mod example.a/1 failed because of example.a/1: client callback rejected with code 9");
}

TEST(ClientModHost, OutputAcrossModsIsBudgeted) {
    REQUIRE_WABT();
    // Four lines of 128 bytes: 512 bytes per mod; the ninth mod passes 4,096.
    const std::string four = R"(
      (drop (call $panel (i32.const 0) (i32.const 0) (i32.const 128) (i32.const 0)))
      (drop (call $panel (i32.const 0) (i32.const 0) (i32.const 128) (i32.const 0)))
      (drop (call $panel (i32.const 1) (i32.const 0) (i32.const 128) (i32.const 0)))
      (drop (call $panel (i32.const 1) (i32.const 0) (i32.const 128) (i32.const 0))) (i32.const 0))";
    const std::string text = R"((data (i32.const 0) ")" + std::string(128, 'x') + R"("))";
    Session s;
    for (int i = 0; i < 9; ++i) {
        defs::ClientMetadata m = metadata("example.m" + std::to_string(i) + "/1");
        m.slots = {defs::PanelSlot::UpperCenter, defs::PanelSlot::LowerCenter};
        s.add(*make_mod(m, four, text));
    }
    auto host = ClientModHost::load(s.plan, s.grants, s.map);
    ASSERT_TRUE(host.ok());
    ASSERT_TRUE((*host)->dispatch_client_event({}, 1, 0).ok());
    EXPECT_EQ(notices(**host),
              std::vector<std::string>{"Client mod example.m8/1 disabled: aggregate client output budget exhausted"});
    EXPECT_EQ((*host)->lines().size(), 32u);
}

TEST(ClientModBudgets, AStillCpuClockChargesTheUncalibratedEstimate) {
    REQUIRE_WABT();
    // Eight mods at 520,833 ns leave 2 ns of 4,166,666; the ninth overruns.
    Session s;
    for (int i = 0; i < 9; ++i) s.add(*make_mod(metadata("example.m" + std::to_string(i) + "/1"), "(i32.const 0)"));
    // No time passes while loading, so no mod is calibrated by its start.
    test::FakeClocks clocks;
    world::LoadingLedger ledger(memory_of(std::uint64_t{1} << 32));
    auto host = ClientModHost::load(s.plan, s.grants, s.map, {&ledger, &clocks});
    ASSERT_TRUE(host.ok());
    EXPECT_EQ(notices(**host), std::vector<std::string>{});
    clocks.wall_step = 1'000'000'000;
    ASSERT_TRUE((*host)->dispatch_client_event({}, 1, 0).ok());
    EXPECT_EQ(notices(**host),
              std::vector<std::string>{"Client mod example.m8/1 disabled: client WASM execution budget exhausted"});
}

TEST(ClientModBudgets, ASpentBudgetSkipsTheRestUntilTheNextTick) {
    REQUIRE_WABT();
    Session s;
    s.add(*make_mod(metadata("example.first/1"), "(i32.const 0)"));
    s.add(*make_mod(metadata("example.second/1"), kWritesOk, kOkData));
    test::FakeClocks clocks;
    clocks.wall_step = 1'000'000'000;
    world::LoadingLedger ledger(memory_of(std::uint64_t{1} << 32));
    auto host = ClientModHost::load(s.plan, s.grants, s.map, {&ledger, &clocks});
    ASSERT_TRUE(host.ok());
    // Two CPU reads per one-slice call: the first mod is charged exactly the
    // tick's budget.
    clocks.cpu_step = kDispatchBudgetNs;
    ASSERT_TRUE((*host)->dispatch_client_event({}, 1, 0).ok());
    EXPECT_TRUE((*host)->lines().empty());
    EXPECT_EQ(notices(**host), std::vector<std::string>{});
    EXPECT_EQ((*host)->loaded_count(), 2u);  // skipped, not disabled
    clocks.cpu_step = 1'000;
    ASSERT_TRUE((*host)->dispatch_client_event({}, 2, 0).ok());
    EXPECT_EQ((*host)->lines(), (std::vector<PanelLine>{{"example.second/1", "ok", 0, {1, 2, 3}}}));
}

TEST(ClientModBudgets, ASpentLoadBudgetDisablesTheLaterMods) {
    REQUIRE_WABT();
    Session s;
    s.add(*make_mod(metadata("example.first/1"), "(i32.const 0)"));
    s.add(*make_mod(metadata("example.second/1"), "(i32.const 0)"));
    test::FakeClocks clocks;
    clocks.cpu_step = kLoadBudgetNs;
    clocks.wall_step = 1'000'000'000;
    world::LoadingLedger ledger(memory_of(std::uint64_t{1} << 32));
    auto host = ClientModHost::load(s.plan, s.grants, s.map, {&ledger, &clocks});
    ASSERT_TRUE(host.ok());
    EXPECT_EQ(notices(**host),
              std::vector<std::string>{"Client mod example.second/1 disabled: aggregate client CPU budget exhausted"});
    EXPECT_EQ((*host)->loaded_count(), 1u);  // the first stays
}

// A plain mod listed before two required ones: the required mods take
// their turns first, at loading and at every tick, and the second of them
// is still called once the first has spent the tick, failing at once.
TEST(ClientModBudgets, RequiredModsGoFirstAndAreCalledOnASpentBudget) {
    REQUIRE_WABT();
    Session s;
    s.add(*make_mod(metadata("example.plain/1"), "(i32.const 0)"));
    s.add(*make_mod(metadata("example.first/1"), "(i32.const 0)"));
    s.add(*make_mod(metadata("example.second/1"), "(i32.const 0)"));
    s.plan.components[1].required = true;
    s.plan.components[2].required = true;
    test::FakeClocks clocks;
    clocks.wall_step = 1'000'000'000;
    world::LoadingLedger ledger(memory_of(std::uint64_t{1} << 32));

    // With one of them required, its start event spends the whole load
    // budget: the plain mods after it are left without.
    clocks.cpu_step = kLoadBudgetNs;
    s.plan.components[2].required = false;
    auto spent = ClientModHost::load(s.plan, s.grants, s.map, {&ledger, &clocks});
    ASSERT_TRUE(spent.ok()) << spent.error().text();
    EXPECT_EQ(notices(**spent),
              (std::vector<std::string>{"Client mod example.plain/1 disabled: aggregate client CPU budget exhausted",
                                        "Client mod example.second/1 disabled: aggregate client CPU budget exhausted"}));
    spent->reset();
    s.plan.components[2].required = true;

    clocks.cpu_step = 0;
    auto host = ClientModHost::load(s.plan, s.grants, s.map, {&ledger, &clocks});
    ASSERT_TRUE(host.ok()) << host.error().text();
    ASSERT_EQ((*host)->loaded_count(), 3u);
    // Two CPU reads per one-slice call: the first required mod is charged
    // exactly the tick's budget.
    clocks.cpu_step = kDispatchBudgetNs;
    const auto failed = (*host)->dispatch_client_event({}, 1, 0);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().text(), "required client mod example.second/1 failed because of example.second/1: "
                                     "aggregate client CPU budget exhausted");
    EXPECT_EQ((*host)->loaded_count(), 0u);
}

TEST(ClientModBudgets, ASliceCutShortOnAStillCpuClockTeachesNoRate) {
    REQUIRE_WABT();
    // Thousands of loop turns: many slices of 1,024 fuel, each ended by the
    // interpreter running out of fuel while the CPU clock stands still and
    // a second of wall time passes per read. Were such a slice taken at its
    // wall time, the mod would seem to run at a crawl and its next slice
    // would be charged seconds; untaught, each is charged the uncalibrated
    // estimate and the call finishes within the tick's budget.
    Session s;
    s.add(*make_mod(metadata("example.loop/1"), R"(
    (if (local.get $kind) (then
      (local.set $kind (i32.const 3000))
      (loop $l (local.set $kind (i32.sub (local.get $kind) (i32.const 1))) (br_if $l (local.get $kind)))))
    (drop (call $panel (i32.const 0) (i32.const 100) (i32.const 2) (i32.const 0x030201)))
    (i32.const 0))",
                    kOkData));
    test::FakeClocks clocks;
    world::LoadingLedger ledger(memory_of(std::uint64_t{1} << 32));
    auto host = ClientModHost::load(s.plan, s.grants, s.map, {&ledger, &clocks});
    ASSERT_TRUE(host.ok());
    clocks.wall_step = 1'000'000'000;
    ASSERT_TRUE((*host)->dispatch_client_event({}, 1, 0).ok());
    EXPECT_EQ(notices(**host), std::vector<std::string>{});
    EXPECT_EQ((*host)->lines(), (std::vector<PanelLine>{{"example.loop/1", "ok", 0, {1, 2, 3}}}));
}

TEST(ClientModBudgets, AFinishedCallOnAStillCpuClockTeachesTheRateByTheWallTime) {
    REQUIRE_WABT();
    // The first call is charged the uncalibrated estimate and finishes in
    // 5 ms of wall time; the rate it teaches makes the same call cost 5 ms
    // next tick, more than the tick's 4,166,666 ns.
    Session s;
    s.add(*make_mod(metadata("example.still/1"), "(i32.const 0)"));
    test::FakeClocks clocks;
    world::LoadingLedger ledger(memory_of(std::uint64_t{1} << 32));
    auto host = ClientModHost::load(s.plan, s.grants, s.map, {&ledger, &clocks});
    ASSERT_TRUE(host.ok());
    clocks.wall_step = 5'000'000;
    ASSERT_TRUE((*host)->dispatch_client_event({}, 1, 0).ok());
    EXPECT_EQ(notices(**host), std::vector<std::string>{});
    ASSERT_TRUE((*host)->dispatch_client_event({}, 2, 0).ok());
    EXPECT_EQ(notices(**host),
              std::vector<std::string>{"Client mod example.still/1 disabled: client WASM execution budget exhausted"});
}

}  // namespace
}  // namespace tovek::modhost
