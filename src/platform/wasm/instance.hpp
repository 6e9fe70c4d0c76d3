#pragma once
// Compiled modules, host-function linking, instances and fuel-metered calls.
//
// A call runs until it finishes, traps, a host function fails, or the fuel
// runs out. Running out of fuel suspends the call at an instruction boundary
// (or between chunks of a bulk operation) and reports the fuel the next step
// needs; resume() continues it with exactly the semantics of an uninterrupted
// run. Instantiation runs no code and consumes no fuel.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/result.hpp"
#include "platform/wasm/limiter.hpp"
#include "platform/wasm/lowered.hpp"
#include "platform/wasm/module.hpp"
#include "platform/wasm/validator.hpp"

namespace tovek::wasm {

// A decoded and validated module with the lookup tables the interpreter uses.
struct CompiledModule {
    Module module;
    ModuleInfo info;
    // Every defined function's body in the form the interpreter runs.
    std::vector<Insn> code;
    std::vector<std::uint32_t> func_types;  // type index per function index
    // Per type index, the first index of an equal type: call_indirect
    // compares types structurally by comparing these.
    std::vector<std::uint32_t> canonical_types;
    // Per function index, what a call and its return need in one place
    // (an imported function has no locals, cells or body).
    struct CallShape {
        std::uint32_t params = 0;
        std::uint32_t results = 0;
        std::uint32_t locals = 0;
        std::uint32_t cells = 0;  // params, locals and the deepest operand stack
        std::uint32_t body_begin = 0;  // first slot in `code`
    };
    std::vector<CallShape> calls;
};

core::Result<std::shared_ptr<const CompiledModule>> compile(std::span<const std::uint8_t> bytes);

class Instance;

// What a host function sees of its caller.
class Caller {
public:
    explicit Caller(Instance& instance) : instance_(instance) {}
    Instance& instance() noexcept { return instance_; }
    // The calling instance's memory, if it exports it as "memory".
    std::optional<std::span<std::uint8_t>> exported_memory();

private:
    Instance& instance_;
};

// Arguments and results are raw cells: i32 zero-extended, floats as their
// bits, references as handles (0 is null).
using HostFn = std::function<core::Result<core::Unit, std::string>(Caller&, std::span<const std::uint64_t> args,
                                                                   std::span<std::uint64_t> results)>;

class Linker {
public:
    void define_func(std::string module, std::string name, FuncType type, HostFn fn);

    struct Definition {
        std::string module;
        std::string name;
        FuncType type;
        HostFn fn;
    };
    const Definition* find(std::string_view module, std::string_view name) const;

private:
    std::vector<Definition> defs_;
};

struct Finished {
    std::vector<std::uint64_t> results;
};
struct OutOfFuel {
    std::uint64_t required = 0;
};
struct Trap {
    std::string text;
};
struct HostError {
    std::string text;
};
using CallOutcome = std::variant<Finished, OutOfFuel, Trap, HostError>;

// Value stacks between calls, shared by the instances of one host: a call
// takes an idle stack (or starts one of the initial size) and gives it back
// when it ends, so a stack grown once is not grown again by every instance.
// At most kMaxIdleStacks wait; the pool must outlive the calls of every
// instance that uses it.
class StackPool {
public:
    StackPool();
    std::size_t idle() const noexcept { return idle_.size(); }

private:
    friend class Instance;
    friend class Interpreter;
    std::vector<std::uint64_t> take();
    void give(std::vector<std::uint64_t> stack) noexcept;
    std::vector<std::vector<std::uint64_t>> idle_;
};

class Instance {
public:
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    // The limiter, if any, must outlive the instance; host functions are
    // copied from the linker. host_data is handed to
    // host functions through Caller::instance().host_data(). Without a
    // pool the instance keeps its own stack between calls.
    static core::Result<std::unique_ptr<Instance>, std::string> instantiate(
        std::shared_ptr<const CompiledModule> module, const Linker& linker, StorageLimiter* limiter = nullptr,
        void* host_data = nullptr, StackPool* stacks = nullptr);

    void set_fuel(std::uint64_t fuel) noexcept { fuel_ = fuel; }
    std::uint64_t fuel() const noexcept { return fuel_; }
    void* host_data() const noexcept { return host_data_; }

    // The exported function `name` if its type is `type`, else an error text.
    core::Result<std::uint32_t, std::string> exported_function(std::string_view name, const FuncType& type) const;
    std::optional<std::span<std::uint8_t>> exported_memory(std::string_view name);
    // Untyped lookups, for callers that inspect what a module offers.
    std::optional<std::uint32_t> exported_function_index(std::string_view name) const;
    const FuncType& function_type(std::uint32_t index) const;

    // Starts a call of function `index` (any suspended call is dropped first).
    // While a call runs, a host function cannot call, resume or abandon.
    // Arguments must match the function's parameters in number.
    CallOutcome call(std::uint32_t index, std::span<const std::uint64_t> args);
    // Continues the suspended call; without one, a Trap.
    CallOutcome resume();
    bool suspended() const noexcept;
    // Drops a suspended call and everything it holds.
    void abandon() noexcept;

    struct State;

private:
    Instance();
    void reset_call() noexcept;
    // Gives the stack of a call that ended back to the pool.
    void release_stack() noexcept;
    std::unique_ptr<State> s_;
    std::uint64_t fuel_ = 0;
    void* host_data_ = nullptr;
    friend class Interpreter;
};

}  // namespace tovek::wasm
