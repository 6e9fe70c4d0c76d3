/*
 * Turns a binary module into a Module in one forward pass: the header, then each section through a
 * Reader confined to that section's bytes, then the counts that two sections must agree on. Free
 * functions read the pieces that several sections share, such as types, limits and constant
 * expressions. Decoder carries the function section's type indices forward to the code section,
 * which is why section order matters. The first failure ends the decode, so a caller gets either a
 * complete Module or an error.
 */
#include "platform/wasm/decoder.hpp"

#include <string>
#include <utility>
#include <vector>

#include "platform/wasm/opcodes.hpp"
#include "platform/wasm/reader.hpp"

namespace tovek::wasm {
namespace {

using core::fail;
using core::ok_unit;
using core::Unit;
using Status = core::Result<Unit>;

// Declared locals of one function; a frame with more could never fit the
// interpreter's value stack, and the cap keeps compile work bounded.
constexpr std::uint64_t kMaxLocals = 50'000;

// The byte is cast unchanged, so the ValType enumerators must keep the binary format's codes.
// Vector types are recognised only to give them a message of their own.
Result<ValType> read_val_type(Reader& r) {
    TOVEK_TRY(const std::uint8_t b, r.byte());
    switch (b) {
        case 0x7F: case 0x7E: case 0x7D: case 0x7C: case 0x70: case 0x6F:
            return static_cast<ValType>(b);
        case 0x7B: return fail(malformed("vector types not supported"));
        default: return fail(malformed("malformed value type"));
    }
}

Result<ValType> read_ref_type(Reader& r) {
    TOVEK_TRY(const std::uint8_t b, r.byte());
    if (b == 0x70 || b == 0x6F) return static_cast<ValType>(b);
    return fail(malformed("malformed reference type"));
}

// Flag 1 says that a maximum follows the minimum: bytes 00 01 give min 1 and no maximum, 01 01 02
// give min 1 and max 2. Flags 2 to 7 are refused with messages that name the feature.
Result<Limits> read_limits(Reader& r) {
    TOVEK_TRY(const std::uint8_t flag, r.byte());
    if (flag == 0x02 || flag == 0x03) return fail(malformed("shared memories not supported"));
    if (flag >= 0x04 && flag <= 0x07) return fail(malformed("64-bit memories not supported"));
    if (flag > 0x01) return fail(malformed("malformed limits flags"));
    Limits l;
    TOVEK_TRY(l.min, r.u32());
    if (flag == 0x01) {
        TOVEK_TRY(const std::uint32_t max, r.u32());
        l.max = max;
    }
    return l;
}

Result<TableType> read_table_type(Reader& r) {
    TableType t;
    // The element type stands before the limits in the binary, so these two reads cannot be
    // swapped.
    TOVEK_TRY(t.elem, read_ref_type(r));
    TOVEK_TRY(t.limits, read_limits(r));
    return t;
}

Result<GlobalType> read_global_type(Reader& r) {
    GlobalType g;
    TOVEK_TRY(g.type, read_val_type(r));
    TOVEK_TRY(const std::uint8_t m, r.byte());
    if (m > 1) return fail(malformed("malformed mutability"));
    g.mut = m == 1;
    return g;
}

// Reads a constant expression up to and including its `end`. Only the
// instructions allowed in constant expressions are decoded; anything else is
// refused here (the validator then checks types and indices).
Result<ConstExpr> read_const_expr(Reader& r) {
    ConstExpr e;
    for (;;) {
        TOVEK_TRY(const std::uint8_t op, r.byte());
        ConstOp c{op, 0};
        switch (op) {
            // The end marker is not stored, so an expression made of nothing else comes back
            // empty.
            case op::End: return e;
            case op::I32Const: {
                TOVEK_TRY(const std::int32_t v, r.s32());
                // Going through the unsigned type of the same width leaves the upper half clear:
                // -1 is kept as 0x00000000FFFFFFFF, not sign-extended to 64 bits.
                c.operand = static_cast<std::uint32_t>(v);
                break;
            }
            case op::I64Const: {
                TOVEK_TRY(const std::int64_t v, r.s64());
                c.operand = static_cast<std::uint64_t>(v);
                break;
            }
            // Float constants stay raw bits, so no conversion can alter a NaN payload.
            case op::F32Const: { TOVEK_TRY(c.operand, r.fixed32()); break; }
            case op::F64Const: { TOVEK_TRY(c.operand, r.fixed64()); break; }
            case op::GlobalGet:
            case op::RefFunc: { TOVEK_TRY(c.operand, r.u32()); break; }
            case op::RefNull: {
                TOVEK_TRY(const ValType t, read_ref_type(r));
                // The operand of a null is the code of its reference type.
                c.operand = static_cast<std::uint8_t>(t);
                break;
            }
            // Arithmetic takes its inputs from the operand stack and has no immediate, so the
            // operand stays 0.
            case op::I32Add: case op::I32Sub: case op::I32Mul:
            case op::I64Add: case op::I64Sub: case op::I64Mul:
                break;
            default: return fail(malformed("constant expression required"));
        }
        // Every op took at least one byte, so the vector is bounded by the input.
        e.push_back(c);
    }
}

// A vector of `n` items, each at least `min_size` bytes, appended to `out`.
template <class T, class ReadOne>
Status read_list(Reader& r, std::size_t min_size, std::vector<T>& out, ReadOne read_one) {
    // min_size must not exceed the shortest valid encoding of an item, or valid short lists could
    // be taken for too long.
    TOVEK_TRY(const std::uint32_t n, r.count(min_size));
    // Items are appended, so what out already holds counts towards the reservation.
    out.reserve(out.size() + n);
    for (std::uint32_t i = 0; i < n; ++i) {
        TOVEK_TRY(T item, read_one(r));
        out.push_back(std::move(item));
    }
    return ok_unit;
}

// Section ids do not follow the required order: data count has id 12 but belongs between element
// (9) and code (10). Comparing ranks instead of ids settles this.
struct SectionOrder {
    // Position of each known section id in the required order.
    static int rank(std::uint8_t id) {
        switch (id) {
            case 1: return 1;   // type
            case 2: return 2;   // import
            case 3: return 3;   // function
            case 4: return 4;   // table
            case 5: return 5;   // memory
            case 6: return 6;   // global
            case 7: return 7;   // export
            case 8: return 8;   // start
            case 9: return 9;   // element
            case 12: return 10; // data count
            case 10: return 11; // code
            case 11: return 12; // data
            default: return -1;
        }
    }
};

// Holds only a reference to the Module, whose bytes must be filled in before run() and which must
// outlive the decoder. Meant for a single run, as results are appended to the Module.
class Decoder {
public:
    explicit Decoder(Module& m) : m_(m) {}

