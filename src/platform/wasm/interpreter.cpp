// The interpreter: runs the lowered form of validated code (lowered.hpp),
// dispatching each slot through a table of handler addresses. All state of a
// call lives in Instance::State, so a call can stop at any instruction
// boundary when its fuel runs out and continue later exactly where it
// stopped.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "core/numeric.hpp"
#include "platform/wasm/float_ops.hpp"
#include "platform/wasm/limits.hpp"
#include "platform/wasm/opcodes.hpp"
#include "platform/wasm/interpreter.hpp"

namespace tovek::wasm {


namespace {

// Cells of 32-bit values keep their upper half zero, whatever the host
// passes in or returns.
void normalize(std::span<const ValType> types, std::uint64_t* cells) {
    // For example, a host result of 0xFFFFFFFF00000005 for an i32 becomes 5. Cells of 64-bit
    // values and references are left as they are.
    for (std::size_t i = 0; i < types.size(); ++i)
        if (types[i] == ValType::I32 || types[i] == ValType::F32) cells[i] = static_cast<std::uint32_t>(cells[i]);
}

}  // namespace

// Sets up the bottom frame and hands over to run, or calls the host at once if the function is an
// import. Any earlier suspended call is lost, even when the new one is turned down by the checks
// below.
CallOutcome Interpreter::start(std::uint32_t func, std::span<const std::uint64_t> args) {
    inst_.reset_call();
    if (func >= cm_.func_types.size()) return Trap{"unknown function"};
    const FuncType& t = m_.types[cm_.func_types[func]];
    if (args.size() != t.params.size()) return Trap{"argument count mismatch"};
    // The value stack starts small and grows, cell by cell as calls need it,
    // up to kStackCells.
    if (s_.stack.empty()) {
        // The stack is empty on the first call and after release_stack has given it to the pool.
        // Otherwise the instance's own stack is used again.
        if (s_.stacks != nullptr) {
            s_.stack = s_.stacks->take();
        } else {
            s_.stack.assign(kInitialStackBytes / 8, 0);
        }
    }
    // Sized once for the deepest nesting allowed, so run can keep plain pointers to frames without
    // them ever moving.
    if (s_.frames.size() < kMaxCallDepth + 1) s_.frames.resize(kMaxCallDepth + 1);
    if (func < m_.imported_functions) {
        // A host function called directly: no frame, charged like a call.
        if (inst_.fuel_ < kHostCallFuel) {
            // No frame exists to resume, so the function and a copy of its arguments are kept.
            // resume then goes through start again, which charges the full price.
            s_.direct_func = func;
            s_.direct_args.assign(args.begin(), args.end());
            s_.in_call = true;
            return OutOfFuel{kHostCallFuel};
        }
        inst_.fuel_ -= kHostCallFuel;
        std::vector<std::uint64_t> results(t.results.size());
        Caller c(inst_);
        auto r = s_.host[func](c, args, results);
        if (!r.ok()) return HostError{std::move(r).error()};
        return Finished{std::move(results)};
    }
    const std::uint32_t d = func - m_.imported_functions;
    const Function& fn = m_.functions[d];
    // The same sum that do_call makes for a callee at base 0: parameters, locals, deepest operand
    // stack and the charge for one frame. With 2 parameters, 3 locals and 4 operands it is 9 plus
    // kFrameCells.
    const std::uint64_t need = t.params.size() + fn.local_count + cm_.info.functions[d].max_operands + kFrameCells;
    if (need > kStackCells) return Trap{"call stack exhausted"};
    if (need > s_.stack.size()) s_.stack.resize(static_cast<std::size_t>(need), 0);
    std::copy(args.begin(), args.end(), s_.stack.begin());
    normalize(t.params, s_.stack.data());
    // Locals must start at zero, and a reused stack still holds the cells of earlier calls.
    std::fill_n(s_.stack.begin() + static_cast<std::ptrdiff_t>(args.size()), fn.local_count, 0);
    // Operands begin right above the locals; the cells from 0 to here are the frame's parameters
    // and locals.
    s_.sp = static_cast<std::uint32_t>(args.size() + fn.local_count);
    s_.frames[0] = Frame{cm_.code.data() + cm_.calls[func].body_begin, func, 0};
    s_.frame_count = 1;
    s_.in_call = true;
    return run();
}

// Runs from the saved state until the call finishes, traps, fails in the host or lacks fuel. The
// state is held in local variables for speed, so each way out must write back what its caller or a
// later resume needs.
CallOutcome Interpreter::run() {
    using namespace ins;
    const Insn* const code = cm_.code.data();
    std::uint64_t* st = s_.stack.data();
    std::size_t cells = s_.stack.size();
    std::uint64_t* sp = st + s_.sp;
    // This copy is the one that is charged; inst_.fuel_ is stale until an exit or a host call
    // stores it.
    std::uint64_t fuel = inst_.fuel_;
    Frame* const frames = s_.frames.data();
    Frame* fr = frames + s_.frame_count - 1;
    std::uint32_t depth = s_.frame_count;  // frames in use
    const Insn* pc = fr->pc;
    // Frames record the offset of their locals, not a pointer, since growing the stack moves the
    // cells.
    std::uint64_t* lp = st + fr->locals;
    std::uint64_t* const globals = s_.globals.data();
    // Slot-less instructions before the slot at pc already paid for, when
    // a stop fell among them.
    std::uint32_t pre_paid = s_.pre_paid;
    const CompiledModule::CallShape* const calls = cm_.calls.data();
    std::uint8_t* mem = nullptr;
    std::uint64_t mem_size = 0;
    const std::uint32_t nimports = m_.imported_functions;

    // Must be called again after anything that may have grown the memory, as both the address and
    // the size can be out of date. Without a memory, mem stays null and mem_size 0.
    auto load_mem = [&] {
        if (s_.memory) {
            mem = s_.memory->data();
            mem_size = s_.memory->size();
        }
    };
    load_mem();

// The three tables come from one list, so the same op number indexes all of them. fast leads to
// the handlers, while step sends each op to L_step first.
#define TOVEK_WASM_OP(name, first) &&L_##name,
    static const void* const fast[] = {TOVEK_WASM_OPS()};
#undef TOVEK_WASM_OP
#define TOVEK_WASM_OP(name, first) &&L_step,
    static const void* const step[] = {TOVEK_WASM_OPS()};
#undef TOVEK_WASM_OP
#define TOVEK_WASM_OP(name, first) first,
    // For a fused op this gives the first instruction of its sequence, and stepping runs that
    // alone. The slots after it keep their own ops and operands, so the rest follows one
    // instruction at a time with the same effect.
    static constexpr std::uint16_t first_of[] = {TOVEK_WASM_OPS()};
#undef TOVEK_WASM_OP
    // A run paid in full runs through `fast`; anywhere else each slot first
    // pays for its instructions through `step`. A call continues stepping
    // until the next run begins.
    const void* const* tbl = step;

#define NEXT(n)                 \
    do {                        \
        pc += (n);              \
        goto* tbl[pc->op];      \
    } while (0)
    // Enters the run whose Fuel slot is `at`, as that slot would: every
    // branch target, callee entry, return address and slot after a branch
    // is one.
#define ENTER(at)                   \
    do {                            \
        pc = (at);                  \
        if (fuel >= pc->a) {        \
            fuel -= pc->a;          \
            tbl = fast;             \
        } else {                    \
            tbl = step;             \
        }                           \
        ++pc;                       \
        goto* tbl[pc->op];          \
    } while (0)
// Branch targets are slot indices into the module's code, not distances from pc.
#define JUMP(target) ENTER(code + (target))
    // A trap in a paid run gives back the fuel of the instructions after it.
#define TRAP_AT(slot, text)                      \
    do {                                         \
        if (tbl == fast) fuel += (slot)->rest;   \
        inst_.fuel_ = fuel;                      \
        return trap(text);                       \
    } while (0)
    // Stops before the slot `at`: `refund` is its own instruction's unit
    // when it was paid, and what came before it in its slot is kept paid.
#define SUSPEND(required, refund, at)                                  \
    do {                                                               \
        fuel += (refund);                                              \
        if ((refund) != 0) pre_paid = (at)->pre;                       \
        fr->pc = (at);                                                 \
        s_.frame_count = depth;                                         \
        s_.sp = static_cast<std::uint32_t>(sp - st);                   \
        s_.pre_paid = pre_paid;                                        \
        inst_.fuel_ = fuel;                                            \
        return OutOfFuel{required};                                    \
    } while (0)
    // Moves a branch's values to its label's height.
#define MOVE_TO(height, arity)                                                  \
    do {                                                                        \
        std::uint64_t* const dst = lp + (height);                               \
        const std::uint32_t n_ = (arity);                                       \
        if (n_ == 1) *dst = sp[-1];                                             \
        else if (n_ != 0) std::memmove(dst, sp - n_, std::size_t(n_) * 8);      \
        sp = dst + n_;                                                          \
    } while (0)

    // Handlers reach do_call and do_return by goto, which passes no arguments, so they leave what
    // these need in the variables here.
    std::uint32_t call_target = 0;
    bool tail = false;
    bool indirect = false;  // the table index was popped before do_call
    const Insn* next = nullptr;  // the slot after the call
    std::uint32_t results = 0;   // of the function returning

    // The first dispatch goes through step even for a fresh call, because a resumed one may stand
    // in the middle of a run that was never paid in full.
    goto* tbl[pc->op];

L_step : {
    // A Fuel slot stands for no instruction, so it is not charged itself.
    if (pc->op == Fuel) goto L_Fuel;
    // The slot pays one unit for its instruction and one for each slot-less instruction before it,
    // less what was paid earlier. With pre 3 and fuel 2, need is 4: both units go into pre_paid
    // and the call stops. After resuming, need is 1 + 3 - 2 = 2.
    const std::uint32_t need = 1u + pc->pre - pre_paid;
    if (fuel < need) {
        pre_paid += static_cast<std::uint32_t>(fuel);
        fuel = 0;
        SUSPEND(1, 0, pc);
    }
    fuel -= need;
    pre_paid = 0;
    // The handler ends by dispatching through tbl, which is still step, so the next slot comes
    // back here unless a new run is entered.
    goto* fast[first_of[pc->op]];
}
L_Fuel:
    // With a run of cost 10 and 10 units left, the whole run is paid here and needs no more
    // checks. With 9 left nothing is taken, and its slots pay one by one.
    if (fuel >= pc->a) {
        fuel -= pc->a;
        tbl = fast;
    } else {
        tbl = step;
    }
    NEXT(1);
L_Nop:  // always the last slot of its run
    ENTER(pc + 1);
L_Unreachable:
    TRAP_AT(pc, "unreachable");
L_Jump:
    JUMP(pc->a);
L_BrMove:
    // The second slot holds only data: the label's height above the locals in a, and the number of
    // values in op. It is never dispatched.
    MOVE_TO(pc[1].a, pc[1].op);
    JUMP(pc->a);
L_BrIf:
    // The condition is popped before either way is taken, so both continue with the same stack.
    if (static_cast<std::uint32_t>(*--sp) != 0) JUMP(pc->a);
    ENTER(pc + 1);
L_BrIfMove:
    if (static_cast<std::uint32_t>(*--sp) != 0) {
        MOVE_TO(pc[1].a, pc[1].op);
        JUMP(pc->a);
    }
    // Skips the data slot as well as the branch, to the Fuel slot of the next run.
    ENTER(pc + 2);
L_BrUnless:
    if (static_cast<std::uint32_t>(*--sp) == 0) JUMP(pc->a);
    ENTER(pc + 1);
L_Return:
    results = pc->a;
    goto do_return;
L_BrIfReturn:
    // Set before the test, which is harmless: results is read only in do_return, and each way
    // there sets it anew.
    results = pc->a;
    if (static_cast<std::uint32_t>(*--sp) != 0) goto do_return;
    ENTER(pc + 1);
L_BrTable : {
    const std::uint32_t i = static_cast<std::uint32_t>(*--sp);
    // Entries take two slots each, with the default last at index pc->a. For a = 3 and an index of
    // 9, min gives 3 and e is pc + 7. The index is unsigned, so a negative one also selects the
    // default.
    const Insn* const e = pc + 1 + 2 * std::min(i, pc->a);
    // An all-ones target marks a return, and the second slot then holds the result count. In other
    // entries e->op is the number of values, e[1].a the height and e->a the target.
    if (e->a == ~std::uint32_t{0}) {
        results = e[1].a;
        goto do_return;
    }
    MOVE_TO(e[1].a, e->op);
    JUMP(e->a);
}
L_Call:
    call_target = pc->a;
    tail = false;
    indirect = false;
    next = pc + 1;
    goto do_call;
L_ReturnCall:
    call_target = pc->a;
    // A tail call reuses the current frame, so do_call will not store next as a return address.
    tail = true;
    indirect = false;
    next = pc + 1;
    goto do_call;
L_CallIndirect:
L_ReturnCallIndirect : {
    const std::uint32_t ti = pc->a;
    // The index is only read here and popped after the checks have passed.
    const std::uint32_t i = static_cast<std::uint32_t>(sp[-1]);
    const Table& t = s_.tables[pc[1].a];
    if (i >= t.elems.size()) TRAP_AT(pc, "undefined element");
    const std::uint64_t ref = t.elems[i];
    if (ref == 0) TRAP_AT(pc, "uninitialized element");
    const std::uint32_t f = static_cast<std::uint32_t>(ref - 1);
    // Comparing the canonical indices makes equal signatures match even when the module declares
    // them as separate types. The table may hold any function, so validation cannot settle this in
    // advance.
    if (cm_.canonical_types[cm_.func_types[f]] != cm_.canonical_types[ti]) TRAP_AT(pc, "indirect call type mismatch");
    --sp;
    call_target = f;
    tail = pc->op == ReturnCallIndirect;
    // Tells do_call that the table index was popped, so that a stop before the call can put it
    // back and the instruction can run again in full.
    indirect = true;
    next = pc + 2;
    goto do_call;
}
L_Drop:
    --sp;
    NEXT(1);
L_Select : {
    const std::uint32_t c = static_cast<std::uint32_t>(*--sp);
    --sp;
    // The first operand is already in place, so only a zero condition needs a copy, from the cell
    // just popped.
    if (c == 0) sp[-1] = sp[0];
    NEXT(1);
}
L_LocalGet:
    *sp++ = lp[pc->a];
    NEXT(1);
L_LocalSet:
    lp[pc->a] = *--sp;
    NEXT(1);
L_LocalTee:
    lp[pc->a] = sp[-1];
    NEXT(1);
L_GlobalGet:
    *sp++ = globals[pc->a];
    NEXT(1);
L_GlobalSet:
    globals[pc->a] = *--sp;
    NEXT(1);
L_TableGet : {
    const Table& t = s_.tables[pc->a];
    const std::uint32_t i = static_cast<std::uint32_t>(sp[-1]);
    if (i >= t.elems.size()) TRAP_AT(pc, "out of bounds table access");
    sp[-1] = t.elems[i];
    NEXT(1);
}
L_TableSet : {
    Table& t = s_.tables[pc->a];
    // The value lies above the index, so it comes off first.
    const std::uint64_t v = *--sp;
    const std::uint32_t i = static_cast<std::uint32_t>(*--sp);
    if (i >= t.elems.size()) TRAP_AT(pc, "out of bounds table access");
    t.elems[i] = v;
    NEXT(1);
}

// The sum is taken in 64 bits: index 0xFFFFFFFF with offset 1 gives 0x100000000 and traps, where
// 32 bits would wrap to 0. Adding the access size cannot wrap either.
#define MEMARG_EA(size)                                                        \
    const std::uint64_t ea = std::uint64_t(std::uint32_t(sp[-1])) + pc->a;     \
    if (ea + (size) > mem_size) TRAP_AT(pc, "out of bounds memory access")
// memcpy is used because the address may be unaligned. The loaded value replaces the address in
// its cell, so sp does not move.
#define LOAD(T, expr)                        \
    {                                        \
        MEMARG_EA(sizeof(T));                \
        T v;                                 \
        std::memcpy(&v, mem + ea, sizeof v); \
        sp[-1] = (expr);                     \
        NEXT(1);                             \
    }
// The value is popped first, which leaves the address in sp[-1] for the check. Nothing is written
// before the check passes, and the cast keeps just the low bits for the narrow stores.
#define STORE(T, expr)                       \
    {                                        \
        const std::uint64_t c = *--sp;       \
        MEMARG_EA(sizeof(T));                \
        const T v = static_cast<T>(expr);    \
        std::memcpy(mem + ea, &v, sizeof v); \
        --sp;                                \
        NEXT(1);                             \
    }
// The 32-bit signed loads widen through int32 and then uint32, so byte 0xFF becomes 0xFFFFFFFF
// with the upper half of the cell zero. The 64-bit ones widen through int64 and fill the whole
// cell.
L_I32Load: LOAD(std::uint32_t, v)
L_I64Load: LOAD(std::uint64_t, v)
L_F32Load: LOAD(std::uint32_t, v)
L_F64Load: LOAD(std::uint64_t, v)
L_I32Load8S: LOAD(std::int8_t, std::uint32_t(std::int32_t(v)))
L_I32Load8U: LOAD(std::uint8_t, v)
L_I32Load16S: LOAD(std::int16_t, std::uint32_t(std::int32_t(v)))
L_I32Load16U: LOAD(std::uint16_t, v)
L_I64Load8S: LOAD(std::int8_t, std::uint64_t(std::int64_t(v)))
L_I64Load8U: LOAD(std::uint8_t, v)
L_I64Load16S: LOAD(std::int16_t, std::uint64_t(std::int64_t(v)))
L_I64Load16U: LOAD(std::uint16_t, v)
L_I64Load32S: LOAD(std::int32_t, std::uint64_t(std::int64_t(v)))
L_I64Load32U: LOAD(std::uint32_t, v)
L_I32Store: STORE(std::uint32_t, c)
L_I64Store: STORE(std::uint64_t, c)
L_F32Store: STORE(std::uint32_t, c)
L_F64Store: STORE(std::uint64_t, c)
L_I32Store8: STORE(std::uint8_t, c)
L_I32Store16: STORE(std::uint16_t, c)
L_I64Store8: STORE(std::uint8_t, c)
L_I64Store16: STORE(std::uint16_t, c)
L_I64Store32: STORE(std::uint32_t, c)
L_MemorySize:
    *sp++ = mem_size / kPageSize;
    NEXT(1);
L_MemoryGrow : {
    std::uint64_t grown = 0;
    {
        // Closed before the jump to the next handler: no jump between
        // handlers may leave a scope holding something to destroy.
        std::string text;
        // False means that the limiter reported an error, which ends the call as a trap. A growth
        // that was merely refused returns true and leaves its failure value in grown.
        if (!grow_memory(static_cast<std::uint32_t>(sp[-1]), grown, text)) TRAP_AT(pc, text);
    }
    load_mem();
    sp[-1] = grown;
    NEXT(1);
}
L_I32Const:
    *sp++ = pc->a;
    NEXT(1);
// A slot's operand has 32 bits, so the constant is split: low half in the first slot, high half in
// the second, which is skipped afterwards.
L_I64Const:
    *sp++ = pc->a | (std::uint64_t(pc[1].a) << 32);
    NEXT(2);

// Operands are cut to 32 bits and results go through uint32, which keeps the upper half of each
// cell zero. Comparisons give 0 or 1.
#define I32U(expr)                                                       \
    {                                                                    \
        const std::uint32_t a = static_cast<std::uint32_t>(sp[-1]);      \
        sp[-1] = static_cast<std::uint32_t>(expr);                       \
        NEXT(1);                                                           \
    }
// The right operand b is on top and popped first; the result overwrites a. Working on unsigned
// values makes overflow wrap as the format demands, where signed overflow would be undefined in
// C++.
#define I32B(expr)                                                       \
    {                                                                    \
        const std::uint32_t b = static_cast<std::uint32_t>(*--sp);       \
        const std::uint32_t a = static_cast<std::uint32_t>(sp[-1]);      \
        sp[-1] = static_cast<std::uint32_t>(expr);                       \
        NEXT(1);                                                           \
    }
#define I64U(expr)                        \
    {                                     \
        const std::uint64_t a = sp[-1];   \
        sp[-1] = static_cast<std::uint64_t>(expr); \
        NEXT(1);                            \
    }
#define I64B(expr)                        \
    {                                     \
        const std::uint64_t b = *--sp;    \
        const std::uint64_t a = sp[-1];   \
        sp[-1] = static_cast<std::uint64_t>(expr); \
        NEXT(1);                            \
    }
#define I64CMP(expr)                      \
    {                                     \
        const std::uint64_t b = *--sp;    \
        const std::uint64_t a = sp[-1];   \
        sp[-1] = (expr) ? 1u : 0u;        \
        NEXT(1);                            \
    }
// No cast on the result: expr must already be what the cell holds, either the bits returned by
// canon or 0 or 1 from a comparison. With a NaN operand the comparisons yield 0, except for "not
// equal", which yields 1.
#define F32B(expr)                        \
    {                                     \
        const float b = f32(*--sp);       \
        const float a = f32(sp[-1]);      \
        sp[-1] = (expr);                  \
        NEXT(1);                            \
    }
#define F64B(expr)                        \
    {                                     \
        const double b = f64(*--sp);      \
        const double a = f64(sp[-1]);     \
        sp[-1] = (expr);                  \
        NEXT(1);                            \
    }
#define F32U(expr)                        \
    {                                     \
        const float a = f32(sp[-1]);      \
        sp[-1] = (expr);                  \
        NEXT(1);                            \
    }
#define F64U(expr)                        \
    {                                     \
        const double a = f64(sp[-1]);     \
        sp[-1] = (expr);                  \
        NEXT(1);                            \
    }
            using S32 = std::int32_t;
            using S64 = std::int64_t;
            L_I32Eqz: I32U(a == 0)
            L_I32Eq: I32B(a == b)
            L_I32Ne: I32B(a != b)
            L_I32LtS: I32B(S32(a) < S32(b))
            L_I32LtU: I32B(a < b)
            L_I32GtS: I32B(S32(a) > S32(b))
            L_I32GtU: I32B(a > b)
            L_I32LeS: I32B(S32(a) <= S32(b))
            L_I32LeU: I32B(a <= b)
            L_I32GeS: I32B(S32(a) >= S32(b))
            L_I32GeU: I32B(a >= b)
            L_I64Eqz: I64U(a == 0 ? 1u : 0u)
            L_I64Eq: I64CMP(a == b)
            L_I64Ne: I64CMP(a != b)
            L_I64LtS: I64CMP(S64(a) < S64(b))
            L_I64LtU: I64CMP(a < b)
            L_I64GtS: I64CMP(S64(a) > S64(b))
            L_I64GtU: I64CMP(a > b)
            L_I64LeS: I64CMP(S64(a) <= S64(b))
            L_I64LeU: I64CMP(a <= b)
            L_I64GeS: I64CMP(S64(a) >= S64(b))
            L_I64GeU: I64CMP(a >= b)
            L_F32Eq: F32B(a == b ? 1u : 0u)
            L_F32Ne: F32B(a != b ? 1u : 0u)
            L_F32Lt: F32B(a < b ? 1u : 0u)
            L_F32Gt: F32B(a > b ? 1u : 0u)
            L_F32Le: F32B(a <= b ? 1u : 0u)
            L_F32Ge: F32B(a >= b ? 1u : 0u)
            L_F64Eq: F64B(a == b ? 1u : 0u)
            L_F64Ne: F64B(a != b ? 1u : 0u)
            L_F64Lt: F64B(a < b ? 1u : 0u)
            L_F64Gt: F64B(a > b ? 1u : 0u)
            L_F64Le: F64B(a <= b ? 1u : 0u)
            L_F64Ge: F64B(a >= b ? 1u : 0u)
            L_I32Clz: I32U(std::countl_zero(a))
            L_I32Ctz: I32U(std::countr_zero(a))
            L_I32Popcnt: I32U(std::popcount(a))
            L_I32Add: I32B(a + b)
            L_I32Sub: I32B(a - b)
            L_I32Mul: I32B(a * b)
            L_I32DivS: {
                // Both operands are only read until the checks are done.
                const std::uint32_t b = static_cast<std::uint32_t>(sp[-1]);
                const std::uint32_t a = static_cast<std::uint32_t>(sp[-2]);
                if (b == 0) TRAP_AT(pc, "integer divide by zero");
                // -2147483648 / -1 would be 2147483648, which does not fit in an i32. The format
                // calls for a trap, and the C++ division would be undefined.
                if (a == 0x80000000u && b == 0xFFFFFFFFu) TRAP_AT(pc, "integer overflow");
                --sp;
                sp[-1] = static_cast<std::uint32_t>(S32(a) / S32(b));
                NEXT(1);
            }
            L_I32DivU: {
                // Reads the divisor without popping it, because I32B pops both operands itself.
                const std::uint32_t b = static_cast<std::uint32_t>(sp[-1]);
                if (b == 0) TRAP_AT(pc, "integer divide by zero");
                I32B(a / b)
            }
            L_I32RemS: {
                const std::uint32_t b = static_cast<std::uint32_t>(sp[-1]);
                if (b == 0) TRAP_AT(pc, "integer divide by zero");
                // Any remainder by -1 is 0. It is given directly because computing it for the
                // smallest value is undefined in C++, though the format defines it and does not
                // trap. Otherwise the sign follows the dividend: -7 % 2 is -1.
                I32B(b == 0xFFFFFFFFu ? 0u : std::uint32_t(S32(a) % S32(b)))
            }
            L_I32RemU: {
                const std::uint32_t b = static_cast<std::uint32_t>(sp[-1]);
                if (b == 0) TRAP_AT(pc, "integer divide by zero");
                I32B(a % b)
            }
            // Shift and rotate counts are taken modulo 32, so shifting by 33 shifts by 1. The mask
            // is needed in C++ too, where a shift by the full width or more is undefined.
            L_I32And: I32B(a & b)
            L_I32Or: I32B(a | b)
            L_I32Xor: I32B(a ^ b)
            L_I32Shl: I32B(a << (b & 31))
            L_I32ShrS: I32B(S32(a) >> (b & 31))
            L_I32ShrU: I32B(a >> (b & 31))
            L_I32Rotl: I32B(std::rotl(a, int(b & 31)))
            L_I32Rotr: I32B(std::rotr(a, int(b & 31)))
            L_I64Clz: I64U(std::countl_zero(a))
            L_I64Ctz: I64U(std::countr_zero(a))
            L_I64Popcnt: I64U(std::popcount(a))
            L_I64Add: I64B(a + b)
            L_I64Sub: I64B(a - b)
            L_I64Mul: I64B(a * b)
            L_I64DivS: {
                const std::uint64_t b = sp[-1];
                const std::uint64_t a = sp[-2];
                if (b == 0) TRAP_AT(pc, "integer divide by zero");
                // The 64-bit form of the same overflow: the smallest i64 divided by -1.
                if (a == 0x8000000000000000ull && b == ~0ull) TRAP_AT(pc, "integer overflow");
                --sp;
                sp[-1] = static_cast<std::uint64_t>(S64(a) / S64(b));
                NEXT(1);
            }
            L_I64DivU: {
                if (sp[-1] == 0) TRAP_AT(pc, "integer divide by zero");
                I64B(a / b)
            }
            L_I64RemS: {
                if (sp[-1] == 0) TRAP_AT(pc, "integer divide by zero");
                // As for 32 bits, -1 is handled apart so that the smallest value gives 0 rather
                // than undefined behaviour.
                I64B(b == ~0ull ? 0u : std::uint64_t(S64(a) % S64(b)))
            }
            L_I64RemU: {
                if (sp[-1] == 0) TRAP_AT(pc, "integer divide by zero");
                I64B(a % b)
            }
            // The counts are masked to 0 to 63 here, matching the 64-bit width.
            L_I64And: I64B(a & b)
            L_I64Or: I64B(a | b)
            L_I64Xor: I64B(a ^ b)
            L_I64Shl: I64B(a << (b & 63))
            L_I64ShrS: I64B(S64(a) >> (b & 63))
            L_I64ShrU: I64B(a >> (b & 63))
            L_I64Rotl: I64B(std::rotl(a, int(b & 63)))
            L_I64Rotr: I64B(std::rotr(a, int(b & 63)))
            L_F32Abs: sp[-1] &= 0x7FFFFFFFu; NEXT(1);
            // Works on the sign bit alone, so a NaN keeps its payload and is not made canonical.
            // The mask has 32 bits and leaves the upper half of the cell untouched.
            L_F32Neg: sp[-1] ^= 0x80000000u; NEXT(1);
            // From here on, operations that compute a new float pass through canon, which also
            // turns the result into the bits the cell stores.
            L_F32Ceil: F32U(fops::canon(std::ceil(a)))
            L_F32Floor: F32U(fops::canon(std::floor(a)))
            L_F32Trunc: F32U(fops::canon(std::trunc(a)))
            L_F32Nearest: F32U(fops::canon(fops::nearest(a)))
            L_F32Sqrt: F32U(fops::canon(std::sqrt(a)))
            L_F32Add: F32B(fops::canon(a + b))
            L_F32Sub: F32B(fops::canon(a - b))
            L_F32Mul: F32B(fops::canon(a * b))
            L_F32Div: F32B(fops::canon(a / b))
            L_F32Min: F32B(fops::canon(fops::fmin(a, b)))
            L_F32Max: F32B(fops::canon(fops::fmax(a, b)))
            L_F32Copysign: {
                const std::uint64_t b = *--sp;
                // Magnitude from the first operand, sign from the second, taken as bits so that
                // NaN payloads and signed zeros survive.
                sp[-1] = (sp[-1] & 0x7FFFFFFFu) | (b & 0x80000000u);
                NEXT(1);
            }
            L_F64Abs: sp[-1] &= 0x7FFFFFFFFFFFFFFFull; NEXT(1);
            L_F64Neg: sp[-1] ^= 0x8000000000000000ull; NEXT(1);
            L_F64Ceil: F64U(fops::canon(std::ceil(a)))
            L_F64Floor: F64U(fops::canon(std::floor(a)))
            L_F64Trunc: F64U(fops::canon(std::trunc(a)))
            L_F64Nearest: F64U(fops::canon(fops::nearest(a)))
            L_F64Sqrt: F64U(fops::canon(std::sqrt(a)))
            L_F64Add: F64B(fops::canon(a + b))
            L_F64Sub: F64B(fops::canon(a - b))
            L_F64Mul: F64B(fops::canon(a * b))
            L_F64Div: F64B(fops::canon(a / b))
            L_F64Min: F64B(fops::canon(fops::fmin(a, b)))
            L_F64Max: F64B(fops::canon(fops::fmax(a, b)))
            L_F64Copysign: {
                const std::uint64_t b = *--sp;
                sp[-1] = (sp[-1] & 0x7FFFFFFFFFFFFFFFull) | (b & 0x8000000000000000ull);
                NEXT(1);
            }
            L_I32WrapI64: sp[-1] = static_cast<std::uint32_t>(sp[-1]); NEXT(1);

#define TRUNC(F, load, lo_ok, hi_ok, T, U)                                  \
    {                                                                       \
        const F a = load(sp[-1]);                                           \
        if (std::isnan(a)) TRAP_AT(pc, "invalid conversion to integer");           \
        if (!(lo_ok) || !(hi_ok)) TRAP_AT(pc, "integer overflow");                 \
        sp[-1] = static_cast<U>(static_cast<T>(a));                         \
        NEXT(1);                                                              \
    }
            // The bounds depend on what the source type can represent. A double of -2147483648.5
            // truncates to a valid i32, so the f64 form allows anything above -2147483649. A float
            // has no values between -2147483648 and the next one 256 below, so its form uses >=.
            L_I32TruncF32S: TRUNC(float, f32, a >= -2147483648.0f, a < 2147483648.0f, std::int32_t, std::uint32_t)
            L_I32TruncF32U: TRUNC(float, f32, a > -1.0f, a < 4294967296.0f, std::uint32_t, std::uint32_t)
            L_I32TruncF64S: TRUNC(double, f64, a > -2147483649.0, a < 2147483648.0, std::int32_t, std::uint32_t)
            L_I32TruncF64U: TRUNC(double, f64, a > -1.0, a < 4294967296.0, std::uint32_t, std::uint32_t)
            L_I64ExtendI32S: sp[-1] = static_cast<std::uint64_t>(S64(S32(std::uint32_t(sp[-1])))); NEXT(1);
            L_I64ExtendI32U: sp[-1] = static_cast<std::uint32_t>(sp[-1]); NEXT(1);
            // Neither source type has a value just below the smallest i64, so both signed forms
            // use >=. The upper bounds are powers of two, exact in either type, whereas the
            // largest integer itself would be rounded.
            L_I64TruncF32S: TRUNC(float, f32, a >= -9223372036854775808.0f, a < 9223372036854775808.0f, std::int64_t, std::uint64_t)
            L_I64TruncF32U: TRUNC(float, f32, a > -1.0f, a < 18446744073709551616.0f, std::uint64_t, std::uint64_t)
            L_I64TruncF64S: TRUNC(double, f64, a >= -9223372036854775808.0, a < 9223372036854775808.0, std::int64_t, std::uint64_t)
            L_I64TruncF64U: TRUNC(double, f64, a > -1.0, a < 18446744073709551616.0, std::uint64_t, std::uint64_t)
            L_F32ConvertI32S: sp[-1] = bits(static_cast<float>(S32(std::uint32_t(sp[-1])))); NEXT(1);
            L_F32ConvertI32U: sp[-1] = bits(static_cast<float>(std::uint32_t(sp[-1]))); NEXT(1);
            // Converts straight to float. Going through double first would round twice and could
            // change the last bit.
            L_F32ConvertI64S: sp[-1] = bits(static_cast<float>(S64(sp[-1]))); NEXT(1);
            L_F32ConvertI64U: sp[-1] = bits(static_cast<float>(sp[-1])); NEXT(1);
            // The NaN rule applies to changes of width as well, so a NaN's payload is not carried
            // over.
            L_F32DemoteF64: sp[-1] = fops::canon(static_cast<float>(f64(sp[-1]))); NEXT(1);
            L_F64ConvertI32S: sp[-1] = bits(static_cast<double>(S32(std::uint32_t(sp[-1])))); NEXT(1);
            L_F64ConvertI32U: sp[-1] = bits(static_cast<double>(std::uint32_t(sp[-1]))); NEXT(1);
            L_F64ConvertI64S: sp[-1] = bits(static_cast<double>(S64(sp[-1]))); NEXT(1);
            L_F64ConvertI64U: sp[-1] = bits(static_cast<double>(sp[-1])); NEXT(1);
            L_F64PromoteF32: sp[-1] = fops::canon(static_cast<double>(f32(sp[-1]))); NEXT(1);
            // The 32-bit forms pass through uint32 after extending: 0x80 becomes 0xFFFFFF80 with a
            // zero upper half. The 64-bit forms below extend over the whole cell.
            L_I32Extend8S: sp[-1] = static_cast<std::uint32_t>(S32(std::int8_t(sp[-1]))); NEXT(1);
            L_I32Extend16S: sp[-1] = static_cast<std::uint32_t>(S32(std::int16_t(sp[-1]))); NEXT(1);
            L_I64Extend8S: sp[-1] = static_cast<std::uint64_t>(S64(std::int8_t(sp[-1]))); NEXT(1);
            L_I64Extend16S: sp[-1] = static_cast<std::uint64_t>(S64(std::int16_t(sp[-1]))); NEXT(1);
            L_I64Extend32S: sp[-1] = static_cast<std::uint64_t>(S64(std::int32_t(sp[-1]))); NEXT(1);

L_RefIsNull:
    sp[-1] = sp[-1] == 0 ? 1u : 0u;
    NEXT(1);
// Widened before adding one, so the handle of any function index stays different from 0, the null
// reference.
L_RefFunc:
    *sp++ = std::uint64_t(pc->a) + 1;
    NEXT(1);
// The saturating forms never trap. Signed 32-bit results go through uint32 first; stored directly,
// -1 would be sign-extended and set the upper half of the cell.
L_I32TruncSatF32S: sp[-1] = static_cast<std::uint32_t>(core::saturating_cast<std::int32_t>(f32(sp[-1]))); NEXT(1);
L_I32TruncSatF32U: sp[-1] = core::saturating_cast<std::uint32_t>(f32(sp[-1])); NEXT(1);
L_I32TruncSatF64S: sp[-1] = static_cast<std::uint32_t>(core::saturating_cast<std::int32_t>(f64(sp[-1]))); NEXT(1);
L_I32TruncSatF64U: sp[-1] = core::saturating_cast<std::uint32_t>(f64(sp[-1])); NEXT(1);
L_I64TruncSatF32S: sp[-1] = static_cast<std::uint64_t>(core::saturating_cast<std::int64_t>(f32(sp[-1]))); NEXT(1);
L_I64TruncSatF32U: sp[-1] = core::saturating_cast<std::uint64_t>(f32(sp[-1])); NEXT(1);
L_I64TruncSatF64S: sp[-1] = static_cast<std::uint64_t>(core::saturating_cast<std::int64_t>(f64(sp[-1]))); NEXT(1);
L_I64TruncSatF64U: sp[-1] = core::saturating_cast<std::uint64_t>(f64(sp[-1])); NEXT(1);
L_Bulk : {
    // Bulk and table operations, in bulk.cpp's helper.
    s_.sp = static_cast<std::uint32_t>(sp - st);
    // The helper works on the shared state rather than these locals, so the stack height and
    // position are stored before it runs.
    fr->pc = pc;
    std::uint64_t required = 0;
    // A copy, so that the loop's own fuel never has its address taken
    // and stays in a register.
    std::uint64_t bulk_fuel = fuel;
    BulkStep r;
    {
        std::string text;
        r = bulk_step(pc->a, pc[1].a, pc[2].a, bulk_fuel, required, text);
        // Copied back before the result is looked at, so that a trap or a stop also accounts for
        // the fuel the helper used.
        fuel = bulk_fuel;
        if (r == BulkStep::Trap) TRAP_AT(pc, text);
    }
    // The helper may have changed the memory and the stack height, so both are read again. This
    // has to precede SUSPEND, which saves sp.
    load_mem();
    sp = st + s_.sp;
    // The instruction's own unit is refunded because the same slot is dispatched, and charged,
    // again on resuming.
    if (r == BulkStep::Suspend) SUSPEND(required, 1, pc);
    ENTER(pc + kBulkSlots);
}

    // Fused sequences (lowered.hpp): their operands are in the slots of the
    // instructions they stand for.
L_LocalLocal:
    // Two local reads in one step; the second index is in the slot of the second instruction,
    // which NEXT(2) skips.
    sp[0] = lp[pc->a];
    sp[1] = lp[pc[1].a];
    sp += 2;
    NEXT(2);
L_I64AddSet : {
    // The sum goes straight to the local named in the following slot and never touches the stack.
    const std::uint64_t b = *--sp;
    const std::uint64_t a = *--sp;
    lp[pc[1].a] = a + b;
    NEXT(2);
}
L_F64AddSet : {
    const double b = f64(*--sp);
    const double a = f64(*--sp);
    // The fused addition needs canon just as the single one does, or its NaN bits would depend on
    // whether the run was stepped.
    lp[pc[1].a] = fops::canon(a + b);
    NEXT(2);
}
// The forms that leave the operation's value on the stack, `value` being the
// result computed from the operands a and b.
#define FUSED_VALUE(name, value)                                           \
    L_I32##name##Imm : {                                                   \
        const std::uint32_t a = static_cast<std::uint32_t>(sp[-1]);        \
        const std::uint32_t b = pc->a;                                     \
        sp[-1] = (value);                                                  \
        NEXT(2);                                                           \
    }                                                                      \
    L_LocalI32##name##Imm : {                                              \
        const std::uint32_t a = static_cast<std::uint32_t>(lp[pc->a]);     \
        const std::uint32_t b = pc[1].a;                                   \
        *sp++ = (value);                                                   \
        NEXT(3);                                                           \
    }                                                                      \
    L_LocalLocalI32##name : {                                              \
        const std::uint32_t a = static_cast<std::uint32_t>(lp[pc->a]);     \
        const std::uint32_t b = static_cast<std::uint32_t>(lp[pc[1].a]);   \
        *sp++ = (value);                                                   \
        NEXT(3);                                                           \
    }
