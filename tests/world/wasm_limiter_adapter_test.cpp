/*
 * Loads a small WebAssembly module into the interpreter with a storage limiter attached through an
 * adapter, and checks what the module sees when its memory or table grows. A growth request goes
 * from the interpreter through the adapter to the limiter, which compares it with the limits and
 * charges the bytes to a loading ledger. The answer returns as the old size, as -1 or as a trap,
 * depending on the trap flag. The last test calls the adapter directly, so it runs even where wabt
 * is absent.
 */
#include "world/wasm_limiter_adapter.hpp"

#include <gtest/gtest.h>

#include "platform/wasm/support/run.hpp"
#include "platform/wasm/support/wat.hpp"
#include "support/memory_sources.hpp"

namespace tovek::world::wasm_limiter_adapter_test {
namespace {

using tovek::test::kGiB;
using tovek::test::fixed_memory;

using wasm::test::load;
using wasm::test::run;

// A WebAssembly page is 64 KiB. The module grows memory in pages, while limits and charges are in
// bytes.
constexpr std::uint64_t kPage = 65536;

// One memory of 1 to 4 pages and one table of 2 elements.
const char* kModule = R"((module
    (memory (export "memory") 1 4)
    (table $t 2 funcref)
    (func (export "grow") (param i32) (result i32) (memory.grow (local.get 0)))
    (func (export "grow_table") (param i32) (result i32) (table.grow $t (ref.null func) (local.get 0)))))";

// An empty optional sets no store limit for that size, though a maximum declared by the module
// still holds. The instance, table and memory counts keep their defaults, which admit kModule.
WasmStorageLimits limits(std::optional<std::uint64_t> memory_bytes, std::optional<std::uint64_t> table_elements,
                         bool trap) {
    WasmStorageLimits l;
    l.memory_bytes = memory_bytes;
    l.table_elements = table_elements;
    l.trap_on_grow_failure = trap;
    return l;
}

TEST(WasmLimiterAdapter, StoreGrowthIsChargedRefusedAndReleased) {
    if (!wasm::test::wabt_available()) GTEST_SKIP() << "wabt not available";
    LoadingLedger ledger(fixed_memory(8 * kGiB));
    WasmStorageLimiter limiter(limits(2 * kPage, 5, false), ledger);
    WasmLimiterAdapter adapter(limiter);
    // The store is declared after the adapter, limiter and ledger, so it is destroyed before them.
    auto store = load(kModule, {}, &adapter);
    ASSERT_TRUE(store.instance) << store.error;
    // Creating the memory and the table charges both.
    EXPECT_EQ(limiter.charged_bytes(), kPage + 2 * 4);

    struct Step {
        const char* name;
        std::uint64_t arg;
        const char* result;
        std::uint64_t charged;
    };
    // The steps share one instance, so each starts from the sizes the previous one left. A
    // successful grow returns the old size: memory goes from 1 to 2 pages and answers 1, and the
    // later grow by 0 answers 2. A table element is charged at 4 bytes, so growing from 2 to 5
    // elements adds 12.
    const Step steps[] = {
        {"grow", 1, "i32:1", 2 * kPage + 2 * 4},
        {"grow", 1, "i32:4294967295", 2 * kPage + 2 * 4},  // past the byte limit: -1, charge kept
        {"grow", 0, "i32:2", 2 * kPage + 2 * 4},
        {"grow_table", 3, "i32:2", 2 * kPage + 5 * 4},
        {"grow_table", 1, "i32:4294967295", 2 * kPage + 5 * 4},  // past the element limit
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.name) + " " + std::to_string(s.arg));
        EXPECT_EQ(run(*store.instance, s.name, {s.arg}), s.result);
        EXPECT_EQ(limiter.charged_bytes(), s.charged);
        EXPECT_EQ(ledger.state().reserved, s.charged);
    }
    // Refusals by a plain limit leave no stored failure.
    EXPECT_FALSE(limiter.take_failure());

    store.instance.reset();
    wasm_store_release(limiter);
    EXPECT_EQ(limiter.charged_bytes(), 0u);
    EXPECT_EQ(ledger.state().reserved, 0u);
}

