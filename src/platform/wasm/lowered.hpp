#pragma once
// Internal: the form the interpreter runs. Each function body is translated
// once, at compile time, into fixed-size slots: immediates decoded, branch
// targets resolved to slot indices with the operand height they leave, and
// common runs of instructions fused into one slot.
//
// Fuel is charged per straight run of instructions. A run ends after each
// instruction that branches, calls or can stop for fuel, and before each one
// control can reach other than from the instruction before it; a Fuel slot
// heads it with its number of instructions. When that much fuel remains, the
// run is paid at once; otherwise the interpreter steps through it slot by
// slot, paying each instruction, so that a call stops at exactly the
// instruction where one unit per instruction would have stopped it. A trap in
// a paid run gives back the fuel of the instructions after it.
//
// Some instructions have no slot of their own (nop, block, loop, the end of
// a block, reinterpretations): they are counted into their run, and into the
// `pre` of the next slot, which pays for them when stepping.

#include <cstdint>
#include <vector>

namespace tovek::wasm {

struct Module;

struct Insn {
    std::uint16_t op = 0;
    // Slot-less instructions right before this one, paid with it when stepping.
    std::uint8_t pre = 0;
    // For an instruction that can trap in the middle of its run: the
    // instructions after it in the run, refunded when it traps.
    std::uint8_t rest = 0;
    std::uint32_t a = 0;
};

// Most instructions are named by their mnemonic; the fused ones by what they
// do, their first instruction's slot holding the fused op and the others
// keeping theirs (so stepping runs them one at a time).
//
// The i32 operations that fuse, with their C++ expression over a and b.
#define TOVEK_WASM_BINOPS_I32(X) X(Add, a + b) X(Sub, a - b) X(Mul, a * b) X(And, a & b) X(Or, a | b) X(Xor, a ^ b)
#define TOVEK_WASM_CMPS_I32(X)                                                                   \
    X(Eq, a == b) X(Ne, a != b) X(LtS, S32(a) < S32(b)) X(LtU, a < b) X(GtS, S32(a) > S32(b))    \
    X(GtU, a > b) X(LeS, S32(a) <= S32(b)) X(LeU, a <= b) X(GeS, S32(a) >= S32(b)) X(GeU, a >= b)

// The fused forms that leave OP's value on the stack: `i32.const c; OP`,
// `local.get x; i32.const c; OP` and `local.get x; local.get y; OP`.
#define TOVEK_WASM_FUSED_VALUE(name)                                                                             \
    TOVEK_WASM_OP(I32##name##Imm, I32Const) TOVEK_WASM_OP(LocalI32##name##Imm, LocalGet)                            \
    TOVEK_WASM_OP(LocalLocalI32##name, LocalGet)
// The fused forms of one binary operation OP: `i32.const c; OP`,
// `local.get x; i32.const c; OP`, `local.get x; local.get y; OP`, each of
// those two followed by `local.set z`, and `OP; local.set z`.
#define TOVEK_WASM_FUSED_BIN(name, expr)                                                                         \
    TOVEK_WASM_FUSED_VALUE(name) TOVEK_WASM_OP(LocalI32##name##ImmSet, LocalGet)                                     \
    TOVEK_WASM_OP(LocalLocalI32##name##Set, LocalGet) TOVEK_WASM_OP(I32##name##Set, I32##name)
// The fused forms of one comparison: as a value from a constant or two
// locals, and each of its forms followed by a branch taken when it holds
// (br_if) or when it does not (if).
#define TOVEK_WASM_FUSED_CMP(name, expr)                                                                         \
    TOVEK_WASM_FUSED_VALUE(name) TOVEK_WASM_OP(I32##name##BrIf, I32##name)                                           \
    TOVEK_WASM_OP(I32##name##BrUnless, I32##name) TOVEK_WASM_OP(LocalI32##name##ImmBrIf, LocalGet)                  \
    TOVEK_WASM_OP(LocalI32##name##ImmBrUnless, LocalGet) TOVEK_WASM_OP(LocalLocalI32##name##BrIf, LocalGet)         \
    TOVEK_WASM_OP(LocalLocalI32##name##BrUnless, LocalGet)

// Every op in order, each as TOVEK_WASM_OP(name, first) where `first` is
// the op of its first instruction (itself unless fused); Fuel comes first.
#define TOVEK_WASM_P(name) TOVEK_WASM_OP(name, name)
#define TOVEK_WASM_OPS()                                                                                       \
    TOVEK_WASM_P(Fuel) TOVEK_WASM_P(Nop) TOVEK_WASM_P(Unreachable) TOVEK_WASM_P(Jump) \
    TOVEK_WASM_P(BrMove) TOVEK_WASM_P(BrIf) TOVEK_WASM_P(BrIfMove) TOVEK_WASM_P(BrUnless) \
    TOVEK_WASM_P(Return) TOVEK_WASM_P(BrIfReturn) TOVEK_WASM_P(BrTable) TOVEK_WASM_P(Call) \
    TOVEK_WASM_P(CallIndirect) TOVEK_WASM_P(ReturnCall) TOVEK_WASM_P(ReturnCallIndirect) \
    TOVEK_WASM_P(Drop) TOVEK_WASM_P(Select) TOVEK_WASM_P(LocalGet) TOVEK_WASM_P(LocalSet) \
    TOVEK_WASM_P(LocalTee) TOVEK_WASM_P(GlobalGet) TOVEK_WASM_P(GlobalSet) TOVEK_WASM_P(TableGet) \
    TOVEK_WASM_P(TableSet) TOVEK_WASM_P(I32Load) TOVEK_WASM_P(I64Load) TOVEK_WASM_P(F32Load) \
    TOVEK_WASM_P(F64Load) TOVEK_WASM_P(I32Load8S) TOVEK_WASM_P(I32Load8U) TOVEK_WASM_P(I32Load16S) \
    TOVEK_WASM_P(I32Load16U) TOVEK_WASM_P(I64Load8S) TOVEK_WASM_P(I64Load8U) TOVEK_WASM_P(I64Load16S) \
    TOVEK_WASM_P(I64Load16U) TOVEK_WASM_P(I64Load32S) TOVEK_WASM_P(I64Load32U) TOVEK_WASM_P(I32Store) \
    TOVEK_WASM_P(I64Store) TOVEK_WASM_P(F32Store) TOVEK_WASM_P(F64Store) TOVEK_WASM_P(I32Store8) \
    TOVEK_WASM_P(I32Store16) TOVEK_WASM_P(I64Store8) TOVEK_WASM_P(I64Store16) TOVEK_WASM_P(I64Store32) \
    TOVEK_WASM_P(MemorySize) TOVEK_WASM_P(MemoryGrow) TOVEK_WASM_P(I32Const) TOVEK_WASM_P(I64Const) \
    TOVEK_WASM_P(I32Eqz) TOVEK_WASM_P(I32Eq) TOVEK_WASM_P(I32Ne) TOVEK_WASM_P(I32LtS) \
    TOVEK_WASM_P(I32LtU) TOVEK_WASM_P(I32GtS) TOVEK_WASM_P(I32GtU) TOVEK_WASM_P(I32LeS) \
    TOVEK_WASM_P(I32LeU) TOVEK_WASM_P(I32GeS) TOVEK_WASM_P(I32GeU) TOVEK_WASM_P(I64Eqz) \
    TOVEK_WASM_P(I64Eq) TOVEK_WASM_P(I64Ne) TOVEK_WASM_P(I64LtS) TOVEK_WASM_P(I64LtU) \
    TOVEK_WASM_P(I64GtS) TOVEK_WASM_P(I64GtU) TOVEK_WASM_P(I64LeS) TOVEK_WASM_P(I64LeU) \
    TOVEK_WASM_P(I64GeS) TOVEK_WASM_P(I64GeU) TOVEK_WASM_P(F32Eq) TOVEK_WASM_P(F32Ne) TOVEK_WASM_P(F32Lt) \
    TOVEK_WASM_P(F32Gt) TOVEK_WASM_P(F32Le) TOVEK_WASM_P(F32Ge) TOVEK_WASM_P(F64Eq) TOVEK_WASM_P(F64Ne) \
    TOVEK_WASM_P(F64Lt) TOVEK_WASM_P(F64Gt) TOVEK_WASM_P(F64Le) TOVEK_WASM_P(F64Ge) TOVEK_WASM_P(I32Clz) \
    TOVEK_WASM_P(I32Ctz) TOVEK_WASM_P(I32Popcnt) TOVEK_WASM_P(I32Add) TOVEK_WASM_P(I32Sub) \
    TOVEK_WASM_P(I32Mul) TOVEK_WASM_P(I32DivS) TOVEK_WASM_P(I32DivU) TOVEK_WASM_P(I32RemS) \
    TOVEK_WASM_P(I32RemU) TOVEK_WASM_P(I32And) TOVEK_WASM_P(I32Or) TOVEK_WASM_P(I32Xor) \
    TOVEK_WASM_P(I32Shl) TOVEK_WASM_P(I32ShrS) TOVEK_WASM_P(I32ShrU) TOVEK_WASM_P(I32Rotl) \
    TOVEK_WASM_P(I32Rotr) TOVEK_WASM_P(I64Clz) TOVEK_WASM_P(I64Ctz) TOVEK_WASM_P(I64Popcnt) \
    TOVEK_WASM_P(I64Add) TOVEK_WASM_P(I64Sub) TOVEK_WASM_P(I64Mul) TOVEK_WASM_P(I64DivS) \
    TOVEK_WASM_P(I64DivU) TOVEK_WASM_P(I64RemS) TOVEK_WASM_P(I64RemU) TOVEK_WASM_P(I64And) \
    TOVEK_WASM_P(I64Or) TOVEK_WASM_P(I64Xor) TOVEK_WASM_P(I64Shl) TOVEK_WASM_P(I64ShrS) \
    TOVEK_WASM_P(I64ShrU) TOVEK_WASM_P(I64Rotl) TOVEK_WASM_P(I64Rotr) TOVEK_WASM_P(F32Abs) \
    TOVEK_WASM_P(F32Neg) TOVEK_WASM_P(F32Ceil) TOVEK_WASM_P(F32Floor) TOVEK_WASM_P(F32Trunc) \
    TOVEK_WASM_P(F32Nearest) TOVEK_WASM_P(F32Sqrt) TOVEK_WASM_P(F32Add) TOVEK_WASM_P(F32Sub) \
    TOVEK_WASM_P(F32Mul) TOVEK_WASM_P(F32Div) TOVEK_WASM_P(F32Min) TOVEK_WASM_P(F32Max) \
    TOVEK_WASM_P(F32Copysign) TOVEK_WASM_P(F64Abs) TOVEK_WASM_P(F64Neg) TOVEK_WASM_P(F64Ceil) \
    TOVEK_WASM_P(F64Floor) TOVEK_WASM_P(F64Trunc) TOVEK_WASM_P(F64Nearest) TOVEK_WASM_P(F64Sqrt) \
    TOVEK_WASM_P(F64Add) TOVEK_WASM_P(F64Sub) TOVEK_WASM_P(F64Mul) TOVEK_WASM_P(F64Div) \
    TOVEK_WASM_P(F64Min) TOVEK_WASM_P(F64Max) TOVEK_WASM_P(F64Copysign) TOVEK_WASM_P(I32WrapI64) \
    TOVEK_WASM_P(I32TruncF32S) TOVEK_WASM_P(I32TruncF32U) TOVEK_WASM_P(I32TruncF64S) \
    TOVEK_WASM_P(I32TruncF64U) TOVEK_WASM_P(I64ExtendI32S) TOVEK_WASM_P(I64ExtendI32U) \
    TOVEK_WASM_P(I64TruncF32S) TOVEK_WASM_P(I64TruncF32U) TOVEK_WASM_P(I64TruncF64S) \
    TOVEK_WASM_P(I64TruncF64U) TOVEK_WASM_P(F32ConvertI32S) TOVEK_WASM_P(F32ConvertI32U) \
    TOVEK_WASM_P(F32ConvertI64S) TOVEK_WASM_P(F32ConvertI64U) TOVEK_WASM_P(F32DemoteF64) \
    TOVEK_WASM_P(F64ConvertI32S) TOVEK_WASM_P(F64ConvertI32U) TOVEK_WASM_P(F64ConvertI64S) \
    TOVEK_WASM_P(F64ConvertI64U) TOVEK_WASM_P(F64PromoteF32) TOVEK_WASM_P(I32Extend8S) \
    TOVEK_WASM_P(I32Extend16S) TOVEK_WASM_P(I64Extend8S) TOVEK_WASM_P(I64Extend16S) \
    TOVEK_WASM_P(I64Extend32S) TOVEK_WASM_P(RefIsNull) TOVEK_WASM_P(RefFunc) \
    TOVEK_WASM_P(I32TruncSatF32S) TOVEK_WASM_P(I32TruncSatF32U) TOVEK_WASM_P(I32TruncSatF64S) \
    TOVEK_WASM_P(I32TruncSatF64U) TOVEK_WASM_P(I64TruncSatF32S) TOVEK_WASM_P(I64TruncSatF32U) \
    TOVEK_WASM_P(I64TruncSatF64S) TOVEK_WASM_P(I64TruncSatF64U) TOVEK_WASM_P(Bulk) \
    TOVEK_WASM_OP(LocalLocal, LocalGet) TOVEK_WASM_OP(I64AddSet, I64Add) TOVEK_WASM_OP(F64AddSet, F64Add) \
    TOVEK_WASM_BINOPS_I32(TOVEK_WASM_FUSED_BIN) TOVEK_WASM_CMPS_I32(TOVEK_WASM_FUSED_CMP)

namespace ins {
#define TOVEK_WASM_OP(name, first) name,
enum Op : std::uint16_t { TOVEK_WASM_OPS() Count };
#undef TOVEK_WASM_OP
}  // namespace ins

struct LoweredCode {
    std::vector<Insn> code;
    std::vector<std::uint32_t> entry;  // per defined function, its first slot
};

// Translates the bodies of a validated module.
LoweredCode lower_module(const Module& m);

// Operands beyond one slot's `a` are in extension slots after it, which are
// never dispatched: a branch that moves values (BrMove, BrIfMove) is followed
// by one whose `a` is the label's height, in cells from the frame's first
// local, and whose `op` is its arity; BrTable's `a` is its label count n, and
// n + 1 such pairs follow (the target in the first's `a`, or ~0 for the
// function's own label, with its result count in the second's `a`);
// I64Const's high half and CallIndirect's table are in the next slot's `a`.
// Return and BrIfReturn hold the function's result count, the other branches
// their target slot, always a Fuel slot.
//
// Bulk and table instructions (0xFC 8..17) share one slot kind: `a` holds
// the sub-opcode, the next slot's `a` and the one after's their immediates.
inline constexpr std::uint32_t kBulkSlots = 3;

}  // namespace tovek::wasm
