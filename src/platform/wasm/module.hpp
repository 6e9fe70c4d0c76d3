#pragma once
// The decoded form of a WebAssembly module: every section's contents, with
// function bodies and data bytes kept as ranges into the module's own copy of
// its bytes. Decoding checks the binary format only; the validator checks
// types, indices and the module limits.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tovek::wasm {

// Value types by their binary encoding. Unknown is the validator's
// "any type" for operands of unreachable code and never appears in a module.
enum class ValType : std::uint8_t {
    Unknown = 0,
    I32 = 0x7F,
    I64 = 0x7E,
    F32 = 0x7D,
    F64 = 0x7C,
    FuncRef = 0x70,
    ExternRef = 0x6F,
};

bool is_num_type(ValType t) noexcept;
bool is_ref_type(ValType t) noexcept;
const char* val_type_name(ValType t) noexcept;

struct FuncType {
    std::vector<ValType> params;
    std::vector<ValType> results;
    friend bool operator==(const FuncType&, const FuncType&) = default;
};

struct Limits {
    std::uint32_t min = 0;
    std::optional<std::uint32_t> max;
    friend bool operator==(const Limits&, const Limits&) = default;
};

struct TableType {
    ValType elem = ValType::FuncRef;
    Limits limits;
    friend bool operator==(const TableType&, const TableType&) = default;
};

struct MemoryType {
    Limits limits;  // in 64 KiB pages
    friend bool operator==(const MemoryType&, const MemoryType&) = default;
};

struct GlobalType {
    ValType type = ValType::I32;
    bool mut = false;
    friend bool operator==(const GlobalType&, const GlobalType&) = default;
};

enum class ExternKind : std::uint8_t { Func = 0, Table = 1, Memory = 2, Global = 3 };
const char* extern_kind_name(ExternKind k) noexcept;

// One instruction of a constant expression. The operand is the constant's
// bits (i32/i64/f32/f64), the index (global.get, ref.func) or the reference
// type (ref.null).
struct ConstOp {
    std::uint8_t opcode = 0;
    std::uint64_t operand = 0;
    friend bool operator==(const ConstOp&, const ConstOp&) = default;
};
using ConstExpr = std::vector<ConstOp>;  // without the final `end`

// The items of an element segment, their instructions side by side: a
// vector per item would take some fifty bytes for each one-byte item.
class ConstExprList {
public:
    std::size_t size() const noexcept { return ends_.size(); }
    std::span<const ConstOp> operator[](std::size_t i) const noexcept {
        const std::uint32_t begin = i == 0 ? 0 : ends_[i - 1];
        return std::span<const ConstOp>(ops_).subspan(begin, ends_[i] - begin);
    }
    void reserve(std::size_t items) {
        ends_.reserve(items);
        ops_.reserve(items);
    }
    void push_back(std::span<const ConstOp> item) {
        ops_.insert(ops_.end(), item.begin(), item.end());
        ends_.push_back(static_cast<std::uint32_t>(ops_.size()));
    }
    // Heap bytes held.
    std::uint64_t capacity_bytes() const noexcept {
        return std::uint64_t{ops_.capacity()} * sizeof(ConstOp) + std::uint64_t{ends_.capacity()} * sizeof(std::uint32_t);
    }

private:
    std::vector<ConstOp> ops_;
    std::vector<std::uint32_t> ends_;  // per item, one past its last op
};

struct Import {
    std::string module;
    std::string name;
    ExternKind kind = ExternKind::Func;
    std::uint32_t type_index = 0;  // Func
    TableType table;               // Table
    MemoryType memory;             // Memory
    GlobalType global;             // Global
};

struct Export {
    std::string name;
    ExternKind kind = ExternKind::Func;
    std::uint32_t index = 0;
};

struct Global {
    GlobalType type;
    ConstExpr init;
};

enum class SegmentMode : std::uint8_t { Active, Passive, Declarative };

struct ElementSegment {
    SegmentMode mode = SegmentMode::Passive;
    std::uint32_t table = 0;
    ConstExpr offset;  // Active only
    ValType type = ValType::FuncRef;
    ConstExprList items;
};

struct DataSegment {
    SegmentMode mode = SegmentMode::Passive;  // never Declarative
    ConstExpr offset;                         // Active only
    std::uint32_t begin = 0;                  // range in Module::bytes
    std::uint32_t size = 0;
};

// One group of a function's declared locals: `count` locals of one type,
// the first of them the `first`-th declared local. Locals stay in the groups
// the module declares them in: a few bytes can declare thousands of locals,
// and one entry per local would let a small module take gigabytes.
struct LocalRun {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    ValType type = ValType::I32;
    friend bool operator==(const LocalRun&, const LocalRun&) = default;
};

// A defined function: its type, its declared locals (after the parameters)
// and the range of its instructions in Module::bytes, ending with `end`.
struct Function {
    std::uint32_t type_index = 0;
    std::vector<LocalRun> local_runs;  // in order, none empty
    std::uint32_t local_count = 0;     // declared locals in all runs
    std::uint32_t body_begin = 0;
    std::uint32_t body_size = 0;
    std::uint32_t entry_size = 0;  // the code entry's size field

    // The type of the i-th declared local (i < local_count), found by its run.
    ValType local_type(std::uint32_t i) const noexcept;
};

struct Module {
    std::vector<std::uint8_t> bytes;
    std::vector<FuncType> types;
    std::vector<Import> imports;
    std::vector<Function> functions;  // defined functions only
    std::vector<TableType> tables;    // defined tables only
    std::vector<MemoryType> memories; // defined memories only
    std::vector<Global> globals;      // defined globals only
    std::vector<Export> exports;
    std::optional<std::uint32_t> start;
    std::vector<ElementSegment> elements;
    std::optional<std::uint32_t> data_count;
    std::vector<DataSegment> data;

    // Counts of imports by kind, which come first in each index space.
    std::uint32_t imported_functions = 0;
    std::uint32_t imported_tables = 0;
    std::uint32_t imported_memories = 0;
    std::uint32_t imported_globals = 0;
};

}  // namespace tovek::wasm
