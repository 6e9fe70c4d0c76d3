/*
 * Checks a parsed WebAssembly module and returns side tables for its functions, or the first error
 * found. Module-wide counts are checked first, then a Context of index spaces is built from
 * imports and definitions, then constant expressions, exports and segments are checked against it.
 * After that, one FunctionValidator per defined function walks the body bytes, simulating operand
 * types and nested blocks without running anything. The order matters, because later stages index
 * Context and the module's types relying on checks made earlier. One shared Failure carries the
 * error text out through chains of false returns.
 */
#include "platform/wasm/validator.hpp"

#include <span>
#include <string>
#include <unordered_set>

#include "platform/wasm/limits.hpp"
#include "platform/wasm/opcodes.hpp"
#include "platform/wasm/reader.hpp"

namespace tovek::wasm {
namespace {

using Types = std::span<const ValType>;

// Storage for one-value block types, so a block signature is always a pair
// of spans.
constexpr ValType kSingle[] = {ValType::I32, ValType::I64, ValType::F32,
                               ValType::F64, ValType::FuncRef, ValType::ExternRef};
// The loop variable is a reference so that the returned span points into kSingle, which lives for
// the whole program. A span over the parameter t would dangle as soon as the function returned. A
// type missing from the table gives an empty span.
Types single(ValType t) {
    for (const ValType& s : kSingle)
        if (s == t) return Types(&s, 1);
    return {};
}

// Both spans are views: they point either into the module's type list or into kSingle, so a
// signature copies no types and must not outlive the module.
struct BlockSig {
    Types params;
    Types results;
};

// Context of the whole module: the index spaces as the code sees them.
struct Context {
    // Held by reference, so the module has to stay alive and unchanged while the context is in
    // use.
    const Module& m;
    // Imported functions come first, then defined ones. With 2 imports and 3 definitions the
    // indices run 0 to 4 and the first defined function is 2. The entries are range-checked
    // against the type list before they are stored, so users index m.types with them directly.
    std::vector<std::uint32_t> func_types;  // type index per function
    std::vector<TableType> tables;
    std::uint32_t memories = 0;
    std::vector<GlobalType> globals;
    // Indexed by element segment, so table.init can compare a segment's type with that of its
    // table.
    std::vector<ValType> elem_types;
    // Has the same length as func_types, so an index that passed func_index can be used here
    // without another check.
    std::vector<bool> refs;  // functions declared for ref.func
};

class Failure {
public:
    // Keeps the first message and ignores later ones, so the error closest to the cause survives.
    // It returns false so that a check can report and leave in one statement, as in return
    // f.set(...).
    bool set(std::string text) {
        if (!text_) text_ = std::move(text);
        return false;
    }
    const std::optional<std::string>& text() const { return text_; }

private:
    std::optional<std::string> text_;
};

// Passes a failure up one level and works only inside functions and lambdas returning bool. The
// do/while wrapper makes it a single statement, which lets it follow an if or for without braces.
#define CHECK(expr)                  \
    do {                             \
        if (!(expr)) return false;   \
    } while (0)

// Turns a reader result into the bool style used here: an error's message goes into Failure, and
// out is written only on success.
template <class T>
bool take(Failure& f, core::Result<T> r, T& out) {
    if (!r.ok()) return f.set(r.error().message());
    out = std::move(r).value();
    return true;
}

// Limits equal to the bound pass, and so does a minimum equal to the maximum. A missing maximum
// leaves only the minimum to check. For example, min 3 and max 2 is refused even when both are
// below the bound.
bool check_limits(Failure& f, const Limits& l, std::uint64_t bound, const char* what) {
    if (l.min > bound) return f.set(std::string(what) + " size must be at most " + std::to_string(bound));
    if (l.max) {
        if (*l.max > bound) return f.set(std::string(what) + " size must be at most " + std::to_string(bound));
        if (l.min > *l.max) return f.set("size minimum must not be greater than maximum");
    }
    return true;
}

// Runs the expression on a stack of types instead of values. For i32.const, i32.const, i32.add the
// stack goes [I32], [I32, I32], [I32], which passes when I32 is expected. An empty expression
// fails, because exactly one value has to remain at the end.
bool const_expr(Failure& f, const Context& c, std::span<const ConstOp> e, ValType expected) {
    std::vector<ValType> stack;
    for (const ConstOp& o : e) {
        switch (o.opcode) {
            case op::I32Const: stack.push_back(ValType::I32); break;
            case op::I64Const: stack.push_back(ValType::I64); break;
            case op::F32Const: stack.push_back(ValType::F32); break;
            case op::F64Const: stack.push_back(ValType::F64); break;
            case op::RefNull: stack.push_back(static_cast<ValType>(o.operand)); break;
            case op::RefFunc:
                if (o.operand >= c.func_types.size()) return f.set("unknown function " + std::to_string(o.operand));
                stack.push_back(ValType::FuncRef);
                break;
            case op::GlobalGet: {
                // Only imported globals are initialised before constant
                // expressions run.
                if (o.operand >= c.m.imported_globals) return f.set("unknown global " + std::to_string(o.operand));
                // The operand is below the imported count and imports were placed first in
                // globals, so this entry is an imported global.
                const GlobalType& g = c.globals[o.operand];
                // A mutable global could hold different values at different times, so it may not
                // take part in a constant.
                if (g.mut) return f.set("constant expression required");
                stack.push_back(g.type);
                break;
            }
            default: {
                const bool i32 = o.opcode == op::I32Add || o.opcode == op::I32Sub || o.opcode == op::I32Mul;
                const ValType t = i32 ? ValType::I32 : ValType::I64;
                if (stack.size() < 2 || stack[stack.size() - 1] != t || stack[stack.size() - 2] != t)
                    return f.set("type mismatch");
                // Both operands and the result have the same type, so dropping one entry equals
                // popping two and pushing one.
                stack.pop_back();
                break;
            }
        }
    }
    if (stack.size() != 1 || stack[0] != expected) return f.set("type mismatch");
    return true;
}

// Operand and control stacks of one function body, after the algorithm in
// the appendix of the core language definition.
class FunctionValidator {
public:
    // The type index is used unchecked here because build_context has already refused functions
    // with an unknown type. All arguments are kept as references, so they must outlive the
    // validator.
    FunctionValidator(Failure& f, const Context& c, const Function& fn, FunctionInfo& out)
        : f_(f), c_(c), fn_(fn), out_(out), type_(c.m.types[fn.type_index]) {}

