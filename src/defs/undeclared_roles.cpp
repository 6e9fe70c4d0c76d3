#include "defs/undeclared_roles.hpp"

#include <algorithm>
#include <cstring>

#include "core/assert.hpp"
#include "defs/content_roles.hpp"

namespace tovek::defs {

namespace {

constexpr std::size_t kBlockBytes = 64 * 1024;
constexpr std::size_t kFirstSlots = 64;

std::uint32_t hash_of(std::string_view name) {
    return static_cast<std::uint32_t>(std::hash<std::string_view>{}(name));
}

}  // namespace

bool UndeclaredRoles::declares(std::string_view name) const {
    key_.assign(name);
    return declared_->contains(key_);
}

std::size_t UndeclaredRoles::slot_of(std::string_view name, std::uint32_t hash) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
        const Slot& slot = slots_[at];
        if (slot.entry == 0) return at;
        if (slot.hash != hash) continue;
        const Entry& e = entries_[slot.entry - 1];
        if (std::string_view(e.text, e.size) == name) return at;
    }
}

const AssetKind* UndeclaredRoles::find(std::string_view name) const {
    if (slots_.empty()) return nullptr;
    const Slot& slot = slots_[slot_of(name, hash_of(name))];
    return slot.entry == 0 ? nullptr : &entries_[slot.entry - 1].kind;
}

core::Status<> UndeclaredRoles::insert(std::string_view name, AssetKind kind, RoleTableCharge* charge) {
    TOVEK_TRY_STATUS(make_room(charge));
    if (charge != nullptr) {
        // The entry, with room for its list to double; a new block and its
        // place in the list of blocks (which may double too).
        std::uint64_t bytes = 2 * sizeof(Entry);
        if (name.size() > left_) bytes += std::max(name.size(), kBlockBytes) + 2 * sizeof(blocks_.front());
        TOVEK_TRY_STATUS(charge->hold(bytes));
    }
    const std::uint32_t hash = hash_of(name);
    const std::size_t at = slot_of(name, hash);
    const std::string_view kept = keep(name);
    entries_.push_back(Entry{kept.data(), kept.size(), kind});
    slots_[at] = Slot{hash, static_cast<std::uint32_t>(entries_.size())};
    return core::ok_unit;
}

// At most half the slots are used, so a search meets a free one soon. The
// entries are never more than the slots can number.
core::Status<> UndeclaredRoles::make_room(RoleTableCharge* charge) {
    if (2 * (entries_.size() + 1) <= slots_.size()) return core::ok_unit;
    const std::size_t size = slots_.empty() ? kFirstSlots : 2 * slots_.size();
    // The table's byte budget keeps its names far below 2^31 (each pair
    // takes at least 12 bytes), so a slot's 32 bits always place them.
    TOVEK_ASSERT(size <= (std::size_t{1} << 32), "role table within its byte budget");
    // The old slots and the new are held together while they move.
    if (charge != nullptr) TOVEK_TRY_STATUS(charge->hold(size * sizeof(Slot)));
    std::vector<Slot> grown(size);
    const std::size_t mask = size - 1;
    for (const Slot& slot : slots_) {
        if (slot.entry == 0) continue;
        std::size_t at = slot.hash & mask;
        while (grown[at].entry != 0) at = (at + 1) & mask;
        grown[at] = slot;
    }
    slots_ = std::move(grown);
    return core::ok_unit;
}

std::string_view UndeclaredRoles::keep(std::string_view name) {
    if (name.empty()) return {};
    if (name.size() > left_) {
        left_ = std::max(name.size(), kBlockBytes);
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(left_));
        free_ = blocks_.back().get();
    }
    std::memcpy(free_, name.data(), name.size());
    const std::string_view kept(free_, name.size());
    free_ += name.size();
    left_ -= name.size();
    return kept;
}

}  // namespace tovek::defs