    Status run() {
        Reader r(m_.bytes);
        TOVEK_TRY(const std::uint32_t magic, r.fixed32());
        // The file begins with the bytes 00 61 73 6D, here read as one little-endian word.
        if (magic != 0x6D736100u) return fail(malformed("magic header not detected"));
        TOVEK_TRY(const std::uint32_t version, r.fixed32());
        if (version != 1) return fail(malformed("unknown binary version"));
        // Zero is below every rank, so any known section may come first.
        int last_rank = 0;
        while (!r.at_end()) {
            TOVEK_TRY(const std::uint8_t id, r.byte());
            TOVEK_TRY(const std::uint32_t size, r.u32());
            if (size > r.remaining()) return fail(malformed("section size out of bounds"));
            // Taken before the content is consumed, so that the section's Reader counts offsets
            // from the start of the module. Function bodies and data segments store such offsets.
            const std::size_t begin = r.offset();
            TOVEK_TRY(const auto content, r.bytes(size));
            // Custom sections skip the rank test and may therefore appear anywhere and more than
            // once, but their name must still be readable.
            if (id == 0) {
                Reader s(content, begin);
                TOVEK_TRY(const std::string name, s.name());
                (void)name;  // custom sections are read by their users, not the engine
                continue;
            }
            const int rank = SectionOrder::rank(id);
            if (rank < 0) return fail(malformed("malformed section id"));
            // An equal rank is refused too, so a known section occurs at most once. Data count
            // (rank 10) after code (rank 11) fails here.
            if (rank <= last_rank) return fail(malformed("unexpected section or section order"));
            last_rank = rank;
            Reader s(content, begin);
            TOVEK_TRY_STATUS(section(id, s));
            // A section must use up exactly its declared size; leftover bytes are an error.
            if (!s.at_end()) return fail(malformed("section size mismatch"));
        }
        // Catches declared functions with no code section at all; code() makes the same comparison
        // only when that section is present.
        if (m_.functions.size() != declared_functions_) {
            return fail(malformed("function and code section have inconsistent lengths"));
        }
        // The data count section precedes the data section, so the two can be compared only after
        // the loop. It is optional, and without it nothing is compared.
        if (m_.data_count && *m_.data_count != m_.data.size()) {
            return fail(malformed("data count and data section have inconsistent lengths"));
        }
        return ok_unit;
    }

private:
    Status section(std::uint8_t id, Reader& r) {
        switch (id) {
            case 1: return types(r);
            case 2: return imports(r);
            case 3: return functions(r);
            case 4: return tables(r);
            case 5: return memories(r);
            case 6: return globals(r);
            case 7: return exports(r);
            case 8: { TOVEK_TRY(const std::uint32_t f, r.u32()); m_.start = f; return ok_unit; }
            case 9: return elements(r);
            case 12: { TOVEK_TRY(const std::uint32_t n, r.u32()); m_.data_count = n; return ok_unit; }
            case 10: return code(r);
            case 11: return data(r);
        }
        return fail(malformed("malformed section id"));
    }

