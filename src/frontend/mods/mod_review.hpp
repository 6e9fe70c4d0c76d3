#pragma once
// What the client-mods screens know of each mod and whether a choice of
// mods can run: one row per mod file (the server's offers and the player's
// approvals, described by the approved local copy when there is one), the
// check of a selection through its dependencies and approvals, and the
// policy an approval would give. Pure over their inputs; nothing here reads
// or writes a file.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/result.hpp"
#include "defs/client_components.hpp"
#include "defs/client_metadata.hpp"
#include "frontend/mods/mod_files.hpp"
#include "settings/client_policy.hpp"

namespace tovek::frontend {

// One line of the mods list, keyed by the file's identity.
struct ClientModRow {
    std::string hash;
    std::string id;
    std::optional<defs::ClientMetadata> declaration;
    std::optional<std::string> problem;  // why the file cannot be used as approved
    bool offered = false;                // the current server offers this file
    bool required = false;               // the server requires it
    friend bool operator==(const ClientModRow&, const ClientModRow&) = default;
};

inline constexpr std::string_view kDeclarationDiffersText = "Server declaration differs from the approved file.";

// The offers in order (a later offer of the same file replaces the earlier
// row), then every grant without a row; each granted row takes what the
// library says of its approved copy. Sorted by id, then hash, byte-wise.
std::vector<ClientModRow> collect_client_mod_rows(const settings::Policy& policy,
                                                  const std::vector<defs::Component>& offered,
                                                  const ModLibrary& library);

// The player's grant of the mod file `hash`, or null when it is not approved.
const settings::Grant* grant_with_hash(const settings::Policy& policy, std::string_view hash);
settings::Grant* grant_with_hash(settings::Policy& policy, std::string_view hash);

// The plan of the mods that would run under `policy` (the selected and the
// required ones with everything they depend on), or the message that says
// why they cannot.
core::Result<defs::ClientPlan> resolve_client_mod_selection(const settings::Policy& policy,
                                                            const std::vector<ClientModRow>& rows,
                                                            const std::vector<defs::Component>& offered);

// The policy that approving `candidate` gives, its copy stored at `local`:
// the grant replaces one of the same file in place (keeping its settings)
// or is appended; the selection is unchanged. The policy check's message
// when it is refused.
core::Result<settings::Policy> resolve_mod_policy(const settings::Policy& policy, const ModCandidate& candidate,
                                                  std::string_view local);

}  // namespace tovek::frontend