    bool run() {
        Reader r(std::span<const std::uint8_t>(c_.m.bytes).subspan(fn_.body_begin, fn_.body_size),
                 fn_.body_begin);
        // The body is treated as one outer block whose end types are the function's results, so a
        // branch to the outermost label behaves like a return. The start types are empty because
        // parameters are reached as locals and do not sit on the operand stack.
        push_ctrl(op::Block, {}, type_.results, -1);
        // The end that closes the outer block empties ctrls_ and stops the loop. Inside the loop
        // there is therefore at least one frame, which pop and unreachable rely on when they call
        // back().
        while (!ctrls_.empty()) {
            if (r.at_end()) return f_.set("unexpected end of function");
            // Taken before the opcode byte is read, so recorded positions point at the instruction
            // itself and not at its immediates.
            const auto pc = static_cast<std::uint32_t>(r.offset());
            std::uint8_t opcode = 0;
            CHECK(take(f_, r.byte(), opcode));
            CHECK(instruction(r, opcode, pc));
        }
        // Bytes after the final end belong to no block, so they make the body invalid.
        if (!r.at_end()) return f_.set("operators remaining after end of function");
        return true;
    }

private:
    // One open block. While a frame is on top, vals_ never gets shorter than its height, so a
    // block cannot consume operands that belong to the code around it.
    struct Ctrl {
        std::uint8_t opcode;
        Types start;
        Types end;
        std::size_t height;
        bool unreachable;
        std::int64_t block;  // index in out_.blocks, -1 for the function
    };

    // Operands are added through this method alone, so updating the peak here is enough to make
    // max_operands the greatest depth reached in the simulation.
    void push(ValType t) {
        vals_.push_back(t);
        if (vals_.size() > out_.max_operands) out_.max_operands = static_cast<std::uint32_t>(vals_.size());
    }
    // At the frame's floor the result depends on reachability. Live code has run out of operands
    // and fails, while code after a branch or return may pop as many values as it likes, each
    // reported as Unknown.
    bool pop(ValType& out) {
        const Ctrl& top = ctrls_.back();
        if (vals_.size() == top.height) {
            if (top.unreachable) {
                out = ValType::Unknown;
                return true;
            }
            return f_.set("type mismatch");
        }
        out = vals_.back();
        vals_.pop_back();
        return true;
    }
    bool pop(ValType expect, ValType& actual) {
        CHECK(pop(actual));
        // Unknown on either side matches, so a value invented in unreachable code fits whatever
        // the instruction wants.
        if (actual != expect && actual != ValType::Unknown && expect != ValType::Unknown)
            return f_.set("type mismatch");
        return true;
    }
    bool pop_expect(ValType expect) {
        ValType a;
        return pop(expect, a);
    }
    void push_all(Types ts) {
        for (ValType t : ts) push(t);
    }
    // Goes from last to first because the rightmost type is on top of the stack. For [I32, I64],
    // the I64 is popped first.
    bool pop_all(Types ts) {
        for (std::size_t i = ts.size(); i-- > 0;) CHECK(pop_expect(ts[i]));
        return true;
    }
    // The height is recorded before the parameters are pushed, so they count as the new block's
    // own operands. Callers have to pop them from the enclosing block first, or they would be on
    // the stack twice.
    void push_ctrl(std::uint8_t opcode, Types in, Types out, std::int64_t block) {
        ctrls_.push_back(Ctrl{opcode, in, out, vals_.size(), false, block});
        push_all(in);
    }
    bool pop_ctrl(Ctrl& out) {
        if (ctrls_.empty()) return f_.set("unexpected end");
        out = ctrls_.back();
        // The frame is still on ctrls_ while its results are popped, so its height and unreachable
        // flag govern these pops. Values left above the height afterwards are an error, not
        // silently dropped.
        CHECK(pop_all(out.end));
        if (vals_.size() != out.height) return f_.set("type mismatch");
        ctrls_.pop_back();
        return true;
    }
    // A branch to a loop jumps back to its beginning and must supply the loop's parameters. A
    // branch to any other block leaves it and must supply its results.
    static Types label_types(const Ctrl& c) { return c.opcode == op::Loop ? c.start : c.end; }
    // Called after an instruction that never continues to the next one. The block's remaining
    // operands are discarded, and the flag lets pop supply Unknown values until the frame is
    // replaced or closed.
    void unreachable() {
        vals_.resize(ctrls_.back().height);
        ctrls_.back().unreachable = true;
    }
    // Labels count outwards from the innermost block. With three open frames, label 0 is index 2
    // and label 2 is index 0, the function itself. When record is given, the depth is appended to
    // it once it has passed the range check.
    bool label(Reader& r, Types& out, std::vector<std::uint32_t>* record = nullptr) {
        std::uint32_t l = 0;
        CHECK(take(f_, r.u32(), l));
        if (l >= ctrls_.size()) return f_.set("unknown label");
        if (record != nullptr) record->push_back(l);
        out = label_types(ctrls_[ctrls_.size() - 1 - l]);
        return true;
    }