#define FUSED_BIN(name, expr)                                              \
    FUSED_VALUE(name, static_cast<std::uint32_t>(expr))                    \
    L_LocalI32##name##ImmSet : {                                           \
        const std::uint32_t a = static_cast<std::uint32_t>(lp[pc->a]);     \
        const std::uint32_t b = pc[1].a;                                   \
        lp[pc[3].a] = static_cast<std::uint32_t>(expr);                    \
        NEXT(4);                                                           \
    }                                                                      \
    L_LocalLocalI32##name##Set : {                                         \
        const std::uint32_t a = static_cast<std::uint32_t>(lp[pc->a]);     \
        const std::uint32_t b = static_cast<std::uint32_t>(lp[pc[1].a]);   \
        lp[pc[3].a] = static_cast<std::uint32_t>(expr);                    \
        NEXT(4);                                                           \
    }                                                                      \
    L_I32##name##Set : {                                                   \
        const std::uint32_t b = static_cast<std::uint32_t>(*--sp);         \
        const std::uint32_t a = static_cast<std::uint32_t>(*--sp);         \
        lp[pc[1].a] = static_cast<std::uint32_t>(expr);                    \
        NEXT(2);                                                           \
    }
// The comparison decides the branch directly, without pushing a 0 or 1. A branch ends its run, so
// both ways go through ENTER and pay for the run they reach.
#define FUSED_CMP(name, expr)                                              \
    FUSED_VALUE(name, (expr) ? 1u : 0u)                                    \
    L_I32##name##BrIf : {                                                  \
        const std::uint32_t b = static_cast<std::uint32_t>(*--sp);         \
        const std::uint32_t a = static_cast<std::uint32_t>(*--sp);         \
        if (expr) JUMP(pc[1].a);                                           \
        ENTER(pc + 2);                                                           \
    }                                                                      \
    L_I32##name##BrUnless : {                                              \
        const std::uint32_t b = static_cast<std::uint32_t>(*--sp);         \
        const std::uint32_t a = static_cast<std::uint32_t>(*--sp);         \
        if (!(expr)) JUMP(pc[1].a);                                        \
        ENTER(pc + 2);                                                           \
    }                                                                      \
    L_LocalI32##name##ImmBrIf : {                                          \
        const std::uint32_t a = static_cast<std::uint32_t>(lp[pc->a]);     \
        const std::uint32_t b = pc[1].a;                                   \
        if (expr) JUMP(pc[3].a);                                           \
        ENTER(pc + 4);                                                           \
    }                                                                      \
    L_LocalI32##name##ImmBrUnless : {                                      \
        const std::uint32_t a = static_cast<std::uint32_t>(lp[pc->a]);     \
        const std::uint32_t b = pc[1].a;                                   \
        if (!(expr)) JUMP(pc[3].a);                                        \
        ENTER(pc + 4);                                                           \
    }                                                                      \
    L_LocalLocalI32##name##BrIf : {                                        \
        const std::uint32_t a = static_cast<std::uint32_t>(lp[pc->a]);     \
        const std::uint32_t b = static_cast<std::uint32_t>(lp[pc[1].a]);   \
        if (expr) JUMP(pc[3].a);                                           \
        ENTER(pc + 4);                                                           \
    }                                                                      \
    L_LocalLocalI32##name##BrUnless : {                                    \
        const std::uint32_t a = static_cast<std::uint32_t>(lp[pc->a]);     \
        const std::uint32_t b = static_cast<std::uint32_t>(lp[pc[1].a]);   \
        if (!(expr)) JUMP(pc[3].a);                                        \
        ENTER(pc + 4);                                                           \
    }
    // Each operator in these lists gets its complete set of fused handlers, and their labels must
    // match the op list behind the dispatch tables.
    TOVEK_WASM_BINOPS_I32(FUSED_BIN)
    TOVEK_WASM_CMPS_I32(FUSED_CMP)
