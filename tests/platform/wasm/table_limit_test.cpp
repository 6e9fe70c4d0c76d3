#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "platform/wasm/instance.hpp"
#include "platform/wasm/limits.hpp"
#include "platform/wasm/support/run.hpp"
#include "platform/wasm/support/wat.hpp"

namespace tovek::wasm {
namespace {

using test::load;
using test::run;

const std::string kRefusal = "table size exceeds the engine limit of 10000000 elements";

std::string instantiate_without_limiter(std::span<const std::uint8_t> bytes) {
    auto cm = compile(bytes);
    if (!cm.ok()) return "compile: " + cm.error().message();
    auto inst = Instance::instantiate(*cm, Linker{}, nullptr);
    return inst.ok() ? std::string("instantiated") : inst.error();
}

// Modules of 18 bytes with one externref table whose minimum is about 268
// million elements (2 GiB at 8 bytes each): with no storage limiter they are
// refused before anything is allocated.
TEST(WasmTableLimit, HugeDeclaredTablesAreRefusedWithoutALimiter) {
    const std::array<std::array<std::uint8_t, 18>, 2> modules{{
        {0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00, 0x04, 0x08, 0x01, 0x6f, 0x00, 0xfc, 0xd0, 0xe5, 0xff, 0x00},
        {0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00, 0x04, 0x08, 0x01, 0x6f, 0x00, 0xd0, 0xe5, 0xe5, 0xff, 0x00},
    }};
    for (const auto& m : modules) EXPECT_EQ(instantiate_without_limiter(m), kRefusal);
}

// The limit holds for all tables together, at instantiation and on growth.
TEST(WasmTableLimit, CountsEveryTableTogether) {
    if (!test::wabt_available()) GTEST_SKIP() << "wabt not available";
    EXPECT_EQ(load("(module (table 6000000 externref) (table 4000001 funcref))").error, kRefusal);

    auto l = load(R"((module
        (table $a 9999998 externref)
        (table $b 0 funcref)
        (func (export "grow_a") (param i32) (result i32) (table.grow $a (ref.null extern) (local.get 0)))
        (func (export "grow_b") (param i32) (result i32) (table.grow $b (ref.null func) (local.get 0)))
        (func (export "size_b") (result i32) (table.size $b))))");
    ASSERT_TRUE(l.instance) << l.error;
    EXPECT_EQ(run(*l.instance, "grow_b", {3}), "i32:4294967295");  // one past the limit
    EXPECT_EQ(run(*l.instance, "grow_b", {2}), "i32:0");           // exactly at it
    EXPECT_EQ(run(*l.instance, "grow_a", {1}), "i32:4294967295");
    EXPECT_EQ(run(*l.instance, "grow_b", {1}), "i32:4294967295");
    EXPECT_EQ(run(*l.instance, "grow_b", {0}), "i32:2");
    EXPECT_EQ(run(*l.instance, "size_b", {}), "i32:2");
}

}  // namespace
}  // namespace tovek::wasm