    bool block_type(Reader& r, BlockSig& sig) {
        std::int64_t v = 0;
        // One signed number covers both forms: zero and above is a type index, and negative values
        // are the one-byte shorthands. Byte 0x7F, for example, decodes to -1 and means a single
        // i32 result.
        CHECK(take(f_, r.s33(), v));
        if (v >= 0) {
            if (static_cast<std::uint64_t>(v) >= c_.m.types.size()) return f_.set("unknown type");
            const FuncType& t = c_.m.types[static_cast<std::size_t>(v)];
            sig = BlockSig{t.params, t.results};
            return true;
        }
        // Shorthand blocks take no parameters, so both spans start empty and the cases fill in at
        // most one result.
        sig = {};
        switch (v) {
            case -0x40: return true;
            case -0x01: sig.results = single(ValType::I32); return true;
            case -0x02: sig.results = single(ValType::I64); return true;
            case -0x03: sig.results = single(ValType::F32); return true;
            case -0x04: sig.results = single(ValType::F64); return true;
            case -0x10: sig.results = single(ValType::FuncRef); return true;
            case -0x11: sig.results = single(ValType::ExternRef); return true;
            case -0x05: return f_.set("vector types not supported");
        }
        return f_.set("malformed block type");
    }

    bool func_index(Reader& r, std::uint32_t& idx) {
        CHECK(take(f_, r.u32(), idx));
        if (idx >= c_.func_types.size()) return f_.set("unknown function " + std::to_string(idx));
        return true;
    }
    bool table_index(Reader& r, std::uint32_t& idx) {
        CHECK(take(f_, r.u32(), idx));
        if (idx >= c_.tables.size()) return f_.set("unknown table " + std::to_string(idx));
        return true;
    }
    bool type_index(Reader& r, std::uint32_t& idx) {
        CHECK(take(f_, r.u32(), idx));
        if (idx >= c_.m.types.size()) return f_.set("unknown type");
        return true;
    }
    bool elem_index(Reader& r, std::uint32_t& idx) {
        CHECK(take(f_, r.u32(), idx));
        if (idx >= c_.elem_types.size()) return f_.set("unknown elem segment " + std::to_string(idx));
        return true;
    }
    bool data_index(Reader& r) {
        std::uint32_t idx = 0;
        CHECK(take(f_, r.u32(), idx));
        // The data section comes after the code section in the binary format, so the separate
        // count is what gives a limit to check against here.
        if (!c_.m.data_count) return f_.set("data count section required");
        if (idx >= *c_.m.data_count) return f_.set("unknown data segment " + std::to_string(idx));
        return true;
    }
    // The memory index byte of memory.size/grow/fill/copy/init: only the one
    // memory exists.
    bool memory_zero(Reader& r) {
        std::uint8_t b = 0;
        CHECK(take(f_, r.byte(), b));
        if (b != 0) return f_.set("zero byte expected");
        return need_memory();
    }
    bool need_memory() {
        if (c_.memories == 0) return f_.set("unknown memory 0");
        return true;
    }
    // Alignment is stored as a power of two. A 32-bit load has natural alignment 2, meaning 4
    // bytes, so an encoded 3 (8 bytes) is refused while 0, 1 and 2 pass. The offset has no type
    // rule, but it has to be read so that the reader ends up at the next instruction.
    bool memarg(Reader& r, unsigned natural_align) {
        std::uint32_t align = 0, offset = 0;
        CHECK(take(f_, r.u32(), align));
        if (align & 0x40) return f_.set("multiple memories not supported");
        CHECK(take(f_, r.u32(), offset));
        CHECK(need_memory());
        if (align > natural_align) return f_.set("alignment must not be larger than natural");
        return true;
    }

