#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <span>
#include <unistd.h>
#include <sstream>

#include "platform/wasm/float_ops.hpp"
#include "platform/wasm/support/run.hpp"
#include "platform/wasm/support/wat.hpp"

namespace tovek::wasm {
namespace {

using test::load;
using test::run;

// Exports of programs.wat in file order, with our results.
const std::pair<const char*, const char*> kPrograms[] = {
    {"fac20", "i64:2432902008176640000"},
    {"fib20", "i64:6765"},
    {"indirect", "i64:224"},
    {"tail_sum", "i64:5000050000"},
    {"loop_sum", "i32:332833500"},
    {"br_table", "i32:555"},
    {"memory_ops", "i64:1086513270267578889"},
    {"grow", "i32:1029"},
    {"sign_ext", "i64:18446744071562067840"},
    {"multi", "i32:3, i64:4"},
    {"div_s", "i32:4294967293"},
    {"rem_s", "i32:4294967295"},
    {"rem_min", "i32:0"},
    {"shifts", "i64:4294967295"},
    {"trunc_sat", "i64:9223372036854775807"},
    {"div_zero", "trap: integer divide by zero"},
    {"div_overflow", "trap: integer overflow"},
    {"trunc_nan", "trap: invalid conversion to integer"},
    {"trunc_big", "trap: integer overflow"},
    {"oob_load", "trap: out of bounds memory access"},
    {"oob_offset", "trap: out of bounds memory access"},
    {"oob_fill", "i32:1"},
    {"bad_indirect", "trap: uninitialized element"},
    {"oob_indirect", "trap: undefined element"},
    {"wrong_type", "trap: indirect call type mismatch"},
    {"unreachable", "trap: unreachable"},
    {"equal_type", "i64:9"},
};

// Exports of tables.wat in file order.
const std::pair<const char*, const char*> kTables[] = {
    {"init_and_call", "i32:33"},
    {"copy_overlap", "i32:23"},
    {"grow_fill", "i32:4294966703"},
    {"fill_get", "i32:2"},
    {"externs", "i32:21"},
    {"dropped", "trap: out of bounds table access"},
    {"mem_init", "i64:431316168567"},
    {"mem_init_dropped", "trap: out of bounds memory access"},
    {"globals", "i32:43"},
    {"table_oob", "trap: out of bounds table access"},
    {"big_bulk", "i64:6148914692095510664"},
    {"select_typed", "i32:1"},
};

// Exports of floats.wat in file order, with the values wasm-interp gives.
const std::pair<const char*, const char*> kFloats[] = {
    {"f32_arith", "i32:1036831949"},
    {"f64_arith", "i64:4363988038922010624"},
    {"f32_sqrt", "i32:1068827891"},
    {"f64_sqrt", "i64:4609047870845172685"},
    {"nearest_f64", "i64:13835058055282163712"},
    {"nearest_big", "i32:1258291201"},
    {"ceil_floor", "i64:4611686018427387904"},
    {"ceil_neg_zero", "i32:2147483648"},
    {"trunc", "i64:13842939354630062080"},
    {"min_max", "i64:4611686018427387904"},
    {"copysign", "i32:3225419776"},
    {"demote", "i32:1065353215"},
    {"demote_overflow", "i32:2139095040"},
    {"promote", "i64:4591870180174331904"},
    {"convert_u64", "i32:1602224128"},
    {"convert_u64_round", "i64:4890909195324358657"},
    {"convert_s64", "i32:3657433089"},
    {"convert_u32", "i64:4751297606873776128"},
    {"trunc_s", "i32:2147483648"},
    {"trunc_u", "i64:18446742974197923840"},
    {"sat_neg", "i64:0"},
    {"sat_nan", "i32:0"},
    {"sat_i32", "i32:2147483648"},
    {"compare", "i32:2"},
    {"subnormal", "i32:4194304"},
};

struct ProgramFile {
    const char* file;
    std::span<const std::pair<const char*, const char*>> exports;
};
const ProgramFile kFiles[] = {{"programs.wat", kPrograms}, {"tables.wat", kTables}, {"floats.wat", kFloats}};

TEST(WasmInterpreter, Programs) {
    for (const ProgramFile& pf : kFiles) {
        auto l = load(test::read_data_file(pf.file));
        if (!test::wabt_available()) GTEST_SKIP() << "wabt not available";
        ASSERT_TRUE(l.instance) << l.error;
        for (const auto& [name, expected] : pf.exports) EXPECT_EQ(run(*l.instance, name, {}), expected) << name;
    }
}

// The same exports run by wabt's interpreter: values must agree, and a trap
// in one is a trap in the other.
TEST(WasmInterpreter, AgreesWithWasmInterp) {
    if (!test::wabt_available()) GTEST_SKIP() << "wabt not available";
    for (const ProgramFile& pf : kFiles) {
        const std::string path = std::string(TOVEK_TEST_DATA) + "/wasm/" + pf.file;
        const std::string wasm = "/tmp/tovek_wasm_programs_" + std::to_string(::getpid()) + ".wasm";
        ASSERT_EQ(std::system(("wat2wasm --enable-tail-call --enable-extended-const " + path + " -o " + wasm).c_str()), 0);
        FILE* f = ::popen(
            ("wasm-interp --enable-tail-call --enable-extended-const --run-all-exports " + wasm + " 2>&1").c_str(), "r");
        ASSERT_NE(f, nullptr);
        std::map<std::string, std::string> theirs;
        char line[512];
        while (std::fgets(line, sizeof line, f)) {
            std::string s(line);
            const auto arrow = s.find("() => ");
            if (arrow == std::string::npos) continue;
            std::string value = s.substr(arrow + 6);
            while (!value.empty() && value.back() == '\n') value.pop_back();
            theirs[s.substr(0, arrow)] = value;
        }
        ::pclose(f);
        std::remove(wasm.c_str());
        auto l = load(test::read_data_file(pf.file));
        ASSERT_TRUE(l.instance) << l.error;
        ASSERT_EQ(theirs.size(), pf.exports.size()) << pf.file;
        for (const auto& [name, expected] : pf.exports) {
            const std::string ours = run(*l.instance, name, {});
            const std::string& t = theirs[name];
            if (t.rfind("error:", 0) == 0) EXPECT_EQ(ours.rfind("trap:", 0), 0u) << name << ": " << ours;
            else EXPECT_EQ(ours, t) << name;
        }
    }
}

// Slicing a call into fuel slices of any size gives the same results.
TEST(WasmInterpreter, FuelSlicesDoNotChangeResults) {
    for (const ProgramFile& pf : kFiles) {
        const std::string text = test::read_data_file(pf.file);
        auto reference = load(text);
        if (!test::wabt_available()) GTEST_SKIP() << "wabt not available";
        ASSERT_TRUE(reference.instance) << reference.error;
        std::vector<std::string> expected;
        for (const auto& [name, _] : pf.exports) expected.push_back(run(*reference.instance, name, {}));
        std::vector<std::uint64_t> slices;
        for (std::uint64_t n = 1; n <= 24; ++n) slices.push_back(n);
        for (std::uint64_t n : {64ull, 1000ull, 1025ull, 4096ull}) slices.push_back(n);
        for (const std::uint64_t slice : slices) {
            auto l = load(text);
            ASSERT_TRUE(l.instance);
            std::size_t i = 0;
            for (const auto& [name, _] : pf.exports) {
                EXPECT_EQ(run(*l.instance, name, {}, slice), expected[i++]) << name << " slice " << slice;
            }
        }
    }
}

// Immediates of every encoded length read back exactly: constants of one to
// five bytes at each length's edges, a local index and a memory offset past
// one byte.
TEST(WasmInterpreter, ImmediatesOfEveryLengthReadBack) {
    const std::int32_t constants[] = {0,          1,         -1,         63,          -64,        64,
                                      -65,        8191,      -8192,      8192,        -8193,      1048575,
                                      -1048576,   1048576,   -1048577,   134217727,   -134217728, 134217728,
                                      -134217729, 2147483647, -2147483647 - 1, 3000000, -3000000};
    std::string wat = "(module (memory 2)";
    for (std::size_t i = 0; i < std::size(constants); ++i)
        wat += "(func (export \"c" + std::to_string(i) + "\") (result i32) (i32.const " + std::to_string(constants[i]) +
               "))";
    std::string locals;
    for (int i = 0; i < 201; ++i) locals += " i32";
    wat += "(func (export \"local200\") (result i32) (local" + locals +
           ") (local.set 200 (i32.const 77)) (local.get 200))";
    wat += "(func (export \"offset\") (result i32) (i32.store (i32.const 70004) (i32.const 99))"
           " (i32.load offset=70000 (i32.const 4))))";
    auto l = load(wat);
    if (!test::wabt_available()) GTEST_SKIP() << "wabt not available";
    ASSERT_TRUE(l.instance) << l.error;
    Instance& inst = *l.instance;
    auto value = [&](const std::string& name) -> std::uint64_t {
        inst.set_fuel(1000);
        CallOutcome out = inst.call(*inst.exported_function_index(name), {});
        if (!std::holds_alternative<Finished>(out)) return ~std::uint64_t{0};
        return std::get<Finished>(out).results.at(0);
    };
    for (std::size_t i = 0; i < std::size(constants); ++i)
        EXPECT_EQ(value("c" + std::to_string(i)), static_cast<std::uint32_t>(constants[i])) << constants[i];
    EXPECT_EQ(value("local200"), 77u);
    EXPECT_EQ(value("offset"), 99u);
}

// Fuel is one unit per instruction run, and a branch back to a loop runs its
// `loop` again: the count is the same however the call is sliced, and a
// value a block carries out of a loop survives every stop.
TEST(WasmInterpreter, LoopsPayForEachInstructionInEverySlicing) {
    auto l = load(R"((module
        (func (export "count") (result i32) (local i32 i32)
          (loop $l
            (local.set 1 (i32.add (local.get 1) (local.get 0)))
            (local.set 0 (i32.add (local.get 0) (i32.const 1)))
            (br_if $l (i32.lt_u (local.get 0) (i32.const 100))))
          (local.get 1))
        (func (export "carry") (result i32) (local i32)
          (block $out (result i32)
            (loop $l (result i32)
              (local.set 0 (i32.add (local.get 0) (i32.const 1)))
              (br_if $out (i32.mul (local.get 0) (i32.const 7)) (i32.ge_u (local.get 0) (i32.const 9)))
              (br $l (i32.const 0)))))))");
    if (!test::wabt_available()) GTEST_SKIP() << "wabt not available";
    ASSERT_TRUE(l.instance) << l.error;
    Instance& inst = *l.instance;
    // Fuel used by a call run in slices of `slice`, and its outcome.
    auto used = [&](const char* name, std::uint64_t slice, std::string* result) {
        std::uint64_t total = 0;
        inst.set_fuel(slice);
        CallOutcome out = inst.call(*inst.exported_function_index(name), {});
        while (std::holds_alternative<OutOfFuel>(out)) {
            total += slice - inst.fuel();
            inst.set_fuel(slice);
            out = inst.resume();
        }
        total += slice - inst.fuel();
        *result = std::holds_alternative<Finished>(out) ? std::to_string(std::get<Finished>(out).results.at(0)) : "stop";
        return total;
    };
    // count: 100 rounds of `loop` and 12 instructions, then the loop's
    // `end`, local.get and the function's `end`.
    // carry: `block`; 8 rounds of `loop`, 11 instructions up to the untaken
    // br_if, i32.const and `br`; then `loop` and the 11 that leave with 63,
    // past the block's `end`; and the function's `end`.
    const std::pair<const char*, std::pair<std::uint64_t, const char*>> cases[] = {
        {"count", {100 * 13 + 3, "4950"}},
        {"carry", {1 + 8 * 14 + 12 + 1, "63"}},
    };
    for (const auto& [name, expected] : cases) {
        for (std::uint64_t slice = 1; slice <= 40; ++slice) {
            std::string result;
            EXPECT_EQ(used(name, slice, &result), expected.first) << name << " slice " << slice;
            EXPECT_EQ(result, expected.second) << name << " slice " << slice;
        }
        std::string result;
        EXPECT_EQ(used(name, 1'000'000, &result), expected.first) << name;
    }
}

// Fuel a call of `name` uses on a fresh instance of `cm`, run in slices of
// `slice` (or what a step asks for, when more). With `exact`, every stop
// must come at an instruction boundary: no fuel left over, one unit asked
// for. `result` gets the outcome.
std::uint64_t fuel_in_slices(const std::shared_ptr<const CompiledModule>& cm, const char* name, std::uint64_t slice,
                             std::string* result, bool exact = false) {
    auto inst = std::move(Instance::instantiate(cm, Linker{})).value();
    std::uint64_t total = 0;
    std::uint64_t given = slice;
    inst->set_fuel(given);
    CallOutcome out = inst->call(*inst->exported_function_index(name), {});
    while (const auto* stop = std::get_if<OutOfFuel>(&out)) {
        if (exact) {
            EXPECT_EQ(stop->required, 1u) << name << " slice " << slice;
            EXPECT_EQ(inst->fuel(), 0u) << name << " slice " << slice;
        }
        total += given - inst->fuel();
        given = std::max(slice, stop->required);
        inst->set_fuel(given);
        out = inst->resume();
    }
    total += given - inst->fuel();
    if (const auto* done = std::get_if<Finished>(&out))
        *result = done->results.empty() ? "" : std::to_string(done->results.at(0));
    else if (const auto* t = std::get_if<Trap>(&out))
        *result = "trap: " + t->text;
    else
        *result = "other";
    return total;
}

std::shared_ptr<const CompiledModule> compiled(const std::string& text) {
    auto bytes = test::wat(text);
    if (!bytes) return nullptr;
    auto cm = compile(*bytes);
    return cm.ok() ? *cm : nullptr;
}

// What each export of the program files costs, as counted one unit per
// instruction by the engine before it ran lowered code: a trap pays up to
// and including the trapping instruction. Every slicing pays the same.
TEST(WasmInterpreter, EveryProgramPaysTheSameFuelInEverySlicing) {
    const std::pair<const char*, std::vector<std::pair<const char*, std::uint64_t>>> files[] = {
        {"programs.wat",
         {{"fac20", 229},   {"fib20", 240800}, {"indirect", 2020},    {"tail_sum", 1000010}, {"loop_sum", 15003},
          {"br_table", 469}, {"memory_ops", 24}, {"grow", 12},         {"sign_ext", 7},       {"multi", 5},
          {"div_s", 4},      {"rem_s", 4},       {"rem_min", 4},       {"shifts", 9},         {"trunc_sat", 7},
          {"div_zero", 3},   {"div_overflow", 3}, {"trunc_nan", 2},    {"trunc_big", 2},      {"oob_load", 2},
          {"oob_offset", 2}, {"oob_fill", 4},    {"bad_indirect", 3},  {"oob_indirect", 3},   {"wrong_type", 2},
          {"unreachable", 1}, {"equal_type", 8}}},
        {"tables.wat",
         {{"init_and_call", 22}, {"copy_overlap", 12}, {"grow_fill", 16}, {"fill_get", 4}, {"externs", 14},
          {"dropped", 9}, {"mem_init", 9}, {"mem_init_dropped", 7}, {"globals", 6}, {"table_oob", 4},
          {"big_bulk", 6598}, {"select_typed", 6}}},
        {"floats.wat",
         {{"f32_arith", 7}, {"f64_arith", 7}, {"f32_sqrt", 4}, {"f64_sqrt", 4}, {"nearest_f64", 7},
          {"nearest_big", 4}, {"ceil_floor", 7}, {"ceil_neg_zero", 4}, {"trunc", 4}, {"min_max", 9},
          {"copysign", 5}, {"demote", 4}, {"demote_overflow", 4}, {"promote", 4}, {"convert_u64", 4},
          {"convert_u64_round", 4}, {"convert_s64", 4}, {"convert_u32", 4}, {"trunc_s", 3}, {"trunc_u", 3},
          {"sat_neg", 3}, {"sat_nan", 3}, {"sat_i32", 3}, {"compare", 12}, {"subnormal", 5}}},
    };
    for (const auto& [file, exports] : files) {
        const auto cm = compiled(test::read_data_file(file));
        if (!test::wabt_available()) GTEST_SKIP() << "wabt not available";
        ASSERT_TRUE(cm) << file;
        for (const auto& [name, fuel] : exports) {
            std::string whole;
            EXPECT_EQ(fuel_in_slices(cm, name, ~std::uint64_t{0} >> 1, &whole), fuel) << name;
            for (std::uint64_t slice : {1ull, 2ull, 3ull, 4ull, 5ull, 7ull, 11ull, 64ull, 1025ull}) {
                // Slice-1 runs of the long programs are the other tests' job.
                if (fuel > 300'000 && slice < 64) continue;
                std::string result;
                EXPECT_EQ(fuel_in_slices(cm, name, slice, &result), fuel) << name << " slice " << slice;
                EXPECT_EQ(result, whole) << name << " slice " << slice;
            }
        }
    }
}

// Instructions that do nothing at run time (nop, block, the end of a block,
// a reinterpretation) still cost their unit, the untaken side of an `if`
// skips its `end`, and a trap pays only up to the trapping instruction,
// however the call is sliced. Counted by hand, instruction by instruction.
TEST(WasmInterpreter, EveryInstructionPaysOnceOnTheWayTaken) {
    const auto cm = compiled(R"((module
        (memory 1)
        (func (export "nops") (nop) (block (nop) (block (nop))) (nop))
        (func (export "reinterpret") (result i32) (i32.reinterpret_f32 (f32.const 1)))
        (func (export "then") (result i32) (local i32)
          (if (i32.const 1) (then (local.set 0 (i32.const 2)))) (local.get 0))
        (func (export "skip") (result i32) (local i32)
          (if (i32.const 0) (then (local.set 0 (i32.const 2)))) (local.get 0))
        (func (export "else") (result i32)
          (if (result i32) (i32.const 0) (then (i32.const 2)) (else (block (result i32) (i32.const 3)))))
        (func (export "div_trap") (result i32) (local i32)
          (local.set 0 (i32.const 10))
          (drop (i32.div_u (local.get 0) (i32.const 0)))
          (local.set 0 (i32.const 1))
          (local.get 0))
        (func (export "load_trap") (result i32) (local i32)
          (local.set 0 (i32.add (i32.const 1) (i32.const 2)))
          (i32.store (i32.const 0) (local.get 0))
          (drop (i32.load (i32.const 65535)))
          (i32.load (i32.const 0)))
        (func (export "nested") (result i32) (local i32)
          (block $out
            (loop $l
              (block $skip
                (local.set 0 (i32.add (local.get 0) (i32.const 1)))
                (br_if $skip (i32.lt_u (local.get 0) (i32.const 3)))
                (br $out))
              (br $l)))
          (local.get 0))))");
    if (!test::wabt_available()) GTEST_SKIP() << "wabt not available";
    ASSERT_TRUE(cm);
    // nested: `block`; three rounds of `loop`, `block`, the 8 up to the
    // br_if and one branch (`br $l` past the inner `end` the br_if skips,
    // twice; `br $out` the third time); then local.get and the function's
    // `end`.
    const std::tuple<const char*, std::uint64_t, const char*> cases[] = {
        {"nops", 9, ""},
        {"reinterpret", 3, "1065353216"},
        {"then", 7, "2"},
        {"skip", 4, "0"},
        {"else", 7, "3"},
        {"div_trap", 5, "trap: integer divide by zero"},
        {"load_trap", 9, "trap: out of bounds memory access"},
        {"nested", 1 + 3 * (2 + 8 + 1) + 2, "3"},
    };
    for (const auto& [name, fuel, expected] : cases) {
        for (std::uint64_t slice = 1; slice <= 24; ++slice) {
            std::string result;
            EXPECT_EQ(fuel_in_slices(cm, name, slice, &result, true), fuel) << name << " slice " << slice;
            EXPECT_EQ(result, expected) << name << " slice " << slice;
        }
        std::string result;
        EXPECT_EQ(fuel_in_slices(cm, name, 1000, &result), fuel) << name;
    }
}

// After each kind of instruction the operand stack is where the code
// expects it: a block entered after it carries a value out to its own
// height, beside the instruction's result.
TEST(WasmInterpreter, BlocksCarryValuesAfterEveryKindOfInstruction) {
    // Code leaving one i32 on the stack, and that value.
    const std::pair<const char*, std::uint32_t> cases[] = {
        {"(i32.eqz (i32.const 0))", 1},
        {"(i32.clz (i32.const 1))", 31},
        {"(i32.extend8_s (i32.const 0x80))", 0xFFFFFF80u},
        {"(i32.rotr (i32.const 2) (i32.const 1))", 1},
        {"(i32.div_u (i32.const 9) (i32.const 3))", 3},
        {"(i64.eqz (i64.const 5))", 0},
        {"(i64.ge_u (i64.const 3) (i64.const 2))", 1},
        {"(i32.wrap_i64 (i64.popcnt (i64.const 7)))", 3},
        {"(i32.wrap_i64 (i64.rotr (i64.const 4) (i64.const 1)))", 2},
        {"(i32.wrap_i64 (i64.extend32_s (i64.const 7)))", 7},
        {"(f32.eq (f32.const 1) (f32.const 1))", 1},
        {"(f64.ge (f64.const 2) (f64.const 1))", 1},
        {"(i32.trunc_f32_s (f32.abs (f32.const -2)))", 2},
        {"(i32.trunc_f32_s (f32.sqrt (f32.const 16)))", 4},
        {"(i32.trunc_f32_s (f32.copysign (f32.const 3) (f32.const 1)))", 3},
        {"(i32.trunc_f64_s (f64.abs (f64.const -5)))", 5},
        {"(i32.trunc_f64_s (f64.sqrt (f64.const 36)))", 6},
        {"(i32.trunc_f64_s (f64.copysign (f64.const 4) (f64.const 1)))", 4},
        {"(i32.trunc_sat_f64_u (f64.const 8.5))", 8},
        {"(i32.reinterpret_f32 (f32.const 0))", 0},
        {"(select (i32.const 5) (i32.const 6) (i32.const 0))", 6},
        {"(local.tee 0 (i32.const 8))", 8},
        {"(global.get 0)", 12},
        {"(call 0)", 7},
        {"(call_indirect (result i32) (i32.const 0))", 7},
        {"(memory.size)", 2},
        {"(memory.grow (i32.const 0))", 2},
        {"(i32.store (i32.const 8) (i32.const 42)) (memory.copy (i32.const 0) (i32.const 8) (i32.const 4)) "
         "(i32.load (i32.const 0))",
         42},
        {"(memory.fill (i32.const 0) (i32.const 1) (i32.const 4)) (i32.load8_u (i32.const 3))", 1},
        {"(table.size 0)", 1},
    };
    std::string wat = R"((module (memory 2) (global i32 (i32.const 12)) (table 1 funcref) (elem (i32.const 0) 0)
        (func (result i32) (i32.const 7)))";
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        wat += "(func (export \"f" + std::to_string(i) + "\") (result i32) (local i32) " + cases[i].first +
               " (i32.add (block (result i32) (i32.const 1) (br 0 (i32.const 1000)))))";
    }
    wat += ")";
    auto l = load(wat);
    if (!test::wabt_available()) GTEST_SKIP() << "wabt not available";
    ASSERT_TRUE(l.instance) << l.error;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::uint32_t expected = cases[i].second + 1000;
        EXPECT_EQ(run(*l.instance, "f" + std::to_string(i), {}), "i32:" + std::to_string(expected)) << cases[i].first;
    }
}

