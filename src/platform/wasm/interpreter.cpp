// The interpreter: runs validated code straight from the module bytes, with
// block positions from the validator's side table. All state of a call
// lives in Instance::State, so a call can stop at any instruction boundary
// when its fuel runs out and continue later exactly where it stopped.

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
    for (std::size_t i = 0; i < types.size(); ++i)
        if (types[i] == ValType::I32 || types[i] == ValType::F32) cells[i] = static_cast<std::uint32_t>(cells[i]);
}

}  // namespace

CallOutcome Interpreter::start(std::uint32_t func, std::span<const std::uint64_t> args) {
    inst_.reset_call();
    if (func >= cm_.func_types.size()) return Trap{"unknown function"};
    const FuncType& t = m_.types[cm_.func_types[func]];
    if (args.size() != t.params.size()) return Trap{"argument count mismatch"};
    // The value stack starts small and grows, cell by cell as calls need it,
    // up to kStackCells.
    if (s_.stack.empty()) {
        if (s_.stacks != nullptr) {
            s_.stack = s_.stacks->take();
        } else {
            s_.stack.assign(kInitialStackBytes / 8, 0);
        }
    }
    if (s_.frames.size() < kMaxCallDepth + 1) s_.frames.resize(kMaxCallDepth + 1);
    if (func < m_.imported_functions) {
        // A host function called directly: no frame, charged like a call.
        if (inst_.fuel_ < kHostCallFuel) {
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
    const std::uint64_t need = t.params.size() + fn.locals.size() + cm_.info.functions[d].max_operands + kFrameCells;
    if (need > kStackCells) return Trap{"call stack exhausted"};
    if (need > s_.stack.size()) s_.stack.resize(static_cast<std::size_t>(need), 0);
    std::copy(args.begin(), args.end(), s_.stack.begin());
    normalize(t.params, s_.stack.data());
    std::fill_n(s_.stack.begin() + static_cast<std::ptrdiff_t>(args.size()), fn.locals.size(), 0);
    s_.sp = static_cast<std::uint32_t>(args.size() + fn.locals.size());
    s_.frames[0] = Frame{func, fn.body_begin, 0, 0};
    s_.frame_count = 1;
    s_.in_call = true;
    return run();
}

CallOutcome Interpreter::run() {
    const std::uint8_t* const code = m_.bytes.data();
    std::uint64_t* st = s_.stack.data();
    std::size_t cells = s_.stack.size();
    std::uint64_t* sp = st + s_.sp;
    std::uint64_t fuel = inst_.fuel_;
    Frame* const frames = s_.frames.data();
    Frame* fr = frames + s_.frame_count - 1;
    const std::uint8_t* p = nullptr;
    std::uint64_t* locals = nullptr;
    std::uint32_t lfloor = 0;  // label count when the running frame was entered
    // The module's side table: per byte, the block or br_table there.
    const std::uint32_t* const block_at = cm_.block_at.data();
    const CompiledModule::BlockEntry* const blocks = cm_.blocks.data();
    const CompiledModule::CallShape* const calls = cm_.calls.data();
    Label* labels = s_.labels.data();
    std::uint32_t nlab = s_.label_count;
    std::uint32_t lcap = static_cast<std::uint32_t>(s_.labels.size());
    std::uint8_t* mem = nullptr;
    std::uint64_t mem_size = 0;
    const std::uint32_t nimports = m_.imported_functions;

    auto load_frame = [&] {
        p = code + fr->pc;
        locals = st + fr->locals;
        lfloor = fr->labels;
    };
    auto load_mem = [&] {
        if (s_.memory) {
            mem = s_.memory->data();
            mem_size = s_.memory->size();
        }
    };
    load_frame();
    load_mem();

    const std::uint8_t* at = p;

#define TRAP(text)              \
    do {                        \
        inst_.fuel_ = fuel;     \
        return trap(text);      \
    } while (0)
    // Stops before the instruction at `at`; its charge so far is refunded.
#define SUSPEND(required, charged)                             \
    do {                                                       \
        fuel += (charged);                                     \
        fr->pc = static_cast<std::uint32_t>(at - code);        \
        s_.label_count = nlab;                                 \
        s_.frame_count = static_cast<std::uint32_t>(fr - frames) + 1; \
        s_.sp = static_cast<std::uint32_t>(sp - st);           \
        inst_.fuel_ = fuel;                                    \
        return OutOfFuel{required};                            \
    } while (0)

    // Branches to the label `depth` levels out, which is in this frame. A
    // loop's label is taken again exactly as its `loop` would push it, so a
    // branch that can pay that instruction's fuel goes straight to the body.
#define BRANCH(depth)                                                     \
    do {                                                                  \
        const std::uint32_t idx = nlab - 1 - (depth);                     \
        const Label lb = labels[idx];                                     \
        if (lb.arity == 1) {                                              \
            st[lb.height] = sp[-1];                                       \
        } else if (lb.arity != 0) {                                       \
            std::memmove(st + lb.height, sp - lb.arity, lb.arity * 8);    \
        }                                                                 \
        sp = st + lb.height + lb.arity;                                   \
        if (lb.body != 0 && fuel != 0) {                                  \
            --fuel;                                                       \
            nlab = idx + 1;                                               \
            p = code + lb.body;                                           \
        } else {                                                          \
            nlab = idx;                                                   \
            p = code + lb.target;                                         \
        }                                                                 \
    } while (0)
#define PUSH_LABEL(...)                                                                    \
    do {                                                                                   \
        if (nlab == lcap) {                                                                \
            s_.labels.resize(std::max<std::size_t>(16, std::size_t{lcap} * 2));            \
            labels = s_.labels.data();                                                     \
            lcap = static_cast<std::uint32_t>(s_.labels.size());                           \
        }                                                                                  \
        labels[nlab++] = Label{__VA_ARGS__};                                               \
    } while (0)

    std::uint32_t call_target = 0;
    bool tail = false;
    bool indirect = false;  // the table index was popped before do_call

    for (;;) {
        at = p;
        if (fuel == 0) SUSPEND(1, 0);
        --fuel;
        const std::uint8_t opc = *p++;
        switch (opc) {
            case 0x00: TRAP("unreachable");
            case 0x01: break;
            case op::Block: {
                const CompiledModule::BlockEntry& b = blocks[block_at[at - code] - 1];
                p = code + b.body;
                PUSH_LABEL(b.end_pc + 1, static_cast<std::uint32_t>(sp - st) - b.params, b.results, 0);
                break;
            }
            case op::Loop: {
                const CompiledModule::BlockEntry& b = blocks[block_at[at - code] - 1];
                p = code + b.body;
                PUSH_LABEL(static_cast<std::uint32_t>(at - code), static_cast<std::uint32_t>(sp - st) - b.params,
                           b.params, b.body);
                break;
            }
            case op::If: {
                const CompiledModule::BlockEntry& b = blocks[block_at[at - code] - 1];
                p = code + b.body;
                if (static_cast<std::uint32_t>(*--sp) == 0) {
                    if (b.else_pc == 0) {
                        p = code + b.end_pc + 1;
                        break;
                    }
                    p = code + b.else_pc + 1;
                }
                PUSH_LABEL(b.end_pc + 1, static_cast<std::uint32_t>(sp - st) - b.params, b.results, 0);
                break;
            }
            case op::Else: {
                // End of the then-branch: its results are in place.
                p = code + labels[--nlab].target;
                break;
            }
            case op::End:
                if (nlab == lfloor) goto do_return;
                --nlab;
                break;
            case op::Br: {
                const std::uint32_t l = read_u32(p);
                if (nlab - lfloor <= l) goto do_return;
                BRANCH(l);
                break;
            }
            case op::BrIf: {
                const std::uint32_t l = read_u32(p);
                if (static_cast<std::uint32_t>(*--sp) == 0) break;
                if (nlab - lfloor <= l) goto do_return;
                BRANCH(l);
                break;
            }
            case op::BrTable: {
                const FunctionInfo& info = cm_.info.functions[fr->func - nimports];
                const BranchTableInfo& bt =
                    info.branch_tables[block_at[at - code] - 1];
                const std::uint32_t i = static_cast<std::uint32_t>(*--sp);
                const std::uint32_t l = info.branch_labels[bt.first + std::min(i, bt.count)];
                if (nlab - lfloor <= l) goto do_return;
                BRANCH(l);
                break;
            }
            case op::Return: goto do_return;
            case op::Call:
            case op::ReturnCall:
                call_target = read_u32(p);
                tail = opc == op::ReturnCall;
                indirect = false;
                goto do_call;
            case op::CallIndirect:
            case op::ReturnCallIndirect: {
                const std::uint32_t ti = read_u32(p);
                const std::uint32_t table = read_u32(p);
                const std::uint32_t i = static_cast<std::uint32_t>(sp[-1]);
                const Table& t = s_.tables[table];
                if (i >= t.elems.size()) TRAP("undefined element");
                const std::uint64_t ref = t.elems[i];
                if (ref == 0) TRAP("uninitialized element");
                const std::uint32_t f = static_cast<std::uint32_t>(ref - 1);
                if (cm_.canonical_types[cm_.func_types[f]] != cm_.canonical_types[ti])
                    TRAP("indirect call type mismatch");
                --sp;
                call_target = f;
                tail = opc == op::ReturnCallIndirect;
                indirect = true;
                goto do_call;
            }
            case op::Drop: --sp; break;
            case op::Select: {
                const std::uint32_t c = static_cast<std::uint32_t>(*--sp);
                --sp;
                if (c == 0) sp[-1] = sp[0];
                break;
            }
            case op::SelectTyped: {
                read_u32(p);  // the count, always 1
                ++p;          // the type
                const std::uint32_t c = static_cast<std::uint32_t>(*--sp);
                --sp;
                if (c == 0) sp[-1] = sp[0];
                break;
            }
            case op::LocalGet: *sp++ = locals[read_u32(p)]; break;
            case op::LocalSet: locals[read_u32(p)] = *--sp; break;
            case op::LocalTee: locals[read_u32(p)] = sp[-1]; break;
            case op::GlobalGet: *sp++ = s_.globals[read_u32(p)]; break;
            case op::GlobalSet: s_.globals[read_u32(p)] = *--sp; break;
            case op::TableGet: {
                const Table& t = s_.tables[read_u32(p)];
                const std::uint32_t i = static_cast<std::uint32_t>(sp[-1]);
                if (i >= t.elems.size()) TRAP("out of bounds table access");
                sp[-1] = t.elems[i];
                break;
            }
            case op::TableSet: {
                Table& t = s_.tables[read_u32(p)];
                const std::uint64_t v = *--sp;
                const std::uint32_t i = static_cast<std::uint32_t>(*--sp);
                if (i >= t.elems.size()) TRAP("out of bounds table access");
                t.elems[i] = v;
                break;
            }

#define MEMARG_EA(size)                                                        \
    read_u32(p);                                                               \
    const std::uint64_t offset = read_u32(p);                                  \
    const std::uint64_t ea = std::uint64_t(std::uint32_t(sp[-1])) + offset;    \
    if (ea + (size) > mem_size) TRAP("out of bounds memory access")
#define LOAD(T, expr)                 \
    {                                 \
        MEMARG_EA(sizeof(T));         \
        T v;                          \
        std::memcpy(&v, mem + ea, sizeof v); \
        sp[-1] = (expr);              \
        break;                        \
    }
#define STORE(T, expr)                           \
    {                                            \
        const std::uint64_t c = *--sp;           \
        MEMARG_EA(sizeof(T));                    \
        const T v = static_cast<T>(expr);        \
        std::memcpy(mem + ea, &v, sizeof v);     \
        --sp;                                    \
        break;                                   \
    }
            case 0x28: LOAD(std::uint32_t, v)
            case 0x29: LOAD(std::uint64_t, v)
            case 0x2A: LOAD(std::uint32_t, v)
            case 0x2B: LOAD(std::uint64_t, v)
            case 0x2C: LOAD(std::int8_t, std::uint32_t(std::int32_t(v)))
            case 0x2D: LOAD(std::uint8_t, v)
            case 0x2E: LOAD(std::int16_t, std::uint32_t(std::int32_t(v)))
            case 0x2F: LOAD(std::uint16_t, v)
            case 0x30: LOAD(std::int8_t, std::uint64_t(std::int64_t(v)))
            case 0x31: LOAD(std::uint8_t, v)
            case 0x32: LOAD(std::int16_t, std::uint64_t(std::int64_t(v)))
            case 0x33: LOAD(std::uint16_t, v)
            case 0x34: LOAD(std::int32_t, std::uint64_t(std::int64_t(v)))
            case 0x35: LOAD(std::uint32_t, v)
            case 0x36: STORE(std::uint32_t, c)
            case 0x37: STORE(std::uint64_t, c)
            case 0x38: STORE(std::uint32_t, c)
            case 0x39: STORE(std::uint64_t, c)
            case 0x3A: STORE(std::uint8_t, c)
            case 0x3B: STORE(std::uint16_t, c)
            case 0x3C: STORE(std::uint8_t, c)
            case 0x3D: STORE(std::uint16_t, c)
            case 0x3E: STORE(std::uint32_t, c)
            case op::MemorySize:
                ++p;
                *sp++ = mem_size / kPageSize;
                break;
            case op::MemoryGrow: {
                ++p;
                const std::uint32_t delta = static_cast<std::uint32_t>(sp[-1]);
                const std::uint64_t cur = mem_size / kPageSize;
                const std::uint64_t desired = cur + delta;
                const std::uint64_t max = s_.memory_max.value_or(kMaxMemoryPages);
                if (s_.limiter != nullptr) {
                    const auto declared =
                        s_.memory_max ? std::optional<std::uint64_t>(std::uint64_t(*s_.memory_max) * kPageSize) : std::nullopt;
                    auto a = s_.limiter->admit_memory_growth(mem_size, desired * kPageSize, declared);
                    if (!a.ok()) TRAP(a.error().text());
                    if (*a == Admission::Refuse) {
                        sp[-1] = 0xFFFFFFFFu;
                        break;
                    }
                }
                if (desired > max) {
                    if (s_.limiter != nullptr) {
                        auto f = s_.limiter->memory_growth_failed(GrowthFailure{false, "memory maximum exceeded"});
                        if (!f.ok()) TRAP(f.error().text());
                    }
                    sp[-1] = 0xFFFFFFFFu;
                    break;
                }
                auto g = s_.memory->grow(delta);
                if (!g.ok()) {
                    if (s_.limiter != nullptr) {
                        auto f = s_.limiter->memory_growth_failed(GrowthFailure{false, g.error().text()});
                        if (!f.ok()) TRAP(f.error().text());
                    }
                    sp[-1] = 0xFFFFFFFFu;
                    break;
                }
                load_mem();
                sp[-1] = cur;
                break;
            }
            case op::I32Const: *sp++ = read_s32(p); break;
            case op::I64Const: *sp++ = static_cast<std::uint64_t>(read_sleb(p)); break;
            case op::F32Const: {
                std::uint32_t v;
                std::memcpy(&v, p, 4);
                p += 4;
                *sp++ = v;
                break;
            }
            case op::F64Const: {
                std::uint64_t v;
                std::memcpy(&v, p, 8);
                p += 8;
                *sp++ = v;
                break;
            }

#define I32U(expr)                                                       \
    {                                                                    \
        const std::uint32_t a = static_cast<std::uint32_t>(sp[-1]);      \
        sp[-1] = static_cast<std::uint32_t>(expr);                       \
        break;                                                           \
    }
#define I32B(expr)                                                       \
    {                                                                    \
        const std::uint32_t b = static_cast<std::uint32_t>(*--sp);       \
        const std::uint32_t a = static_cast<std::uint32_t>(sp[-1]);      \
        sp[-1] = static_cast<std::uint32_t>(expr);                       \
        break;                                                           \
    }
#define I64U(expr)                        \
    {                                     \
        const std::uint64_t a = sp[-1];   \
        sp[-1] = static_cast<std::uint64_t>(expr); \
        break;                            \
    }
#define I64B(expr)                        \
    {                                     \
        const std::uint64_t b = *--sp;    \
        const std::uint64_t a = sp[-1];   \
        sp[-1] = static_cast<std::uint64_t>(expr); \
        break;                            \
    }
#define I64CMP(expr)                      \
    {                                     \
        const std::uint64_t b = *--sp;    \
        const std::uint64_t a = sp[-1];   \
        sp[-1] = (expr) ? 1u : 0u;        \
        break;                            \
    }
#define F32B(expr)                        \
    {                                     \
        const float b = f32(*--sp);       \
        const float a = f32(sp[-1]);      \
        sp[-1] = (expr);                  \
        break;                            \
    }
#define F64B(expr)                        \
    {                                     \
        const double b = f64(*--sp);      \
        const double a = f64(sp[-1]);     \
        sp[-1] = (expr);                  \
        break;                            \
    }
#define F32U(expr)                        \
    {                                     \
        const float a = f32(sp[-1]);      \
        sp[-1] = (expr);                  \
        break;                            \
    }
#define F64U(expr)                        \
    {                                     \
        const double a = f64(sp[-1]);     \
        sp[-1] = (expr);                  \
        break;                            \
    }
            using S32 = std::int32_t;
            using S64 = std::int64_t;
            case 0x45: I32U(a == 0)
            case 0x46: I32B(a == b)
            case 0x47: I32B(a != b)
            case 0x48: I32B(S32(a) < S32(b))
            case 0x49: I32B(a < b)
            case 0x4A: I32B(S32(a) > S32(b))
            case 0x4B: I32B(a > b)
            case 0x4C: I32B(S32(a) <= S32(b))
            case 0x4D: I32B(a <= b)
            case 0x4E: I32B(S32(a) >= S32(b))
            case 0x4F: I32B(a >= b)
            case 0x50: I64U(a == 0 ? 1u : 0u)
            case 0x51: I64CMP(a == b)
            case 0x52: I64CMP(a != b)
            case 0x53: I64CMP(S64(a) < S64(b))
            case 0x54: I64CMP(a < b)
            case 0x55: I64CMP(S64(a) > S64(b))
            case 0x56: I64CMP(a > b)
            case 0x57: I64CMP(S64(a) <= S64(b))
            case 0x58: I64CMP(a <= b)
            case 0x59: I64CMP(S64(a) >= S64(b))
            case 0x5A: I64CMP(a >= b)
            case 0x5B: F32B(a == b ? 1u : 0u)
            case 0x5C: F32B(a != b ? 1u : 0u)
            case 0x5D: F32B(a < b ? 1u : 0u)
            case 0x5E: F32B(a > b ? 1u : 0u)
            case 0x5F: F32B(a <= b ? 1u : 0u)
            case 0x60: F32B(a >= b ? 1u : 0u)
            case 0x61: F64B(a == b ? 1u : 0u)
            case 0x62: F64B(a != b ? 1u : 0u)
            case 0x63: F64B(a < b ? 1u : 0u)
            case 0x64: F64B(a > b ? 1u : 0u)
            case 0x65: F64B(a <= b ? 1u : 0u)
            case 0x66: F64B(a >= b ? 1u : 0u)
            case 0x67: I32U(std::countl_zero(a))
            case 0x68: I32U(std::countr_zero(a))
            case 0x69: I32U(std::popcount(a))
            case 0x6A: I32B(a + b)
            case 0x6B: I32B(a - b)
            case 0x6C: I32B(a * b)
            case 0x6D: {
                const std::uint32_t b = static_cast<std::uint32_t>(sp[-1]);
                const std::uint32_t a = static_cast<std::uint32_t>(sp[-2]);
                if (b == 0) TRAP("integer divide by zero");
                if (a == 0x80000000u && b == 0xFFFFFFFFu) TRAP("integer overflow");
                --sp;
                sp[-1] = static_cast<std::uint32_t>(S32(a) / S32(b));
                break;
            }
            case 0x6E: {
                const std::uint32_t b = static_cast<std::uint32_t>(sp[-1]);
                if (b == 0) TRAP("integer divide by zero");
                I32B(a / b)
            }
            case 0x6F: {
                const std::uint32_t b = static_cast<std::uint32_t>(sp[-1]);
                if (b == 0) TRAP("integer divide by zero");
                I32B(b == 0xFFFFFFFFu ? 0u : std::uint32_t(S32(a) % S32(b)))
            }
            case 0x70: {
                const std::uint32_t b = static_cast<std::uint32_t>(sp[-1]);
                if (b == 0) TRAP("integer divide by zero");
                I32B(a % b)
            }
            case 0x71: I32B(a & b)
            case 0x72: I32B(a | b)
            case 0x73: I32B(a ^ b)
            case 0x74: I32B(a << (b & 31))
            case 0x75: I32B(S32(a) >> (b & 31))
            case 0x76: I32B(a >> (b & 31))
            case 0x77: I32B(std::rotl(a, int(b & 31)))
            case 0x78: I32B(std::rotr(a, int(b & 31)))
            case 0x79: I64U(std::countl_zero(a))
            case 0x7A: I64U(std::countr_zero(a))
            case 0x7B: I64U(std::popcount(a))
            case 0x7C: I64B(a + b)
            case 0x7D: I64B(a - b)
            case 0x7E: I64B(a * b)
            case 0x7F: {
                const std::uint64_t b = sp[-1];
                const std::uint64_t a = sp[-2];
                if (b == 0) TRAP("integer divide by zero");
                if (a == 0x8000000000000000ull && b == ~0ull) TRAP("integer overflow");
                --sp;
                sp[-1] = static_cast<std::uint64_t>(S64(a) / S64(b));
                break;
            }
            case 0x80: {
                if (sp[-1] == 0) TRAP("integer divide by zero");
                I64B(a / b)
            }
            case 0x81: {
                if (sp[-1] == 0) TRAP("integer divide by zero");
                I64B(b == ~0ull ? 0u : std::uint64_t(S64(a) % S64(b)))
            }
            case 0x82: {
                if (sp[-1] == 0) TRAP("integer divide by zero");
                I64B(a % b)
            }
            case 0x83: I64B(a & b)
            case 0x84: I64B(a | b)
            case 0x85: I64B(a ^ b)
            case 0x86: I64B(a << (b & 63))
            case 0x87: I64B(S64(a) >> (b & 63))
            case 0x88: I64B(a >> (b & 63))
            case 0x89: I64B(std::rotl(a, int(b & 63)))
            case 0x8A: I64B(std::rotr(a, int(b & 63)))
            case 0x8B: sp[-1] &= 0x7FFFFFFFu; break;
            case 0x8C: sp[-1] ^= 0x80000000u; break;
            case 0x8D: F32U(fops::canon(std::ceil(a)))
            case 0x8E: F32U(fops::canon(std::floor(a)))
            case 0x8F: F32U(fops::canon(std::trunc(a)))
            case 0x90: F32U(fops::canon(fops::nearest(a)))
            case 0x91: F32U(fops::canon(std::sqrt(a)))
            case 0x92: F32B(fops::canon(a + b))
            case 0x93: F32B(fops::canon(a - b))
            case 0x94: F32B(fops::canon(a * b))
            case 0x95: F32B(fops::canon(a / b))
            case 0x96: F32B(fops::canon(fops::fmin(a, b)))
            case 0x97: F32B(fops::canon(fops::fmax(a, b)))
            case 0x98: {
                const std::uint64_t b = *--sp;
                sp[-1] = (sp[-1] & 0x7FFFFFFFu) | (b & 0x80000000u);
                break;
            }
            case 0x99: sp[-1] &= 0x7FFFFFFFFFFFFFFFull; break;
            case 0x9A: sp[-1] ^= 0x8000000000000000ull; break;
            case 0x9B: F64U(fops::canon(std::ceil(a)))
            case 0x9C: F64U(fops::canon(std::floor(a)))
            case 0x9D: F64U(fops::canon(std::trunc(a)))
            case 0x9E: F64U(fops::canon(fops::nearest(a)))
            case 0x9F: F64U(fops::canon(std::sqrt(a)))
            case 0xA0: F64B(fops::canon(a + b))
            case 0xA1: F64B(fops::canon(a - b))
            case 0xA2: F64B(fops::canon(a * b))
            case 0xA3: F64B(fops::canon(a / b))
            case 0xA4: F64B(fops::canon(fops::fmin(a, b)))
            case 0xA5: F64B(fops::canon(fops::fmax(a, b)))
            case 0xA6: {
                const std::uint64_t b = *--sp;
                sp[-1] = (sp[-1] & 0x7FFFFFFFFFFFFFFFull) | (b & 0x8000000000000000ull);
                break;
            }
            case 0xA7: sp[-1] = static_cast<std::uint32_t>(sp[-1]); break;

#define TRUNC(F, load, lo_ok, hi_ok, T, U)                                  \
    {                                                                       \
        const F a = load(sp[-1]);                                           \
        if (std::isnan(a)) TRAP("invalid conversion to integer");           \
        if (!(lo_ok) || !(hi_ok)) TRAP("integer overflow");                 \
        sp[-1] = static_cast<U>(static_cast<T>(a));                         \
        break;                                                              \
    }
            case 0xA8: TRUNC(float, f32, a >= -2147483648.0f, a < 2147483648.0f, std::int32_t, std::uint32_t)
            case 0xA9: TRUNC(float, f32, a > -1.0f, a < 4294967296.0f, std::uint32_t, std::uint32_t)
            case 0xAA: TRUNC(double, f64, a > -2147483649.0, a < 2147483648.0, std::int32_t, std::uint32_t)
            case 0xAB: TRUNC(double, f64, a > -1.0, a < 4294967296.0, std::uint32_t, std::uint32_t)
            case 0xAC: sp[-1] = static_cast<std::uint64_t>(S64(S32(std::uint32_t(sp[-1])))); break;
            case 0xAD: sp[-1] = static_cast<std::uint32_t>(sp[-1]); break;
            case 0xAE: TRUNC(float, f32, a >= -9223372036854775808.0f, a < 9223372036854775808.0f, std::int64_t, std::uint64_t)
            case 0xAF: TRUNC(float, f32, a > -1.0f, a < 18446744073709551616.0f, std::uint64_t, std::uint64_t)
            case 0xB0: TRUNC(double, f64, a >= -9223372036854775808.0, a < 9223372036854775808.0, std::int64_t, std::uint64_t)
            case 0xB1: TRUNC(double, f64, a > -1.0, a < 18446744073709551616.0, std::uint64_t, std::uint64_t)
            case 0xB2: sp[-1] = bits(static_cast<float>(S32(std::uint32_t(sp[-1])))); break;
            case 0xB3: sp[-1] = bits(static_cast<float>(std::uint32_t(sp[-1]))); break;
            case 0xB4: sp[-1] = bits(static_cast<float>(S64(sp[-1]))); break;
            case 0xB5: sp[-1] = bits(static_cast<float>(sp[-1])); break;
            case 0xB6: sp[-1] = fops::canon(static_cast<float>(f64(sp[-1]))); break;
            case 0xB7: sp[-1] = bits(static_cast<double>(S32(std::uint32_t(sp[-1])))); break;
            case 0xB8: sp[-1] = bits(static_cast<double>(std::uint32_t(sp[-1]))); break;
            case 0xB9: sp[-1] = bits(static_cast<double>(S64(sp[-1]))); break;
            case 0xBA: sp[-1] = bits(static_cast<double>(sp[-1])); break;
            case 0xBB: sp[-1] = fops::canon(static_cast<double>(f32(sp[-1]))); break;
            case 0xBC:  // reinterpretations keep the bits
            case 0xBD:
            case 0xBE:
            case 0xBF: break;
            case 0xC0: sp[-1] = static_cast<std::uint32_t>(S32(std::int8_t(sp[-1]))); break;
            case 0xC1: sp[-1] = static_cast<std::uint32_t>(S32(std::int16_t(sp[-1]))); break;
            case 0xC2: sp[-1] = static_cast<std::uint64_t>(S64(std::int8_t(sp[-1]))); break;
            case 0xC3: sp[-1] = static_cast<std::uint64_t>(S64(std::int16_t(sp[-1]))); break;
            case 0xC4: sp[-1] = static_cast<std::uint64_t>(S64(std::int32_t(sp[-1]))); break;
            case op::RefNull: ++p; *sp++ = 0; break;
            case op::RefIsNull: sp[-1] = sp[-1] == 0 ? 1u : 0u; break;
            case op::RefFunc: *sp++ = std::uint64_t(read_u32(p)) + 1; break;
            case op::PrefixFC: {
                const std::uint32_t sub = read_u32(p);
                switch (sub) {
                    case 0: sp[-1] = static_cast<std::uint32_t>(core::saturating_cast<std::int32_t>(f32(sp[-1]))); break;
                    case 1: sp[-1] = core::saturating_cast<std::uint32_t>(f32(sp[-1])); break;
                    case 2: sp[-1] = static_cast<std::uint32_t>(core::saturating_cast<std::int32_t>(f64(sp[-1]))); break;
                    case 3: sp[-1] = core::saturating_cast<std::uint32_t>(f64(sp[-1])); break;
                    case 4: sp[-1] = static_cast<std::uint64_t>(core::saturating_cast<std::int64_t>(f32(sp[-1]))); break;
                    case 5: sp[-1] = core::saturating_cast<std::uint64_t>(f32(sp[-1])); break;
                    case 6: sp[-1] = static_cast<std::uint64_t>(core::saturating_cast<std::int64_t>(f64(sp[-1]))); break;
                    case 7: sp[-1] = core::saturating_cast<std::uint64_t>(f64(sp[-1])); break;
                    default: {
                        // Bulk and table operations, in bulk.cpp's helper.
                        s_.sp = static_cast<std::uint32_t>(sp - st);
                        fr->pc = static_cast<std::uint32_t>(at - code);
                        std::uint64_t required = 0;
                        std::string text;
                        // Copies, so that the loop's own pc and fuel never
                        // have their address taken and stay in registers.
                        const std::uint8_t* bulk_p = p;
                        std::uint64_t bulk_fuel = fuel;
                        const BulkStep r = bulk_step(sub, bulk_p, bulk_fuel, required, text);
                        p = bulk_p;
                        fuel = bulk_fuel;
                        load_mem();
                        sp = st + s_.sp;
                        if (r == BulkStep::Trap) TRAP(text);
                        if (r == BulkStep::Suspend) SUSPEND(required, 1);
                        break;
                    }
                }
                break;
            }
            default: TRAP("illegal opcode");
        }
        continue;

    do_call : {
        const CompiledModule::CallShape& shape = calls[call_target];
        const std::uint32_t np = shape.params;
        const std::uint32_t nr = shape.results;
        if (call_target < nimports) {
            if (fuel < kHostCallFuel - 1) {
                // Stop before the call instruction, with its operands back.
                if (indirect) ++sp;
                SUSPEND(kHostCallFuel, 1);
            }
            fuel -= kHostCallFuel - 1;
            std::uint64_t* args = sp - np;
            std::uint64_t results_buf[kMaxResults];
            fr->pc = static_cast<std::uint32_t>(p - code);
            s_.label_count = nlab;
            s_.frame_count = static_cast<std::uint32_t>(fr - frames) + 1;
            s_.sp = static_cast<std::uint32_t>(sp - st);
            inst_.fuel_ = fuel;
            Caller c(inst_);
            auto r = s_.host[call_target](c, std::span<const std::uint64_t>(args, np),
                                                std::span<std::uint64_t>(results_buf, nr));
            if (!r.ok()) {
                inst_.reset_call();
                return HostError{std::move(r).error()};
            }
            normalize(m_.types[cm_.func_types[call_target]].results, results_buf);
            std::memcpy(args, results_buf, nr * 8);
            sp = args + nr;
            if (tail) goto do_return;
            continue;
        }
        const std::uint32_t nl = shape.locals;
        const std::uint64_t locals_fuel = nl / kLocalsPerFuel;
        if (fuel < locals_fuel) {
            if (indirect) ++sp;
            SUSPEND(locals_fuel + 1, 1);
        }
        fuel -= locals_fuel;
        std::uint32_t base = static_cast<std::uint32_t>(sp - st) - np;
        std::size_t depth = static_cast<std::size_t>(fr - frames) + 1;
        if (tail) {
            std::memmove(locals, st + base, np * 8);
            base = fr->locals;
            --depth;
        } else if (depth >= kMaxCallDepth) {
            TRAP("call stack exhausted");
        }
        const std::uint64_t need = std::uint64_t(base) + shape.cells + kFrameCells * (depth + 1);
        if (need > kStackCells) TRAP("call stack exhausted");
        if (need > cells) {
            // Growing moves the cells: everything held as a pointer into them
            // is taken again from its offset.
            const auto sp_at = sp - st;
            const auto locals_at = locals - st;
            s_.stack.resize(std::min<std::size_t>(kStackCells, std::max<std::size_t>(need, cells * 2)), 0);
            st = s_.stack.data();
            cells = s_.stack.size();
            sp = st + sp_at;
            locals = st + locals_at;
        }
        if (nl != 0) std::memset(st + base + np, 0, std::size_t(nl) * 8);
        sp = st + base + np + nl;
        if (tail) {
            nlab = lfloor;
            fr->func = call_target;
        } else {
            fr->pc = static_cast<std::uint32_t>(p - code);
            *++fr = Frame{call_target, 0, base, nlab};
        }
        fr->pc = shape.body_begin;
        load_frame();
        continue;
    }

    do_return : {
        const std::uint32_t nr = calls[fr->func].results;
        if (nr == 1) {
            locals[0] = sp[-1];
        } else if (nr != 0) {
            std::memmove(locals, sp - nr, std::size_t(nr) * 8);
        }
        sp = locals + nr;
        nlab = lfloor;
        if (fr == frames) {
            inst_.fuel_ = fuel;
            std::vector<std::uint64_t> results(st, st + nr);
            inst_.reset_call();
            return Finished{std::move(results)};
        }
        --fr;
        load_frame();
        continue;
    }
    }
#undef TRAP
#undef SUSPEND
#undef BRANCH
#undef PUSH_LABEL
}

namespace {

// Marks the instance as running for the length of a call, so that a host
// function cannot start, resume or drop a call of its own caller.
class RunningGuard {
public:
    explicit RunningGuard(bool& running) : running_(running) { running_ = true; }
    ~RunningGuard() { running_ = false; }

private:
    bool& running_;
};

}  // namespace

CallOutcome Instance::call(std::uint32_t index, std::span<const std::uint64_t> args) {
    if (s_->running) return Trap{"instance is already running"};
    CallOutcome outcome = [&] {
        RunningGuard guard(s_->running);
        return Interpreter(*this).start(index, args);
    }();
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
            const std::vector<std::uint64_t> args = std::move(s_->direct_args);
            return Interpreter(*this).start(func, args);
        }
        return Interpreter(*this).run();
    }();
    release_stack();
    return outcome;
}

}  // namespace tovek::wasm