#undef FUSED_BIN
#undef FUSED_CMP
#undef FUSED_VALUE

do_call : {
    // The shared path of direct, indirect and tail calls. The arguments are the top np cells, and
    // the call instruction's own unit has been paid.
    const CompiledModule::CallShape& shape = calls[call_target];
    const std::uint32_t np = shape.params;
    const std::uint32_t nr = shape.results;
    if (call_target < nimports) {
        // One unit of the price is already paid, so only the rest is asked for. On a stop that
        // unit is refunded, which is why the full price is reported as required.
        if (fuel < kHostCallFuel - 1) {
            // Stop before the call instruction, with its operands back.
            if (indirect) ++sp;
            SUSPEND(kHostCallFuel, 1, pc);
        }
        fuel -= kHostCallFuel - 1;
        std::uint64_t* args = sp - np;
        // The call's state is stored before leaving the loop, and the host can read the remaining
        // fuel through its caller's instance.
        fr->pc = next;
        s_.frame_count = depth;
        s_.sp = static_cast<std::uint32_t>(sp - st);
        inst_.fuel_ = fuel;
        {
            std::string text;
            if (!call_host(call_target, args, np, nr, text)) {
                // A failure in the host ends the call for good, so there is nothing left to
                // resume.
                inst_.reset_call();
                return HostError{std::move(text)};
            }
        }
        // Results replace the arguments: with 3 arguments and 1 result the stack ends up two cells
        // lower.
        sp = args + nr;
        if (tail) {
            // After a tail call to the host the current function returns at once, and its result
            // count applies.
            results = calls[fr->func].results;
            goto do_return;
        }
        ENTER(next);
    }
    const std::uint32_t nl = shape.locals;
    // Zeroing many locals costs extra. The division rounds down, so fewer than kLocalsPerFuel
    // locals are free.
    const std::uint64_t locals_fuel = nl / kLocalsPerFuel;
    if (fuel < locals_fuel) {
        if (indirect) ++sp;
        // Reports one unit more than locals_fuel, for the instruction's own unit that is being
        // given back.
        SUSPEND(locals_fuel + 1, 1, pc);
    }
    fuel -= locals_fuel;
    // The callee's frame begins at its arguments, so they become its first locals without a copy.
    // With sp at cell 20 and 2 parameters, base is 18.
    std::uint32_t base = static_cast<std::uint32_t>(sp - st) - np;
    // Frames once this call is in place.
    std::uint32_t frames_after = depth + 1;
    if (tail) {
        // Moves the arguments down over the current function's locals, so a chain of tail calls
        // does not use up stack. The ranges may overlap, hence memmove.
        std::memmove(lp, st + base, np * 8);
        base = fr->locals;
        --frames_after;
    } else if (frames_after > kMaxCallDepth) {
        TRAP_AT(pc, "call stack exhausted");
    }
    // Checks once for everything the callee can use, so pushes inside its body need no test. Each
    // frame also counts for kFrameCells, which makes deep recursion of tiny functions use up the
    // limit too.
    const std::uint64_t need = std::uint64_t(base) + shape.cells + kFrameCells * std::uint64_t(frames_after);
    if (need > cells) {
        if (need > kStackCells) TRAP_AT(pc, "call stack exhausted");
        // Growing moves the cells: everything held as a pointer into them
        // is taken again from its offset.
        const auto sp_at = sp - st;
        const auto lp_at = lp - st;
        // At least doubling keeps repeated growth cheap: with 1000 cells and a need of 1200 the
        // stack becomes 2000. The cap cannot fall below need, which was checked just above.
        s_.stack.resize(std::min<std::size_t>(kStackCells, std::max<std::size_t>(need, cells * 2)), 0);
        st = s_.stack.data();
        cells = s_.stack.size();
        sp = st + sp_at;
        lp = st + lp_at;
    }
    // These cells may hold leftovers of earlier operands or calls, while locals must start at
    // zero.
    if (nl != 0) std::memset(st + base + np, 0, std::size_t(nl) * 8);
    sp = st + base + np + nl;
    if (tail) {
        // pc and locals of the frame are kept. The return address is in the frame below, so the
        // callee returns to the original caller.
        fr->func = call_target;
    } else {
        // The new frame's pc is written when it stops or calls.
        fr->pc = next;
        ++fr;
        fr->func = call_target;
        fr->locals = base;
        ++depth;
    }
    // Taken from st after any growth, so it points into the current buffer.
    lp = st + base;
    ENTER(code + shape.body_begin);
}