TEST(WasmInterpreter, OutOfFuelReportsRequiredAndRemainder) {
    auto l = load(R"((module
        (import "h" "f" (func $h))
        (memory (export "memory") 2)
        (table funcref (elem $h))
        (export "direct" (func $h))
        (func (export "host") (call $h))
        (func (export "host_indirect")
          (call_indirect (i32.const 0)) (return_call_indirect (i32.const 0)))
        (func (export "fill") (memory.fill (i32.const 0) (i32.const 1) (i32.const 131072)))
        (func (export "spin") (loop $l (br $l)))))",
                  [] {
                      Linker k;
                      k.define_func("h", "f", FuncType{}, [](Caller&, auto, auto) -> core::Result<core::Unit, std::string> {
                          return core::ok_unit;
                      });
                      return k;
                  }());
    if (!test::wabt_available()) GTEST_SKIP() << "wabt not available";
    ASSERT_TRUE(l.instance) << l.error;
    Instance& inst = *l.instance;
    // A host call costs 8: with 6 fuel the call stops before the host
    // function, asks for the whole 8 and keeps the unspent 6.
    inst.set_fuel(6);
    auto out = inst.call(*inst.exported_function_index("host"), {});
    ASSERT_TRUE(std::holds_alternative<OutOfFuel>(out));
    EXPECT_EQ(std::get<OutOfFuel>(out).required, 8u);
    EXPECT_EQ(inst.fuel(), 6u);
    inst.set_fuel(8 + 1);  // the call, then `end`
    out = inst.resume();
    EXPECT_TRUE(std::holds_alternative<Finished>(out)) << out.index();

    // Host calls through a table, in every slice size: the stop before the
    // call keeps the table index on the stack.
    for (std::uint64_t slice = 1; slice < 40; ++slice)
        EXPECT_EQ(run(inst, "host_indirect", {}, slice), "") << slice;

    // An imported function called directly stops and resumes the same way.
    for (std::uint64_t slice = 1; slice < 10; ++slice) EXPECT_EQ(run(inst, "direct", {}, slice), "") << slice;

    // A 128 KiB fill runs in two 64 KiB chunks of 1,024 fuel each: three
    // constants, the instruction's own unit and one chunk fit, then it stops
    // between the chunks.
    inst.set_fuel(3 + 1 + 1024);
    out = inst.call(*inst.exported_function_index("fill"), {});
    ASSERT_TRUE(std::holds_alternative<OutOfFuel>(out));
    EXPECT_EQ(std::get<OutOfFuel>(out).required, 1025u);
    inst.set_fuel(1025 + 1);
    out = inst.resume();
    EXPECT_TRUE(std::holds_alternative<Finished>(out));
    ASSERT_TRUE(inst.exported_memory("memory"));
    EXPECT_EQ((*inst.exported_memory("memory"))[131071], 1);

    // An endless loop runs out, and can be abandoned.
    inst.set_fuel(10'000);
    out = inst.call(*inst.exported_function_index("spin"), {});
    ASSERT_TRUE(std::holds_alternative<OutOfFuel>(out));
    EXPECT_EQ(inst.fuel(), 0u);
    EXPECT_TRUE(inst.suspended());
    inst.abandon();
    EXPECT_FALSE(inst.suspended());
    EXPECT_TRUE(std::holds_alternative<Trap>(inst.resume()));
}

