/*
 * Feeds modules to `decode_module` and then `validate_module` and compares the error text, or the
 * decoded fields, with what is expected. Modules come from two sources: byte builders, which can
 * express malformed framing and need no tools, and WebAssembly text turned into bytes by wat2wasm,
 * whose tests skip when the tool is absent. `check` folds both stages into one string, so most
 * tests are tables of a module and its message. A few tests call the stages themselves to look at
 * element segments, local runs and block positions.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/wasm/decoder.hpp"
#include "platform/wasm/validator.hpp"
#include "platform/wasm/support/wat.hpp"

namespace tovek::wasm {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Decode and validate; the error text, or "" when the module is accepted.
std::string check(const Bytes& bytes) {
    // A decoding error ends the check here, so the message tells which stage refused only by its
    // text. Validation needs the decoded module and cannot run without it.
    auto m = decode_module(bytes);
    if (!m.ok()) return m.error().message();
    auto v = validate_module(*m);
    if (!v.ok()) return v.error().message();
    return "";
}

// Prepends the magic number and version 1. With nothing after it this is the smallest valid
// module, which is the first row of the framing test.
Bytes with_header(std::initializer_list<std::uint8_t> rest) {
    Bytes b = {0x00, 0x61, 0x73, 0x6D, 0x01, 0x00, 0x00, 0x00};
    b.insert(b.end(), rest.begin(), rest.end());
    return b;
}

TEST(WasmDecoder, HeaderAndSectionFraming) {
    // A section is an id, a size and that many bytes of content. In 0x00 0x03 0x02 'h' 'i' the id
    // is 0, the size 3 and the name length 2. The row with size 5 has just two bytes left and
    // fails on the size, before its name is looked at. An absent section counts as empty: one
    // declared function with no code section is a mismatch of 1 against 0.
    const std::pair<Bytes, const char*> cases[] = {
        {with_header({}), ""},
        {{0x00, 0x61, 0x73}, "unexpected end"},
        {{0x00, 0x61, 0x73, 0x6E, 0x01, 0, 0, 0}, "magic header not detected"},
        {{0x00, 0x61, 0x73, 0x6D, 0x02, 0, 0, 0}, "unknown binary version"},
        // A custom section anywhere, with a UTF-8 name.
        {with_header({0x00, 0x03, 0x02, 'h', 'i'}), ""},
        {with_header({0x00, 0x03, 0x02, 0xC0, 0x80}), "malformed UTF-8 encoding"},
        {with_header({0x00, 0x05, 0x02, 'h'}), "section size out of bounds"},
        // Unknown ids, among them the tag section of exceptions.
        {with_header({0x0D, 0x01, 0x00}), "malformed section id"},
        {with_header({0x0E, 0x00}), "malformed section id"},
        // Type section twice, and a section out of order.
        {with_header({0x01, 0x01, 0x00, 0x01, 0x01, 0x00}), "unexpected section or section order"},
        {with_header({0x03, 0x01, 0x00, 0x01, 0x01, 0x00}), "unexpected section or section order"},
        // The data count section goes before the code section.
        {with_header({0x0C, 0x01, 0x00, 0x0A, 0x01, 0x00}), ""},
        {with_header({0x0A, 0x01, 0x00, 0x0C, 0x01, 0x00}), "unexpected section or section order"},
        // Section content longer or shorter than its size.
        {with_header({0x01, 0x02, 0x00, 0x00}), "section size mismatch"},
        // A type count far above what the bytes can hold is refused before allocating.
        {with_header({0x01, 0x05, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}), "length out of bounds"},
        // Function and code sections disagree.
        {with_header({0x01, 0x04, 0x01, 0x60, 0x00, 0x00, 0x03, 0x02, 0x01, 0x00}),
         "function and code section have inconsistent lengths"},
        // Data count without matching data section.
        {with_header({0x0C, 0x01, 0x01}), "data count and data section have inconsistent lengths"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(check(bytes), text) << ::testing::PrintToString(bytes);
}

// Features that are off are refused, whether in types, limits or code.
TEST(WasmDecoder, DisabledFeaturesAreRefused) {
    // The section sizes match their content, so the refused feature is what fails and not the
    // framing. In the memory rows the byte after the count is the limits flag: 1 means a maximum
    // follows, 2 means shared and 4 means 64-bit, so 0x03 is a shared memory with a maximum. The
    // tag import stops right after its kind byte 0x04, so it has to be refused on the kind alone;
    // reading further would report an unexpected end instead.
    const std::pair<Bytes, const char*> cases[] = {
        // v128 parameter.
        {with_header({0x01, 0x05, 0x01, 0x60, 0x01, 0x7B, 0x00}), "vector types not supported"},
        // Shared memory, 64-bit memory, two memories.
        {with_header({0x05, 0x04, 0x01, 0x03, 0x01, 0x01}), "shared memories not supported"},
        {with_header({0x05, 0x03, 0x01, 0x04, 0x01}), "64-bit memories not supported"},
        {with_header({0x05, 0x05, 0x02, 0x00, 0x01, 0x00, 0x01}), "multiple memories not supported"},
        // Tag import.
        {with_header({0x02, 0x06, 0x01, 0x01, 'm', 0x01, 'n', 0x04}), "exception tags not supported"},
        // Typed function reference type (ref null 0) as a value type.
        {with_header({0x01, 0x06, 0x01, 0x60, 0x01, 0x63, 0x00, 0x00}), "malformed value type"},
        // Data segment for memory 1.
        {with_header({0x05, 0x03, 0x01, 0x00, 0x01, 0x0B, 0x07, 0x01, 0x02, 0x01, 0x41, 0x00, 0x0B, 0x00}),
         "multiple memories not supported"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(check(bytes), text) << ::testing::PrintToString(bytes);
}

// A one-function module () -> () whose body is `code` followed by end.
Bytes body(std::initializer_list<std::uint8_t> code, bool memory = false) {
    // One type, () -> (), and one function that uses it. The code section added below must
    // therefore hold exactly one body.
    Bytes b = with_header({0x01, 0x04, 0x01, 0x60, 0x00, 0x00, 0x03, 0x02, 0x01, 0x00});
    // The memory section has id 5 and must stand between the function section (3) and the code
    // section (10).
    if (memory) b.insert(b.end(), {0x05, 0x03, 0x01, 0x00, 0x01});
    // The body is the local group count, the code and the final end, hence + 2. The section adds
    // the body count and the size byte, hence + 2 again. For the single byte 0x05 this gives 0x0A
    // 0x05 0x01 0x03 0x00 0x05 0x0B. Both sizes are written as one LEB byte, so `code` can be at
    // most 123 bytes long.
    const auto size = static_cast<std::uint8_t>(code.size() + 2);
    b.insert(b.end(), {0x0A, static_cast<std::uint8_t>(size + 2), 0x01, size, 0x00});
    b.insert(b.end(), code.begin(), code.end());
    b.push_back(0x0B);
    return b;
}

TEST(WasmValidator, DisabledInstructionsAreRefused) {
    // `body` appends the final end, and some rows depend on that. A lone 0x0B closes the function
    // early and leaves the appended end over, while 0x02 0x40 opens a block that takes the
    // appended end for itself and leaves the function open. In the load rows, 0x42 is an alignment
    // with bit 0x40 set, which announces a memory index, and 0x03 means 2^3 = 8 bytes where an
    // i32.load allows 4. Rows passing `true` need a memory, or they would fail with "unknown
    // memory 0".
    const std::pair<Bytes, const char*> cases[] = {
        {body({}), ""},
        {body({0xFD, 0x0C}), "illegal opcode"},                    // SIMD prefix
        {body({0xFE, 0x03, 0x00}), "illegal opcode"},              // atomic.fence
        {body({0xFB, 0x01}), "illegal opcode"},                    // GC prefix
        {body({0x06, 0x40, 0x0B}), "illegal opcode"},              // try
        {body({0x08, 0x00}), "illegal opcode"},                    // throw
        {body({0x1F, 0x40, 0x00, 0x0B}), "illegal opcode"},        // try_table
        {body({0x14, 0x00}), "illegal opcode"},                    // call_ref
        {body({0xD4}), "illegal opcode"},                          // ref.as_non_null
        {body({0xFC, 0x12}), "illegal opcode"},                    // past table.fill
        {body({0x3F, 0x01, 0x1A}, true), "zero byte expected"},    // memory.size of memory 1
        {body({0x41, 0x00, 0x28, 0x42, 0x00, 0x1A}, true), "multiple memories not supported"},
        {body({0x41, 0x00, 0x28, 0x03, 0x00, 0x1A}, true), "alignment must not be larger than natural"},
        {body({0x3F, 0x00, 0x1A}), "unknown memory 0"},
        {body({0x0B}), "operators remaining after end of function"},
        {body({0x05}), "else without if"},
        {body({0x02, 0x40}), "unexpected end of function"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(check(bytes), text) << ::testing::PrintToString(bytes);
}

TEST(WasmValidator, StartFunctionIsRefused) {
    // wat2wasm validates this text itself, so the module is valid WebAssembly and the refusal is
    // this engine's own restriction.
    auto b = test::wat(R"((module (func $s) (start $s)))");
    if (!b) GTEST_SKIP() << "wat2wasm not available";
    EXPECT_EQ(check(*b), "start function not supported");
}

// Modules whose validity our validator and wabt's must agree on.
const char* const kDifferential[] = {
    // Valid.
    R"((module (func (result i32) i32.const 1)))",
    R"((module (func (param i32 i64) (result i64) local.get 1 local.get 0 i64.extend_i32_u i64.add)))",
    R"((module (type $t (func (param i32) (result i32 i32)))
        (func (result i32 i32) i32.const 1 (block (type $t) local.tee 0 local.get 0)) (func (local i32))))",
    R"((module (func (param i32) (result i32)
        (block $a (result i32) (block $b (result i32) i32.const 7 local.get 0 br_table $a $b $a)))))",
    R"((module (func (result i32) (loop $l (result i32) i32.const 0 br_if $l i32.const 3))))",
    R"((module (func (param i32) (result i32) local.get 0 (if (result i32) (then i32.const 1) (else i32.const 2)))))",
    R"((module (func (param i32) (result i32) unreachable select)))",
    R"((module (func (result funcref) unreachable i32.const 0 select (result funcref))))",
    R"((module (table 2 funcref) (elem declare func $f) (func $f (result funcref) ref.func $f)
        (func (param i32) (result i32) local.get 0 call_indirect (param i32) (result i32))))",
    R"((module (func $f (param i32) (result i32) local.get 0 return_call $f)))",
    R"((module (table 1 funcref) (func (param i32) (result i32) local.get 0 local.get 0 return_call_indirect (param i32) (result i32))))",
    R"((module (global i32 (i32.add (i32.const 1) (i32.mul (i32.const 2) (i32.const 3))))))",
    R"((module (import "m" "g" (global i64)) (global i64 (i64.sub (global.get 0) (i64.const 1)))))",
    R"((module (memory 1) (data "abc") (func (memory.init 0 (i32.const 0) (i32.const 0) (i32.const 1)) data.drop 0)))",
    R"((module (memory 1 2) (func (result i32) (memory.grow (i32.const 1)) (memory.fill (i32.const 0) (i32.const 0) (i32.const 0)) (memory.copy (i32.const 0) (i32.const 0) (i32.const 0)))))",
    R"((module (table $a 1 externref) (table $b 2 externref) (elem (table $b) (i32.const 0) externref (ref.null extern))
        (func (param externref) (table.copy $a $b (i32.const 0) (i32.const 0) (i32.const 1))
          (drop (table.grow $a (local.get 0) (i32.const 2))) (table.fill $b (i32.const 0) (local.get 0) (i32.const 1))
          (table.set $a (i32.const 0) (table.get $b (i32.const 0))) (drop (table.size $a)))))",
    R"((module (table 1 funcref) (elem func $f) (func $f (table.init 0 (i32.const 0) (i32.const 0) (i32.const 0)) elem.drop 0)))",
    R"((module (func (param f32 f64) (result i64) local.get 0 i32.trunc_sat_f32_s drop local.get 1 i64.trunc_sat_f64_u)))",
    R"((module (func (param i32) (result i32) local.get 0 i32.extend8_s i32.extend16_s)))",
    R"((module (func (result i32) (ref.is_null (ref.null func)))))",
    R"((module (memory 1) (func (param i32) (result f64) local.get 0 f64.load offset=8 align=8)))",
    R"((module (func (param i32) block (param i32) drop end)))",
    R"((module (func (result i32) i32.const 1 if (result i32) i32.const 2 else unreachable end)))",
    R"((module (global (mut i32) (i32.const 0)) (func (global.set 0 (i32.const 1))) (export "g" (global 0))))",
    // Invalid.
    R"((module (func (result i32) i64.const 1)))",
    R"((module (func (result i32))))",
    R"((module (func i32.const 1)))",
    R"((module (func (param i32) local.get 1 drop)))",
    R"((module (func br 1)))",
    R"((module (func (result i32) (block $a (result i32) (block $b (result i64) i64.const 0 i32.const 0 br_table $a $b)) drop)))",
    R"((module (func $f (result funcref) ref.func $f)))",
    R"((module (func (param funcref funcref i32) (result funcref) local.get 0 local.get 1 local.get 2 select)))",
    R"((module (func $f (result i64) i32.const 0 return_call $f)))",
    R"((module (func $g (result i32) i32.const 0) (func (result i64) return_call $g)))",
    R"((module (global i32 (i32.const 0)) (func (global.set 0 (i32.const 1)))))",
    R"((module (global i32 (i32.const 0)) (global i32 (global.get 0))))",
    R"((module (import "m" "g" (global (mut i32))) (global i32 (global.get 0))))",
    R"((module (global i32 (i64.const 0))))",
    R"((module (memory 1) (func data.drop 0)))",
    R"((module (memory 2 1)))",
    R"((module (memory 65537)))",
    R"((module (table 2 1 funcref)))",
    R"((module (table 1 externref) (elem (i32.const 0) func $f) (func $f)))",
    R"((module (func (param i32) (result i32) local.get 0 (if (result i32) (then i32.const 1)))))",
    R"((module (memory 1) (func (param i32) (result i32) local.get 0 i32.load align=8)))",
    R"((module (func (export "a")) (func (export "a"))))",
    R"((module (export "m" (memory 0))))",
    R"((module (table $a 1 externref) (table $b 1 funcref) (func (table.copy $a $b (i32.const 0) (i32.const 0) (i32.const 0)))))",
    R"((module (func i32.const 0 i32.const 0 i32.const 0 memory.fill)))",
};

// Compares accept or reject, not the messages. The "Valid" and "Invalid" headings in the list play
// no part: wasm-validate's answer is the expected value for each module.
TEST(WasmValidator, AgreesWithWabt) {
    if (!test::wabt_available()) GTEST_SKIP() << "wabt not available";
    int checked = 0;
    for (const char* text : kDifferential) {
        // Checking is off because wat2wasm would otherwise refuse the invalid modules and leave no
        // bytes to compare.
        auto bytes = test::wat(text, false);
        ASSERT_TRUE(bytes) << "wat2wasm failed: " << text;
        const bool theirs = test::wabt_validates(*bytes);
        const std::string ours = check(*bytes);
        EXPECT_EQ(ours.empty(), theirs) << text << "\nours: " << ours;
        ++checked;
    }
    EXPECT_EQ(checked, static_cast<int>(std::size(kDifferential)));
}

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Most limits are tested from both sides, with a module exactly at the limit and one just past it,
// so that a comparison that is off by one shows up.
TEST(WasmValidator, ModuleLimits) {
    if (!test::wabt_available()) GTEST_SKIP() << "wabt not available";
    struct Case {
        std::string text;
        const char* error;
    };
    // Each piece starts with a space, so the pieces can be joined to each other and to one more "
    // i32", which makes 33.
    const std::string params32 = repeat(" i32", 32);
    const std::string funcs10000 = repeat("(func)", 10'000);
    // Imports count towards the limits: one imported global and 1,000 defined ones are too many.
    // The same 10,000 functions serve two rows. Alone they fail on their average body size, and
    // with one import they fail on the number of functions, so the count has to be judged first.
    // For small bodies the average is judged from 1,000 bytes of bodies on: 499 entries of 2 bytes
    // make 998 and pass, 500 make 1,000 and are refused.
    const Case cases[] = {
        {"(module (type (func (param" + params32 + "))))", ""},
        {"(module (type (func (param" + params32 + " i32))))", "function type has too many parameters"},
        {"(module (type (func (result" + params32 + " i32))))", "function type has too many results"},
        {"(module " + repeat("(global i32 (i32.const 0))", 1000) + ")", ""},
        {"(module " + repeat("(global i32 (i32.const 0))", 1001) + ")", "too many globals"},
        {"(module (import \"m\" \"g\" (global i32))" + repeat("(global i32 (i32.const 0))", 1000) + ")",
         "too many globals"},
        {"(module " + repeat("(table 0 funcref)", 100) + ")", ""},
        {"(module " + repeat("(table 0 funcref)", 101) + ")", "too many tables"},
        {"(module (import \"m\" \"t\" (memory 1)) (memory 1))", "multiple memories not supported"},
        {"(module (table 0 funcref) " + repeat("(elem func)", 1001) + ")", "too many element segments"},
        {"(module (memory 0) " + repeat("(data \"\")", 1001) + ")", "too many data segments"},
        // 10,000 empty bodies total 20,000 bytes: too small on average.
        {"(module " + funcs10000 + ")", "function bodies are too small on average"},
        {"(module (import \"m\" \"f\" (func)) " + funcs10000 + ")", "too many functions"},
        // Declared locals are capped: a frame that large could never run.
        {"(module (func (local" + repeat(" i32", 50'000) + ")))", ""},
        {"(module (func (local" + repeat(" i32", 50'001) + ")))", "too many locals"},
        // Empty bodies are 2-byte entries: 499 stay under the 1,000-byte threshold.
        {"(module " + repeat("(func)", 499) + ")", ""},
        {"(module " + repeat("(func)", 500) + ")", "function bodies are too small on average"},
        // call_indirect needs a funcref table (wabt 1.0.32 does not check this).
        {"(module (table 1 externref) (func (param i32) (result i32) local.get 0 local.get 0 "
         "call_indirect (param i32) (result i32)))",
         "type mismatch"},
    };
    for (const auto& c : cases) {
        auto bytes = test::wat(c.text, false);
        ASSERT_TRUE(bytes) << c.text.substr(0, 80);
        // Some of these texts are hundreds of kilobytes long, so a failure prints just the start.
        EXPECT_EQ(check(*bytes), c.error) << c.text.substr(0, 80);
    }
}

// The positions recorded for each block are checked by looking up the opcode they point at, so the
// test does not depend on the exact layout wat2wasm produces.
TEST(WasmValidator, BlockPositionsAndOperandDepth) {
    auto bytes = test::wat(R"((module (func (param i32) (result i32)
        (block (result i32) (local.get 0) (if (result i32) (then (i32.const 1)) (else (i32.const 2)))))))");
    if (!bytes) GTEST_SKIP() << "wat2wasm not available";
    auto m = decode_module(*bytes);
    ASSERT_TRUE(m.ok());
    auto info = validate_module(*m);
    ASSERT_TRUE(info.ok()) << info.error().message();
    const auto& f = info->functions.at(0);
    // An outer block and the if inside it, recorded in the order in which they open. The ASSERT
    // guards the indexing below.
    ASSERT_EQ(f.blocks.size(), 2u);
    // Positions are offsets into the bytes of the whole module, not into the function body.
    const auto& bytes_ref = m->bytes;
    EXPECT_EQ(bytes_ref[f.blocks[0].pc], 0x02);
    EXPECT_EQ(bytes_ref[f.blocks[0].end_pc], 0x0B);
    // 0 stands for "no else". It cannot be a real position, since offset 0 is the first byte of
    // the module header.
    EXPECT_EQ(f.blocks[0].else_pc, 0u);
    EXPECT_EQ(bytes_ref[f.blocks[1].pc], 0x04);
    EXPECT_EQ(bytes_ref[f.blocks[1].else_pc], 0x05);
    EXPECT_EQ(bytes_ref[f.blocks[1].end_pc], 0x0B);
    // Both ends are the same opcode, so the lookups above would also pass if the two were swapped.
    // The order tells them apart: the inner block closes first.
    EXPECT_LT(f.blocks[1].end_pc, f.blocks[0].end_pc);
    // local.get pushes one value, the if pops it as its condition, and the arm that runs pushes
    // one result. Two values are never on the stack together, and the parameter itself is not
    // counted.
    EXPECT_EQ(f.max_operands, 1u);
}

}  // namespace
}  // namespace tovek::wasm

namespace tovek::wasm {
namespace {

// Segments can list function indices or constant expressions, and can be active, passive or
// declarative. Whatever the spelling, the decoder must produce the same shape: a mode, a table, a
// type and one constant expression per item.
TEST(WasmDecoder, ElementSegmentEncodings) {
    auto bytes = test::wat(R"((module (table $t1 2 funcref) (table $t2 2 funcref) (func $f)
        (elem (i32.const 0) func $f)
        (elem func $f)
        (elem (table $t2) (i32.const 0) func $f)
        (elem declare func $f)
        (elem (i32.const 1) funcref (ref.func $f))
        (elem funcref (ref.null func))
        (elem (table $t2) (i32.const 1) funcref (ref.func $f))
        (elem declare funcref (ref.func $f))))");
    if (!bytes) GTEST_SKIP() << "wat2wasm not available";
    auto m = decode_module(*bytes);
    ASSERT_TRUE(m.ok()) << m.error().message();
    ASSERT_TRUE(validate_module(*m).ok());
    using M = SegmentMode;
    // Both arrays follow the order of the segments in the text. Passive and declarative segments
    // name no table and are expected to hold 0; the two that name $t2 hold 1.
    const M modes[] = {M::Active, M::Passive, M::Active, M::Declarative, M::Active, M::Passive, M::Active, M::Declarative};
    const std::uint32_t tables[] = {0, 0, 1, 0, 0, 0, 1, 0};
    ASSERT_EQ(m->elements.size(), 8u);
    for (std::size_t i = 0; i < 8; ++i) {
        const ElementSegment& e = m->elements[i];
        EXPECT_EQ(e.mode, modes[i]) << i;
        EXPECT_EQ(e.table, tables[i]) << i;
        EXPECT_EQ(e.type, ValType::FuncRef);
        ASSERT_EQ(e.items.size(), 1u);
        // An item is a range of operations, copied into a ConstExpr so that it can be compared.
        // Segment 5 holds ref.null (0xD0) with heap type func (0x70). The others hold ref.func
        // (0xD2) with index 0, since $f is the one function, whether they were written as an index
        // or as an expression.
        EXPECT_EQ(ConstExpr(e.items[0].begin(), e.items[0].end()), (ConstExpr{ConstOp{i == 5 ? std::uint8_t(0xD0) : std::uint8_t(0xD2), i == 5 ? 0x70u : 0u}}))
            << i;
    }
}

// A module of `functions` bodies, each declaring its locals in the given
// groups (count, type) and doing nothing; type 0 is [] -> [].
Bytes module_with_locals(std::uint32_t functions, const std::vector<std::pair<std::uint32_t, std::uint8_t>>& groups) {
    // Unsigned LEB128, low seven bits first, with the high bit set while more follows: 50,000
    // becomes 0xD0 0x86 0x03. Testing after the push makes 0 come out as one byte instead of none.
    auto leb = [](Bytes& out, std::uint32_t v) {
        do {
            const std::uint8_t low = v & 0x7F;
            v >>= 7;
            out.push_back(v != 0 ? (low | 0x80) : low);
        } while (v != 0);
    };
    // The body is built once and copied for each function. It holds the number of groups, the
    // groups themselves and an end; for one group of 50,000 i32 locals that is 0x01 0xD0 0x86 0x03
    // 0x7F 0x0B.
    Bytes entry;
    leb(entry, static_cast<std::uint32_t>(groups.size()));
    for (const auto& [count, type] : groups) {
        leb(entry, count);
        entry.push_back(type);
    }
    entry.push_back(0x0B);
    Bytes functions_section, code;
    // Both sections start with the number of functions, and the decoder refuses a module in which
    // the two disagree.
    leb(functions_section, functions);
    leb(code, functions);
    for (std::uint32_t i = 0; i < functions; ++i) {
        functions_section.push_back(0);
        leb(code, static_cast<std::uint32_t>(entry.size()));
        code.insert(code.end(), entry.begin(), entry.end());
    }
    Bytes m = with_header({0x01, 0x04, 0x01, 0x60, 0x00, 0x00});
    // The function section must come before the code section. The pairs hold pointers, so the
    // section contents are not copied to build this list.
    for (const auto& [id, content] : {std::pair{std::uint8_t(3), &functions_section}, std::pair{std::uint8_t(10), &code}}) {
        m.push_back(id);
        leb(m, static_cast<std::uint32_t>(content->size()));
        m.insert(m.end(), content->begin(), content->end());
    }
    return m;
}

TEST(WasmDecoder, DeclaredLocalsStayInRuns) {
    // Six bytes declare 50,000 locals: one entry per local would let a
    // module of a few kilobytes take hundreds of megabytes.
    const Bytes wide = module_with_locals(100, {{50'000, 0x7F}});
    auto m = decode_module(wide);
    ASSERT_TRUE(m.ok()) << m.error().message();
    ASSERT_EQ(m->functions.size(), 100u);
    for (const Function& f : m->functions) {
        EXPECT_EQ(f.local_count, 50'000u);
        EXPECT_EQ(f.local_runs, (std::vector<LocalRun>{{0, 50'000, ValType::I32}}));
        // Size alone would not show memory that was reserved and left unused, so the capacity is
        // checked as well.
        EXPECT_LE(f.local_runs.capacity(), 1u);
    }

    // Empty groups keep no run; each local's type is its run's.
    const Bytes mixed = module_with_locals(1, {{2, 0x7E}, {0, 0x7D}, {3, 0x7C}, {1, 0x6F}});
    m = decode_module(mixed);
    ASSERT_TRUE(m.ok()) << m.error().message();
    // Refers into `m`, so `m` must not be assigned again while `f` is in use.
    const Function& f = m->functions[0];
    EXPECT_EQ(f.local_count, 6u);
    EXPECT_EQ(f.local_runs.size(), 3u);
    const ValType expected[] = {ValType::I64, ValType::I64, ValType::F64, ValType::F64, ValType::F64, ValType::ExternRef};
    // The function takes no parameters, so index 0 is the first declared local. The indices cross
    // both run boundaries, from 1 to 2 and from 4 to 5.
    for (std::uint32_t i = 0; i < 6; ++i) EXPECT_EQ(f.local_type(i), expected[i]) << i;

    // The cap counts locals across groups.
    EXPECT_EQ(check(module_with_locals(1, {{25'000, 0x7F}, {25'001, 0x7E}})), "too many locals");
}

// The first module has an i32 at index 0, i64 at 1 and 2, f32 at 3 and f64 at 4. Each instruction
// used accepts a single operand type, so it passes only if the local has exactly that type. The
// later modules drop the f64, so index 3 is their last local and 4 is unknown.
TEST(WasmValidator, LocalsAreTypedByTheirDeclaredGroup) {
    // Parameters come first, then the declared groups in order.
    const std::pair<std::string, const char*> cases[] = {
        {"(module (func (param i32) (local i64 i64) (local f32) (local f64)"
         " local.get 0 drop local.get 2 i64.eqz drop local.get 3 f32.neg drop local.get 4 f64.neg drop))",
         ""},
        {"(module (func (param i32) (local i64 i64) (local f32) local.get 2 i32.eqz drop))", "type mismatch"},
        {"(module (func (param i32) (local i64 i64) (local f32) local.get 3 f64.neg drop))", "type mismatch"},
        {"(module (func (param i32) (local i64 i64) (local f32) local.get 4 drop))", "unknown local 4"},
    };
    for (const auto& [text, error] : cases) {
        // Built unchecked, because wat2wasm would itself refuse the rows with a wrong type or an
        // unknown local.
        auto bytes = test::wat(text, false);
        if (!bytes) GTEST_SKIP() << "wat2wasm not available";
        EXPECT_EQ(check(*bytes), error) << text;
    }
}

}  // namespace
}  // namespace tovek::wasm