    Status types(Reader& r) {
        // The shortest function type is three bytes: the form byte and two zero counts.
        TOVEK_TRY(const std::uint32_t n, r.count(3));
        m_.types.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i) {
            TOVEK_TRY(const std::uint8_t form, r.byte());
            if (form != 0x60) return fail(malformed("malformed function type"));
            FuncType t;
            TOVEK_TRY_STATUS(read_list(r, 1, t.params, read_val_type));
            TOVEK_TRY_STATUS(read_list(r, 1, t.results, read_val_type));
            m_.types.push_back(std::move(t));
        }
        return ok_unit;
    }

    Status imports(Reader& r) {
        // Four bytes at least: two empty names, the kind, and one byte of description.
        TOVEK_TRY(const std::uint32_t n, r.count(4));
        m_.imports.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i) {
            Import im;
            TOVEK_TRY(im.module, r.name());
            TOVEK_TRY(im.name, r.name());
            TOVEK_TRY(const std::uint8_t kind, r.byte());
            switch (kind) {
                case 0: {
                    im.kind = ExternKind::Func;
                    TOVEK_TRY(im.type_index, r.u32());
                    // In WebAssembly, imports take the first indices of their kind. With 2
                    // imported functions, the first function of the code section has index 2.
                    ++m_.imported_functions;
                    break;
                }
                case 1: {
                    im.kind = ExternKind::Table;
                    TOVEK_TRY(im.table, read_table_type(r));
                    ++m_.imported_tables;
                    break;
                }
                case 2: {
                    im.kind = ExternKind::Memory;
                    TOVEK_TRY(im.memory.limits, read_limits(r));
                    ++m_.imported_memories;
                    break;
                }
                case 3: {
                    im.kind = ExternKind::Global;
                    TOVEK_TRY(im.global, read_global_type(r));
                    ++m_.imported_globals;
                    break;
                }
                case 4: return fail(malformed("exception tags not supported"));
                default: return fail(malformed("malformed import kind"));
            }
            m_.imports.push_back(std::move(im));
        }
        return ok_unit;
    }

    Status functions(Reader& r) {
        // Only the type indices are known at this point; code() pairs them with the bodies by
        // position.
        TOVEK_TRY_STATUS(read_list(r, 1, function_types_, [](Reader& in) { return in.u32(); }));
        declared_functions_ = static_cast<std::uint32_t>(function_types_.size());
        return ok_unit;
    }

    Status tables(Reader& r) {
        // Three bytes at least: element type, limits flag and minimum.
        return read_list(r, 3, m_.tables, read_table_type);
    }

