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
    s_.frames.reserve(kMaxCallDepth + 1);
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
    s_.frames.push_back(Frame{func, fn.body_begin, 0, 0});
    s_.in_call = true;
    return run();
}

CallOutcome Interpreter::run() {
    const std::uint8_t* const code = m_.bytes.data();
    std::uint64_t* st = s_.stack.data();
    std::uint64_t* sp = st + s_.sp;
    std::uint64_t fuel = inst_.fuel_;
    Frame* fr = nullptr;
    const std::uint8_t* p = nullptr;
    std::uint64_t* locals = nullptr;
    std::uint32_t def = 0;  // defined-function index of the running frame
    // The running function's side table: per body byte, the block or
    // br_table there, and the blocks it indexes.
    const std::uint32_t* block_at = nullptr;
    const BlockInfo* blocks = nullptr;
    std::uint32_t body_begin = 0;
    std::uint8_t* mem = nullptr;
    std::uint64_t mem_size = 0;
    const std::uint32_t nimports = m_.imported_functions;

    auto load_frame = [&] {
        fr = &s_.frames.back();
        p = code + fr->pc;
        locals = st + fr->locals;
        def = fr->func - nimports;
        block_at = cm_.block_at[def].data();
        blocks = cm_.info.functions[def].blocks.data();
        body_begin = m_.functions[def].body_begin;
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
        s_.sp = static_cast<std::uint32_t>(sp - st);           \
        inst_.fuel_ = fuel;                                    \
        return OutOfFuel{required};                            \
    } while (0)

    // Branches to the label `depth` levels out, which is in this frame. A
    // loop's label is taken again exactly as its `loop` would push it, so a
    // branch that can pay that instruction's fuel goes straight to the body.
#define BRANCH(depth)                                                     \
    do {                                                                  \
        const std::size_t idx = s_.labels.size() - 1 - (depth);           \
        const Label lb = s_.labels[idx];                                  \
        if (lb.arity == 1) {                                              \
            st[lb.height] = sp[-1];                                       \
        } else if (lb.arity != 0) {                                       \
            std::memmove(st + lb.height, sp - lb.arity, lb.arity * 8);    \
        }                                                                 \
        sp = st + lb.height + lb.arity;                                   \
        if (lb.body != 0 && fuel != 0) {                                  \
            --fuel;                                                       \
            s_.labels.resize(idx + 1);                                    \
            p = code + lb.body;                                           \
        } else {                                                          \
            s_.labels.resize(idx);                                        \
            p = code + lb.target;                                         \
        }                                                                 \
    } while (0)

    std::uint32_t call_target = 0;
    bool tail = false;
    bool indirect = false;  // the table index was popped before do_call

    // Each opcode jumps straight to its handler, without a switch's range
    // check; an opcode the validator never lets through is illegal.
    static const void* const kJump[256] = {
        &&op_00, &&op_01, &&op_02, &&op_03, &&op_04, &&op_05, &&op_illegal, &&op_illegal,
        &&op_illegal, &&op_illegal, &&op_illegal, &&op_0B, &&op_0C, &&op_0D, &&op_0E, &&op_0F,
        &&op_10, &&op_11, &&op_12, &&op_13, &&op_illegal, &&op_illegal, &&op_illegal, &&op_illegal,
        &&op_illegal, &&op_illegal, &&op_1A, &&op_1B, &&op_1C, &&op_illegal, &&op_illegal, &&op_illegal,
        &&op_20, &&op_21, &&op_22, &&op_23, &&op_24, &&op_25, &&op_26, &&op_illegal,
        &&op_28, &&op_29, &&op_2A, &&op_2B, &&op_2C, &&op_2D, &&op_2E, &&op_2F,
        &&op_30, &&op_31, &&op_32, &&op_33, &&op_34, &&op_35, &&op_36, &&op_37,
        &&op_38, &&op_39, &&op_3A, &&op_3B, &&op_3C, &&op_3D, &&op_3E, &&op_3F,
        &&op_40, &&op_41, &&op_42, &&op_43, &&op_44, &&op_45, &&op_46, &&op_47,
        &&op_48, &&op_49, &&op_4A, &&op_4B, &&op_4C, &&op_4D, &&op_4E, &&op_4F,
        &&op_50, &&op_51, &&op_52, &&op_53, &&op_54, &&op_55, &&op_56, &&op_57,
        &&op_58, &&op_59, &&op_5A, &&op_5B, &&op_5C, &&op_5D, &&op_5E, &&op_5F,
        &&op_60, &&op_61, &&op_62, &&op_63, &&op_64, &&op_65, &&op_66, &&op_67,
        &&op_68, &&op_69, &&op_6A, &&op_6B, &&op_6C, &&op_6D, &&op_6E, &&op_6F,
        &&op_70, &&op_71, &&op_72, &&op_73, &&op_74, &&op_75, &&op_76, &&op_77,
        &&op_78, &&op_79, &&op_7A, &&op_7B, &&op_7C, &&op_7D, &&op_7E, &&op_7F,
        &&op_80, &&op_81, &&op_82, &&op_83, &&op_84, &&op_85, &&op_86, &&op_87,
        &&op_88, &&op_89, &&op_8A, &&op_8B, &&op_8C, &&op_8D, &&op_8E, &&op_8F,
        &&op_90, &&op_91, &&op_92, &&op_93, &&op_94, &&op_95, &&op_96, &&op_97,
        &&op_98, &&op_99, &&op_9A, &&op_9B, &&op_9C, &&op_9D, &&op_9E, &&op_9F,
        &&op_A0, &&op_A1, &&op_A2, &&op_A3, &&op_A4, &&op_A5, &&op_A6, &&op_A7,
        &&op_A8, &&op_A9, &&op_AA, &&op_AB, &&op_AC, &&op_AD, &&op_AE, &&op_AF,
        &&op_B0, &&op_B1, &&op_B2, &&op_B3, &&op_B4, &&op_B5, &&op_B6, &&op_B7,
        &&op_B8, &&op_B9, &&op_BA, &&op_BB, &&op_BC, &&op_BD, &&op_BE, &&op_BF,
        &&op_C0, &&op_C1, &&op_C2, &&op_C3, &&op_C4, &&op_illegal, &&op_illegal, &&op_illegal,
        &&op_illegal, &&op_illegal, &&op_illegal, &&op_illegal, &&op_illegal, &&op_illegal, &&op_illegal, &&op_illegal,
        &&op_D0, &&op_D1, &&op_D2, &&op_illegal, &&op_illegal, &&op_illegal, &&op_illegal, &&op_illegal,
        &&op_illegal, &&op_illegal, &&op_illegal, &&op_illegal, &&op_illegal, &&op_illegal, &&op_illegal, &&op_illegal,
        &&op_illegal, &&op_illegal, &&op_illegal, &&op_illegal, &&op_illegal, &&op_illegal, &&op_illegal, &&op_illegal,
        &&op_illegal, &&op_illegal, &&op_illegal, &&op_illegal, &&op_illegal, &&op_illegal, &&op_illegal, &&op_illegal,
        &&op_illegal, &&op_illegal, &&op_illegal, &&op_illegal, &&op_illegal, &&op_illegal, &&op_illegal, &&op_illegal,
        &&op_illegal, &&op_illegal, &&op_illegal, &&op_illegal, &&op_FC, &&op_illegal, &&op_illegal, &&op_illegal,
    };

    for (;;) {
        // One block without a branch before the jump: the fuel check picks
        // the handler of a stop instead.
        at = p;
        const std::uint8_t opc = *p++;
        const void* handler = fuel == 0 ? &&out_of_fuel : kJump[opc];
        --fuel;
        goto* handler;
        switch (opc) {
            case 0x00: op_00: TRAP("unreachable");
            case 0x01: op_01: break;
            case op::Block: op_02:
            case op::Loop: op_03:
            case op::If: op_04: {
                const std::int64_t bt = read_sleb(p);
                std::uint32_t np = 0, nr = 0;
                if (bt >= 0) {
                    const FuncType& t = m_.types[static_cast<std::size_t>(bt)];
                    np = static_cast<std::uint32_t>(t.params.size());
                    nr = static_cast<std::uint32_t>(t.results.size());
                } else if (bt != -0x40) {
                    nr = 1;
                }
                const BlockInfo& bi = blocks[block_at[static_cast<std::size_t>(at - code) - body_begin] - 1];
                if (opc == op::If) {
                    const bool cond = static_cast<std::uint32_t>(*--sp) != 0;
                    if (!cond) {
                        if (bi.else_pc == 0) {
                            p = code + bi.end_pc + 1;
                            break;
                        }
                        p = code + bi.else_pc + 1;
                    }
                }
                const auto height = static_cast<std::uint32_t>(sp - st) - np;
                if (opc == op::Loop)
                    s_.labels.push_back(
                        Label{static_cast<std::uint32_t>(at - code), height, np, static_cast<std::uint32_t>(p - code)});
                else
                    s_.labels.push_back(Label{bi.end_pc + 1, height, nr, 0});
                break;
            }
            case op::Else: op_05: {
                // End of the then-branch: its results are in place.
                const Label lb = s_.labels.back();
                s_.labels.pop_back();
                p = code + lb.target;
                break;
            }
            case op::End: op_0B:
                if (s_.labels.size() == fr->labels) goto do_return;
                s_.labels.pop_back();
                break;
            case op::Br: op_0C: {
                const std::uint32_t l = read_u32(p);
                if (s_.labels.size() - fr->labels <= l) goto do_return;
                BRANCH(l);
                break;
            }
            case op::BrIf: op_0D: {
                const std::uint32_t l = read_u32(p);
                if (static_cast<std::uint32_t>(*--sp) == 0) break;
                if (s_.labels.size() - fr->labels <= l) goto do_return;
                BRANCH(l);
                break;
            }
            case op::BrTable: op_0E: {
                const FunctionInfo& info = cm_.info.functions[def];
                const BranchTableInfo& bt =
                    info.branch_tables[block_at[static_cast<std::size_t>(at - code) - body_begin] - 1];
                const std::uint32_t i = static_cast<std::uint32_t>(*--sp);
                const std::uint32_t l = info.branch_labels[bt.first + std::min(i, bt.count)];
                if (s_.labels.size() - fr->labels <= l) goto do_return;
                BRANCH(l);
                break;
            }
            case op::Return: op_0F: goto do_return;
            case op::Call: op_10:
            case op::ReturnCall: op_12:
                call_target = read_u32(p);
                tail = opc == op::ReturnCall;
                indirect = false;
                goto do_call;
            case op::CallIndirect: op_11:
            case op::ReturnCallIndirect: op_13: {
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
            case op::Drop: op_1A: --sp; break;
            case op::Select: op_1B: {
                const std::uint32_t c = static_cast<std::uint32_t>(*--sp);
                --sp;
                if (c == 0) sp[-1] = sp[0];
                break;
            }
            case op::SelectTyped: op_1C: {
                read_u32(p);  // the count, always 1
                ++p;          // the type
                const std::uint32_t c = static_cast<std::uint32_t>(*--sp);
                --sp;
                if (c == 0) sp[-1] = sp[0];
                break;
            }
            case op::LocalGet: op_20: *sp++ = locals[read_u32(p)]; break;
            case op::LocalSet: op_21: locals[read_u32(p)] = *--sp; break;
            case op::LocalTee: op_22: locals[read_u32(p)] = sp[-1]; break;
            case op::GlobalGet: op_23: *sp++ = s_.globals[read_u32(p)]; break;
            case op::GlobalSet: op_24: s_.globals[read_u32(p)] = *--sp; break;
            case op::TableGet: op_25: {
                const Table& t = s_.tables[read_u32(p)];
                const std::uint32_t i = static_cast<std::uint32_t>(sp[-1]);
                if (i >= t.elems.size()) TRAP("out of bounds table access");
                sp[-1] = t.elems[i];
                break;
            }
            case op::TableSet: op_26: {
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
            case 0x28: op_28: LOAD(std::uint32_t, v)
            case 0x29: op_29: LOAD(std::uint64_t, v)
            case 0x2A: op_2A: LOAD(std::uint32_t, v)
            case 0x2B: op_2B: LOAD(std::uint64_t, v)
            case 0x2C: op_2C: LOAD(std::int8_t, std::uint32_t(std::int32_t(v)))
            case 0x2D: op_2D: LOAD(std::uint8_t, v)
            case 0x2E: op_2E: LOAD(std::int16_t, std::uint32_t(std::int32_t(v)))
            case 0x2F: op_2F: LOAD(std::uint16_t, v)
            case 0x30: op_30: LOAD(std::int8_t, std::uint64_t(std::int64_t(v)))
            case 0x31: op_31: LOAD(std::uint8_t, v)
            case 0x32: op_32: LOAD(std::int16_t, std::uint64_t(std::int64_t(v)))
            case 0x33: op_33: LOAD(std::uint16_t, v)
            case 0x34: op_34: LOAD(std::int32_t, std::uint64_t(std::int64_t(v)))
            case 0x35: op_35: LOAD(std::uint32_t, v)
            case 0x36: op_36: STORE(std::uint32_t, c)
            case 0x37: op_37: STORE(std::uint64_t, c)
            case 0x38: op_38: STORE(std::uint32_t, c)
            case 0x39: op_39: STORE(std::uint64_t, c)
            case 0x3A: op_3A: STORE(std::uint8_t, c)
            case 0x3B: op_3B: STORE(std::uint16_t, c)
            case 0x3C: op_3C: STORE(std::uint8_t, c)
            case 0x3D: op_3D: STORE(std::uint16_t, c)
            case 0x3E: op_3E: STORE(std::uint32_t, c)
            case op::MemorySize: op_3F:
                ++p;
                *sp++ = mem_size / kPageSize;
                break;
            case op::MemoryGrow: op_40: {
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
            case op::I32Const: op_41: *sp++ = static_cast<std::uint32_t>(static_cast<std::int32_t>(read_sleb(p))); break;
            case op::I64Const: op_42: *sp++ = static_cast<std::uint64_t>(read_sleb(p)); break;
            case op::F32Const: op_43: {
                std::uint32_t v;
                std::memcpy(&v, p, 4);
                p += 4;
                *sp++ = v;
                break;
            }
            case op::F64Const: op_44: {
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
            case 0x45: op_45: I32U(a == 0)
            case 0x46: op_46: I32B(a == b)
            case 0x47: op_47: I32B(a != b)
            case 0x48: op_48: I32B(S32(a) < S32(b))
            case 0x49: op_49: I32B(a < b)
            case 0x4A: op_4A: I32B(S32(a) > S32(b))
            case 0x4B: op_4B: I32B(a > b)
            case 0x4C: op_4C: I32B(S32(a) <= S32(b))
            case 0x4D: op_4D: I32B(a <= b)
            case 0x4E: op_4E: I32B(S32(a) >= S32(b))
            case 0x4F: op_4F: I32B(a >= b)
            case 0x50: op_50: I64U(a == 0 ? 1u : 0u)
            case 0x51: op_51: I64CMP(a == b)
            case 0x52: op_52: I64CMP(a != b)
            case 0x53: op_53: I64CMP(S64(a) < S64(b))
            case 0x54: op_54: I64CMP(a < b)
            case 0x55: op_55: I64CMP(S64(a) > S64(b))
            case 0x56: op_56: I64CMP(a > b)
            case 0x57: op_57: I64CMP(S64(a) <= S64(b))
            case 0x58: op_58: I64CMP(a <= b)
            case 0x59: op_59: I64CMP(S64(a) >= S64(b))
            case 0x5A: op_5A: I64CMP(a >= b)
            case 0x5B: op_5B: F32B(a == b ? 1u : 0u)
            case 0x5C: op_5C: F32B(a != b ? 1u : 0u)
            case 0x5D: op_5D: F32B(a < b ? 1u : 0u)
            case 0x5E: op_5E: F32B(a > b ? 1u : 0u)
            case 0x5F: op_5F: F32B(a <= b ? 1u : 0u)
            case 0x60: op_60: F32B(a >= b ? 1u : 0u)
            case 0x61: op_61: F64B(a == b ? 1u : 0u)
            case 0x62: op_62: F64B(a != b ? 1u : 0u)
            case 0x63: op_63: F64B(a < b ? 1u : 0u)
            case 0x64: op_64: F64B(a > b ? 1u : 0u)
            case 0x65: op_65: F64B(a <= b ? 1u : 0u)
            case 0x66: op_66: F64B(a >= b ? 1u : 0u)
            case 0x67: op_67: I32U(std::countl_zero(a))
            case 0x68: op_68: I32U(std::countr_zero(a))
            case 0x69: op_69: I32U(std::popcount(a))
            case 0x6A: op_6A: I32B(a + b)
            case 0x6B: op_6B: I32B(a - b)
            case 0x6C: op_6C: I32B(a * b)
            case 0x6D: op_6D: {
                const std::uint32_t b = static_cast<std::uint32_t>(sp[-1]);
                const std::uint32_t a = static_cast<std::uint32_t>(sp[-2]);
                if (b == 0) TRAP("integer divide by zero");
                if (a == 0x80000000u && b == 0xFFFFFFFFu) TRAP("integer overflow");
                --sp;
                sp[-1] = static_cast<std::uint32_t>(S32(a) / S32(b));
                break;
            }
            case 0x6E: op_6E: {
                const std::uint32_t b = static_cast<std::uint32_t>(sp[-1]);
                if (b == 0) TRAP("integer divide by zero");
                I32B(a / b)
            }
            case 0x6F: op_6F: {
                const std::uint32_t b = static_cast<std::uint32_t>(sp[-1]);
                if (b == 0) TRAP("integer divide by zero");
                I32B(b == 0xFFFFFFFFu ? 0u : std::uint32_t(S32(a) % S32(b)))
            }
            case 0x70: op_70: {
                const std::uint32_t b = static_cast<std::uint32_t>(sp[-1]);
                if (b == 0) TRAP("integer divide by zero");
                I32B(a % b)
            }
            case 0x71: op_71: I32B(a & b)
            case 0x72: op_72: I32B(a | b)
            case 0x73: op_73: I32B(a ^ b)
            case 0x74: op_74: I32B(a << (b & 31))
            case 0x75: op_75: I32B(S32(a) >> (b & 31))
            case 0x76: op_76: I32B(a >> (b & 31))
            case 0x77: op_77: I32B(std::rotl(a, int(b & 31)))
            case 0x78: op_78: I32B(std::rotr(a, int(b & 31)))
            case 0x79: op_79: I64U(std::countl_zero(a))
            case 0x7A: op_7A: I64U(std::countr_zero(a))
            case 0x7B: op_7B: I64U(std::popcount(a))
            case 0x7C: op_7C: I64B(a + b)
            case 0x7D: op_7D: I64B(a - b)
            case 0x7E: op_7E: I64B(a * b)
            case 0x7F: op_7F: {
                const std::uint64_t b = sp[-1];
                const std::uint64_t a = sp[-2];
                if (b == 0) TRAP("integer divide by zero");
                if (a == 0x8000000000000000ull && b == ~0ull) TRAP("integer overflow");
                --sp;
                sp[-1] = static_cast<std::uint64_t>(S64(a) / S64(b));
                break;
            }
            case 0x80: op_80: {
                if (sp[-1] == 0) TRAP("integer divide by zero");
                I64B(a / b)
            }
            case 0x81: op_81: {
                if (sp[-1] == 0) TRAP("integer divide by zero");
                I64B(b == ~0ull ? 0u : std::uint64_t(S64(a) % S64(b)))
            }
            case 0x82: op_82: {
                if (sp[-1] == 0) TRAP("integer divide by zero");
                I64B(a % b)
            }
            case 0x83: op_83: I64B(a & b)
            case 0x84: op_84: I64B(a | b)
            case 0x85: op_85: I64B(a ^ b)
            case 0x86: op_86: I64B(a << (b & 63))
            case 0x87: op_87: I64B(S64(a) >> (b & 63))
            case 0x88: op_88: I64B(a >> (b & 63))
            case 0x89: op_89: I64B(std::rotl(a, int(b & 63)))
            case 0x8A: op_8A: I64B(std::rotr(a, int(b & 63)))
            case 0x8B: op_8B: sp[-1] &= 0x7FFFFFFFu; break;
            case 0x8C: op_8C: sp[-1] ^= 0x80000000u; break;
            case 0x8D: op_8D: F32U(fops::canon(std::ceil(a)))
            case 0x8E: op_8E: F32U(fops::canon(std::floor(a)))
            case 0x8F: op_8F: F32U(fops::canon(std::trunc(a)))
            case 0x90: op_90: F32U(fops::canon(fops::nearest(a)))
            case 0x91: op_91: F32U(fops::canon(std::sqrt(a)))
            case 0x92: op_92: F32B(fops::canon(a + b))
            case 0x93: op_93: F32B(fops::canon(a - b))
            case 0x94: op_94: F32B(fops::canon(a * b))
            case 0x95: op_95: F32B(fops::canon(a / b))
            case 0x96: op_96: F32B(fops::canon(fops::fmin(a, b)))
            case 0x97: op_97: F32B(fops::canon(fops::fmax(a, b)))
            case 0x98: op_98: {
                const std::uint64_t b = *--sp;
                sp[-1] = (sp[-1] & 0x7FFFFFFFu) | (b & 0x80000000u);
                break;
            }
            case 0x99: op_99: sp[-1] &= 0x7FFFFFFFFFFFFFFFull; break;
            case 0x9A: op_9A: sp[-1] ^= 0x8000000000000000ull; break;
            case 0x9B: op_9B: F64U(fops::canon(std::ceil(a)))
            case 0x9C: op_9C: F64U(fops::canon(std::floor(a)))
            case 0x9D: op_9D: F64U(fops::canon(std::trunc(a)))
            case 0x9E: op_9E: F64U(fops::canon(fops::nearest(a)))
            case 0x9F: op_9F: F64U(fops::canon(std::sqrt(a)))
            case 0xA0: op_A0: F64B(fops::canon(a + b))
            case 0xA1: op_A1: F64B(fops::canon(a - b))
            case 0xA2: op_A2: F64B(fops::canon(a * b))
            case 0xA3: op_A3: F64B(fops::canon(a / b))
            case 0xA4: op_A4: F64B(fops::canon(fops::fmin(a, b)))
            case 0xA5: op_A5: F64B(fops::canon(fops::fmax(a, b)))
            case 0xA6: op_A6: {
                const std::uint64_t b = *--sp;
                sp[-1] = (sp[-1] & 0x7FFFFFFFFFFFFFFFull) | (b & 0x8000000000000000ull);
                break;
            }
            case 0xA7: op_A7: sp[-1] = static_cast<std::uint32_t>(sp[-1]); break;

#define TRUNC(F, load, lo_ok, hi_ok, T, U)                                  \
    {                                                                       \
        const F a = load(sp[-1]);                                           \
        if (std::isnan(a)) TRAP("invalid conversion to integer");           \
        if (!(lo_ok) || !(hi_ok)) TRAP("integer overflow");                 \
        sp[-1] = static_cast<U>(static_cast<T>(a));                         \
        break;                                                              \
    }
            case 0xA8: op_A8: TRUNC(float, f32, a >= -2147483648.0f, a < 2147483648.0f, std::int32_t, std::uint32_t)
            case 0xA9: op_A9: TRUNC(float, f32, a > -1.0f, a < 4294967296.0f, std::uint32_t, std::uint32_t)
            case 0xAA: op_AA: TRUNC(double, f64, a > -2147483649.0, a < 2147483648.0, std::int32_t, std::uint32_t)
            case 0xAB: op_AB: TRUNC(double, f64, a > -1.0, a < 4294967296.0, std::uint32_t, std::uint32_t)
            case 0xAC: op_AC: sp[-1] = static_cast<std::uint64_t>(S64(S32(std::uint32_t(sp[-1])))); break;
            case 0xAD: op_AD: sp[-1] = static_cast<std::uint32_t>(sp[-1]); break;
            case 0xAE: op_AE: TRUNC(float, f32, a >= -9223372036854775808.0f, a < 9223372036854775808.0f, std::int64_t, std::uint64_t)
            case 0xAF: op_AF: TRUNC(float, f32, a > -1.0f, a < 18446744073709551616.0f, std::uint64_t, std::uint64_t)
            case 0xB0: op_B0: TRUNC(double, f64, a >= -9223372036854775808.0, a < 9223372036854775808.0, std::int64_t, std::uint64_t)
            case 0xB1: op_B1: TRUNC(double, f64, a > -1.0, a < 18446744073709551616.0, std::uint64_t, std::uint64_t)
            case 0xB2: op_B2: sp[-1] = bits(static_cast<float>(S32(std::uint32_t(sp[-1])))); break;
            case 0xB3: op_B3: sp[-1] = bits(static_cast<float>(std::uint32_t(sp[-1]))); break;
            case 0xB4: op_B4: sp[-1] = bits(static_cast<float>(S64(sp[-1]))); break;
            case 0xB5: op_B5: sp[-1] = bits(static_cast<float>(sp[-1])); break;
            case 0xB6: op_B6: sp[-1] = fops::canon(static_cast<float>(f64(sp[-1]))); break;
            case 0xB7: op_B7: sp[-1] = bits(static_cast<double>(S32(std::uint32_t(sp[-1])))); break;
            case 0xB8: op_B8: sp[-1] = bits(static_cast<double>(std::uint32_t(sp[-1]))); break;
            case 0xB9: op_B9: sp[-1] = bits(static_cast<double>(S64(sp[-1]))); break;
            case 0xBA: op_BA: sp[-1] = bits(static_cast<double>(sp[-1])); break;
            case 0xBB: op_BB: sp[-1] = fops::canon(static_cast<double>(f32(sp[-1]))); break;
            case 0xBC: op_BC:  // reinterpretations keep the bits
            case 0xBD: op_BD:
            case 0xBE: op_BE:
            case 0xBF: op_BF: break;
            case 0xC0: op_C0: sp[-1] = static_cast<std::uint32_t>(S32(std::int8_t(sp[-1]))); break;
            case 0xC1: op_C1: sp[-1] = static_cast<std::uint32_t>(S32(std::int16_t(sp[-1]))); break;
            case 0xC2: op_C2: sp[-1] = static_cast<std::uint64_t>(S64(std::int8_t(sp[-1]))); break;
            case 0xC3: op_C3: sp[-1] = static_cast<std::uint64_t>(S64(std::int16_t(sp[-1]))); break;
            case 0xC4: op_C4: sp[-1] = static_cast<std::uint64_t>(S64(std::int32_t(sp[-1]))); break;
            case op::RefNull: op_D0: ++p; *sp++ = 0; break;
            case op::RefIsNull: op_D1: sp[-1] = sp[-1] == 0 ? 1u : 0u; break;
            case op::RefFunc: op_D2: *sp++ = std::uint64_t(read_u32(p)) + 1; break;
            case op::PrefixFC: op_FC: {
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
            default: op_illegal: TRAP("illegal opcode");
            out_of_fuel:
                fuel = 0;
                SUSPEND(1, 0);
        }
        continue;

    do_call : {
        const FuncType& t = m_.types[cm_.func_types[call_target]];
        const auto np = static_cast<std::uint32_t>(t.params.size());
        const auto nr = static_cast<std::uint32_t>(t.results.size());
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
            s_.sp = static_cast<std::uint32_t>(sp - st);
            inst_.fuel_ = fuel;
            Caller c(inst_);
            auto r = s_.host[call_target](c, std::span<const std::uint64_t>(args, np),
                                                std::span<std::uint64_t>(results_buf, nr));
            if (!r.ok()) {
                inst_.reset_call();
                return HostError{std::move(r).error()};
            }
            normalize(t.results, results_buf);
            std::memcpy(args, results_buf, nr * 8);
            sp = args + nr;
            if (tail) goto do_return;
            continue;
        }
        const std::uint32_t d = call_target - nimports;
        const Function& fn = m_.functions[d];
        const auto nl = static_cast<std::uint32_t>(fn.locals.size());
        const std::uint64_t locals_fuel = nl / kLocalsPerFuel;
        if (fuel < locals_fuel) {
            if (indirect) ++sp;
            SUSPEND(locals_fuel + 1, 1);
        }
        fuel -= locals_fuel;
        std::uint32_t base = static_cast<std::uint32_t>(sp - st) - np;
        std::size_t depth = s_.frames.size();
        if (tail) {
            std::memmove(locals, st + base, np * 8);
            base = fr->locals;
            --depth;
        } else if (depth >= kMaxCallDepth) {
            TRAP("call stack exhausted");
        }
        const std::uint64_t need = std::uint64_t(base) + np + nl + cm_.info.functions[d].max_operands +
                                   kFrameCells * (depth + 1);
        if (need > kStackCells) TRAP("call stack exhausted");
        if (need > s_.stack.size()) {
            // Growing moves the cells: everything held as a pointer into them
            // is taken again from its offset.
            const auto sp_at = sp - st;
            const auto locals_at = locals - st;
            s_.stack.resize(std::min<std::size_t>(kStackCells, std::max<std::size_t>(need, s_.stack.size() * 2)), 0);
            st = s_.stack.data();
            sp = st + sp_at;
            locals = st + locals_at;
        }
        std::memset(st + base + np, 0, std::size_t(nl) * 8);
        sp = st + base + np + nl;
        if (tail) {
            s_.labels.resize(fr->labels);
            fr->func = call_target;
        } else {
            fr->pc = static_cast<std::uint32_t>(p - code);
            s_.frames.push_back(Frame{call_target, 0, base, static_cast<std::uint32_t>(s_.labels.size())});
            fr = &s_.frames.back();
        }
        fr->pc = fn.body_begin;
        load_frame();
        continue;
    }

    do_return : {
        const auto nr = static_cast<std::uint32_t>(m_.types[cm_.func_types[fr->func]].results.size());
        std::memmove(locals, sp - nr, std::size_t(nr) * 8);
        sp = locals + nr;
        s_.labels.resize(fr->labels);
        s_.frames.pop_back();
        if (s_.frames.empty()) {
            inst_.fuel_ = fuel;
            std::vector<std::uint64_t> results(st, st + nr);
            inst_.reset_call();
            return Finished{std::move(results)};
        }
        load_frame();
        continue;
    }
    }
#undef TRAP
#undef SUSPEND
#undef BRANCH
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
