/*
 * Loads a plan's mods one at a time and then sends each loaded mod one event per dispatch,
 * charging the time spent to a shared budget. Both paths go through call_client_callback, which
 * resets the mod's record and lets run_slices run the WebAssembly code in fuel slices against the
 * clocks. Optional failures end in disable_client_mod, which shrinks plan_, mods_ and lines_
 * together, so callers walk copied ids and look each one up again. A failure that reaches a
 * required mod clears the mods and is returned to the caller.
 */
#include "modhost/client_mod_host.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <set>

#include "defs/client_declaration.hpp"
#include "defs/client_held_bytes.hpp"
#include "defs/json/ledger_charge.hpp"
#include "modhost/client_imports.hpp"
#include "platform/wasm/held_bytes.hpp"
#include "platform/wasm/instance.hpp"
#include "settings/client_policy_checks.hpp"
#include "world/wasm_limiter_adapter.hpp"
#include "world/wasm_storage_limiter.hpp"

namespace tovek::modhost {

// Lives on the heap and must not move once instantiated: the instance is given the addresses of
// record and adapter.
struct ClientModHost::Mod {
    Mod(defs::Component component, const world::WasmStorageLimits& limits, world::LoadingLedger& ledger)
        : limiter(limits, ledger), adapter(limiter) {
        record.component = std::move(component);
    }
    // The instance goes first when a mod is dropped: it holds the record
    // and the limiter.
    ModRecord record;
    // Declared before adapter, which is constructed from it; members are initialised in
    // declaration order.
    world::WasmStorageLimiter limiter;
    world::WasmLimiterAdapter adapter;
    std::unique_ptr<wasm::Instance> instance;
    // What the compiled module holds, for as long as the mod keeps it.
    std::optional<world::LoadingReservation> code_charge;
    // The event export as looked up in load_one; run_slices calls the instance with it.
    std::uint32_t event = 0;
    // Fuel the mod's code consumes per nanosecond of charged time,
    // smoothed; none until a measured slice teaches it.
    std::optional<double> fuel_per_ns;
    // Nanoseconds charged to the latest callback, kept here because a failed call returns an error
    // instead of its charge. Callers deduct it from their budget in that case.
    std::uint64_t last_elapsed = 0;