    Status memories(Reader& r) {
        // Two bytes at least, the limits flag and the minimum; the lambda only wraps the limits in
        // a MemoryType.
        return read_list(r, 2, m_.memories, [](Reader& in) -> Result<MemoryType> {
            TOVEK_TRY(const Limits l, read_limits(in));
            return MemoryType{l};
        });
    }

    Status globals(Reader& r) {
        // Three bytes at least: value type, mutability and the end of an initialiser.
        TOVEK_TRY(const std::uint32_t n, r.count(3));
        m_.globals.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i) {
            Global g;
            TOVEK_TRY(g.type, read_global_type(r));
            TOVEK_TRY(g.init, read_const_expr(r));
            m_.globals.push_back(std::move(g));
        }
        return ok_unit;
    }

    Status exports(Reader& r) {
        // Three bytes at least: an empty name, the kind and the index.
        TOVEK_TRY(const std::uint32_t n, r.count(3));
        m_.exports.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i) {
            Export e;
            TOVEK_TRY(e.name, r.name());
            TOVEK_TRY(const std::uint8_t kind, r.byte());
            if (kind > 3) return fail(malformed("malformed export kind"));
            // Relies on ExternKind numbering function, table, memory and global 0 to 3, the codes
            // imports() reads.
            e.kind = static_cast<ExternKind>(kind);
            TOVEK_TRY(e.index, r.u32());
            m_.exports.push_back(std::move(e));
        }
        return ok_unit;
    }

    // Items of at least one byte each; as function indices or expressions.
    static Status read_items(Reader& r, bool expressions, ConstExprList& items) {
        TOVEK_TRY(const std::uint32_t n, r.count(1));
        items.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i) {
            if (expressions) {
                TOVEK_TRY(const ConstExpr item, read_const_expr(r));
                items.push_back(item);
            } else {
                TOVEK_TRY(const std::uint32_t f, r.u32());
                // A bare function index is stored as a one-step expression, so both item forms end
                // up alike: index 7 becomes RefFunc 7.
                const ConstOp item{op::RefFunc, f};
                items.push_back(std::span<const ConstOp>(&item, 1));
            }
        }
        return ok_unit;
    }

    Status elements(Reader& r) {
        TOVEK_TRY(const std::uint32_t n, r.count(2));
        m_.elements.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i) {
            TOVEK_TRY(const std::uint32_t flags, r.u32());
            if (flags > 7) return fail(malformed("malformed elements segment kind"));
            ElementSegment s;
            // Bit 1 changes meaning with bit 0: an active segment then names its table, any other
            // is declarative. Flags 6 is active with an explicit table and expressions; flags 3 is
            // declarative with function indices.
            const bool passive_or_declarative = flags & 1;
            const bool explicit_table = flags & 2;
            const bool expressions = flags & 4;
            if (!passive_or_declarative) {
                s.mode = SegmentMode::Active;
                // Without an explicit index, the segment keeps its default table.
                if (explicit_table) { TOVEK_TRY(s.table, r.u32()); }
                TOVEK_TRY(s.offset, read_const_expr(r));
            } else {
                s.mode = explicit_table ? SegmentMode::Declarative : SegmentMode::Passive;
            }
            // Flags 0 and 4 imply funcref; the others name the kind or type.
            if (passive_or_declarative || explicit_table) {
                if (expressions) {
                    TOVEK_TRY(s.type, read_ref_type(r));
                } else {
                    TOVEK_TRY(const std::uint8_t kind, r.byte());
                    if (kind != 0x00) return fail(malformed("malformed element kind"));
                    s.type = ValType::FuncRef;
                }
            }
            TOVEK_TRY_STATUS(read_items(r, expressions, s.items));
            m_.elements.push_back(std::move(s));
        }
        return ok_unit;
    }

    Status code(Reader& r) {
        TOVEK_TRY(const std::uint32_t n, r.count(2));
        // Must come before the loop, which indexes function_types_ by body number.
        if (n != declared_functions_) {
            return fail(malformed("function and code section have inconsistent lengths"));
        }
        m_.functions.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i) {
            TOVEK_TRY(const std::uint32_t size, r.u32());
            if (size > r.remaining()) return fail(malformed("function body size out of bounds"));
            const std::size_t begin = r.offset();
            TOVEK_TRY(const auto entry, r.bytes(size));
            // Confines reading to this entry, so the locals of one function cannot run into the
            // next.
            Reader b(entry, begin);
            Function f;
            f.type_index = function_types_[i];
            f.entry_size = size;
            TOVEK_TRY(const std::uint32_t groups, b.count(2));
            // 64 bits wide, so adding a 32-bit count cannot wrap before it is compared with the
            // cap.
            std::uint64_t total = 0;
            // Each group took at least two bytes, so the runs are bounded by
            // the input; an empty group adds nothing.
            f.local_runs.reserve(groups);
            for (std::uint32_t g = 0; g < groups; ++g) {
                TOVEK_TRY(const std::uint32_t count, b.u32());
                TOVEK_TRY(const ValType t, read_val_type(b));
                // Skipped only after the type is read, so an empty group still has its type
                // checked and its bytes consumed.
                if (count == 0) continue;
                if (total + count > kMaxLocals) return fail(malformed("too many locals"));
                // A run starts at the number of locals declared before it, parameters not
                // included. Groups of 2 and 3 give runs starting at 0 and 2, and a local_count of
                // 5.
                f.local_runs.push_back(LocalRun{static_cast<std::uint32_t>(total), count, t});
                total += count;
            }
            f.local_count = static_cast<std::uint32_t>(total);
            // Something must follow the locals, as even an empty body has its end instruction.
            if (b.at_end()) return fail(malformed("unexpected end of function body"));
            // An offset into the whole module, because b was created with the entry's position.
            f.body_begin = static_cast<std::uint32_t>(b.offset());
            f.body_size = static_cast<std::uint32_t>(b.remaining());
            m_.functions.push_back(std::move(f));
        }
        return ok_unit;
    }

    Status data(Reader& r) {
        TOVEK_TRY(const std::uint32_t n, r.count(2));
        m_.data.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i) {
            TOVEK_TRY(const std::uint32_t flags, r.u32());
            DataSegment d;
            // Flags 2 differs from 0 only by spelling out the memory index, which must be 0.
            switch (flags) {
                case 0: {
                    d.mode = SegmentMode::Active;
                    TOVEK_TRY(d.offset, read_const_expr(r));
                    break;
                }
                case 1: d.mode = SegmentMode::Passive; break;
                case 2: {
                    d.mode = SegmentMode::Active;
                    TOVEK_TRY(const std::uint32_t mem, r.u32());
                    if (mem != 0) return fail(malformed("multiple memories not supported"));
                    TOVEK_TRY(d.offset, read_const_expr(r));
                    break;
                }
                default: return fail(malformed("malformed data segment kind"));
            }
            TOVEK_TRY(const std::uint32_t size, r.u32());
            if (size > r.remaining()) return fail(malformed("unexpected end of section or function"));
            // The contents stay in the module's bytes and only their position is recorded;
            // MemoryInit later copies from there. The skip then moves on to the next segment.
            d.begin = static_cast<std::uint32_t>(r.offset());
            d.size = size;
            TOVEK_TRY_STATUS(r.skip(size));
            m_.data.push_back(std::move(d));
        }
        return ok_unit;
    }

    Module& m_;
    // Type index of each declared function by position, filled by functions() and read by code().
    std::vector<std::uint32_t> function_types_;
    // Stays 0 when there is no function section, in which case a code section must be empty.
    std::uint32_t declared_functions_ = 0;
};

}  // namespace

core::Result<Module> decode_module(std::span<const std::uint8_t> bytes) {
    // Offsets into the module are kept as 32-bit values.
    if (bytes.size() > 0xFFFF'FFFFu) return fail(malformed("module too large"));
    Module m;
    // The Module keeps its own copy, and this must be in place before decoding: body and data
    // offsets refer to it, so the caller's span need not outlive the call.
    m.bytes.assign(bytes.begin(), bytes.end());
    Decoder d(m);
    TOVEK_TRY_STATUS(d.run());
    return m;
}

}  // namespace tovek::wasm
