#include "defs/client_components.hpp"

#include <map>
#include <set>
#include <string>
#include <string_view>

namespace tovek::defs {

namespace {

// The order of n components, the i-th given by at(i).
template <class At>
core::Result<std::vector<std::size_t>> order_components(std::size_t n, At at) {
    std::map<std::string_view, std::size_t> position;
    for (std::size_t i = 0; i < n; ++i) {
        const std::string& id = at(i).metadata.id;
        if (!position.emplace(id, i).second) return core::fail(core::invalid_data("duplicate client component " + id));
    }
    std::vector<std::size_t> incoming(n, 0);
    std::vector<std::vector<std::size_t>> dependents(n);
    for (std::size_t i = 0; i < n; ++i) {
        for (const std::string& dependency : at(i).metadata.dependencies) {
            const auto found = position.find(dependency);
            if (found == position.end()) {
                return core::fail(core::invalid_data(at(i).metadata.id + " needs missing client component " +
                                                     dependency));
            }
            ++incoming[i];
            dependents[found->second].push_back(i);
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
        for (const std::size_t dependent : dependents[next]) {
            if (--incoming[dependent] == 0) ready.insert(dependent);
        }
    }
    if (order.size() != n) return core::fail(core::invalid_data("cyclic client component dependencies"));
    return order;
}

}  // namespace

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