TEST(WasmInterpreter, CallDepthLimit) {
    auto l = load(R"((module
        (func $down (export "down") (param i32) (result i32)
          (if (result i32) (i32.eqz (local.get 0)) (then (i32.const 0))
            (else (i32.add (i32.const 1) (call $down (i32.sub (local.get 0) (i32.const 1)))))))
        (func $tail (export "tail") (param i32) (result i32)
          (if (result i32) (i32.eqz (local.get 0)) (then (i32.const 7))
            (else (return_call $tail (i32.sub (local.get 0) (i32.const 1))))))
        (func $wide (export "wide") (param i32) (result i32) (local i64 i64 i64 i64 i64 i64 i64 i64 i64 i64
              i64 i64 i64 i64 i64 i64 i64 i64 i64 i64 i64 i64 i64 i64 i64 i64 i64 i64 i64 i64 i64 i64
              i64 i64 i64 i64 i64 i64 i64 i64 i64 i64 i64 i64 i64 i64 i64 i64 i64 i64 i64 i64 i64 i64
              i64 i64 i64 i64 i64 i64 i64 i64 i64 i64 i64 i64 i64 i64 i64 i64 i64 i64 i64 i64 i64 i64
              i64 i64 i64 i64 i64 i64 i64 i64 i64 i64 i64 i64 i64 i64 i64 i64 i64 i64 i64 i64 i64 i64
              i64 i64 i64 i64 i64 i64 i64 i64 i64 i64 i64 i64 i64 i64 i64 i64 i64 i64 i64 i64 i64 i64
              i64 i64 i64 i64 i64 i64 i64 i64 i64 i64 i64 i64 i64 i64 i64 i64 i64 i64 i64 i64 i64 i64)
          (if (result i32) (i32.eqz (local.get 0)) (then (i32.const 0))
            (else (call $wide (i32.sub (local.get 0) (i32.const 1))))))))");
    if (!test::wabt_available()) GTEST_SKIP() << "wabt not available";
    ASSERT_TRUE(l.instance) << l.error;
    // down(n) runs n + 1 activations.
    EXPECT_EQ(run(*l.instance, "down", {63}), "i32:63");
    EXPECT_EQ(run(*l.instance, "down", {64}), "trap: call stack exhausted");
    EXPECT_EQ(run(*l.instance, "tail", {1'000'000}), "i32:7");
    // 133 locals + 1 param + operands + 2 frame cells: 60 frames of ~140 cells
    // exceed the 8,192 cells before the depth limit does.
    EXPECT_EQ(run(*l.instance, "wide", {40}), "i32:0");
    EXPECT_EQ(run(*l.instance, "wide", {60}), "trap: call stack exhausted");
    // The instance stays usable after a trap.
    EXPECT_EQ(run(*l.instance, "down", {10}), "i32:10");
    // A call that zeroes 133 locals pays 2 more fuel; sliced runs agree.
    for (std::uint64_t slice : {1ull, 2ull, 3ull, 5ull})
        EXPECT_EQ(run(*l.instance, "wide", {40}, slice), "i32:0") << slice;
}

