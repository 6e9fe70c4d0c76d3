#pragma once
// The client mods of a session as a dependency graph: the order in which
// they can start (every mod after the mods it depends on) and the closure of
// "required" over dependencies. A component's id is its metadata's id;
// dependencies name such ids.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "defs/client_metadata.hpp"

namespace tovek::defs {

// One component on its own: its declaration, its presentation contract, its
// hashes and its configuration resolved against itself ("incomplete
// resolved client configuration" when they differ).
core::Status<> check_component(const Component& component);

// Positions of the components in dependency order, ties by list position.
// Each component is checked (check_component) before its id is taken, so
// the first bad component in list order gives the failure; then "duplicate
// client component {}", "{} needs missing client component {}" or "cyclic
// client component dependencies" (InvalidData).
core::Result<std::vector<std::size_t>> register_client_components(const std::vector<Component>& components);
// The same for the list `first` followed by `second`, read in place (not
// joined into a copy); positions count through both.
core::Result<std::vector<std::size_t>> register_client_components(const std::vector<Component>& first,
                                                                  const std::vector<Component>& second);

// The most register_client_components (and the checks built on it) holds
// while it orders these lists: its tables grow with the components and
// their dependencies, counts an outside list chooses, so a caller ordering
// outside lists reserves this from the loading ledger first.
std::uint64_t ordering_bytes(const std::vector<Component>& first, const std::vector<Component>& second = {});

// Marks required every component that a required component depends on,
// directly or through others. Changes nothing on failure.
core::Status<> propagate_required(std::vector<Component>& components);

// Whether propagate_required would change nothing: every component that a
// required component depends on is required already. Reads the list in
// place (an outside list is not copied to be checked); fails as
// register_client_components does.
core::Result<bool> required_is_closed(const std::vector<Component>& components);

}  // namespace tovek::defs

namespace tovek::defs {

// The client mods that will run: every component after the ones it depends
// on, and the ids of those that are required or that the player selected.
struct ClientPlan {
    std::vector<Component> components;
    std::set<std::string> roots;
    friend bool operator==(const ClientPlan&, const ClientPlan&) = default;
};

}  // namespace tovek::defs
