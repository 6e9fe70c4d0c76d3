/*
 * Drives small modules against a recording StorageLimiter and checks both what the guest sees and
 * what the limiter was asked. `load` hands the limiter to instantiation, which asks it about the
 * first memory and table, and later `run` calls send memory.grow and table.grow to the same
 * object. A refusal shows up as -1, as a trap or as an instantiation error, depending on the
 * limiter's settings and the moment. Setup and growth share one log, so its order is part of what
 * is tested.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "platform/wasm/support/run.hpp"
#include "platform/wasm/support/wat.hpp"

namespace tovek::wasm {
namespace {

using test::load;
using test::run;

// Records every call and answers from its settings.
class RecordingLimiter : public StorageLimiter {
public:
    std::uint64_t memory_byte_limit = ~0ull;
    std::uint64_t table_element_limit = ~0ull;
    bool error_on_refusal = false;
    std::uint64_t instances = 1, tables = 1, memories = 1;
    std::vector<std::string> log;

    // Logs the request before judging it, so refused requests appear in the log as well. Both
    // growth callbacks end here and differ just in the word they log and the limit they pass.
    // Memory is counted in bytes, tables in elements.
    core::Result<Admission> admit(const char* what, std::uint64_t cur, std::uint64_t desired,
                                  std::optional<std::uint64_t> max, std::uint64_t limit) {
        std::ostringstream s;
        s << what << " " << cur << "->" << desired << " max " << (max ? std::to_string(*max) : "none");
        log.push_back(s.str());
        // Reaching a bound is allowed, passing it is not: with a limit of 131072, a request for
        // 131072 is admitted and one for 196608 is refused. Without a declared maximum just the
        // limiter's own limit counts.
        if ((max && desired > *max) || desired > limit) {
            if (error_on_refusal) return core::fail(core::other_error("WASM storage admission failed: test"));
            return Admission::Refuse;
        }
        return Admission::Allow;
    }
    core::Result<Admission> admit_memory_growth(std::uint64_t cur, std::uint64_t desired,
                                                std::optional<std::uint64_t> max) override {
        return admit("memory", cur, desired, max, memory_byte_limit);
    }
    core::Result<Admission> admit_table_growth(std::uint64_t cur, std::uint64_t desired,
                                               std::optional<std::uint64_t> max) override {
        return admit("table", cur, desired, max, table_element_limit);
    }
    // Returning success here leaves the failed growth as an ordinary -1 for the guest.
    core::Status<> memory_growth_failed(const GrowthFailure& f) override {
        log.push_back("memory failed: " + f.message);
        return core::ok_unit;
    }
    core::Status<> table_growth_failed(const GrowthFailure& f) override {
        log.push_back("table failed: " + f.message);
        return core::ok_unit;
    }
    std::uint64_t instance_limit() const override { return instances; }
    std::uint64_t table_limit() const override { return tables; }
    std::uint64_t memory_limit() const override { return memories; }
};

// A page is 65536 bytes, so the memory starts at 65536 and its maximum of 4 pages is logged as
// 262144. The table declares no maximum and is logged with "none".
const char* kModule = R"((module
    (memory (export "memory") 1 4)
    (table $t 2 funcref)
    (func (export "grow") (param i32) (result i32) (memory.grow (local.get 0)))
    (func (export "grow_table") (param i32) (result i32) (table.grow $t (ref.null func) (local.get 0)))))";

TEST(WasmLimiter, EveryCreationAndGrowthIsAdmitted) {
    RecordingLimiter lim;
    // Two pages: the first growth by one page fits, the second would need 196608 bytes and is
    // refused.
    lim.memory_byte_limit = 2 * 65536;
    auto l = load(kModule, {}, &lim);
    if (!test::wabt_available()) GTEST_SKIP() << "wabt not available";
    ASSERT_TRUE(l.instance) << l.error;
    EXPECT_EQ(lim.log, (std::vector<std::string>{"memory 0->65536 max 262144", "table 0->2 max none"}));
    lim.log.clear();
    // memory.grow returns the old size in pages, or -1 on failure, which `run` prints unsigned as
    // 4294967295.
    EXPECT_EQ(run(*l.instance, "grow", {1}), "i32:1");
    EXPECT_EQ(run(*l.instance, "grow", {1}), "i32:4294967295");  // past the store's byte limit
    EXPECT_EQ(run(*l.instance, "grow", {0}), "i32:2");           // a growth of zero is asked too
    EXPECT_EQ(run(*l.instance, "grow_table", {3}), "i32:2");
    EXPECT_EQ(lim.log, (std::vector<std::string>{"memory 65536->131072 max 262144", "memory 131072->196608 max 262144",
                                                 "memory 131072->131072 max 262144", "table 2->5 max none"}));
}

TEST(WasmLimiter, RefusalTrapsWhenTheLimiterSaysSo) {
    RecordingLimiter lim;
    // Both limits equal the starting sizes, so instantiation is still admitted and the first real
    // growth is what fails.
    lim.memory_byte_limit = 65536;
    lim.table_element_limit = 2;
    lim.error_on_refusal = true;
    auto l = load(kModule, {}, &lim);
    if (!test::wabt_available()) GTEST_SKIP() << "wabt not available";
    ASSERT_TRUE(l.instance) << l.error;
    EXPECT_EQ(run(*l.instance, "grow", {1}), "trap: WASM storage admission failed: test");
    // Above the declared maximum also goes to the limiter, which traps.
    EXPECT_EQ(run(*l.instance, "grow", {10}), "trap: WASM storage admission failed: test");
    EXPECT_EQ(run(*l.instance, "grow_table", {1}), "trap: WASM storage admission failed: test");
    // A growth of zero asks for the present size, which does not pass the limit. It also shows
    // that the instance can still be called after a trap.
    EXPECT_EQ(run(*l.instance, "grow", {0}), "i32:1");
}

TEST(WasmLimiter, GrowthTheEngineCannotDoIsReported) {
    // An allowing limiter with no limits: the declared maximum still holds,
    // and the limiter hears that an allowed growth failed.
    struct Allowing : RecordingLimiter {
        // This override does not log, so the failure report is what ends up last in the log. Table
        // requests still go through the recording version.
        core::Result<Admission> admit_memory_growth(std::uint64_t, std::uint64_t, std::optional<std::uint64_t>) override {
            return Admission::Allow;
        }
    } lim;
    auto l = load(kModule, {}, &lim);
    if (!test::wabt_available()) GTEST_SKIP() << "wabt not available";
    ASSERT_TRUE(l.instance) << l.error;
    // 1 + 4 pages is above the declared maximum of 4.
    EXPECT_EQ(run(*l.instance, "grow", {4}), "i32:4294967295");
    EXPECT_EQ(lim.log.back(), "memory failed: memory maximum exceeded");
    // A table the limiter allows but the engine's own limit does not.
    const std::string refusal = "table size exceeds the engine limit of 10000000 elements";
    EXPECT_EQ(load("(module (table 10000001 funcref))", {}, &lim).error, refusal);
    EXPECT_EQ(lim.log.back(), "table failed: " + refusal);
}

// A count of 0 leaves no room for the module's first instance, memory or table. The size limits
// stay at their defaults in those three cases, so the count decides.
TEST(WasmLimiter, StoreCountsAndInstantiationRefusals) {
    RecordingLimiter none;
    none.instances = 0;
    EXPECT_EQ(load(kModule, {}, &none).error, "instance limit exceeded");
    RecordingLimiter no_memory;
    no_memory.memories = 0;
    EXPECT_EQ(load(kModule, {}, &no_memory).error, "memory limit exceeded");
    RecordingLimiter no_table;
    no_table.tables = 0;
    EXPECT_EQ(load(kModule, {}, &no_table).error, "table limit exceeded");
    RecordingLimiter small;
    // One page needs 65536 bytes against a limit of 100. A plain refusal gives the engine's
    // message, while an error from the limiter comes through with its own text.
    small.memory_byte_limit = 100;
    EXPECT_EQ(load(kModule, {}, &small).error, "memory size refused by the store limits");
    small.error_on_refusal = true;
    EXPECT_EQ(load(kModule, {}, &small).error, "WASM storage admission failed: test");
}

}  // namespace
}  // namespace tovek::wasm