    bool unary(ValType in, ValType out) {
        CHECK(pop_expect(in));
        push(out);
        return true;
    }
    bool binary(ValType in, ValType out) {
        CHECK(pop_expect(in));
        CHECK(pop_expect(in));
        push(out);
        return true;
    }

    // Handles one instruction whose opcode byte is already consumed. Immediates are read in their
    // encoded order, since the reader only moves forward, and operands are popped in the reverse
    // of the order they were pushed.
    bool instruction(Reader& r, std::uint8_t opcode, std::uint32_t pc) {
        using V = ValType;
        switch (opcode) {
            case 0x00: unreachable(); return true;
            case 0x01: return true;
            case op::Block:
            case op::Loop:
            case op::If: {
                BlockSig sig;
                CHECK(block_type(r, sig));
                // The condition lies above the block's parameters, so it has to come off first.
                if (opcode == op::If) CHECK(pop_expect(V::I32));
                CHECK(pop_all(sig.params));
                // Entries are added in the order blocks open, nested ones included. The zeros are
                // placeholders: end_pc is filled when the block closes, and else_pc only if an
                // else turns up.
                out_.blocks.push_back(BlockInfo{pc, 0, 0});
                push_ctrl(opcode, sig.params, sig.results, static_cast<std::int64_t>(out_.blocks.size() - 1));
                return true;
            }
            case op::Else: {
                Ctrl c;
                if (ctrls_.empty() || ctrls_.back().opcode != op::If) return f_.set("else without if");
                // Closing the frame here proves that the first arm left exactly the declared
                // results.
                CHECK(pop_ctrl(c));
                out_.blocks[static_cast<std::size_t>(c.block)].else_pc = pc;
                // The second arm starts again from the same parameters and keeps the same blocks
                // entry, so the matching end fills in the record the if created. The frame's
                // opcode is now Else, which also makes a second else fail.
                push_ctrl(op::Else, c.start, c.end, c.block);
                return true;
            }
            case op::End: {
                Ctrl c;
                // Only an if that never met an else still carries the If opcode at this point, so
                // the comparison below skips frames that had both arms.
                CHECK(pop_ctrl(c));
                // An if without else passes its parameters through as results.
                if (c.opcode == op::If && !std::equal(c.start.begin(), c.start.end(), c.end.begin(), c.end.end()))
                    return f_.set("type mismatch");
                if (c.block >= 0) out_.blocks[static_cast<std::size_t>(c.block)].end_pc = pc;
                // The frame is gone, so the results now land among the operands of the enclosing
                // block.
                push_all(c.end);
                return true;
            }
            case op::Br: {
                Types ts;
                CHECK(label(r, ts));
                CHECK(pop_all(ts));
                unreachable();
                return true;
            }
            case op::BrIf: {
                Types ts;
                CHECK(label(r, ts));
                CHECK(pop_expect(V::I32));
                CHECK(pop_all(ts));
                // If the branch is not taken, execution goes on with the same operands, so they
                // are put back.
                push_all(ts);
                return true;
            }
            case op::BrTable: {
                std::uint32_t n = 0;
                CHECK(take(f_, r.count(1), n));
                std::vector<Types> targets;
                targets.reserve(n);
                // The entry stores where its labels start in the shared branch_labels list, so it
                // must be built before the labels are appended. The count n leaves out the
                // default, which is stored right after the others: a table with n = 2 adds three
                // labels.
                BranchTableInfo bt{pc, static_cast<std::uint32_t>(out_.branch_labels.size()), n};
                for (std::uint32_t i = 0; i < n; ++i) {
                    Types ts;
                    CHECK(label(r, ts, &out_.branch_labels));
                    targets.push_back(ts);
                }
                Types def;
                CHECK(label(r, def, &out_.branch_labels));
                out_.branch_tables.push_back(bt);
                CHECK(pop_expect(V::I32));
                for (Types ts : targets) {
                    if (ts.size() != def.size()) return f_.set("type mismatch");
                    // Check the operands against this label without consuming them.
                    std::vector<ValType> popped(ts.size());
                    for (std::size_t i = ts.size(); i-- > 0;) CHECK(pop(ts[i], popped[i]));
                    // The types actually popped go back, not the label's types, so an Unknown
                    // stays Unknown for the next target. In unreachable code, one target can then
                    // want i32 and another f64 without a false mismatch.
                    for (ValType t : popped) push(t);
                }
                CHECK(pop_all(def));
                unreachable();
                return true;
            }
            // The results must be on top of the current block's operands. Extra values beneath
            // them are allowed, since unreachable drops them.
            case op::Return:
                CHECK(pop_all(type_.results));
                unreachable();
                return true;
            case op::Call: {
                std::uint32_t f = 0;
                CHECK(func_index(r, f));
                const FuncType& t = c_.m.types[c_.func_types[f]];
                CHECK(pop_all(t.params));
                push_all(t.results);
                return true;
            }
            case op::CallIndirect:
            case op::ReturnCallIndirect: {
                std::uint32_t ti = 0, table = 0;
                CHECK(type_index(r, ti));
                CHECK(table_index(r, table));
                if (c_.tables[table].elem != V::FuncRef) return f_.set("type mismatch");
                const FuncType& t = c_.m.types[ti];
                // The table slot is pushed after the arguments, so it is popped before finish_call
                // takes the parameters.
                CHECK(pop_expect(V::I32));
                return finish_call(opcode == op::ReturnCallIndirect, t);
            }
            case op::ReturnCall: {
                std::uint32_t f = 0;
                CHECK(func_index(r, f));
                return finish_call(true, c_.m.types[c_.func_types[f]]);
            }
            case op::Drop: {
                ValType t;
                return pop(t);
            }
            case op::Select: {
                ValType t1, t2;
                CHECK(pop_expect(V::I32));
                CHECK(pop(t1));
                CHECK(pop(t2));
                // This form carries no type immediate and accepts only numeric operands.
                // References need the typed form.
                const bool num1 = is_num_type(t1) || t1 == V::Unknown;
                const bool num2 = is_num_type(t2) || t2 == V::Unknown;
                if (!num1 || !num2) return f_.set("type mismatch");
                if (t1 != t2 && t1 != V::Unknown && t2 != V::Unknown) return f_.set("type mismatch");
                // Prefers the known type of the two. If both are Unknown, the result stays
                // Unknown.
                push(t1 == V::Unknown ? t2 : t1);
                return true;
            }
            case op::SelectTyped: {
                std::uint32_t n = 0;
                CHECK(take(f_, r.u32(), n));
                if (n != 1) return f_.set("invalid result arity");
                std::uint8_t b = 0;
                CHECK(take(f_, r.byte(), b));
                const V t = static_cast<V>(b);
                if (!is_num_type(t) && !is_ref_type(t)) return f_.set("malformed value type");
                CHECK(pop_expect(V::I32));
                CHECK(pop_expect(t));
                CHECK(pop_expect(t));
                push(t);
                return true;
            }
            case op::LocalGet:
            case op::LocalSet:
            case op::LocalTee: {
                std::uint32_t x = 0;
                CHECK(take(f_, r.u32(), x));
                // The sum is done in 64 bits so that a large local count plus the parameters
                // cannot wrap around and let a bad index through.
                if (x >= type_.params.size() + std::uint64_t{fn_.local_count})
                    return f_.set("unknown local " + std::to_string(x));
                // Parameters take the lowest local indices. With 2 parameters, index 1 is a
                // parameter and index 3 is declared local 1.
                const V t = x < type_.params.size() ? type_.params[x]
                                                    : fn_.local_type(static_cast<std::uint32_t>(x - type_.params.size()));
                if (opcode == op::LocalGet) {
                    push(t);
                } else {
                    CHECK(pop_expect(t));
                    if (opcode == op::LocalTee) push(t);
                }
                return true;
            }
            case op::GlobalGet:
            case op::GlobalSet: {
                std::uint32_t x = 0;
                CHECK(take(f_, r.u32(), x));
                if (x >= c_.globals.size()) return f_.set("unknown global " + std::to_string(x));
                const GlobalType& g = c_.globals[x];
                if (opcode == op::GlobalGet) {
                    push(g.type);
                    return true;
                }
                // Reading is allowed for every global, so mutability matters only for a write.
                if (!g.mut) return f_.set("global is immutable");
                return pop_expect(g.type);
            }
            case op::TableGet: {
                std::uint32_t x = 0;
                CHECK(table_index(r, x));
                CHECK(pop_expect(V::I32));
                push(c_.tables[x].elem);
                return true;
            }
            // The value to store is on top and the slot index lies beneath it.
            case op::TableSet: {
                std::uint32_t x = 0;
                CHECK(table_index(r, x));
                CHECK(pop_expect(c_.tables[x].elem));
                return pop_expect(V::I32);
            }
            // In the loads and stores below, the number given to memarg is the power of two of the
            // access width, not of the value type. That is why an i64 load of a single byte has 0
            // while the full i64 load has 3.
            case 0x28: CHECK(memarg(r, 2)); return unary(V::I32, V::I32);
            case 0x29: CHECK(memarg(r, 3)); return unary(V::I32, V::I64);
            case 0x2A: CHECK(memarg(r, 2)); return unary(V::I32, V::F32);
            case 0x2B: CHECK(memarg(r, 3)); return unary(V::I32, V::F64);
            case 0x2C: case 0x2D: CHECK(memarg(r, 0)); return unary(V::I32, V::I32);
            case 0x2E: case 0x2F: CHECK(memarg(r, 1)); return unary(V::I32, V::I32);
            case 0x30: case 0x31: CHECK(memarg(r, 0)); return unary(V::I32, V::I64);
            case 0x32: case 0x33: CHECK(memarg(r, 1)); return unary(V::I32, V::I64);
            case 0x34: case 0x35: CHECK(memarg(r, 2)); return unary(V::I32, V::I64);
            case 0x36: CHECK(memarg(r, 2)); return store(V::I32);
            case 0x37: CHECK(memarg(r, 3)); return store(V::I64);
            case 0x38: CHECK(memarg(r, 2)); return store(V::F32);
            case 0x39: CHECK(memarg(r, 3)); return store(V::F64);
            case 0x3A: CHECK(memarg(r, 0)); return store(V::I32);
            case 0x3B: CHECK(memarg(r, 1)); return store(V::I32);
            case 0x3C: CHECK(memarg(r, 0)); return store(V::I64);
            case 0x3D: CHECK(memarg(r, 1)); return store(V::I64);
            case 0x3E: CHECK(memarg(r, 2)); return store(V::I64);
            case op::MemorySize:
                CHECK(memory_zero(r));
                push(V::I32);
                return true;
            case op::MemoryGrow: CHECK(memory_zero(r)); return unary(V::I32, V::I32);
            // The value of a constant does not affect typing. It is decoded to catch malformed
            // encodings and to move the reader past it.
            case op::I32Const: { std::int32_t v; CHECK(take(f_, r.s32(), v)); push(V::I32); return true; }
            case op::I64Const: { std::int64_t v; CHECK(take(f_, r.s64(), v)); push(V::I64); return true; }
            case op::F32Const: { std::uint32_t v; CHECK(take(f_, r.fixed32(), v)); push(V::F32); return true; }
            case op::F64Const: { std::uint64_t v; CHECK(take(f_, r.fixed64(), v)); push(V::F64); return true; }
            case op::RefNull: {
                std::uint8_t b = 0;
                CHECK(take(f_, r.byte(), b));
                const V t = static_cast<V>(b);
                if (!is_ref_type(t)) return f_.set("malformed reference type");
                push(t);
                return true;
            }
            case op::RefIsNull: {
                ValType t;
                CHECK(pop(t));
                if (!is_ref_type(t) && t != V::Unknown) return f_.set("type mismatch");
                push(V::I32);
                return true;
            }
            case op::RefFunc: {
                std::uint32_t f = 0;
                CHECK(func_index(r, f));
                if (!c_.refs[f]) return f_.set("undeclared function reference");
                push(V::FuncRef);
                return true;
            }
            case op::PrefixFC: return prefixed(r);
            default: break;
        }
        // numeric has no error path, so this range test is what keeps other opcodes from being
        // typed as arithmetic.
        if (opcode >= 0x45 && opcode <= 0xC4) return numeric(opcode);
        return f_.set("illegal opcode");
    }

