#include "defs/client_components.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "core/numeric.hpp"
#include "defs/client_mod_checks.hpp"
#include "defs/identifiers.hpp"

namespace tovek::defs {

namespace {

// A tree node of the ordering's position map or ready set: the value and
// the node's three links and colour.
template <class T>
constexpr std::uint64_t kNodeBytes = sizeof(T) + 4 * sizeof(void*);

using Position = std::map<std::string_view, std::size_t>;

// The order of n components, the i-th given by at(i). Dependents are kept
// in one table sized to the dependencies (each component's a run in it),
// so what the ordering holds is what ordering_bytes states.
template <class At>
core::Result<std::vector<std::size_t>> order_components(std::size_t n, At at) {
    Position position;
    for (std::size_t i = 0; i < n; ++i) {
        TOVEK_TRY_STATUS(check_component(at(i)));
        const std::string& id = at(i).metadata.id;
        if (!position.emplace(id, i).second) return core::fail(core::invalid_data("duplicate client component " + id));
    }
    std::vector<std::size_t> incoming(n, 0);
    // run[k]..run[k + 1]: the dependents of component k, once counted.
    std::vector<std::size_t> run(n + 1, 0);
    for (std::size_t i = 0; i < n; ++i) {
        for (const std::string& dependency : at(i).metadata.dependencies) {
            const auto found = position.find(dependency);
            if (found == position.end()) {
                return core::fail(core::invalid_data(at(i).metadata.id + " needs missing client component " +
                                                     dependency));
            }
            ++incoming[i];
            ++run[found->second + 1];
        }
    }
    for (std::size_t k = 0; k < n; ++k) run[k + 1] += run[k];
    std::vector<std::size_t> dependents(run[n]);
    {
        std::vector<std::size_t> filled(run.begin(), run.end() - 1);
        for (std::size_t i = 0; i < n; ++i) {
            for (const std::string& dependency : at(i).metadata.dependencies) {
                dependents[filled[position.find(dependency)->second]++] = i;
            }
        }
    }
    // Always the smallest ready position next, so the order is the list's
    // wherever dependencies allow.
    std::set<std::size_t> ready;
    for (std::size_t i = 0; i < n; ++i) {
        if (incoming[i] == 0) ready.insert(i);
    }
    std::vector<std::size_t> order;
    order.reserve(n);
    while (!ready.empty()) {
        const std::size_t next = *ready.begin();
        ready.erase(ready.begin());
        order.push_back(next);
        for (std::size_t d = run[next]; d < run[next + 1]; ++d) {
            if (--incoming[dependents[d]] == 0) ready.insert(dependents[d]);
        }
    }
    if (order.size() != n) return core::fail(core::invalid_data("cyclic client component dependencies"));
    return order;
}

}  // namespace

core::Status<> check_component(const Component& c) {
    TOVEK_TRY_STATUS(validate_client_metadata(c.metadata));
    if (c.metadata.presentation != kClientPresentationContract) {
        return core::fail(core::invalid_data("unsupported client presentation contract"));
    }
    TOVEK_TRY_STATUS(parse_sha256_identity(c.hash));
    if (c.server_hash) TOVEK_TRY_STATUS(parse_sha256_identity(*c.server_hash));
    // Checked in place: a session's values are not copied to be compared.
    TOVEK_TRY(const bool resolved, client_config_is_resolved(c.metadata.config, c.config));
    if (!resolved) return core::fail(core::invalid_data("incomplete resolved client configuration"));
    return core::ok_unit;
}

std::uint64_t ordering_bytes(const std::vector<Component>& first, const std::vector<Component>& second) {
    std::uint64_t dependencies = 0;
    // Each component's own check runs (and lets go of its tables) before
    // the next one's: the largest of them is held at most. Beside its
    // metadata's check, it sorts the declared setting names to look the
    // given ones up.
    std::uint64_t check = 0;
    for (const auto* list : {&first, &second}) {
        for (const Component& c : *list) {
            dependencies += c.metadata.dependencies.size();
            check = std::max(check, core::saturating_add(client_metadata_check_bytes(c.metadata),
                                                         core::saturating_mul<std::uint64_t>(
                                                             c.metadata.config.size(), sizeof(std::string_view))));
        }
    }
    const std::uint64_t n = first.size() + second.size();
    // Per component: its position and ready nodes, its incoming count, run
    // bound, fill cursor and place in the order; per dependency: one entry.
    constexpr std::uint64_t per_component =
        kNodeBytes<Position::value_type> + kNodeBytes<std::size_t> + 4 * sizeof(std::size_t);
    const std::uint64_t tables = core::saturating_add(
        core::saturating_mul(n + 1, per_component), core::saturating_mul<std::uint64_t>(dependencies, sizeof(std::size_t)));
    return core::saturating_add(tables, check);
}

core::Result<std::vector<std::size_t>> register_client_components(const std::vector<Component>& components) {
    return order_components(components.size(), [&](std::size_t i) -> const Component& { return components[i]; });
}

core::Result<std::vector<std::size_t>> register_client_components(const std::vector<Component>& first,
                                                                  const std::vector<Component>& second) {
    return order_components(first.size() + second.size(), [&](std::size_t i) -> const Component& {
        return i < first.size() ? first[i] : second[i - first.size()];
    });
}

core::Status<> propagate_required(std::vector<Component>& components) {
    TOVEK_TRY(const std::vector<std::size_t> order, register_client_components(components));
    std::map<std::string_view, std::size_t> position;
    for (std::size_t i = 0; i < components.size(); ++i) position.emplace(components[i].metadata.id, i);
    // Dependents come after their dependencies, so walking backwards carries
    // the mark down whole chains.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        if (!components[*it].required) continue;
        for (const std::string& dependency : components[*it].metadata.dependencies) {
            components[position.at(dependency)].required = true;
        }
    }
    return core::ok_unit;
}

core::Result<bool> required_is_closed(const std::vector<Component>& components) {
    TOVEK_TRY_STATUS(register_client_components(components));
    std::map<std::string_view, std::size_t> position;
    for (std::size_t i = 0; i < components.size(); ++i) position.emplace(components[i].metadata.id, i);
    // A required mark held by every direct dependency of every required
    // component is held down every chain.
    for (const Component& c : components) {
        if (!c.required) continue;
        for (const std::string& dependency : c.metadata.dependencies) {
            if (!components[position.at(dependency)].required) return false;
        }
    }
    return true;
}

}  // namespace tovek::defs