// Every NaN an arithmetic, min/max, sqrt, rounding, promotion or demotion
// produces is the canonical one; abs, neg, copysign and moves keep the bits.
TEST(WasmInterpreter, NanBitsPerOperation) {
    auto l = load(R"((module
        (func (export "f32") (param i32 i32 i32) (result i32)
          (local $a f32) (local $b f32)
          (local.set $a (f32.reinterpret_i32 (local.get 1)))
          (local.set $b (f32.reinterpret_i32 (local.get 2)))
          (i32.reinterpret_f32
            (block $done (result f32)
              (block $b11 (block $b10 (block $b9 (block $b8 (block $b7 (block $b6 (block $b5 (block $b4
              (block $b3 (block $b2 (block $b1 (block $b0
                (br_table $b0 $b1 $b2 $b3 $b4 $b5 $b6 $b7 $b8 $b9 $b10 $b11 (local.get 0)))
                (br $done (f32.add (local.get $a) (local.get $b))))
                (br $done (f32.sub (local.get $a) (local.get $b))))
                (br $done (f32.mul (local.get $a) (local.get $b))))
                (br $done (f32.div (local.get $a) (local.get $b))))
                (br $done (f32.min (local.get $a) (local.get $b))))
                (br $done (f32.max (local.get $a) (local.get $b))))
                (br $done (f32.sqrt (local.get $a))))
                (br $done (f32.ceil (local.get $a))))
                (br $done (f32.floor (local.get $a))))
                (br $done (f32.trunc (local.get $a))))
                (br $done (f32.nearest (local.get $a))))
                (br $done (f32.demote_f64 (f64.promote_f32 (local.get $a)))))))
        (func (export "f64") (param i32 i64 i64) (result i64)
          (local $a f64) (local $b f64)
          (local.set $a (f64.reinterpret_i64 (local.get 1)))
          (local.set $b (f64.reinterpret_i64 (local.get 2)))
          (i64.reinterpret_f64
            (block $done (result f64)
              (block $b11 (block $b10 (block $b9 (block $b8 (block $b7 (block $b6 (block $b5 (block $b4
              (block $b3 (block $b2 (block $b1 (block $b0
                (br_table $b0 $b1 $b2 $b3 $b4 $b5 $b6 $b7 $b8 $b9 $b10 $b11 (local.get 0)))
                (br $done (f64.add (local.get $a) (local.get $b))))
                (br $done (f64.sub (local.get $a) (local.get $b))))
                (br $done (f64.mul (local.get $a) (local.get $b))))
                (br $done (f64.div (local.get $a) (local.get $b))))
                (br $done (f64.min (local.get $a) (local.get $b))))
                (br $done (f64.max (local.get $a) (local.get $b))))
                (br $done (f64.sqrt (local.get $a))))
                (br $done (f64.ceil (local.get $a))))
                (br $done (f64.floor (local.get $a))))
                (br $done (f64.trunc (local.get $a))))
                (br $done (f64.nearest (local.get $a))))
                (br $done (f64.promote_f32 (f32.demote_f64 (local.get $a)))))))
        (func (export "keep32") (param i32 i32) (result i32)
          (local $a f32) (local.set $a (f32.reinterpret_i32 (local.get 1)))
          (i32.reinterpret_f32
            (block $done (result f32) (block $b2 (block $b1 (block $b0
              (br_table $b0 $b1 $b2 (local.get 0)))
              (br $done (f32.abs (local.get $a))))
              (br $done (f32.neg (local.get $a))))
              (br $done (f32.copysign (local.get $a) (f32.const -1))))))))");
    if (!test::wabt_available()) GTEST_SKIP() << "wabt not available";
    ASSERT_TRUE(l.instance) << l.error;
    Instance& inst = *l.instance;
    auto call = [&](const char* name, std::vector<std::uint64_t> args) {
        inst.set_fuel(1000);
        auto out = inst.call(*inst.exported_function_index(name), args);
        EXPECT_TRUE(std::holds_alternative<Finished>(out));
        return std::get<Finished>(out).results.at(0);
    };
    // Operands: a negative signalling NaN with a payload, a quiet NaN with a
    // payload, and operations that make a NaN from numbers (inf - inf, sqrt -1, 0/0).
    const std::uint32_t snan32 = 0xFF800001u, qnan32 = 0x7FC12345u, inf32 = 0x7F800000u, one32 = 0x3F800000u;
    const std::uint64_t snan64 = 0xFFF0000000000001ull, qnan64 = 0x7FF8123456789ABCull,
                        inf64 = 0x7FF0000000000000ull, one64 = 0x3FF0000000000000ull;
    for (std::uint32_t op = 0; op < 12; ++op) {
        for (const std::uint32_t a : {snan32, qnan32}) {
            EXPECT_EQ(call("f32", {op, a, one32}), fops::kCanonicalNan32) << "f32 op " << op;
            EXPECT_EQ(call("f32", {op, one32, a}) == fops::kCanonicalNan32, op < 6) << "f32 op " << op;
        }
        for (const std::uint64_t a : {snan64, qnan64}) {
            EXPECT_EQ(call("f64", {op, a, one64}), fops::kCanonicalNan64) << "f64 op " << op;
            EXPECT_EQ(call("f64", {op, one64, a}) == fops::kCanonicalNan64, op < 6) << "f64 op " << op;
        }
    }
    EXPECT_EQ(call("f32", {1, inf32, inf32}), fops::kCanonicalNan32);
    EXPECT_EQ(call("f32", {6, 0xBF800000u, 0}), fops::kCanonicalNan32);
    EXPECT_EQ(call("f32", {3, 0, 0}), fops::kCanonicalNan32);
    EXPECT_EQ(call("f64", {2, inf64, 0}), fops::kCanonicalNan64);
    EXPECT_EQ(call("f64", {6, 0xBFF0000000000000ull, 0}), fops::kCanonicalNan64);
    // min/max order signed zeros; nearest rounds half to even.
    EXPECT_EQ(call("f32", {4, 0x80000000u, 0}), 0x80000000u);
    EXPECT_EQ(call("f32", {5, 0x80000000u, 0}), 0u);
    EXPECT_EQ(call("f64", {4, 0, 0x8000000000000000ull}), 0x8000000000000000ull);
    EXPECT_EQ(call("f32", {10, 0x40200000u, 0}), 0x40000000u);    // 2.5 -> 2
    EXPECT_EQ(call("f32", {10, 0x40600000u, 0}), 0x40800000u);    // 3.5 -> 4
    EXPECT_EQ(call("f32", {10, 0xBF000000u, 0}), 0x80000000u);    // -0.5 -> -0
    EXPECT_EQ(call("f64", {10, 0x4004000000000000ull, 0}), 0x4000000000000000ull);  // 2.5 -> 2
    // Bit operations keep NaN payloads and signs.
    EXPECT_EQ(call("keep32", {0, snan32}), 0x7F800001u);
    EXPECT_EQ(call("keep32", {1, qnan32}), 0xFFC12345u);
    EXPECT_EQ(call("keep32", {2, qnan32}), 0xFFC12345u);
}