    // The value is on top and the address is beneath it, so the value is checked first.
    bool store(ValType t) {
        CHECK(pop_expect(t));
        return pop_expect(ValType::I32);
    }

    bool finish_call(bool tail, const FuncType& t) {
        // A tail call hands the callee's results straight to this function's caller, so the two
        // result lists have to be identical.
        if (tail && t.results != type_.results) return f_.set("type mismatch");
        CHECK(pop_all(t.params));
        if (tail) {
            // Control does not come back from a tail call, so the code after it is treated like
            // code after a return.
            unreachable();
        } else {
            push_all(t.results);
        }
        return true;
    }

    bool three_i32() {
        CHECK(pop_expect(ValType::I32));
        CHECK(pop_expect(ValType::I32));
        return pop_expect(ValType::I32);
    }

    // The real opcode of this group is a u32 following the prefix byte. Sub-opcodes 0 to 7 are the
    // saturating float-to-integer conversions, where signed and unsigned variants share one
    // signature.
    bool prefixed(Reader& r) {
        using V = ValType;
        std::uint32_t sub = 0;
        CHECK(take(f_, r.u32(), sub));
        switch (sub) {
            case 0: return unary(V::F32, V::I32);
            case 1: return unary(V::F32, V::I32);
            case 2: return unary(V::F64, V::I32);
            case 3: return unary(V::F64, V::I32);
            case 4: return unary(V::F32, V::I64);
            case 5: return unary(V::F32, V::I64);
            case 6: return unary(V::F64, V::I64);
            case 7: return unary(V::F64, V::I64);
            case op::fc::MemoryInit:
                CHECK(data_index(r));
                CHECK(memory_zero(r));
                return three_i32();
            case op::fc::DataDrop: return data_index(r);
            case op::fc::MemoryCopy:
                CHECK(memory_zero(r));
                CHECK(memory_zero(r));
                return three_i32();
            case op::fc::MemoryFill:
                CHECK(memory_zero(r));
                return three_i32();
            case op::fc::TableInit: {
                std::uint32_t e = 0, t = 0;
                // The segment index is encoded before the table index. Swapping the two reads
                // would check each number against the wrong index space.
                CHECK(elem_index(r, e));
                CHECK(table_index(r, t));
                if (c_.elem_types[e] != c_.tables[t].elem) return f_.set("type mismatch");
                return three_i32();
            }
            case op::fc::ElemDrop: {
                std::uint32_t e = 0;
                return elem_index(r, e);
            }
            case op::fc::TableCopy: {
                std::uint32_t dst = 0, src = 0;
                // The destination table is encoded first, then the source.
                CHECK(table_index(r, dst));
                CHECK(table_index(r, src));
                if (c_.tables[dst].elem != c_.tables[src].elem) return f_.set("type mismatch");
                return three_i32();
            }
            case op::fc::TableGrow: {
                std::uint32_t x = 0;
                CHECK(table_index(r, x));
                // The number of new slots is on top and their initial value beneath it. The pushed
                // i32 is the instruction's result.
                CHECK(pop_expect(V::I32));
                CHECK(pop_expect(c_.tables[x].elem));
                push(V::I32);
                return true;
            }
            case op::fc::TableSize: {
                std::uint32_t x = 0;
                CHECK(table_index(r, x));
                push(V::I32);
                return true;
            }
            case op::fc::TableFill: {
                std::uint32_t x = 0;
                CHECK(table_index(r, x));
                // From the top down, the operands are the count, the fill value and the starting
                // slot.
                CHECK(pop_expect(V::I32));
                CHECK(pop_expect(c_.tables[x].elem));
                return pop_expect(V::I32);
            }
        }
        return f_.set("illegal opcode");
    }

