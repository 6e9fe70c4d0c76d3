// Arbitrary bytes as the code of one planned, granted client mod: loading
// never fails as a whole and never crashes; a package that does not hold up
// ends in that mod's notice. A module that loads gets one dispatch, which
// likewise ends in success or a notice.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "defs/identifiers.hpp"
#include "modhost/client_mod_host.hpp"

namespace {

using namespace tovek;

// Time moves a millisecond at every reading, so an endless loop ends within
// a few slices of its budget.
class SteppingClocks final : public modhost::CallClocks {
public:
    core::Result<std::uint64_t> thread_cpu_ns() override { return cpu_ += 1'000'000; }
    std::uint64_t wall_ns() override { return wall_ += 1'000'000; }

private:
    std::uint64_t cpu_ = 0;
    std::uint64_t wall_ = 0;
};

defs::ClientMetadata declaration() {
    defs::ClientMetadata m;
    m.info.name = "fuzz";
    m.info.title = "Fuzz";
    m.abi = 1;
    m.id = "example.fuzz/1";
    m.label = "Fuzz";
    m.contract = "example.arena/1";
    m.presentation = "tovek.game.presentation/73";
    m.permissions = {defs::ClientPermission::PublicMatch, defs::ClientPermission::HudPanels};
    m.slots = {defs::PanelSlot::UpperCenter, defs::PanelSlot::LowerCenter};
    m.memory_pages = 2;
    return m;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static world::LoadingLedger ledger([]() -> core::Result<os::MemoryStatus> {
        return os::MemoryStatus{std::uint64_t{1} << 30, std::uint64_t{1} << 30, std::uint64_t{1} << 30};
    });
    const std::span<const std::uint8_t> code(data, size);
    defs::Component c;
    c.metadata = declaration();
    c.hash = defs::sha256_identity(code);
    defs::ClientPlan plan;
    plan.components.push_back(c);
    plan.roots.insert(c.metadata.id);
    const settings::Grant grant{c.metadata.id, c.hash, c.metadata.contract, c.metadata.permissions, std::nullopt, {}};
    modhost::CodeMap map;
    map.emplace(defs::parse_sha256_identity(c.hash).value(), code);
    SteppingClocks clocks;
    auto host = modhost::ClientModHost::load(plan, std::span<const settings::Grant>(&grant, 1), map, {&ledger, &clocks});
    if (!host.ok()) std::abort();
    const auto notices = (*host)->take_notices();
    if ((*host)->loaded_count() + notices.size() != 1) std::abort();
    if ((*host)->loaded_count() == 1) {
        if (!(*host)->dispatch_client_event({{"Red", {1, 2, 3}, 4}}, 1, 2).ok()) std::abort();
        if ((*host)->loaded_count() + (*host)->take_notices().size() != 1) std::abort();
    }
    return 0;
}
