#pragma once
// Validation of a decoded module: the type-checking algorithm of the
// WebAssembly core language with the features this engine runs (the 2.0
// language without vector instructions, plus tail calls and extended
// constant expressions), the engine's module limits, and the refusal of a
// start function (the host runs nothing in a module unasked).
//
// Besides accepting the module it returns what the interpreter needs to run
// the code without re-deriving structure: for every block, loop and if the
// positions of its `else` and `end`, and every function's deepest operand
// stack.

#include <cstdint>
#include <vector>

#include "core/result.hpp"
#include "platform/wasm/module.hpp"

namespace tovek::wasm {

struct BlockInfo {
    std::uint32_t pc = 0;       // offset of the block/loop/if opcode in Module::bytes
    std::uint32_t else_pc = 0;  // offset of `else`, or 0 when there is none
    std::uint32_t end_pc = 0;   // offset of the matching `end`
};

// The labels of one br_table, so that running it takes constant time
// whatever its length.
struct BranchTableInfo {
    std::uint32_t pc = 0;     // offset of the br_table opcode in Module::bytes
    std::uint32_t first = 0;  // index in FunctionInfo::branch_labels
    std::uint32_t count = 0;  // labels before the default
};

struct FunctionInfo {
    std::vector<BlockInfo> blocks;     // in order of pc
    std::vector<BranchTableInfo> branch_tables;  // in order of pc
    std::vector<std::uint32_t> branch_labels;    // each table's labels, then its default
    std::uint32_t max_operands = 0;    // deepest operand stack, in values
};

struct ModuleInfo {
    std::vector<FunctionInfo> functions;  // one per defined function
};

core::Result<ModuleInfo> validate_module(const Module& m);

}  // namespace tovek::wasm
