#pragma once
// The player's own client mods for a session: each selected grant that
// names a local file is read, proved to be exactly the approved code,
// declared, configured and checked against its grant, with the local mods
// it depends on pulled in. The result joins the session's components when
// the plan is made, and its bytes serve as locally held code.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/result.hpp"
#include "defs/client_metadata.hpp"
#include "defs/identifiers.hpp"
#include "settings/client_policy.hpp"
#include "world/loading_ledger.hpp"

namespace tovek::modhost {

inline constexpr std::uint64_t kLocalModFileLimit = 1'048'576;
inline constexpr std::uint64_t kLocalModsByteBudget = 201'326'592;

struct LocalClientMods {
    std::vector<defs::Component> components;  // those the session does not provide, in load order
    std::map<defs::Sha256Digest, std::vector<std::uint8_t>> objects;  // the code of every mod loaded
    world::LoadingReservation charge{world::loading_ledger()};  // the parsed declarations' share of the loading ledger
};

// The bytes of the grant's local file: "no local mod provider", "local
// client mod {id}: {system text}" when it cannot be opened, "local client
// provider is not a file" for a folder, a link or anything but a regular
// file, "native asset exceeds size limit" past 1 MiB.
core::Result<std::vector<std::uint8_t>> read_local_client_mod(const settings::Grant& grant);

// The bytes of a client-mod file: a regular file of at most 1 MiB, opened
// without following a link or blocking on a FIFO. `not_a_file` for a link
// or anything but a regular file, `open_prefix` before the system's text
// when it cannot be opened, "native asset exceeds size limit" past 1 MiB.
core::Result<std::vector<std::uint8_t>> read_client_mod_bytes(const std::filesystem::path& path,
                                                              std::string_view not_a_file,
                                                              std::string_view open_prefix);

// One approved local mod, proved again: its declaration and its code.
struct ApprovedMod {
    defs::ClientMetadata declaration;
    std::vector<std::uint8_t> content;
    world::LoadingReservation charge{world::loading_ledger()};  // the parsed declaration's share of the loading ledger
};

struct ApprovedFileItem {
    std::string hash;  // the grant's hash text
    std::variant<ApprovedMod, std::string> result;  // the mod, or an error text
};

// Walks the grants that name a local file, lazily: each call of next()
// reads one more such file and proves it is still the approved code with
// the approved identity. Each declaration is charged to the ledger as it is
// parsed; a refused charge is that mod's error text.
class ApprovedLocalMods {
public:
    explicit ApprovedLocalMods(std::span<const settings::Grant> grants,
                               world::LoadingLedger& ledger = world::loading_ledger())
        : grants_(grants), ledger_(&ledger) {}
    std::optional<ApprovedFileItem> next();

private:
    std::span<const settings::Grant> grants_;
    world::LoadingLedger* ledger_;
    std::size_t at_ = 0;
};

// The approved local mods of the grants, in grant order, each proved as it
// is reached.
inline ApprovedLocalMods verify_approved_local_mods(std::span<const settings::Grant> grants,
                                                    world::LoadingLedger& ledger = world::loading_ledger()) {
    return ApprovedLocalMods(grants, ledger);
}

inline constexpr const char* kModHashChanged = "File no longer matches its approved SHA-256.";
inline constexpr const char* kModIdentityChanged = "File identity does not match its approval.";

// Every declaration read is charged to `ledger` as it is parsed; the charge
// travels in the result. A refused charge refuses the load with the
// ledger's text.
core::Result<LocalClientMods> load_local_client_mods(const settings::Policy& policy,
                                                     const std::vector<defs::Component>& session,
                                                     world::LoadingLedger& ledger = world::loading_ledger());

}  // namespace tovek::modhost
