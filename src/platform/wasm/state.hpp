#pragma once
// Internal state of an instance and of its running call.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/wasm/instance.hpp"
#include "platform/wasm/memory.hpp"

namespace tovek::wasm {

// Value-stack cells of the whole call stack: 65,536 bytes.
inline constexpr std::uint32_t kStackCells = 8'192;
// Cells charged to each activation for its bookkeeping.
inline constexpr std::uint32_t kFrameCells = 2;
// A call also pays 1 fuel per this many declared locals it zeroes, so that
// the work of one unit of fuel stays small.
inline constexpr std::uint64_t kLocalsPerFuel = 64;
// Fuel of one host-function call, charged before it runs.
inline constexpr std::uint64_t kHostCallFuel = 8;
// Bulk operations run in chunks of this many bytes, each charged 1 fuel per
// kBulkBytesPerFuel bytes, so a slice never does unbounded work.
inline constexpr std::uint64_t kBulkChunkBytes = 65'536;
inline constexpr std::uint64_t kBulkBytesPerFuel = 64;

struct Table {
    ValType type = ValType::FuncRef;
    std::vector<std::uint64_t> elems;
    std::optional<std::uint32_t> max;
};

// Elements of all the tables together, the figure kMaxTableElements bounds.
inline std::uint64_t table_elements(const std::vector<Table>& tables) {
    std::uint64_t n = 0;
    for (const Table& t : tables) n += t.elems.size();
    return n;
}

struct Frame {
    const Insn* pc = nullptr;  // in CompiledModule::code (saved while not running)
    std::uint32_t func = 0;    // index in the function space
    std::uint32_t locals = 0;  // first cell of the locals
};

// A bulk operation between two chunks.
struct BulkProgress {
    bool active = false;
    std::uint64_t dst = 0;
    std::uint64_t src = 0;
    std::uint64_t remaining = 0;
    std::uint64_t value = 0;
    std::uint32_t index = 0;  // segment or table
    std::uint32_t index2 = 0; // source table of table.copy
    bool backward = false;
};

struct Instance::State {
    std::shared_ptr<const CompiledModule> cm;
    std::vector<HostFn> host;  // per imported function, copied from the linker
    std::unique_ptr<LinearMemory> memory;
    std::optional<std::uint32_t> memory_max;  // declared maximum in pages
    std::vector<Table> tables;
    std::vector<std::uint64_t> globals;
    std::vector<bool> elem_dropped;
    std::vector<bool> data_dropped;
    StorageLimiter* limiter = nullptr;
    StackPool* stacks = nullptr;

    // The running or suspended call.
    bool in_call = false;
    bool running = false;  // inside the interpreter loop (a host function may be running)
    std::vector<std::uint64_t> stack;
    std::uint32_t sp = 0;
    // Frame storage, sized for the deepest call stack: the first
    // frame_count entries are live.
    std::vector<Frame> frames;
    std::uint32_t frame_count = 0;
    // A call stopped among the slot-less instructions before a slot: how
    // many of them it paid for.
    std::uint32_t pre_paid = 0;
    BulkProgress bulk;
    // A direct call of an imported function that stopped for fuel before
    // the host function ran: its function and arguments, to start again.
    std::optional<std::uint32_t> direct_func;
    std::vector<std::uint64_t> direct_args;
};

}  // namespace tovek::wasm
