/*
 * Merges three views of the same files into rows: the components a server offers, the grants in
 * the player's policy and the contents of the local library. Hash is the join key between them,
 * while dependencies are named by id, so several rows can answer to one id. The resolver expects
 * rows collected from the same policy and offers it is given; it walks out from the chosen rows
 * and passes the components it gathers to the panel assignment. Approving a file works on a copy
 * of the policy that is checked before it is returned.
 */
#include "frontend/mods/mod_review.hpp"

#include <algorithm>
#include <set>
#include <utility>

#include "defs/client_mod_checks.hpp"
#include "settings/client_policy_checks.hpp"

namespace tovek::frontend {

namespace {

core::Error message(std::string text) { return core::other_error(std::move(text)); }

// The pointer goes into the vector, so a later push_back or sort can invalidate it.
ClientModRow* row_with_hash(std::vector<ClientModRow>& rows, std::string_view hash) {
    for (ClientModRow& row : rows) {
        if (row.hash == hash) return &row;
    }
    return nullptr;
}

const ClientModRow* row_with_hash(const std::vector<ClientModRow>& rows, std::string_view hash) {
    for (const ClientModRow& row : rows) {
        if (row.hash == hash) return &row;
    }
    return nullptr;
}

}  // namespace

const settings::Grant* grant_with_hash(const settings::Policy& policy, std::string_view hash) {
    for (const settings::Grant& grant : policy.grants) {
        if (grant.hash == hash) return &grant;
    }
    return nullptr;
}

settings::Grant* grant_with_hash(settings::Policy& policy, std::string_view hash) {
    // The as_const call picks the const overload; without it this function would call itself.
    // Casting const away is valid because the policy passed in is not const.
    return const_cast<settings::Grant*>(grant_with_hash(std::as_const(policy), hash));
}

std::vector<ClientModRow> collect_client_mod_rows(const settings::Policy& policy,
                                                  const std::vector<defs::Component>& offered,
                                                  const ModLibrary& library) {
    std::vector<ClientModRow> rows;
    for (const defs::Component& component : offered) {
        ClientModRow row{component.hash, component.metadata.id, component.metadata, std::nullopt, true,
                         component.required};
        if (ClientModRow* existing = row_with_hash(rows, component.hash)) {
            *existing = std::move(row);
        } else {
            rows.push_back(std::move(row));
        }
    }
    for (const settings::Grant& grant : policy.grants) {
        ClientModRow* row = row_with_hash(rows, grant.hash);
        if (!row) {
            rows.push_back(ClientModRow{grant.hash, grant.id, std::nullopt, std::nullopt, false, false});
            // push_back may have moved the rows, so the pointer is taken afresh and used only
            // within this pass.
            row = &rows.back();
        }
        const auto found = library.find(grant.hash);
        // A grant whose file is not in the library keeps its row unchanged. If no server offers it
        // either, it has no declaration, and the resolver asks for an import.
        if (found == library.end()) continue;
        if (const auto* problem = std::get_if<std::string>(&found->second)) {
            row->problem = *problem;
            continue;
        }
        const auto& approved = std::get<defs::ClientMetadata>(found->second);
        // Must run before the assignment below, which overwrites the server's declaration and
        // would make the two equal.
        if (row->declaration && *row->declaration != approved) row->problem = std::string(kDeclarationDiffersText);
        // The approved local file is what the row describes.
        row->declaration = approved;
    }
    // Two versions of a mod can share an id. Hashes are unique among the rows, so the tie-break
    // gives one fixed order.
    std::sort(rows.begin(), rows.end(), [](const ClientModRow& a, const ClientModRow& b) {
        return std::tie(a.id, a.hash) < std::tie(b.id, b.hash);
    });
    return rows;
}

core::Result<defs::ClientPlan> resolve_client_mod_selection(const settings::Policy& policy,
                                                            const std::vector<ClientModRow>& rows,
                                                            const std::vector<defs::Component>& offered) {
    std::vector<defs::Component> working = offered;
    std::set<std::string> visited;
    std::vector<std::string> stack;
    for (const ClientModRow& row : rows) {
        // Only these rows and what they depend on are examined, so a problem in an unused mod does
        // not block the plan.
        if (policy.selected.contains(row.hash) || row.required) stack.push_back(row.hash);
    }
    while (!stack.empty()) {
        const std::string hash = std::move(stack.back());
        stack.pop_back();
        // Skips a file reached twice, which also ends cycles: if A requires B and B requires A,
        // the second visit to A stops here.
        if (!visited.insert(hash).second) continue;
        const ClientModRow* row = row_with_hash(rows, hash);
        if (!row) return core::fail(message("Mod is no longer available."));
        if (row->problem) return core::fail(message(row->id + ": " + *row->problem));
        if (!row->declaration) {
            return core::fail(message(row->id + ": import its WASM file to inspect its requirements."));
        }
        const bool from_server = std::any_of(working.begin(), working.end(),
                                             [&](const defs::Component& c) { return c.hash == hash; });
        if (!from_server) {
            const settings::Grant* grant = grant_with_hash(policy, hash);
            if (!grant) return core::fail(message("Missing independent approval."));
            // A local mod runs with the settings stored in its grant, checked against the approved
            // declaration. The server's components keep the config they came with.
            auto config = defs::validate_client_config(row->declaration->config, grant->config);
            if (!config.ok()) return core::fail(message(config.error().message()));
            working.push_back(defs::Component{hash, *row->declaration, false, std::nullopt, std::move(*config)});
        }
        for (const std::string& dependency : row->declaration->dependencies) {
            const auto server_side = std::find_if(offered.begin(), offered.end(), [&](const defs::Component& c) {
                return c.metadata.id == dependency;
            });
            // An offered component with this id wins over local versions, even selected ones.
            if (server_side != offered.end()) {
                stack.push_back(server_side->hash);
                continue;
            }
            std::vector<const ClientModRow*> candidates;
            for (const ClientModRow& r : rows) {
                if (r.id == dependency && grant_with_hash(policy, r.hash)) candidates.push_back(&r);
            }
            if (std::any_of(candidates.begin(), candidates.end(),
                            [&](const ClientModRow* r) { return policy.selected.contains(r->hash); })) {
                // A selected version beats unselected ones: with versions 1 and 2 approved and
                // only 2 selected, 2 remains. With none selected, both stay and the check below
                // refuses them.
                std::erase_if(candidates, [&](const ClientModRow* r) { return !policy.selected.contains(r->hash); });
            }
            // Refuses both no candidate and several, so the choice is never made by row order.
            if (candidates.size() != 1) {
                return core::fail(message("Dependency " + dependency + " needs one approved version. Import it first."));
            }
            stack.push_back(candidates.front()->hash);
        }
    }
    auto plan = settings::assign_client_panels(working, {}, policy);
    if (!plan.ok()) return core::fail(message(plan.error().message()));
    return std::move(*plan);
}

core::Result<settings::Policy> resolve_mod_policy(const settings::Policy& policy, const ModCandidate& candidate,
                                                  std::string_view local) {
    settings::Policy next = policy;
    settings::Grant grant;
    grant.id = candidate.declaration.id;
    grant.hash = candidate.hash;
    grant.contract = candidate.declaration.contract;
    grant.permissions = candidate.declaration.permissions;
    grant.local = std::string(local);
    if (settings::Grant* same = grant_with_hash(next, candidate.hash)) {
        // The old settings must be taken before the whole grant is overwritten. `same` points into
        // the copy, so the caller's policy keeps its own.
        grant.config = std::move(same->config);
        *same = std::move(grant);
    } else {
        next.grants.push_back(std::move(grant));
    }
    if (auto checked = settings::validate_client_policy(next); !checked.ok()) {
        return core::fail(message(checked.error().message()));
    }
    return next;
}

}  // namespace tovek::frontend
