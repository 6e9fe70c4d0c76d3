#pragma once
// Internal: the interpreter of one instance's calls.

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

#include "platform/wasm/immediates.hpp"
#include "platform/wasm/state.hpp"

namespace tovek::wasm {

inline float f32(std::uint64_t c) { return std::bit_cast<float>(static_cast<std::uint32_t>(c)); }
inline double f64(std::uint64_t c) { return std::bit_cast<double>(c); }
inline std::uint64_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }
inline std::uint64_t bits(double d) { return std::bit_cast<std::uint64_t>(d); }

// Evaluates a validated constant expression; nothing in it can fail.
std::uint64_t eval_const(std::span<const ConstOp> e, const std::vector<std::uint64_t>& globals);

enum class BulkStep : std::uint8_t { Done, Suspend, Trap };

class Interpreter {
public:
    explicit Interpreter(Instance& inst) : inst_(inst), s_(*inst.s_), cm_(*s_.cm), m_(cm_.module) {}

    CallOutcome start(std::uint32_t func, std::span<const std::uint64_t> args);
    CallOutcome run();

private:
    CallOutcome trap(std::string text) {
        inst_.reset_call();
        return Trap{std::move(text)};
    }
    // One step of a 0xFC bulk or table instruction (sub-opcodes 8..17),
    // operands on s_.stack at s_.sp. Suspend leaves the progress in s_.bulk
    // with `required` the fuel the next step needs.
    BulkStep bulk_step(std::uint32_t sub, std::uint32_t imm1, std::uint32_t imm2, std::uint64_t& fuel,
                       std::uint64_t& required, std::string& text);
    // memory.grow by `delta` pages, with the limiter's say: `result` is the
    // old size in pages, or 0xFFFFFFFF when the growth is refused or fails;
    // false, with `text`, when the limiter's error ends the call.
    bool grow_memory(std::uint32_t delta, std::uint64_t& result, std::string& text);
    // Runs host function `f` on the `np` arguments at `args` and puts its
    // `nr` results there, normalized; false, with `text`, when it fails.
    bool call_host(std::uint32_t f, std::uint64_t* args, std::uint32_t np, std::uint32_t nr, std::string& text);
    std::uint64_t pop() { return s_.stack[--s_.sp]; }
    void push(std::uint64_t v) { s_.stack[s_.sp++] = v; }

    Instance& inst_;
    Instance::State& s_;
    const CompiledModule& cm_;
    const Module& m_;
};

}  // namespace tovek::wasm
