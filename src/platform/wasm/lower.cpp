// Translation of validated function bodies into slots (lowered.hpp): one
// pass per body that follows the operand height, resolves each branch to its
// target slot and height, splits the body into fuel runs, and leaves out
// code no branch or fall-through reaches; then a pass that fuses common
// sequences within a run.

#include <cstring>
#include <limits>

#include "platform/wasm/immediates.hpp"
#include "platform/wasm/lowered.hpp"
#include "platform/wasm/module.hpp"
#include "platform/wasm/opcodes.hpp"

namespace tovek::wasm {

namespace {

using namespace ins;

// Refunds and pre counts are bytes: a run is split before it grows past this.
constexpr std::uint32_t kMaxRun = 250;
// Stands for "no slot": an if label with no jump left to patch, and in a br_table pair the marker
// for the function's own label, the ~0 the interpreter looks for.
constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

// The op of each simple opcode byte, and what it does to the operand height.
struct Simple {
    std::uint16_t op = 0;
    // Net change, pops and pushes together: select takes three operands and leaves one, so -2; a
    // load swaps an address for a value, so 0.
    std::int8_t effect = 0;
    bool traps = false;
    bool known = false;
};

// Built at compile time and indexed by opcode byte. Instructions that have their own case in
// Lowerer::function, such as the calls and locals, stay at the default entry here.
struct SimpleTable {
    Simple at[256];
    constexpr SimpleTable() {
        auto set = [this](std::uint8_t byte, Op op, int effect, bool traps = false) {
            at[byte] = Simple{op, static_cast<std::int8_t>(effect), traps, true};
        };
        set(0x1A, Drop, -1);
        set(0x1B, Select, -2);
        // Op values are computed by distance from I32Load, so the loads must stand in the op list
        // in opcode order: 0x35 is 13 past 0x28 and lands on I64Load32U. The stores and numeric
        // ranges below depend on the order in the same way.
        for (int b = 0x28; b <= 0x35; ++b) set(std::uint8_t(b), Op(I32Load + (b - 0x28)), 0, true);
        for (int b = 0x36; b <= 0x3E; ++b) set(std::uint8_t(b), Op(I32Store + (b - 0x36)), -2, true);
        set(0x3F, MemorySize, 1);
        set(0x40, MemoryGrow, 0, true);
        // Numeric instructions: unary ones keep the height, binary ones and
        // comparisons of two operands take one.
        for (int b = 0x45; b <= 0xC4; ++b) {
            // The tests of one operand (eqz), the bit counts, the one-operand float operations,
            // and from 0xA7 on the conversions and sign extensions.
            const bool unary = b == 0x45 || b == 0x50 || (b >= 0x67 && b <= 0x69) || (b >= 0x79 && b <= 0x7B) ||
                               (b >= 0x8B && b <= 0x91) || (b >= 0x99 && b <= 0x9F) || b >= 0xA7;
            // Integer division and remainder, and the float to integer truncations that are not
            // saturating. Only these numeric ops need a refund count for the rest of their run.
            const bool traps = (b >= 0x6D && b <= 0x70) || (b >= 0x7F && b <= 0x82) || (b >= 0xA8 && b <= 0xAB) ||
                               (b >= 0xAE && b <= 0xB1);
            if (b >= 0xBC && b <= 0xBF) continue;  // reinterpretations: no slot
            // The four skipped reinterpretations have no entry in the op list either, so bytes
            // after them shift down by four: 0xBB gives 118 (F64PromoteF32) and 0xC0 gives 119
            // (I32Extend8S).
            const int index = b < 0xBC ? b - 0x45 : b - 0x45 - 4;
            set(std::uint8_t(b), Op(I32Eqz + index), unary ? 0 : -1, traps);
        }
        set(0xD1, RefIsNull, 0);
    }
};
constexpr SimpleTable kSimple;

// Slots an op takes, with its extension slots.
std::uint32_t slot_count(const Insn& i) {
    // Must agree with the number of ext() calls made for each op. fuse() uses it to step over
    // extension slots, whose `op` may hold an arity that would otherwise be read as an op. A
    // BrTable with a = 2 has three pairs, so it takes 7 slots.
    switch (i.op) {
        case I64Const:
        case BrMove:
        case BrIfMove:
        case CallIndirect:
        case ReturnCallIndirect: return 2;
        case Bulk: return kBulkSlots;
        case BrTable: return 1 + 2 * (i.a + 1);
        default: return 1;
    }
}

// The fused forms of each i32 operation (lowered.hpp).
struct BinFusion {
    // Filled by position from the macro below. All fields have the same type, so the compiler
    // won't notice if the two orders drift apart.
    Op op, imm, local_imm, local_local, local_imm_set, local_local_set, set;
};
#define TOVEK_WASM_BIN_FUSION(name, expr)                                                               \
    BinFusion{I32##name, I32##name##Imm, LocalI32##name##Imm, LocalLocalI32##name, LocalI32##name##ImmSet, \
              LocalLocalI32##name##Set, I32##name##Set},
constexpr BinFusion kBinFusions[] = {TOVEK_WASM_BINOPS_I32(TOVEK_WASM_BIN_FUSION)};
#undef TOVEK_WASM_BIN_FUSION
struct CmpFusion {
    Op op, imm, local_imm, local_local, br_if, br_unless, local_imm_br_if, local_imm_br_unless, local_local_br_if,
        local_local_br_unless;
};
#define TOVEK_WASM_CMP_FUSION(name, expr)                                                                       \
    CmpFusion{I32##name, I32##name##Imm, LocalI32##name##Imm, LocalLocalI32##name, I32##name##BrIf,             \
              I32##name##BrUnless, LocalI32##name##ImmBrIf, LocalI32##name##ImmBrUnless, LocalLocalI32##name##BrIf, \
              LocalLocalI32##name##BrUnless},
constexpr CmpFusion kCmpFusions[] = {TOVEK_WASM_CMPS_I32(TOVEK_WASM_CMP_FUSION)};
#undef TOVEK_WASM_CMP_FUSION

// Null when `op` isn't one of the i32 operations that fuse; callers use that as the test. The list
// is short and searched only while compiling, so a linear scan does.
const BinFusion* bin_fusion(std::uint16_t op) {
    for (const BinFusion& f : kBinFusions)
        if (f.op == op) return &f;
    return nullptr;
}
const CmpFusion* cmp_fusion(std::uint16_t op) {
    for (const CmpFusion& f : kCmpFusions)
        if (f.op == op) return &f;
    return nullptr;
}

// Gives the first slot of each fusable sequence in code[begin, end) its
// fused op, longest sequence first. The sequences' slots are consecutive,
// so none of them is a Fuel slot or a branch target.
void fuse(std::vector<Insn>& code, std::size_t begin, std::size_t end) {
    // Reads past the function's end as Fuel, which is part of no sequence, so a match can't run
    // into slots outside the range.
    auto op_at = [&](std::size_t i) -> std::uint16_t { return i < end ? code[i].op : std::uint16_t{Fuel}; };
    std::size_t i = begin;
    while (i < end) {
        Insn& x = code[i];
        const std::uint16_t o1 = op_at(i + 1), o2 = op_at(i + 2), o3 = op_at(i + 3);
        std::size_t covered = 0;
        // Only the first slot's op changes; the constant, second local and destination stay in the
        // `a` of the slots behind it. For `local.get 0; i32.const 4; i32.add; local.set 1` the
        // first slot becomes LocalI32AddImmSet and four slots are covered.
        if (x.op == LocalGet && (o1 == I32Const || o1 == LocalGet)) {
            const bool imm = o1 == I32Const;
            if (const BinFusion* b = bin_fusion(o2)) {
                if (o3 == LocalSet) {
                    x.op = imm ? b->local_imm_set : b->local_local_set;
                    covered = 4;
                } else {
                    x.op = imm ? b->local_imm : b->local_local;
                    covered = 3;
                }
            } else if (const CmpFusion* c = cmp_fusion(o2)) {
                // Only the plain BrIf and BrUnless fuse. BrIfMove and BrIfReturn match neither
                // test, so the comparison before them is fused as a value and the branch keeps its
                // own dispatch.
                if (o3 == BrIf) {
                    x.op = imm ? c->local_imm_br_if : c->local_local_br_if;
                    covered = 4;
                } else if (o3 == BrUnless) {
                    x.op = imm ? c->local_imm_br_unless : c->local_local_br_unless;
                    covered = 4;
                } else {
                    x.op = imm ? c->local_imm : c->local_local;
                    covered = 3;
                }
            } else if (!imm) {
                // Taken when no operation follows the pair. The scan then goes on behind both:
                // `local.get a; local.get b; i32.const 1; i32.add` becomes LocalLocal and
                // I32AddImm.
                x.op = LocalLocal;
                covered = 2;
            }
        } else if (x.op == I32Const) {
            if (const BinFusion* b = bin_fusion(o1)) {
                x.op = b->imm;
                covered = 2;
            } else if (const CmpFusion* c = cmp_fusion(o1)) {
                x.op = c->imm;
                covered = 2;
            }
        } else if (o1 == LocalSet && bin_fusion(x.op) != nullptr) {
            x.op = bin_fusion(x.op)->set;
            covered = 2;
        } else if ((o1 == BrIf || o1 == BrUnless) && cmp_fusion(x.op) != nullptr) {
            const CmpFusion* c = cmp_fusion(x.op);
            x.op = o1 == BrIf ? c->br_if : c->br_unless;
            covered = 2;
        } else if (o1 == LocalSet && (x.op == I64Add || x.op == F64Add)) {
            x.op = x.op == I64Add ? I64AddSet : F64AddSet;
            covered = 2;
        }
        // The ops inside a sequence take one slot each, so `covered` is already a slot count. An
        // op left alone may have extension slots, which must be skipped with it.
        i += covered != 0 ? covered : slot_count(x);
    }
}

// One open label, kept on a stack with the function's own label at the bottom. Its height excludes
// the block's parameters, so both a branch's values and the block's results start at that cell.
struct Ctl {
    enum Kind : std::uint8_t { Func, Block, Loop, If } kind = Block;
    std::uint32_t height = 0;  // cell, from the frame's first local, where the label's values go
    std::uint32_t params = 0;
    std::uint32_t results = 0;
    std::uint32_t start = 0;            // a loop's run
    std::vector<std::uint32_t> fixups;  // slots whose `a` becomes the target after the end
    std::uint32_t unless = kNone;       // an if's jump past its then-branch
};

// Appends function after function to one vector, so slot indices, and with them branch targets,
// count from the start of the module's code. For each live instruction the order is count() first,
// then slot() or trapping(): count() may close the full run, and the slot has to land in the run
// that paid for it.
class Lowerer {
public:
    // Imported functions come before defined ones in WebAssembly's function index space, so the
    // two loops must run in this order for a call's immediate to index the list directly.
    Lowerer(const Module& m, std::vector<Insn>& out) : m_(m), out_(out) {
        for (const Import& im : m.imports)
            if (im.kind == ExternKind::Func) func_types_.push_back(im.type_index);
        for (const Function& f : m.functions) func_types_.push_back(f.type_index);
    }

    void function(const Function& f);

private:
    std::uint32_t here() const { return static_cast<std::uint32_t>(out_.size()); }
    void open_run() {
        // Taken before the push, so `run_` is the index of the Fuel slot itself. Its count is a
        // placeholder until close_run() knows the length.
        run_ = here();
        out_.push_back(Insn{Fuel, 0, 0, 0});
        n_ = 0;
    }
    void close_run() {
        // With three instructions waiting, the Nop gets `pre` 2 and pays for the third itself.
        // They were counted when read, so `n_` doesn't change. Without the Nop, stepping would
        // charge less than the Fuel slot does.
        if (pending_ != 0) {
            // The last slot-less instruction gets a slot of its own.
            --pending_;
            slot(Nop);
        }
        out_[run_].a = n_;
        // The refund depends on the run's final length, hence the wait until here: in a run of 5,
        // a trapping instruction in place 2 gets 3. The byte is wide enough because count() keeps
        // `n_` at or below kMaxRun.
        for (const auto& [s, ordinal] : traps_) out_[s].rest = static_cast<std::uint8_t>(n_ - ordinal);
        traps_.clear();
    }
    // After an instruction that branches, calls or can stop for fuel.
    void new_run() {
        close_run();
        open_run();
    }
    // Control may enter here: a new run, unless this one has nothing yet.
    void leader() {
        // An empty run already starts at `run_`, so it can serve as the target. Callers read
        // `run_` after this call, not before.
        if (n_ != 0) new_run();
    }
    // One more instruction in this run.
    void count() {
        if (n_ >= kMaxRun) new_run();
        ++n_;
    }
    std::uint32_t slot(std::uint16_t op, std::uint32_t a = 0) {
        out_.push_back(Insn{op, static_cast<std::uint8_t>(pending_), 0, a});
        pending_ = 0;
        return here() - 1;
    }
    std::uint32_t trapping(std::uint16_t op, std::uint32_t a = 0) {
        const std::uint32_t s = slot(op, a);
        // `n_` already includes this instruction, so places in the run start at 1.
        traps_.emplace_back(s, n_);
        return s;
    }
    // An extension slot: never dispatched, so its fields carry operands.
    void ext(std::uint32_t a, std::uint16_t b = 0) { out_.push_back(Insn{b, 0, 0, a}); }
    void slotless() {
        count();
        ++pending_;
    }
    void block_type(const std::uint8_t*& p, std::uint32_t& params, std::uint32_t& results) {
        // Read as a signed number: the byte 0x40 decodes to -0x40, a block without results; 0x7F
        // decodes to -1, a single value type and so one result; zero and up is an index into the
        // module's types.
        const std::int64_t bt = read_sleb(p);
        params = results = 0;
        if (bt >= 0) {
            const FuncType& t = m_.types[static_cast<std::size_t>(bt)];
            params = static_cast<std::uint32_t>(t.params.size());
            results = static_cast<std::uint32_t>(t.results.size());
        } else if (bt != -0x40) {
            results = 1;
        }
    }
    // A branch to the label `depth` levels out: `plain` when no operand
    // moves, `move` with the label's arity and height, `ret` for the
    // function's own label.
    void branch(std::uint32_t depth, Op plain, Op move, Op ret) {
        // Depth 0 is the innermost label, at the back of the stack. Validation has made sure the
        // depth is in range.
        Ctl& c = ctl_[ctl_.size() - 1 - depth];
        if (c.kind == Ctl::Func) {
            slot(ret, c.results);
            return;
        }
        // A branch to a loop goes back to its start and carries the loop's parameters; a branch to
        // any other block leaves it and carries the results.
        const std::uint32_t arity = c.kind == Ctl::Loop ? c.params : c.results;
        std::uint32_t s;
        // The values already lie where the label wants them when nothing sits beneath them. With
        // label height 3 and arity 1, an operand height of 4 needs no move; at 6 the value has to
        // go from cell 5 down to cell 3. `h_` must no longer include the branch's condition.
        if (h_ - arity == c.height) {
            s = slot(plain);
        } else {
            s = slot(move);
            ext(c.height, static_cast<std::uint16_t>(arity));
        }
        target(c, s);
    }
    void target(Ctl& c, std::uint32_t s) {
        // A loop's start is known already. Other labels lie ahead, so the slot is noted and
        // patched at their end.
        if (c.kind == Ctl::Loop) out_[s].a = c.start;
        else c.fixups.push_back(s);
    }
    void call_effect(std::uint32_t type) {
        const FuncType& t = m_.types[type];
        h_ = h_ - static_cast<std::uint32_t>(t.params.size()) + static_cast<std::uint32_t>(t.results.size());
    }
    const Module& m_;
    std::vector<Insn>& out_;
    std::vector<std::uint32_t> func_types_;  // type index per function index
    std::uint32_t run_ = 0;      // the running run's Fuel slot
    std::uint32_t n_ = 0;        // instructions in it
    std::uint32_t pending_ = 0;  // slot-less instructions waiting for a slot
    std::vector<std::pair<std::uint32_t, std::uint32_t>> traps_;  // slot, its instruction's place in the run
    std::uint32_t h_ = 0;
    std::vector<Ctl> ctl_;
};

// Makes one pass over a validated body and so checks neither bounds nor types. While `live` is
// false it emits nothing but still decodes, since the bytes must be read in step to find the end
// or else where code can be reached again. Labels and height are reset for each function.
void Lowerer::function(const Function& f) {
    const FuncType& t = m_.types[f.type_index];
    const std::uint8_t* p = m_.bytes.data() + f.body_begin;
    ctl_.clear();
    // Heights count from the frame's first local, so operands start behind parameters and locals:
    // with 2 parameters and 3 locals the first operand is cell 5.
    h_ = static_cast<std::uint32_t>(t.params.size() + f.local_count);
    ctl_.push_back(Ctl{Ctl::Func, 0, 0, static_cast<std::uint32_t>(t.results.size()), 0, {}, kNone});
    pending_ = 0;
    open_run();
    bool live = true;
    std::uint32_t dead_depth = 0;  // blocks opened in unreached code
    while (!ctl_.empty()) {
        const std::uint8_t opc = *p++;
        if (!live) {
            // Unreached code: only its nesting matters, and where it ends.
            switch (opc) {
                case op::Block:
                case op::Loop:
                // Blocks opened in dead code never get a Ctl, so their else and end must be
                // matched by this counter. If it missed one, an inner end would close a live
                // label.
                case op::If: read_sleb(p); ++dead_depth; continue;
                case op::Else:
                case op::End:
                    if (dead_depth != 0) {
                        if (opc == op::End) --dead_depth;
                        continue;
                    }
                    // This else or end belongs to the innermost label on the stack, so it goes on
                    // to the main switch, which makes the code live again.
                    break;
                default: break;
            }
        }
        // Dead instructions come here too. Cases with immediates read them before they test
        // `live`; testing first would leave `p` in the middle of an instruction.
        switch (opc) {
            case op::Unreachable:
                if (!live) break;
                count();
                trapping(Unreachable);
                new_run();
                live = false;
                break;
            case op::Nop:
                if (live) slotless();
                break;
            case op::Block:
            case op::Loop: {
                Ctl c;
                c.kind = opc == op::Block ? Ctl::Block : Ctl::Loop;
                block_type(p, c.params, c.results);
                if (!live) break;
                // The run must start before the loop instruction is counted, so that `start` below
                // names a run that includes it. Each branch back then pays for the loop
                // instruction again.
                if (c.kind == Ctl::Loop) leader();
                slotless();
                c.height = h_ - c.params;
                c.start = run_;
                ctl_.push_back(std::move(c));
                break;
            }
            case op::If: {
                Ctl c;
                c.kind = Ctl::If;
                block_type(p, c.params, c.results);
                if (!live) break;
                count();
                // The condition is popped before the height is taken, else the label would sit one
                // cell too high.
                --h_;
                c.unless = slot(BrUnless);
                c.height = h_ - c.params;
                new_run();
                ctl_.push_back(std::move(c));
                break;
            }
            case op::Else: {
                Ctl& c = ctl_.back();
                if (live) {
                    count();
                    // The then-branch jumps over the else-branch. A plain Jump is enough: a valid
                    // branch that falls through has exactly its results above the label's height.
                    c.fixups.push_back(slot(Jump));
                    new_run();
                }
                leader();
                out_[c.unless].a = run_;
                // Cleared so that the end doesn't patch the if's jump a second time and send it
                // past the else-branch.
                c.unless = kNone;
                // The else-branch starts with the same operands as the then-branch did, whatever
                // that one left behind.
                h_ = c.height + c.params;
                live = true;
                break;
            }
            case op::End: {
                Ctl& c = ctl_.back();
                if (c.kind == Ctl::Func) {
                    if (live) {
                        count();
                        slot(Return, c.results);
                    }
                    close_run();
                    ctl_.pop_back();
                    break;
                }
                // Counted into the run that falls through, before a new run is opened for those
                // who branch here; they don't pay for the end.
                if (live) slotless();
                // Taken from the label, because after dead code `h_` still holds the height at the
                // point where the code went dead.
                h_ = c.height + c.results;
                // An end nobody jumps to doesn't split the run, so sequences may fuse across it.
                // An if without an else still has its `unless` here, and its false case lands
                // behind the end.
                if (!c.fixups.empty() || c.unless != kNone) {
                    leader();
                    for (const std::uint32_t s : c.fixups) out_[s].a = run_;
                    if (c.unless != kNone) out_[c.unless].a = run_;
                }
                live = true;
                ctl_.pop_back();
                break;
            }
            case op::Br:
            case op::BrIf: {
                const std::uint32_t depth = read_u32(p);
                if (!live) break;
                count();
                if (opc == op::Br) {
                    branch(depth, Jump, BrMove, Return);
                    live = false;
                } else {
                    // The condition goes first, as branch() compares the height of the carried
                    // values alone.
                    --h_;
                    branch(depth, BrIf, BrIfMove, BrIfReturn);
                }
                new_run();
                break;
            }
            case op::BrTable: {
                const std::uint32_t n = read_u32(p);
                // The extra entry is the default label, which the format puts last.
                std::vector<std::uint32_t> depths(n + 1);
                for (auto& d : depths) d = read_u32(p);
                if (!live) break;
                count();
                --h_;
                slot(BrTable, n);
                for (const std::uint32_t d : depths) {
                    Ctl& c = ctl_[ctl_.size() - 1 - d];
                    if (c.kind == Ctl::Func) {
                        // Stands in for a target, as returning has no slot to jump to.
                        ext(kNone, 0);
                        ext(c.results);
                        continue;
                    }
                    const std::uint32_t arity = c.kind == Ctl::Loop ? c.params : c.results;
                    ext(0, static_cast<std::uint16_t>(arity));
                    // The target belongs in the extension slot just pushed, not in the BrTable
                    // slot, so that is the index to patch.
                    target(c, here() - 1);
                    ext(c.height);
                }
                new_run();
                live = false;
                break;
            }
            case op::Return:
                if (!live) break;
                count();
                slot(Return, ctl_.front().results);
                new_run();
                live = false;
                break;
            case op::Call:
            case op::ReturnCall: {
                const std::uint32_t f = read_u32(p);
                if (!live) break;
                count();
                slot(opc == op::Call ? Call : ReturnCall, f);
                call_effect(func_types_[f]);
                new_run();
                // A tail call doesn't come back to this function, so what follows it is dead.
                live = opc == op::Call;
                break;
            }
            case op::CallIndirect:
            case op::ReturnCallIndirect: {
                const std::uint32_t type = read_u32(p);
                const std::uint32_t table = read_u32(p);
                if (!live) break;
                count();
                slot(opc == op::CallIndirect ? CallIndirect : ReturnCallIndirect, type);
                ext(table);
                // The table index lies above the arguments and is popped before the callee's type
                // is applied.
                --h_;
                call_effect(type);
                new_run();
                live = opc == op::CallIndirect;
                break;
            }
            case op::SelectTyped:
                // Skips the type vector: its length, then one type byte. The type doesn't matter
                // here, so both forms of select share an op.
                read_u32(p);
                ++p;
                if (!live) break;
                count();
                slot(Select);
                h_ -= 2;
                break;
            case op::LocalGet:
            case op::LocalSet:
            case op::LocalTee:
            case op::GlobalGet:
            case op::GlobalSet: {
                const std::uint32_t i = read_u32(p);
                if (!live) break;
                count();
                // Relies on these five standing in the same order in the op list as in the
                // opcodes.
                slot(static_cast<std::uint16_t>(LocalGet + (opc - op::LocalGet)), i);
                if (opc == op::LocalGet || opc == op::GlobalGet) ++h_;
                else if (opc != op::LocalTee) --h_;
                break;
            }
            case op::TableGet:
            case op::TableSet: {
                const std::uint32_t i = read_u32(p);
                if (!live) break;
                count();
                trapping(opc == op::TableGet ? TableGet : TableSet, i);
                if (opc == op::TableSet) h_ -= 2;
                break;
            }
            case op::I32Const:
            case op::F32Const: {
                std::uint32_t v;
                if (opc == op::I32Const) {
                    v = read_s32(p);
                } else {
                    // Copied as raw bits, since the immediate may be unaligned and a NaN must keep
                    // its payload. A cell holds only bits, so f32 constants share I32Const.
                    std::memcpy(&v, p, 4);
                    p += 4;
                }
                if (!live) break;
                count();
                slot(I32Const, v);
                ++h_;
                break;
            }
            case op::I64Const:
            case op::F64Const: {
                std::uint64_t v;
                if (opc == op::I64Const) {
                    v = static_cast<std::uint64_t>(read_sleb(p));
                } else {
                    std::memcpy(&v, p, 8);
                    p += 8;
                }
                if (!live) break;
                count();
                // A slot's `a` has 32 bits, so the value is split: -1 gives 0xFFFFFFFF here and
                // again in the extension slot.
                slot(I64Const, static_cast<std::uint32_t>(v));
                ext(static_cast<std::uint32_t>(v >> 32));
                ++h_;
                break;
            }
            case op::RefNull:
                ++p;
                if (!live) break;
                count();
                // A null reference is the cell value 0, so the type byte skipped above isn't
                // needed.
                slot(I32Const, 0);
                ++h_;
                break;
            case op::RefFunc: {
                const std::uint32_t i = read_u32(p);
                if (!live) break;
                count();
                slot(RefFunc, i);
                ++h_;
                break;
            }
            case op::PrefixFC: {
                const std::uint32_t sub = read_u32(p);
                std::uint32_t imm1 = 0, imm2 = 0;
                int effect = 0;
                switch (sub) {
                    // The byte skipped after the segment index is the memory index, which carries
                    // no choice with one memory at most. The same goes for the two bytes of
                    // memory.copy and the one of memory.fill.
                    case op::fc::MemoryInit: imm1 = read_u32(p); ++p; effect = -3; break;
                    case op::fc::DataDrop:
                    case op::fc::ElemDrop: imm1 = read_u32(p); break;
                    case op::fc::MemoryCopy: p += 2; effect = -3; break;
                    case op::fc::MemoryFill: ++p; effect = -3; break;
                    case op::fc::TableInit:
                    case op::fc::TableCopy: imm1 = read_u32(p); imm2 = read_u32(p); effect = -3; break;
                    // Takes the initial value and the count, and leaves one result.
                    case op::fc::TableGrow: imm1 = read_u32(p); effect = -1; break;
                    case op::fc::TableSize: imm1 = read_u32(p); effect = 1; break;
                    case op::fc::TableFill: imm1 = read_u32(p); effect = -3; break;
                    default: break;  // saturating truncations
                }
                if (!live) break;
                count();
                // Sub-opcodes 0 to 7, in the order of the op list. They replace one operand by one
                // result and don't trap, so they need neither a height change nor a refund.
                if (sub < op::fc::MemoryInit) {
                    slot(static_cast<std::uint16_t>(I32TruncSatF32S + sub));
                    break;
                }
                // Bulk steps can stop for fuel half way: each ends its run.
                slot(Bulk, sub);
                // Both slots are written even when the instruction has no immediates, so that a
                // Bulk always spans kBulkSlots.
                ext(imm1);
                ext(imm2);
                h_ = static_cast<std::uint32_t>(static_cast<std::int64_t>(h_) + effect);
                new_run();
                break;
            }
            default: {
                if (opc >= 0xBC && opc <= 0xBF) {  // reinterpretations keep the bits
                    if (live) slotless();
                    break;
                }
                if (!live) {
                    // Memory instructions carry an alignment and an offset;
                    // memory.size and memory.grow a zero byte.
                    if (opc >= 0x28 && opc <= 0x3E) {
                        read_u32(p);
                        read_u32(p);
                    } else if (opc == op::MemorySize || opc == op::MemoryGrow) {
                        ++p;
                    }
                    break;
                }
                const Simple& s = kSimple.at[opc];
                std::uint32_t a = 0;
                if (opc >= 0x28 && opc <= 0x3E) {
                    // The alignment is only a hint in WebAssembly and is dropped; the offset is
                    // kept in the slot.
                    read_u32(p);
                    a = read_u32(p);
                } else if (opc == op::MemorySize || opc == op::MemoryGrow) {
                    ++p;
                }
                count();
                if (s.traps) trapping(s.op, a);
                else slot(s.op, a);
                h_ = static_cast<std::uint32_t>(static_cast<std::int64_t>(h_) + s.effect);
                break;
            }
        }
    }
}

}  // namespace

// Expects a validated module. `entry` runs parallel to m.functions, so an index into it excludes
// the imports.
LoweredCode lower_module(const Module& m) {
    LoweredCode lc;
    Lowerer lowerer(m, lc.code);
    for (const Function& f : m.functions) {
        const std::size_t begin = lc.code.size();
        // Noted before translation, so it names the Fuel slot that heads the function's first run.
        lc.entry.push_back(static_cast<std::uint32_t>(begin));
        lowerer.function(f);
        // Runs once all branch targets are patched. Fusing rewrites ops in place and removes no
        // slot, so targets and entries stay valid.
        fuse(lc.code, begin, lc.code.size());
    }
    return lc;
}

}  // namespace tovek::wasm