TEST(WasmInterpreter, HostFunctionsSeeCallerMemoryAndFailWithTheirText) {
    struct Data {
        int calls = 0;
    } data;
    Linker k;
    k.define_func("env", "sum", FuncType{{ValType::I32, ValType::I32}, {ValType::I32}},
                  [](Caller& c, std::span<const std::uint64_t> args,
                     std::span<std::uint64_t> results) -> core::Result<core::Unit, std::string> {
                      static_cast<Data*>(c.instance().host_data())->calls++;
                      auto mem = c.exported_memory();
                      if (!mem) return core::fail(std::string("missing guest memory"));
                      const std::uint64_t ptr = args[0], len = args[1];
                      if (ptr + len > mem->size()) return core::fail(std::string("out of bounds memory access"));
                      std::uint32_t s = 0;
                      for (std::uint64_t i = 0; i < len; ++i) s += (*mem)[ptr + i];
                      results[0] = s;
                      return core::ok_unit;
                  });
    k.define_func("env", "reenter", FuncType{}, [](Caller& c, auto, auto) -> core::Result<core::Unit, std::string> {
        auto out = c.instance().call(0, {});
        c.instance().abandon();  // ignored while the call runs
        if (auto* t = std::get_if<Trap>(&out)) return core::fail(t->text);
        return core::ok_unit;
    });
    auto l = load(R"((module (import "env" "sum" (func $sum (param i32 i32) (result i32)))
        (import "env" "reenter" (func $reenter))
        (func (export "reenter") (call $reenter))
        (memory (export "memory") 1) (data (i32.const 8) "\01\02\03")
        (func (export "ok") (result i32) (i32.add (call $sum (i32.const 8) (i32.const 3)) (i32.const 100)))
        (func (export "tail") (result i32) (return_call $sum (i32.const 8) (i32.const 2)))
        (func (export "bad") (result i32) (call $sum (i32.const 65535) (i32.const 2)))))",
                  k, nullptr, &data);
    if (!test::wabt_available()) GTEST_SKIP() << "wabt not available";
    ASSERT_TRUE(l.instance) << l.error;
    EXPECT_EQ(run(*l.instance, "ok", {}), "i32:106");
    EXPECT_EQ(run(*l.instance, "tail", {}), "i32:3");
    EXPECT_EQ(run(*l.instance, "bad", {}), "host: out of bounds memory access");
    EXPECT_EQ(data.calls, 3);
    EXPECT_EQ(run(*l.instance, "reenter", {}), "host: instance is already running");
    EXPECT_EQ(run(*l.instance, "ok", {}), "i32:106");

    // Linking errors.
    EXPECT_EQ(load(R"((module (import "env" "nope" (func))))", k).error, "unknown import: env.nope");
    EXPECT_EQ(load(R"((module (import "env" "sum" (func (param i32)))))", k).error,
              "incompatible import type for env.sum");
    EXPECT_EQ(load(R"((module (import "env" "mem" (memory 1))))", k).error, "unknown import: env.mem");
    // Segments that do not fit fail the instantiation.
    EXPECT_EQ(load(R"((module (table 1 funcref) (func $f) (elem (i32.const 1) $f)))").error,
              "out of bounds table access");
    EXPECT_EQ(load(R"((module (memory 1) (data (i32.const 65535) "ab")))").error, "out of bounds memory access");
    // Typed export lookup.
    auto ok = load(R"((module (func (export "e") (param i32) (result i32) local.get 0) (memory (export "m") 1)))");
    ASSERT_TRUE(ok.instance);
    const FuncType t{{ValType::I32}, {ValType::I32}};
    EXPECT_TRUE(ok.instance->exported_function("e", t).ok());
    EXPECT_EQ(ok.instance->exported_function("x", t).error(), "missing export x");
    EXPECT_EQ(ok.instance->exported_function("e", FuncType{}).error(), "export e has another type");
    EXPECT_EQ(ok.instance->exported_function("m", t).error(), "export m is not a function");
}