    // Each test relies on the ones above it having failed, so the order of the lines is part of
    // the logic. Opcode 0x6A (i32.add) passes every bound up to 0x69 and stops at 0x78, giving two
    // i32 operands and an i32 result. Comparisons return i32 whatever their operand type.
    bool numeric(std::uint8_t o) {
        using V = ValType;
        if (o == 0x45) return unary(V::I32, V::I32);
        if (o <= 0x4F) return binary(V::I32, V::I32);
        if (o == 0x50) return unary(V::I64, V::I32);
        if (o <= 0x5A) return binary(V::I64, V::I32);
        if (o <= 0x60) return binary(V::F32, V::I32);
        if (o <= 0x66) return binary(V::F64, V::I32);
        if (o <= 0x69) return unary(V::I32, V::I32);
        if (o <= 0x78) return binary(V::I32, V::I32);
        if (o <= 0x7B) return unary(V::I64, V::I64);
        if (o <= 0x8A) return binary(V::I64, V::I64);
        if (o <= 0x91) return unary(V::F32, V::F32);
        if (o <= 0x98) return binary(V::F32, V::F32);
        if (o <= 0x9F) return unary(V::F64, V::F64);
        if (o <= 0xA6) return binary(V::F64, V::F64);
        switch (o) {
            case 0xA7: return unary(V::I64, V::I32);
            case 0xA8: case 0xA9: return unary(V::F32, V::I32);
            case 0xAA: case 0xAB: return unary(V::F64, V::I32);
            case 0xAC: case 0xAD: return unary(V::I32, V::I64);
            case 0xAE: case 0xAF: return unary(V::F32, V::I64);
            case 0xB0: case 0xB1: return unary(V::F64, V::I64);
            case 0xB2: case 0xB3: return unary(V::I32, V::F32);
            case 0xB4: case 0xB5: return unary(V::I64, V::F32);
            case 0xB6: return unary(V::F64, V::F32);
            case 0xB7: case 0xB8: return unary(V::I32, V::F64);
            case 0xB9: case 0xBA: return unary(V::I64, V::F64);
            case 0xBB: return unary(V::F32, V::F64);
            case 0xBC: return unary(V::F32, V::I32);
            case 0xBD: return unary(V::F64, V::I64);
            case 0xBE: return unary(V::I32, V::F32);
            case 0xBF: return unary(V::I64, V::F64);
            case 0xC0: case 0xC1: return unary(V::I32, V::I32);
            default: return unary(V::I64, V::I64);  // 0xC2..0xC4
        }
    }

