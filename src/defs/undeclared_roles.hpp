#pragma once
// The names a composition's role table meets beyond the roles the
// composition declares. Once one is met the table can no longer equal the
// declared roles, so these names only tell which refusal comes first (a
// kind conflict, the byte budget, a malformed loadout model role): they
// are kept in an open-addressed table, their texts packed in blocks,
// never in a tree or a list of nodes, whose searches and frees for the
// millions of names a pattern yields would make the check's whole cost.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace tovek::defs {

enum class AssetKind : std::uint8_t;
class RoleTableCharge;

class UndeclaredRoles {
public:
    explicit UndeclaredRoles(const std::map<std::string, AssetKind>& declared) : declared_(&declared) {}

    bool declares(std::string_view name) const;
    // The kind a met name was recorded with; null when it was not met.
    const AssetKind* find(std::string_view name) const;
    // Records a name not met before, paid for first when there is a charge.
    core::Status<> insert(std::string_view name, AssetKind kind, RoleTableCharge* charge);

    bool empty() const noexcept { return entries_.empty(); }

    template <class Each>
    void each(Each each) const {
        for (const Entry& e : entries_) each(std::string_view(e.text, e.size), e.kind);
    }

private:
    // A name met: where its text is kept, and its kind.
    struct Entry {
        const char* text;
        std::size_t size;
        AssetKind kind;
    };
    // An open-addressed slot: part of the name's hash and one more than its
    // entry's place (0 for a free slot). A search touches one run of these
    // small slots and a name's text only where the hashes agree, and the
    // whole table goes as a few blocks.
    struct Slot {
        std::uint32_t hash = 0;
        std::uint32_t entry = 0;
    };

    // The slot holding the name, or the free one where it would go.
    std::size_t slot_of(std::string_view name, std::uint32_t hash) const;
    core::Status<> make_room(RoleTableCharge* charge);
    std::string_view keep(std::string_view name);

    const std::map<std::string, AssetKind>* declared_;
    // The declared map takes a whole string as its key: one buffer serves
    // every search.
    mutable std::string key_;
    std::vector<Slot> slots_;
    std::vector<Entry> entries_;
    std::vector<std::unique_ptr<char[]>> blocks_;
    char* free_ = nullptr;
    std::size_t left_ = 0;
};

}  // namespace tovek::defs