    // Members are destroyed in reverse order, so without this reset code_charge would be given
    // back while the instance still existed.
    ~Mod() { instance.reset(); }
};

namespace {

core::Error failure(std::string text) { return core::Error(core::ErrorKind::Other, std::move(text)); }

// Fuel of a calibrated slice; a conversion that does not fit saturates,
// negative or NaN gives 0.
std::uint64_t calibrated_slice(double fuel_per_ns) {
    // At 2.0 fuel per nanosecond the span of 520,833.3125 ns gives 1,041,666.625, floored to
    // 1,041,666 fuel.
    const double fuel = std::floor(fuel_per_ns * kSliceSpanNs);
    // The negated comparison also catches NaN, for which every ordered comparison is false;
    // casting NaN to an integer is undefined.
    if (!(fuel > 0)) return 0;
    // As a double this literal rounds to 2^64, so the test stops just those values that the cast
    // below could not represent.
    if (fuel >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(fuel);
}

// Compares against the room left above b, so the test itself cannot wrap.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// Splits into whole seconds and the rest: 1,500,000,000 ns becomes {1, 500,000,000}.
world::FuelDuration as_fuel_duration(std::uint64_t ns) noexcept {
    return {ns / 1'000'000'000, static_cast<std::uint32_t>(ns % 1'000'000'000)};
}

// ceil(used / rate) nanoseconds, saturating.
std::uint64_t estimated_ns(std::uint64_t used, double fuel_per_ns) {
    // Rounds up so that a fraction of a nanosecond still counts: 1,000 fuel at a rate of 3 is
    // 333.3 ns, charged as 334.
    const double ns = std::ceil(static_cast<double>(used) / fuel_per_ns);
    if (!(ns > 0)) return 0;
    if (ns >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(ns);
}

// Required components first, otherwise in plan order.
std::vector<const defs::Component*> call_order(const defs::ClientPlan& plan) {
    // The pointers lead into plan.components and dangle once that vector changes, so both callers
    // copy the ids out at once. Optional a, required b, optional c, required d gives b, d, a, c.
    std::vector<const defs::Component*> order;
    for (const auto& c : plan.components) order.push_back(&c);
    std::stable_partition(order.begin(), order.end(), [](const defs::Component* c) { return c->required; });
    return order;
}

}  // namespace

ClientModHost::ClientModHost() : stacks_(std::make_unique<wasm::StackPool>()) {}
// Defined here because the header only declares Mod and StackPool, and unique_ptr needs the
// complete types to delete them.
ClientModHost::~ClientModHost() = default;

std::size_t ClientModHost::loaded_count() const noexcept { return mods_.size(); }
std::size_t ClientModHost::idle_stacks() const noexcept { return stacks_->idle(); }

std::vector<std::string> ClientModHost::take_notices() { return std::exchange(notices_, {}); }

// Runs one event and returns its charge in nanoseconds. The mod's instance and event must already
// be set. On success the caller collects the lines from the record before the next call clears
// them.
core::Result<std::uint64_t> ClientModHost::call_client_callback(Mod& mod, std::int32_t kind,
                                                std::shared_ptr<const PublicSnapshot> snapshot, std::uint64_t budget) {
    // A call that fails before its first measurement, by a clock error or an empty budget, then
    // costs nothing.
    mod.last_elapsed = 0;
    mod.record.snapshot = std::move(snapshot);
    mod.record.pending_lines.clear();
    mod.record.pending_bytes = 0;
    auto charged = run_slices(mod, kind, budget);
    // run_slices can return while the code is paused between slices, for example when the charge
    // passes the budget after a slice ran out of fuel. The paused call is dropped here and is not
    // resumed by a later event.
    if (mod.instance && mod.instance->suspended()) mod.instance->abandon();
    if (!charged.ok()) {
        // A refused growth traps; the limiter's text says why.
        if (auto pending = mod.limiter.take_failure()) return core::fail(failure(std::move(*pending)));
    }
    return charged;
}

// Both clocks are read once at the start and every charge is measured from there, so the value
// returned covers the whole call and not just its last slice.
core::Result<std::uint64_t> ClientModHost::run_slices(Mod& mod, std::int32_t kind, std::uint64_t budget) {
    auto cpu_start = clocks_->thread_cpu_ns();
    if (!cpu_start.ok()) return core::fail(std::move(cpu_start).error());
    const std::uint64_t wall_start = clocks_->wall_ns();
    if (budget == 0) return core::fail(failure("aggregate client CPU budget exhausted"));

    // A reference, so what record_fuel_rate learns stays with the mod and sizes the first slice of
    // its next event.
    std::optional<double>& rate = mod.fuel_per_ns;
    std::uint64_t slice = kMinSliceFuel;
    if (rate) slice = std::max(slice, calibrated_slice(*rate));
    // Fuel consumed before the current slice plus that slice, so target minus the fuel left is the
    // total for the call. Example: 1,024 given and 24 left is 1,000 used; another 1,024 makes
    // target 2,024, and 500 left then means 1,524 used.
    std::uint64_t target = slice;
    mod.instance->set_fuel(slice);
    // Going through 32 bits first keeps a negative kind from being sign-extended into the upper
    // half of the 64-bit argument.
    const std::uint64_t arg = static_cast<std::uint32_t>(kind);
    wasm::CallOutcome outcome = mod.instance->call(mod.event, std::span<const std::uint64_t>(&arg, 1));
    for (;;) {
        const std::uint64_t remaining = mod.instance->fuel();
        const std::uint64_t used = target > remaining ? target - remaining : 0;
        auto cpu_now = clocks_->thread_cpu_ns();
        if (!cpu_now.ok()) return core::fail(std::move(cpu_now).error());
        const std::uint64_t cpu = *cpu_now > *cpu_start ? *cpu_now - *cpu_start : 0;
        const std::uint64_t wall_now = clocks_->wall_ns();
        const std::uint64_t wall = wall_now > wall_start ? wall_now - wall_start : 0;
        // The smaller clock counts, so time the thread spent waiting is not charged. With a still
        // CPU clock the used fuel is converted by the rate, or a flat 520,833 ns stands in, capped
        // by the wall time. A wall time of 700,000 ns with no CPU advance and no rate is charged
        // 520,833; 1,000,000 fuel at rate 2 would be 500,000.
        const std::uint64_t charged =
            cpu > 0 ? std::min(wall, cpu)
                    : std::min(wall, rate ? estimated_ns(used, *rate) : kUncalibratedSliceNs);
        // Stored before the budget check, so that an overrun is also visible to the caller.
        mod.last_elapsed = charged;
        // Checked before the outcome is looked at: a call that finished, but too late, fails as
        // well. A charge equal to the budget passes.
        if (charged > budget) return core::fail(failure("client WASM execution budget exhausted"));

        if (auto* done = std::get_if<wasm::Finished>(&outcome)) {
            // A finished call teaches the rate by the smaller clock, or by
            // the wall time when the CPU clock did not advance.
            world::record_fuel_rate(rate, used, as_fuel_duration(cpu), as_fuel_duration(wall));
            // load_one asked for an export returning one i32, which is why result 0 can be read
            // here.
            const auto result = static_cast<std::int32_t>(static_cast<std::uint32_t>(done->results.at(0)));
            if (result != 0) return core::fail(failure("client callback rejected with code " + std::to_string(result)));
            return charged;
        }
        if (auto* stopped = std::get_if<wasm::OutOfFuel>(&outcome)) {
            const std::uint64_t wall_again = clocks_->wall_ns();
            // A slice cut short teaches the rate only by the smaller clock: a
            // still CPU clock says nothing about how fast the code ran.
            if (cpu > 0) {
                const std::uint64_t wall_now_again = wall_again > wall_start ? wall_again - wall_start : 0;
                world::record_fuel_rate(rate, used, as_fuel_duration(cpu), as_fuel_duration(wall_now_again));
            }
            // The next slice carries at least the fuel the stopped code asks for, even if that
            // exceeds the calibrated slice. The number of slices has no limit of its own; the
            // budget check at the top of the loop ends a long call.
            std::uint64_t next = std::max(stopped->required, kMinSliceFuel);
            if (rate) next = std::max(next, calibrated_slice(*rate));
            target = saturating_add(used, next);
            mod.instance->set_fuel(next);
            outcome = mod.instance->resume();
            continue;
        }
        if (auto* trap = std::get_if<wasm::Trap>(&outcome)) return core::fail(failure(trap->text));
        return core::fail(failure(std::get<wasm::HostError>(outcome).text));
    }
}

// Returns success when only optional mods are lost. The id and text must not refer into plan_ or a
// Mod, since both are used after entries have been erased. The mod need not be in mods_ yet, as
// when load_one fails.
core::Status<> ClientModHost::disable_client_mod(const std::string& id, const std::string& text) {
    std::set<std::string> dropped{id};
    // One forward pass finds indirect dependents only if the plan lists dependencies before their
    // dependents. With a, b needing a and c needing b, dropping a adds b and then c.
    for (const defs::Component& c : plan_.components) {
        const bool depends = std::any_of(c.metadata.dependencies.begin(), c.metadata.dependencies.end(),
                                         [&](const std::string& d) { return dropped.contains(d); });
        if (depends) dropped.insert(c.metadata.id);
    }
    // Decided before the plan is touched: on this path the mods and lines are cleared, but plan_
    // and notices_ stay as they were.
    for (const defs::Component& c : plan_.components) {
        if (c.required && dropped.contains(c.metadata.id)) {
            mods_.clear();
            lines_.clear();
            return core::fail(failure("required client mod " + c.metadata.id + " failed because of " + id + ": " + text));
        }
    }
    // What stays is worked out from the surviving roots, so a dependency that only a dropped root
    // needed goes too, although it did not fail itself.
    std::set<std::string> keep;
    for (const std::string& root : plan_.roots) {
        if (!dropped.contains(root)) keep.insert(root);
    }
    // Backwards, so that a dependent is met before its dependencies and a chain is kept in a
    // single pass.
    for (auto it = plan_.components.rbegin(); it != plan_.components.rend(); ++it) {
        if (keep.contains(it->metadata.id)) keep.insert(it->metadata.dependencies.begin(), it->metadata.dependencies.end());
    }
    // Destroys the erased mods with their instances; a reference to such a Mod held by the caller
    // is dangling afterwards.
    std::erase_if(mods_, [&](const auto& entry) { return !keep.contains(entry.first); });
    std::erase_if(lines_, [&](const PanelLine& l) { return !keep.contains(l.owner); });
    std::erase_if(plan_.components, [&](const defs::Component& c) { return !keep.contains(c.metadata.id); });
    std::erase_if(plan_.roots, [&](const std::string& r) { return !keep.contains(r); });
    notices_.push_back("Client mod " + id + " disabled: " + text);
    return core::ok_unit;
}

// Success means that the mod was loaded or that it was disabled and loading may go on. After
// mod_failed the component reference may be dangling, so each failure returns at once.
core::Status<> ClientModHost::load_one(const defs::Component& component, std::span<const settings::Grant> grants,
                                       const CodeMap& code, std::uint64_t& budget) {
    // Its own copy: disabling the mod removes the component from the plan.
    const std::string id = component.metadata.id;
    // A missing grant is the player's refusal: the whole load fails.
    TOVEK_TRY_STATUS(settings::grant_covers(grants, component));

    auto mod_failed = [&](std::string text) -> core::Status<> { return disable_client_mod(id, text); };

    // A hash that does not parse is handled like code that is absent from the map.
    const auto digest = defs::parse_sha256_identity(component.hash);
    const auto found = digest.ok() ? code.find(*digest) : code.end();
    if (found == code.end()) return mod_failed("selected client code unavailable");
    const std::span<const std::uint8_t> bytes = found->second;
    // The bytes are hashed again, so the match does not rest on the key they were filed under.
    if (defs::sha256_identity(bytes) != component.hash) return mod_failed("client code/declaration mismatch");
    {
        // The code's own declaration, read under a charge for as long as it
        // is compared.
        defs::LedgerCharge read_charge(*ledger_);
        auto declared = defs::read_client_declaration(bytes, &read_charge);
        if (!declared.ok()) return mod_failed(declared.error().text());
        if (!(*declared == component.metadata)) return mod_failed("client code/declaration mismatch");
    }

    // Compiling may take up to kCompileBytesPerCodeByte for each byte of
    // code before the module is known; the mod then keeps a charge of what
    // its compiled module holds.
    world::LoadingReservation code_charge(*ledger_);
    if (auto refreshed = ledger_->refresh(); !refreshed.ok()) return mod_failed(refreshed.error().text());
    // Reserved before compiling starts: a module of 10,000 bytes needs room for 640,000.
    if (auto charged = code_charge.grow_to(std::uint64_t{bytes.size()} * kCompileBytesPerCodeByte); !charged.ok()) {
        return mod_failed(charged.error().text());
    }
    auto compiled = wasm::compile(bytes);
    if (!compiled.ok()) return mod_failed(compiled.error().text());
    // The compile's room comes back only when the ledger measures again:
    // without that the module's size would need room beside the bound.
    code_charge.release();
    if (auto refreshed = ledger_->refresh(); !refreshed.ok()) return mod_failed(refreshed.error().text());
    if (auto charged = code_charge.grow_to(wasm::held_bytes(**compiled)); !charged.ok()) {
        return mod_failed(charged.error().text());
    }
    // Runs before anything is linked or instantiated, so an import the permissions do not cover
    // ends the load before any of the mod's code runs.
    for (const wasm::Import& import : (*compiled)->module.imports) {
        auto allowed = check_client_import(import.module, import.name, component.metadata.permissions);
        if (!allowed.ok()) return mod_failed(allowed.error().text());
    }

    // The mod keeps its own copy of the component: charged with its code.
    if (auto charged = code_charge.grow_to(code_charge.reserved() + defs::held_bytes(component)); !charged.ok()) {
        return mod_failed(charged.error().text());
    }
    world::WasmStorageLimits limits;
    // Widened to 64 bits before multiplying by the WebAssembly page size, so a large page count
    // cannot wrap. 16 pages give 1,048,576 bytes.
    limits.memory_bytes = std::uint64_t{component.metadata.memory_pages} * 65'536;
    auto mod = std::make_unique<Mod>(component, limits, *ledger_);
    mod->code_charge = std::move(code_charge);
    wasm::Linker linker;
    link_client_imports(linker);
    auto instance = wasm::Instance::instantiate(*compiled, linker, &mod->adapter, &mod->record, stacks_.get());
    if (!instance.ok()) {
        // A refusal by the limiter takes precedence over the general instantiation error.
        if (auto pending = mod->limiter.take_failure()) return mod_failed(std::move(*pending));
        return mod_failed(std::move(instance).error());
    }
    mod->instance = std::move(instance).value();
    auto event = mod->instance->exported_function(kEventExport, wasm::FuncType{{wasm::ValType::I32}, {wasm::ValType::I32}});
    if (!event.ok()) return mod_failed(std::move(event).error());
    mod->event = *event;

    // Kind 0 is the start event and sees a default snapshot; dispatch sends kind 1. Panel lines
    // written during start are not shown, since nothing copies them and the next call clears them.
    auto started = call_client_callback(*mod, 0, std::make_shared<const PublicSnapshot>(), budget);
    // Deducted whether or not the start succeeded, so a failing mod still uses up time the later
    // ones share. Spending 100,000,000 ns of the initial 499,999,980 leaves 399,999,980.
    budget = mod->last_elapsed >= budget ? 0 : budget - mod->last_elapsed;
    if (!started.ok()) return mod_failed(started.error().text());
    // Only a mod whose start event succeeded gets in here, so dispatch does not meet a half-loaded
    // one. Moving the pointer leaves the Mod at its address.
    mods_.insert_or_assign(id, std::move(mod));
    return core::ok_unit;
}

core::Result<std::unique_ptr<ClientModHost>> ClientModHost::load(defs::ClientPlan plan,
                                                                 std::span<const settings::Grant> grants,
                                                                 const CodeMap& code, HostEnvironment environment) {
    // The constructor is private, which rules out make_unique.
    std::unique_ptr<ClientModHost> host(new ClientModHost());
    // Only the pointers are kept, so a ledger or clocks passed in must outlive the host.
    host->ledger_ = environment.ledger != nullptr ? environment.ledger : &world::loading_ledger();
    host->clocks_ = environment.clocks != nullptr ? environment.clocks : &system_call_clocks();
    host->plan_ = std::move(plan);
    // The host keeps the plan for the session: it stays charged as long.
    host->plan_charge_ = world::LoadingReservation(*host->ledger_);
    TOVEK_TRY_STATUS(host->ledger_->refresh());
    TOVEK_TRY_STATUS(host->plan_charge_.grow_to(defs::held_bytes(host->plan_)));
    // By id, not by a copy of the components: a failed mod leaves the plan
    // with those that depend on it while the others load.
    std::vector<std::string> order;
    for (const defs::Component* c : call_order(host->plan_)) order.push_back(c->metadata.id);
    // Once this reaches zero, each further start event fails without running, and its mod is
    // treated as failed.
    std::uint64_t budget = kLoadBudgetNs;
    for (const std::string& id : order) {
        const auto planned = std::find_if(host->plan_.components.begin(), host->plan_.components.end(),
                                          [&](const defs::Component& p) { return p.metadata.id == id; });
        // An earlier failure took this component out of the plan along with the mod that failed.
        if (planned == host->plan_.components.end()) continue;
        TOVEK_TRY_STATUS(host->load_one(*planned, grants, code, budget));
    }
    return host;
}

core::Status<> ClientModHost::dispatch_client_event(std::vector<PublicTeam> teams, std::int64_t tick, std::uint32_t phase) {
    // One immutable snapshot is shared by all mods of this dispatch, so each sees the same state.
    auto snapshot = std::make_shared<const PublicSnapshot>(PublicSnapshot{std::move(teams), tick, phase});
    lines_.clear();
    struct Noted {
        std::string id;
        bool required;
    };
    // Copies of id and flag, because disabling a mod erases components from plan_ during the loop
    // below.
    std::vector<Noted> noted;
    for (const defs::Component* c : call_order(plan_)) noted.push_back({c->metadata.id, c->required});
    std::uint64_t budget = kDispatchBudgetNs;
    std::uint64_t bytes = 0;
    for (const Noted& n : noted) {
        const auto found = mods_.find(n.id);
        if (found == mods_.end()) continue;
        // With the budget spent, an optional mod just misses this event and stays loaded. A
        // required one is still called, fails on the empty budget and so fails the dispatch.
        if (budget == 0 && !n.required) continue;
        Mod& mod = *found->second;
        auto charged = call_client_callback(mod, 1, snapshot, budget);
        if (charged.ok()) {
            budget = *charged >= budget ? 0 : budget - *charged;
            bytes += mod.record.pending_bytes;
            // The limit is on the sum over the mods, and a mod's lines are published whole or not
            // at all. After 4,000 bytes another 96 still fit, as exactly 4,096 is allowed.
            if (bytes > kDispatchPanelBytes) {
                TOVEK_TRY_STATUS(disable_client_mod(n.id, "aggregate client output budget exhausted"));
            } else {
                for (PanelLine& line : mod.record.pending_lines) lines_.push_back(std::move(line));
                mod.record.pending_lines.clear();
            }
        } else {
            // Must come before disabling, which can destroy the Mod that this reads from.
            budget = mod.last_elapsed >= budget ? 0 : budget - mod.last_elapsed;
            TOVEK_TRY_STATUS(disable_client_mod(n.id, charged.error().text()));
        }
    }
    return core::ok_unit;
}

}  // namespace tovek::modhost