do_return : {
    // Moves the results down to the start of the frame's locals. That is where the caller had put
    // the arguments, so it finds the results in their place.
    const std::uint32_t nr = results;
    if (nr == 1) {
        lp[0] = sp[-1];
    } else if (nr != 0) {
        std::memmove(lp, sp - nr, std::size_t(nr) * 8);
    }
    sp = lp + nr;
    // The bottom frame starts at cell 0, so its results are now at st. They are copied out before
    // the reset, which clears in_call and lets the stack go back to the pool.
    if (fr == frames) {
        inst_.fuel_ = fuel;
        std::vector<std::uint64_t> results(st, st + nr);
        inst_.reset_call();
        return Finished{std::move(results)};
    }
    --fr;
    --depth;
    // The caller's locals are found again from its offset, as the stack may have moved during the
    // call.
    lp = st + fr->locals;
    ENTER(fr->pc);
}
#undef NEXT
#undef JUMP
#undef TRAP_AT
#undef SUSPEND
#undef MOVE_TO
#undef MEMARG_EA
#undef LOAD
#undef STORE
}

// Returns false, with text set, only if the limiter itself reports an error. Otherwise result is
// the old size in pages or, when the memory did not grow, 0xFFFFFFFF, which is -1 as an i32.
bool Interpreter::grow_memory(std::uint32_t delta, std::uint64_t& result, std::string& text) {
    const std::uint64_t mem_size = s_.memory->size();
    const std::uint64_t cur = mem_size / kPageSize;
    // Added in 64 bits, so a huge delta gives a large number that fails the maximum check instead
    // of wrapping to a small one.
    const std::uint64_t desired = cur + delta;
    const std::uint64_t max = s_.memory_max.value_or(kMaxMemoryPages);
    result = 0xFFFFFFFFu;
    if (s_.limiter != nullptr) {
        const auto declared =
            s_.memory_max ? std::optional<std::uint64_t>(std::uint64_t(*s_.memory_max) * kPageSize) : std::nullopt;
        // The limiter is asked before the maximum is checked, so it also hears of requests that
        // cannot succeed.
        auto a = s_.limiter->admit_memory_growth(mem_size, desired * kPageSize, declared);
        if (!a.ok()) {
            text = a.error().text();
            return false;
        }
        // A refusal is the limiter's own decision, so it is not reported back to it as a failed
        // growth.
        if (*a == Admission::Refuse) return true;
    }
    // Tells the limiter why growth failed. Unless it answers with an error, the program goes on
    // and just sees -1.
    auto failed = [&](std::string why) {
        if (s_.limiter == nullptr) return true;
        auto f = s_.limiter->memory_growth_failed(GrowthFailure{false, std::move(why)});
        if (f.ok()) return true;
        text = f.error().text();
        return false;
    };
    if (desired > max) return failed("memory maximum exceeded");
    auto g = s_.memory->grow(delta);
    if (!g.ok()) return failed(g.error().text());
    // Growing 2 pages by 3 yields 2. A delta of 0 that succeeds yields the current size.
    result = cur;
    return true;
}

