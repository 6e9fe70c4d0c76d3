#pragma once
// The sandbox of a session's client mods: each mod's WebAssembly module
// checked against its declaration and the player's grant, linked against
// the one import module the client offers ("tovek_client_v1") and kept as
// one instance. Once per tick every mod gets one event under fuel slices
// and CPU-time budgets; a mod that fails, overruns or rejects an event is
// disabled with the mods that depend on it, and play goes on unless a
// required mod is among them.

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "defs/client_components.hpp"
#include "defs/identifiers.hpp"
#include "modhost/clocks.hpp"
#include "modhost/records.hpp"
#include "settings/client_policy.hpp"
#include "world/loading_ledger.hpp"

namespace tovek::wasm {
class StackPool;
}

namespace tovek::modhost {

inline constexpr std::uint64_t kDispatchBudgetNs = 4'166'666;
inline constexpr std::uint64_t kLoadBudgetNs = 499'999'980;
// A calibrated slice carries the fuel of 1/32 of a 60 Hz frame.
inline constexpr double kSliceSpanNs = 16'666'666.0 / 32.0;
inline constexpr std::uint64_t kMinSliceFuel = 1'024;
inline constexpr std::uint64_t kUncalibratedSliceNs = 520'833;
inline constexpr std::uint64_t kDispatchPanelBytes = 4'096;
inline constexpr std::uint32_t kMaxPanelLineBytes = 128;

// The most memory compiling takes per byte of a module's code, so that the
// compile is charged to the loading ledger before it runs.
inline constexpr std::uint64_t kCompileBytesPerCodeByte = 64;

inline constexpr std::string_view kImportModule = "tovek_client_v1";
inline constexpr std::string_view kEventExport = "tovek_client_event";

// Verified code of the session's artifacts by SHA-256 digest.
using CodeMap = std::map<defs::Sha256Digest, std::span<const std::uint8_t>>;

struct HostEnvironment {
    world::LoadingLedger* ledger = nullptr;  // none: the process ledger
    CallClocks* clocks = nullptr;            // none: the thread's CPU clock and the steady clock
};

class ClientModHost {
public:
    ~ClientModHost();
    ClientModHost(const ClientModHost&) = delete;
    ClientModHost& operator=(const ClientModHost&) = delete;

    // Loads every planned mod, running each one's start event under the
    // shared load budget. A mod that fails is disabled with a notice; a
    // component without a grant, or a required mod that fails, fails the
    // whole load.
    static core::Result<std::unique_ptr<ClientModHost>> load(defs::ClientPlan plan, std::span<const settings::Grant> grants,
                                                             const CodeMap& code, HostEnvironment environment = {});

    // One event to every loaded mod, required ones first, within the tick's
    // budget. Fails only when a required mod fails: "required client mod
    // {} failed because of {}: {text}"; no instance is left then.
    core::Status<> dispatch_client_event(std::vector<PublicTeam> teams, std::int64_t tick, std::uint32_t phase);

    // The lines of the last dispatch, in the order their owners were called
    // (required mods first, otherwise in plan order).
    const std::vector<PanelLine>& lines() const noexcept { return lines_; }
    // "Client mod {} disabled: {}" for each mod disabled since the last call.
    std::vector<std::string> take_notices();
    const defs::ClientPlan& plan() const noexcept { return plan_; }
    std::size_t loaded_count() const noexcept;
    // Value stacks waiting between calls: the mods take turns, so they
    // share one.
    std::size_t idle_stacks() const noexcept;

    struct Mod;

private:
    ClientModHost();
    core::Result<std::uint64_t> call_client_callback(Mod& mod, std::int32_t kind,
                                                     std::shared_ptr<const PublicSnapshot> snapshot,
                                                     std::uint64_t budget);
    core::Result<std::uint64_t> run_slices(Mod& mod, std::int32_t kind, std::uint64_t budget);
    core::Status<> disable_client_mod(const std::string& id, const std::string& text);
    core::Status<> load_one(const defs::Component& component, std::span<const settings::Grant> grants,
                            const CodeMap& code, std::uint64_t& budget);

    defs::ClientPlan plan_;
    world::LoadingReservation plan_charge_;  // what the plan holds
    std::vector<PanelLine> lines_;
    std::vector<std::string> notices_;
    // Declared before the mods: their instances give stacks back to it.
    std::unique_ptr<wasm::StackPool> stacks_;
    std::map<std::string, std::unique_ptr<Mod>, std::less<>> mods_;
    world::LoadingLedger* ledger_ = nullptr;
    CallClocks* clocks_ = nullptr;
};

}  // namespace tovek::modhost