TEST(WasmLimiterAdapter, TrappingRefusalCarriesTheLimiterText) {
    if (!wasm::test::wabt_available()) GTEST_SKIP() << "wabt not available";
    struct Case {
        const char* name;
        std::uint64_t ledger_bytes;  // the ledger's capacity is half of it
        std::optional<std::uint64_t> memory_bytes;
        const char* export_name;
        std::uint64_t arg;
        const char* trap;
        std::optional<std::string> last_failure;
    };
    // In each of the first three cases one limit is hit: 2 pages against a limit of 1, 5 pages
    // against the declared 4, and 3 elements against the limit of 2 set below. In the last, the
    // ledger can hold 100000 bytes. Loading takes 65544, and a second page would need 131080.
    const Case cases[] = {
        {"memory limit", 8 * kGiB, kPage, "grow", 1, "trap: memory growth above its limit", std::nullopt},
        {"declared maximum", 8 * kGiB, std::nullopt, "grow", 4, "trap: memory growth above its limit", std::nullopt},
        {"table limit", 8 * kGiB, std::nullopt, "grow_table", 1, "trap: table growth above its limit", std::nullopt},
        {"full ledger", 2 * 100000, std::nullopt, "grow", 1,
         "trap: WASM storage admission failed: loading memory is busy",
         "WASM storage admission failed: loading memory is busy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A limiter returns its charge to the ledger when dropped, so the ledger has to outlive
        // it.
        LoadingLedger ledger(fixed_memory(c.ledger_bytes));
        WasmStorageLimiter limiter(limits(c.memory_bytes, 2, true), ledger);
        WasmLimiterAdapter adapter(limiter);
        auto store = load(kModule, {}, &adapter);
        ASSERT_TRUE(store.instance) << store.error;
        EXPECT_EQ(run(*store.instance, c.export_name, {c.arg}), c.trap);
        // Only the ledger's refusal is stored for the caller to take; a limit refusal shows up in
        // the trap text alone.
        EXPECT_EQ(limiter.take_failure(), c.last_failure);
        // The store keeps what it held, and its charge.
        EXPECT_EQ(run(*store.instance, "grow", {0}), "i32:1");
        EXPECT_EQ(ledger.state().reserved, kPage + 2 * 4);
    }
}

TEST(WasmLimiterAdapter, InstantiationFollowsTheStoreLimits) {
    if (!wasm::test::wabt_available()) GTEST_SKIP() << "wabt not available";
    struct Case {
        const char* name;
        WasmStorageLimits limits;
        const char* error;
    };
    // Sets just the three counts, so the byte and element limits and the trap flag stay at their
    // defaults.
    auto counts = [](std::uint64_t instances, std::uint64_t tables, std::uint64_t memories) {
        WasmStorageLimits l;
        l.instances = instances;
        l.tables = tables;
        l.memories = memories;
        return l;
    };
    // The size cases fail on the initial sizes, before any grow: the first page needs 65536 bytes
    // against 100, and the table has 2 elements against 1. The trap flag selects whose text is
    // reported, the limiter's own when set and a general refusal when clear.
    const Case cases[] = {
        {"no instance", counts(0, 1, 1), "instance limit exceeded"},
        {"no table", counts(1, 0, 1), "table limit exceeded"},
        {"no memory", counts(1, 1, 0), "memory limit exceeded"},
        {"small memory, trapping", limits(100, std::nullopt, true), "memory growth above its limit"},
        {"small memory, quiet", limits(100, std::nullopt, false), "memory size refused by the store limits"},
        {"small table, quiet", limits(std::nullopt, 1, false), "table size refused by the store limits"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadingLedger ledger(fixed_memory(8 * kGiB));
        WasmStorageLimiter limiter(c.limits, ledger);
        WasmLimiterAdapter adapter(limiter);
        EXPECT_EQ(load(kModule, {}, &adapter).error, c.error);
    }
}

TEST(WasmLimiterAdapter, FailedGrowthKeepsTheInterpreterTextAndSparesFuelFailures) {
    LoadingLedger ledger(fixed_memory(8 * kGiB));
    WasmStorageLimiter trapping(limits(std::nullopt, std::nullopt, true), ledger);
    WasmLimiterAdapter adapter(trapping);
    const auto memory = adapter.memory_growth_failed({false, "memory maximum exceeded"});
    ASSERT_FALSE(memory.ok());
    EXPECT_EQ(memory.error().text(), "memory maximum exceeded");
    const auto table = adapter.table_growth_failed({false, "table maximum exceeded"});
    ASSERT_FALSE(table.ok());
    EXPECT_EQ(table.error().text(), "table maximum exceeded");
    // The leading true marks a failure caused by running out of fuel. The limiter then adds no
    // trap of its own, even with the trap flag set.
    EXPECT_TRUE(adapter.memory_growth_failed({true, "out of fuel"}).ok());
    EXPECT_TRUE(adapter.table_growth_failed({true, "out of fuel"}).ok());

    WasmStorageLimiter quiet(limits(std::nullopt, std::nullopt, false), ledger);
    EXPECT_TRUE(WasmLimiterAdapter(quiet).memory_growth_failed({false, "memory maximum exceeded"}).ok());
}

}  // namespace
}  // namespace tovek::world::wasm_limiter_adapter_test
