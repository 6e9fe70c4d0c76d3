/*
 * Turns module bytes into a shared CompiledModule, and that into instances with their own memory,
 * tables and globals. compile decodes, validates and lowers in that order, then builds the tables
 * that calls look up by function index. instantiate resolves imports through a Linker and builds
 * the state in order of dependency: memory, tables, globals, then segments. A failure on the way
 * destroys the half-built instance. Calls themselves run in the interpreter; the short methods at
 * the end reset a call's state and move its stack between instance and pool.
 */
#include "platform/wasm/instance.hpp"

#include <cstring>
#include <map>
#include <utility>

#include "platform/wasm/decoder.hpp"
#include "platform/wasm/limits.hpp"
#include "platform/wasm/opcodes.hpp"
#include "platform/wasm/interpreter.hpp"

namespace tovek::wasm {

core::Result<std::shared_ptr<const CompiledModule>> compile(std::span<const std::uint8_t> bytes) {
    auto cm = std::make_shared<CompiledModule>();
    TOVEK_TRY(cm->module, decode_module(bytes));
    // Everything after this line indexes types and functions without checking, which is sound only
    // because validation has passed.
    TOVEK_TRY(cm->info, validate_module(cm->module));
    const Module& m = cm->module;
    // Maps each signature to the first type index that has it. For types A, B, A the emplace of
    // the third finds the entry of the first, so canonical_types becomes 0, 1, 0.
    std::map<std::pair<std::vector<ValType>, std::vector<ValType>>, std::uint32_t> first;
    for (std::uint32_t i = 0; i < m.types.size(); ++i) {
        auto [it, inserted] = first.emplace(std::make_pair(m.types[i].params, m.types[i].results), i);
        cm->canonical_types.push_back(it->second);
    }
    // Imported functions come first in the function index space, so they must be pushed before the
    // defined ones. With two imports, defined function 0 has index 2.
    for (const Import& im : m.imports)
        if (im.kind == ExternKind::Func) cm->func_types.push_back(im.type_index);
    for (const Function& f : m.functions) cm->func_types.push_back(f.type_index);
    LoweredCode lowered = lower_module(m);
    cm->code = std::move(lowered.code);
    for (std::uint32_t f = 0; f < cm->func_types.size(); ++f) {
        const FuncType& t = m.types[cm->func_types[f]];
        CompiledModule::CallShape shape;
        shape.params = static_cast<std::uint32_t>(t.params.size());
        shape.results = static_cast<std::uint32_t>(t.results.size());
        // Imported functions keep zero locals, cells and body_begin. Per-body data is indexed from
        // the first defined function, hence the subtraction.
        if (f >= m.imported_functions) {
            const std::uint32_t d = f - m.imported_functions;
            shape.locals = static_cast<std::uint32_t>(m.functions[d].local_count);
            shape.cells = shape.params + shape.locals + cm->info.functions[d].max_operands;
            shape.body_begin = lowered.entry[d];
        }
        cm->calls.push_back(shape);
    }
    return std::shared_ptr<const CompiledModule>(std::move(cm));
}

std::optional<std::span<std::uint8_t>> Caller::exported_memory() { return instance_.exported_memory("memory"); }

void Linker::define_func(std::string module, std::string name, FuncType type, HostFn fn) {
    // Defining the same pair of names again replaces the type and function in place, so find has
    // at most one match. Instances made earlier keep the function they copied.
    for (auto& d : defs_) {
        if (d.module == module && d.name == name) {
            d.type = std::move(type);
            d.fn = std::move(fn);
            return;
        }
    }
    defs_.push_back(Definition{std::move(module), std::move(name), std::move(type), std::move(fn)});
}

// The pointer goes into defs_, so a later define_func may invalidate it. Null means that no such
// name is defined.
const Linker::Definition* Linker::find(std::string_view module, std::string_view name) const {
    for (const auto& d : defs_)
        if (d.module == module && d.name == name) return &d;
    return nullptr;
}

namespace {

using Text = core::Result<core::Unit, std::string>;

std::string import_name(const Import& im) { return im.module + "." + im.name; }

}  // namespace

// Evaluates a validated constant expression. Nothing here can fail or
// consume fuel: operands are typed and integer arithmetic wraps.
std::uint64_t eval_const(std::span<const ConstOp> e, const std::vector<std::uint64_t>& globals) {
    std::uint64_t st[64] = {};
    std::vector<std::uint64_t> big;  // deep expressions are rare but valid
    std::size_t n = 0;
    std::uint64_t* s = st;
    // An operation pushes at most one value, so the expression's length bounds the stack depth. Up
    // to 64 operations use the fixed array, longer ones the vector.
    if (e.size() > 64) {
        big.resize(e.size());
        s = big.data();
    }
    for (const ConstOp& o : e) {
        switch (o.opcode) {
            case op::I32Const:
            case op::I64Const:
            case op::F32Const:
            case op::F64Const: s[n++] = o.operand; break;
            case op::RefNull: s[n++] = 0; break;
            // References are stored as index plus one, which leaves 0 for null: function 0 becomes
            // 1.
            case op::RefFunc: s[n++] = o.operand + 1; break;
            case op::GlobalGet: s[n++] = globals[o.operand]; break;
            // The right operand is on top. For the constants 5 and 7, a subtraction drops n to 1
            // and stores 5 - 7 cut to 32 bits, 0xFFFFFFFE, so the upper half of the cell stays
            // zero.
            case op::I32Add: --n; s[n - 1] = std::uint32_t(s[n - 1] + s[n]); break;
            case op::I32Sub: --n; s[n - 1] = std::uint32_t(s[n - 1] - s[n]); break;
            case op::I32Mul: --n; s[n - 1] = std::uint32_t(std::uint32_t(s[n - 1]) * std::uint32_t(s[n])); break;
            case op::I64Add: --n; s[n - 1] = s[n - 1] + s[n]; break;
            case op::I64Sub: --n; s[n - 1] = s[n - 1] - s[n]; break;
            case op::I64Mul: --n; s[n - 1] = s[n - 1] * s[n]; break;
        }
    }
    return s[0];
}

Instance::Instance() : s_(std::make_unique<State>()) {}
Instance::~Instance() = default;

core::Result<std::unique_ptr<Instance>, std::string> Instance::instantiate(
    std::shared_ptr<const CompiledModule> cm, const Linker& linker, StorageLimiter* limiter, void* host_data,
    StackPool* stacks) {
    using core::fail;
    std::unique_ptr<Instance> inst(new Instance());
    inst->host_data_ = host_data;
    State& s = *inst->s_;
    s.cm = cm;
    s.limiter = limiter;
    s.stacks = stacks;
    const Module& m = cm->module;

    // Only functions can be imported: the host offers nothing else.
    for (const Import& im : m.imports) {
        if (im.kind != ExternKind::Func) return fail("unknown import: " + import_name(im));
        const Linker::Definition* d = linker.find(im.module, im.name);
        if (d == nullptr) return fail("unknown import: " + import_name(im));
        if (d->type != m.types[im.type_index]) return fail("incompatible import type for " + import_name(im));
        // Pushed in import order. As every import is a function, the position in s.host equals the
        // function index, which the interpreter relies on.
        s.host.push_back(d->fn);
    }

    if (limiter != nullptr) {
        if (limiter->instance_limit() < 1) return fail(std::string("instance limit exceeded"));
        if (m.tables.size() > limiter->table_limit()) return fail(std::string("table limit exceeded"));
        if (m.memories.size() > limiter->memory_limit()) return fail(std::string("memory limit exceeded"));
    }

    if (!m.memories.empty()) {
        const Limits& l = m.memories[0].limits;
        s.memory_max = l.max;
        if (limiter != nullptr) {
            const auto max_bytes = l.max ? std::optional<std::uint64_t>(std::uint64_t(*l.max) * kPageSize) : std::nullopt;
            // The limiter is asked before anything is allocated. It sees the growth as going from
            // 0 to the minimum size, in bytes, along with the declared maximum if there is one.
            auto a = limiter->admit_memory_growth(0, std::uint64_t(l.min) * kPageSize, max_bytes);
            if (!a.ok()) return fail(a.error().text());
            if (*a == Admission::Refuse) return fail(std::string("memory size refused by the store limits"));
        }
        // Without a declared maximum the engine's page limit stands in, while memory_max stays
        // empty so that later growth can still tell the two cases apart.
        auto mem = LinearMemory::create(l.min, l.max.value_or(kMaxMemoryPages));
        if (!mem.ok()) {
            if (limiter != nullptr) {
                auto st = limiter->memory_growth_failed(GrowthFailure{false, mem.error().text()});
                if (!st.ok()) return fail(st.error().text());
            }
            return fail(mem.error().text());
        }
        s.memory = std::move(mem).value();
    }

    for (const TableType& t : m.tables) {
        if (limiter != nullptr) {
            const auto max = t.limits.max ? std::optional<std::uint64_t>(*t.limits.max) : std::nullopt;
            auto a = limiter->admit_table_growth(0, t.limits.min, max);
            if (!a.ok()) return fail(a.error().text());
            if (*a == Admission::Refuse) return fail(std::string("table size refused by the store limits"));
        }
        // The engine limit is for all tables of the instance together, so the tables built so far
        // count too.
        if (table_elements(s.tables) + t.limits.min > kMaxTableElements) {
            const std::string text = "table size exceeds the engine limit of " +
                                     std::to_string(kMaxTableElements) + " elements";
            if (limiter != nullptr) {
                auto st = limiter->table_growth_failed(GrowthFailure{false, text});
                if (!st.ok()) return fail(st.error().text());
            }
            return fail(text);
        }
        Table tb;
        tb.type = t.elem;
        tb.max = t.limits.max;
        // Each element starts as 0, the null reference.
        tb.elems.assign(t.limits.min, 0);
        s.tables.push_back(std::move(tb));
    }

    // Initializers run in order against the globals built so far, so one can read only those
    // before it.
    for (const Global& g : m.globals) s.globals.push_back(eval_const(g.init, s.globals));

    s.elem_dropped.assign(m.elements.size(), false);
    s.data_dropped.assign(m.data.size(), false);
    for (std::size_t i = 0; i < m.elements.size(); ++i) {
        const ElementSegment& e = m.elements[i];
        if (e.mode == SegmentMode::Passive) continue;
        // Active and declarative segments count as dropped from the start, and only passive ones
        // stay available to later bulk operations. Declarative segments write nothing.
        s.elem_dropped[i] = true;
        if (e.mode == SegmentMode::Declarative) continue;
        // Cut to 32 bits but held in 64, so adding the segment length below cannot wrap around.
        const std::uint64_t offset = std::uint32_t(eval_const(e.offset, s.globals));
        Table& t = s.tables[e.table];
        if (offset + e.items.size() > t.elems.size()) return fail(std::string("out of bounds table access"));
        for (std::size_t k = 0; k < e.items.size(); ++k) t.elems[offset + k] = eval_const(e.items[k], s.globals);
    }
    for (std::size_t i = 0; i < m.data.size(); ++i) {
        const DataSegment& d = m.data[i];
        if (d.mode != SegmentMode::Active) continue;
        s.data_dropped[i] = true;
        const std::uint64_t offset = std::uint32_t(eval_const(d.offset, s.globals));
        // The check comes before the copy and also covers empty segments: one with size 0 at
        // offset 5 fails on an empty memory. The copy itself is skipped for size 0.
        if (offset + d.size > s.memory->size()) return fail(std::string("out of bounds memory access"));
        if (d.size != 0) std::memcpy(s.memory->data() + offset, m.bytes.data() + d.begin, d.size);
    }
    return inst;
}

core::Result<std::uint32_t, std::string> Instance::exported_function(std::string_view name,
                                                                    const FuncType& type) const {
    const CompiledModule& cm = *s_->cm;
    for (const Export& e : cm.module.exports) {
        if (e.name != name) continue;
        if (e.kind != ExternKind::Func) return core::fail("export " + std::string(name) + " is not a function");
        // FuncType values are compared, not type indices, so the caller's type need not come from
        // this module.
        if (cm.module.types[cm.func_types[e.index]] != type)
            return core::fail("export " + std::string(name) + " has another type");
        return e.index;
    }
    return core::fail("missing export " + std::string(name));
}

std::optional<std::span<std::uint8_t>> Instance::exported_memory(std::string_view name) {
    if (!s_->memory) return std::nullopt;
    for (const Export& e : s_->cm->module.exports)
        if (e.kind == ExternKind::Memory && e.name == name)
            return std::span<std::uint8_t>(s_->memory->data(), s_->memory->size());
    return std::nullopt;
}

std::optional<std::uint32_t> Instance::exported_function_index(std::string_view name) const {
    for (const Export& e : s_->cm->module.exports)
        if (e.kind == ExternKind::Func && e.name == name) return e.index;
    return std::nullopt;
}

const FuncType& Instance::function_type(std::uint32_t index) const {
    // at() throws std::out_of_range for an index beyond the module's functions.
    return s_->cm->module.types[s_->cm->func_types.at(index)];
}

bool Instance::suspended() const noexcept { return s_->in_call; }

void Instance::abandon() noexcept {
    if (s_->running) return;  // a host function cannot drop its own caller
    // The reset must come first, because release_stack keeps the stack while in_call is set.
    reset_call();
    release_stack();
}

void Instance::release_stack() noexcept {
    State& s = *s_;
    // A suspended call still needs its cells, so nothing is given back then. The exchange leaves
    // an empty stack, which makes the next start take or allocate one.
    if (s.in_call || s.stacks == nullptr || s.stack.empty()) return;
    s.stacks->give(std::exchange(s.stack, {}));
}

StackPool::StackPool() { idle_.reserve(kMaxIdleStacks); }

std::vector<std::uint64_t> StackPool::take() {
    if (idle_.empty()) return std::vector<std::uint64_t>(kInitialStackBytes / 8, 0);
    // The stack given back last is reused first. Its old cells are not cleared; starting a call
    // overwrites the parameters and zeroes the locals.
    std::vector<std::uint64_t> stack = std::move(idle_.back());
    idle_.pop_back();
    return stack;
}

// The reserved capacity makes keeping a stack allocation-free; a stack
// not kept is freed here.
void StackPool::give(std::vector<std::uint64_t> stack) noexcept {
    if (idle_.size() < kMaxIdleStacks) idle_.push_back(std::move(stack));
}

// Forgets the current call but keeps the stack and the frame array for the next one. Partial
// payments and bulk progress must go too, or a new call would inherit them.
void Instance::reset_call() noexcept {
    State& s = *s_;
    s.in_call = false;
    s.frame_count = 0;
    s.pre_paid = 0;
    s.bulk = BulkProgress{};
    s.sp = 0;
    s.direct_func.reset();
    s.direct_args.clear();
}

}  // namespace tovek::wasm
