/*
 * Keeps the definition list together with one ascending table of positions per variant kind, so
 * the n-th definition of a kind is found by indexing twice. The constructor fills the tables, and
 * each later edit changes the list and the tables together.
 */
#include "net/indexed_definitions.hpp"

#include <algorithm>

#include "core/assert.hpp"

namespace tovek::net {

IndexedDefinitions::IndexedDefinitions(std::vector<defs::Definition> definitions)
    : definitions_(std::move(definitions)) {
    TOVEK_ASSERT(definitions_.size() <= UINT32_MAX, "definitions fit their positions");
    // Counted first, so each table takes exactly what table_bytes charges.
    std::array<std::size_t, kKinds> counts{};
    for (const auto& d : definitions_) ++counts[d.index()];
    for (std::size_t k = 0; k < kKinds; ++k) positions_[k].reserve(counts[k]);
    for (std::size_t i = 0; i < definitions_.size(); ++i) {
        // Walking the list in order leaves each table ascending: kinds A, B, A give A {0, 2} and B
        // {1}.
        positions_[definitions_[i].index()].push_back(static_cast<std::uint32_t>(i));
    }
}

std::uint64_t IndexedDefinitions::table_bytes(std::span<const defs::Definition> definitions) noexcept {
    return std::uint64_t{definitions.size()} * sizeof(std::uint32_t);
}

void IndexedDefinitions::push_back(defs::Definition definition) {
    TOVEK_ASSERT(definitions_.size() < UINT32_MAX, "definitions fit their positions");
    positions_[definition.index()].push_back(static_cast<std::uint32_t>(definitions_.size()));
    definitions_.push_back(std::move(definition));
}

void IndexedDefinitions::pop_back() noexcept {
    if (definitions_.empty()) return;
    // The last definition has the highest position, so it is also the last entry of its kind's
    // table.
    positions_[definitions_.back().index()].pop_back();
    definitions_.pop_back();
}

void IndexedDefinitions::replace(std::size_t index, defs::Definition definition) {
    TOVEK_ASSERT(index < definitions_.size(), "a definition to replace");
    const auto at = static_cast<std::uint32_t>(index);
    auto& old_kind = positions_[definitions_[index].index()];
    old_kind.erase(std::lower_bound(old_kind.begin(), old_kind.end(), at));
    auto& new_kind = positions_[definition.index()];
    // Inserted in order, not appended, because later definitions of this kind may exist: replacing
    // B in A, B, A with an A turns {0, 2} into {0, 1, 2}.
    new_kind.insert(std::lower_bound(new_kind.begin(), new_kind.end(), at), at);
    definitions_[index] = std::move(definition);
}

}  // namespace tovek::net
