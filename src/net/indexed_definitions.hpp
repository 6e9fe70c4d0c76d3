#pragma once
// The session's definitions in manifest order, with a table per kind of
// where each definition of that kind stands. Records, steps and screens
// name definitions by their index among one kind (the n-th weapon, the
// first movement) and ask per record, per step and per drawn frame; the
// server chooses how many definitions there are, so each question is one
// look-up here, never a walk of the whole list. The tables are built as the
// definitions are placed and kept in step with every change.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "defs/definition.hpp"

namespace tovek::net {

class IndexedDefinitions {
public:
    IndexedDefinitions() = default;
    explicit IndexedDefinitions(std::vector<defs::Definition> definitions);

    // What the tables of `definitions` hold beyond the definitions
    // themselves: one position per definition.
    static std::uint64_t table_bytes(std::span<const defs::Definition> definitions) noexcept;

    std::span<const defs::Definition> all() const noexcept { return definitions_; }
    const defs::Definition* begin() const noexcept { return definitions_.data(); }
    const defs::Definition* end() const noexcept { return definitions_.data() + definitions_.size(); }
    const defs::Definition* data() const noexcept { return definitions_.data(); }
    std::size_t size() const noexcept { return definitions_.size(); }
    bool empty() const noexcept { return definitions_.empty(); }
    const defs::Definition& operator[](std::size_t i) const noexcept { return definitions_[i]; }
    const defs::Definition& back() const noexcept { return definitions_.back(); }

    // How many definitions are of kind T.
    template <class T>
    std::size_t count() const noexcept {
        return positions_[kind_of<T>()].size();
    }
    // The index-th definition of kind T, or null.
    template <class T>
    const T* nth(std::size_t index) const noexcept {
        const auto& at = positions_[kind_of<T>()];
        return index < at.size() ? defs::payload_if<T>(definitions_[at[index]]) : nullptr;
    }

    void push_back(defs::Definition definition);
    template <class... Args>
    void emplace_back(Args&&... args) {
        push_back(defs::Definition(std::forward<Args>(args)...));
    }
    void pop_back() noexcept;
    // Puts `definition` at `index` in place of the one there.
    void replace(std::size_t index, defs::Definition definition);

private:
    static constexpr std::size_t kKinds = std::variant_size_v<defs::Definition>;

    // The variant index of kind T, held inline or boxed.
    template <class T>
    static constexpr std::size_t kind_of() noexcept {
        using Held = std::conditional_t<defs::is_alternative<defs::Box<T>, defs::Definition>::value, defs::Box<T>, T>;
        constexpr std::size_t kind = variant_index<Held>(std::make_index_sequence<kKinds>{});
        static_assert(kind < kKinds, "not a kind of definition");
        return kind;
    }
    template <class Held, std::size_t... I>
    static constexpr std::size_t variant_index(std::index_sequence<I...>) noexcept {
        std::size_t found = kKinds;
        ((std::is_same_v<Held, std::variant_alternative_t<I, defs::Definition>> ? (found = I) : 0), ...);
        return found;
    }

    std::vector<defs::Definition> definitions_;
    // Per kind, the positions of its definitions in increasing order. A
    // manifest holds far fewer than 2^32 definitions (each is several
    // bytes of its text).
    std::array<std::vector<std::uint32_t>, kKinds> positions_;
};

}  // namespace tovek::net