bool Interpreter::call_host(std::uint32_t f, std::uint64_t* args, std::uint32_t np, std::uint32_t nr,
                            std::string& text) {
    // A buffer of its own, because the results will later take the place of the arguments, which
    // the host may still be reading while it writes. nr must not exceed kMaxResults.
    std::uint64_t results[kMaxResults];
    Caller c(inst_);
    auto r = s_.host[f](c, std::span<const std::uint64_t>(args, np), std::span<std::uint64_t>(results, nr));
    if (!r.ok()) {
        text = std::move(r).error();
        return false;
    }
    // The loop relies on clean upper halves, so the host's results are normalized before they
    // reach the stack.
    normalize(m_.types[cm_.func_types[f]].results, results);
    std::memcpy(args, results, std::size_t(nr) * 8);
    return true;
}

namespace {

// Marks the instance as running for the length of a call, so that a host
// function cannot start, resume or drop a call of its own caller.
class RunningGuard {
public:
    // The destructor clears the flag on every way out, including an exception from a host
    // function.
    explicit RunningGuard(bool& running) : running_(running) { running_ = true; }
    ~RunningGuard() { running_ = false; }

private:
    bool& running_;
};

}  // namespace

CallOutcome Instance::call(std::uint32_t index, std::span<const std::uint64_t> args) {
    if (s_->running) return Trap{"instance is already running"};
    // The guard lives only inside the lambda, so the flag is cleared before the stack is released.
    CallOutcome outcome = [&] {
        RunningGuard guard(s_->running);
        return Interpreter(*this).start(index, args);
    }();
    // Does nothing if the call was suspended, since its cells are still needed.
    release_stack();
    return outcome;
}

CallOutcome Instance::resume() {
    if (s_->running) return Trap{"instance is already running"};
    if (!s_->in_call) return Trap{"no suspended call"};
    CallOutcome outcome = [&] {
        RunningGuard guard(s_->running);
        if (s_->direct_func) {
            const std::uint32_t func = *s_->direct_func;
            // Moved out first, because start resets the call and would clear direct_args while
            // still reading from it.
            const std::vector<std::uint64_t> args = std::move(s_->direct_args);
            return Interpreter(*this).start(func, args);
        }
        // The frames, stack height and payments left by the stop are all in the state, so run
        // needs no arguments.
        return Interpreter(*this).run();
    }();
    release_stack();
    return outcome;
}

}  // namespace tovek::wasm