    Failure& f_;
    const Context& c_;
    const Function& fn_;
    FunctionInfo& out_;
    const FuncType& type_;
    std::vector<ValType> vals_;
    std::vector<Ctrl> ctrls_;
};

bool module_limits(Failure& f, const Module& m) {
    for (const FuncType& t : m.types) {
        if (t.params.size() > kMaxParams) return f.set("function type has too many parameters");
        if (t.results.size() > kMaxResults) return f.set("function type has too many results");
    }
    // Imports count: they take the same engine resources as definitions.
    if (m.imported_globals + m.globals.size() > kMaxGlobals) return f.set("too many globals");
    if (m.imported_functions + m.functions.size() > kMaxFunctions) return f.set("too many functions");
    if (m.imported_tables + m.tables.size() > kMaxTables) return f.set("too many tables");
    if (m.imported_memories + m.memories.size() > kMaxMemories) return f.set("multiple memories not supported");
    if (m.elements.size() > kMaxElementSegments) return f.set("too many element segments");
    if (m.data.size() > kMaxDataSegments) return f.set("too many data segments");
    std::uint64_t total = 0;
    for (const Function& fn : m.functions) total += fn.entry_size;
    // Compares the total with minimum times count, which tests the average without a division.
    // Modules whose total is under the threshold are exempt, so small modules may have tiny
    // bodies.
    if (total >= kAverageBodyThreshold && total < kMinAverageBodySize * m.functions.size())
        return f.set("function bodies are too small on average");
    return true;
}

bool build_context(Failure& f, const Module& m, Context& c) {
    // Imports go in before definitions because they take the lowest indices in each index space.
    // Reversing this would shift every function, table and global index in the module.
    for (const Import& im : m.imports) {
        switch (im.kind) {
            case ExternKind::Func:
                if (im.type_index >= m.types.size()) return f.set("unknown type");
                c.func_types.push_back(im.type_index);
                break;
            case ExternKind::Table:
                CHECK(check_limits(f, im.table.limits, 0xFFFF'FFFFu, "table"));
                c.tables.push_back(im.table);
                break;
            case ExternKind::Memory:
                CHECK(check_limits(f, im.memory.limits, kMaxMemoryPages, "memory"));
                ++c.memories;
                break;
            case ExternKind::Global: c.globals.push_back(im.global); break;
        }
    }
    for (const Function& fn : m.functions) {
        if (fn.type_index >= m.types.size()) return f.set("unknown type");
        c.func_types.push_back(fn.type_index);
    }
    for (const TableType& t : m.tables) {
        CHECK(check_limits(f, t.limits, 0xFFFF'FFFFu, "table"));
        c.tables.push_back(t);
    }
    for (const MemoryType& mt : m.memories) {
        CHECK(check_limits(f, mt.limits, kMaxMemoryPages, "memory"));
        ++c.memories;
    }
    for (const Global& g : m.globals) c.globals.push_back(g.type);
    for (const ElementSegment& e : m.elements) c.elem_types.push_back(e.type);

    // Functions that ref.func may name: those referenced outside function
    // bodies (globals, element segments, exports).
    c.refs.assign(c.func_types.size(), false);
    // Out-of-range indices are skipped here without an error. module_parts runs next over the same
    // expressions and exports and reports them.
    auto mark = [&](std::span<const ConstOp> e) {
        for (const ConstOp& o : e)
            if (o.opcode == op::RefFunc && o.operand < c.refs.size()) c.refs[o.operand] = true;
    };
    for (const Global& g : m.globals) mark(g.init);
    for (const ElementSegment& e : m.elements)
        for (std::size_t i = 0; i < e.items.size(); ++i) mark(e.items[i]);
    for (const Export& e : m.exports)
        if (e.kind == ExternKind::Func && e.index < c.refs.size()) c.refs[e.index] = true;
    return true;
}

bool module_parts(Failure& f, const Context& c) {
    const Module& m = c.m;
    for (const Global& g : m.globals) CHECK(const_expr(f, c, g.init, g.type.type));
    std::unordered_set<std::string_view> names;
    for (const Export& e : m.exports) {
        // Starts at zero, so an index fails unless the export's kind supplies a real bound.
        std::size_t bound = 0;
        switch (e.kind) {
            case ExternKind::Func: bound = c.func_types.size(); break;
            case ExternKind::Table: bound = c.tables.size(); break;
            case ExternKind::Memory: bound = c.memories; break;
            case ExternKind::Global: bound = c.globals.size(); break;
        }
        if (e.index >= bound) return f.set(std::string("unknown ") + extern_kind_name(e.kind) + " " + std::to_string(e.index));
        if (!names.insert(e.name).second) return f.set("duplicate export name");
    }
    if (m.start) return f.set("start function not supported");
    for (const ElementSegment& e : m.elements) {
        // Only active segments name a table and an offset. The items are checked below for all
        // modes.
        if (e.mode == SegmentMode::Active) {
            if (e.table >= c.tables.size()) return f.set("unknown table " + std::to_string(e.table));
            if (c.tables[e.table].elem != e.type) return f.set("type mismatch");
            CHECK(const_expr(f, c, e.offset, ValType::I32));
        }
        for (std::size_t i = 0; i < e.items.size(); ++i) CHECK(const_expr(f, c, e.items[i], e.type));
    }
    for (const DataSegment& d : m.data) {
        if (d.mode != SegmentMode::Active) continue;
        if (c.memories == 0) return f.set("unknown memory 0");
        CHECK(const_expr(f, c, d.offset, ValType::I32));
    }
    return true;
}

}  // namespace

// On success, entry i of info.functions describes m.functions[i], so it counts defined functions
// only and is not offset by the imports.
core::Result<ModuleInfo> validate_module(const Module& m) {
    Failure f;
    // Initialised by position, so the values have to follow the order of the fields in Context.
    Context c{m, {}, {}, 0, {}, {}, {}};
    ModuleInfo info;
    // The lambda gives CHECK a function returning bool to leave from, while the outer function
    // returns a Result.
    const bool ok = [&] {
        CHECK(module_limits(f, m));
        CHECK(build_context(f, m, c));
        CHECK(module_parts(f, c));
        info.functions.resize(m.functions.size());
        for (std::size_t i = 0; i < m.functions.size(); ++i) {
            // A fresh validator per body starts with empty stacks, so nothing carries over from
            // one function to the next. The first invalid body ends the loop.
            FunctionValidator v(f, c, m.functions[i], info.functions[i]);
            CHECK(v.run());
        }
        return true;
    }();
    if (!ok) return core::fail(core::invalid_data(f.text().value_or("invalid module")));
    return info;
}

}  // namespace tovek::wasm