// Instances that share a pool take turns with its stacks: a call takes one
// and gives it back when it ends, a suspended call keeps its own, at most two
// wait, and a stack left dirty by another instance's deep call still gives
// the next call zeroed locals.
TEST(WasmInterpreter, InstancesSharingAPoolKeepAtMostTwoIdleStacks) {
    if (!test::wabt_available()) GTEST_SKIP() << "wabt not available";
    const auto bytes = test::wat(R"((module
        (func $down (export "down") (param i32) (result i32) (local i64 i64 i64 i64 i64 i64 i64 i64)
          (local.set 1 (i64.const -1)) (local.set 8 (i64.const -1))
          (if (result i32) (i32.eqz (local.get 0)) (then (i32.const 0))
            (else (i32.add (i32.const 1) (call $down (i32.sub (local.get 0) (i32.const 1)))))))
        (func (export "fresh") (result i64) (local i64 i64 i64 i64 i64 i64 i64 i64)
          (i64.or (i64.or (local.get 0) (local.get 1)) (local.get 7)))
        (func (export "spin") (loop $l (br $l)))))");
    ASSERT_TRUE(bytes);
    auto module = compile(*bytes);
    ASSERT_TRUE(module.ok()) << module.error().text();
    StackPool pool;
    std::vector<std::unique_ptr<Instance>> instances;
    for (int i = 0; i < 3; ++i) {
        auto made = Instance::instantiate(*module, Linker{}, nullptr, nullptr, &pool);
        ASSERT_TRUE(made.ok()) << made.error();
        instances.push_back(std::move(made).value());
    }
    Instance& a = *instances[0];
    Instance& b = *instances[1];
    Instance& c = *instances[2];
    EXPECT_EQ(pool.idle(), 0u);
    EXPECT_EQ(run(a, "down", {60}), "i32:60");
    EXPECT_EQ(pool.idle(), 1u);
    EXPECT_EQ(run(b, "fresh", {}), "i64:0");
    EXPECT_EQ(pool.idle(), 1u);

    // Three calls stopped for fuel each hold a stack; dropping them leaves two.
    const std::uint32_t spin = *a.exported_function_index("spin");
    for (Instance* i : {&a, &b, &c}) {
        i->set_fuel(50);
        EXPECT_TRUE(std::holds_alternative<OutOfFuel>(i->call(spin, {})));
    }
    EXPECT_EQ(pool.idle(), 0u);
    a.abandon();
    b.abandon();
    EXPECT_EQ(pool.idle(), 2u);
    c.abandon();
    EXPECT_EQ(pool.idle(), 2u);
    // A trap gives its stack back as well.
    EXPECT_EQ(run(c, "down", {64}), "trap: call stack exhausted");
    EXPECT_EQ(pool.idle(), 2u);
    EXPECT_EQ(run(c, "fresh", {}), "i64:0");
    EXPECT_EQ(pool.idle(), 2u);
}

}  // namespace
}  // namespace tovek::wasm
