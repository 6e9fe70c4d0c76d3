#pragma once
// What a client mod's record holds outside itself (string buffers beyond
// the inline one, list capacities, map nodes, at any depth), measured on the
// record so that a copy of outside records can be reserved from the loading
// ledger before it is made, and kept reserved while the copy lives.

#include <cstdint>
#include <span>

#include "defs/client_components.hpp"
#include "defs/client_metadata.hpp"

namespace tovek::defs {

std::uint64_t held_bytes(const Component& component);
// A list of the components as a copy of them holds it: the elements and
// what each holds.
std::uint64_t held_bytes(std::span<const Component> components);
std::uint64_t held_bytes(const ClientPlan& plan);

}  // namespace tovek::defs
