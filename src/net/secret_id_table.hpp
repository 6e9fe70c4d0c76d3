#pragma once
// A hash table keyed by the ids a server chooses (a 64-bit id and a kind
// byte), whose hash is keyed by a secret drawn when the table is made: a
// server cannot pick ids that share a slot, so a lookup stays a probe or
// two whatever ids and order it sends. It holds positions into the
// caller's lists, never the order of anything: the caller's lists keep
// their orders, and nothing walks the table.
//
// Open addressing with linear probing and backward-shift removal, grown
// at half load.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tovek::net {

struct SecretKey {
    std::uint64_t mask = 0;
    std::uint64_t salt = 0;
    // Two words from the system's random source; should it fail, a key
    // from the clock and the place the table lives (no server sees either).
    static SecretKey draw(const void* place) noexcept;
};

std::uint64_t secret_hash(const SecretKey& key, std::uint64_t id, std::uint8_t kind) noexcept;

template <class Value>
class SecretIdTable {
public:
    SecretIdTable() : key_(SecretKey::draw(this)) {}

    std::size_t size() const noexcept { return size_; }

    // Room for n keys without growing again.
    void reserve(std::size_t n) {
        if (2 * n > slots_.size()) rehash(bytes_for(n) / sizeof(Slot));
    }
    // What the slots take once the table has room for n keys.
    static std::size_t bytes_for(std::size_t n) noexcept {
        std::size_t slots = 16;
        while (slots < 2 * n) slots *= 2;
        return slots * sizeof(Slot);
    }

    // Empties the table; the slots stay unless they are many times what the
    // next use is expected to need.
    void clear(std::size_t expected = 0) {
        if (slots_.size() > 8 * expected + 64) {
            slots_ = {};
        } else {
            for (Slot& s : slots_) s.used = false;
        }
        size_ = 0;
    }

    Value* find(std::uint64_t id, std::uint8_t kind = 0) noexcept {
        if (slots_.empty()) return nullptr;
        for (std::size_t at = home(id, kind);; at = (at + 1) & mask()) {
            Slot& s = slots_[at];
            if (!s.used) return nullptr;
            if (s.id == id && s.kind == kind) return &s.value;
        }
    }
    const Value* find(std::uint64_t id, std::uint8_t kind = 0) const noexcept {
        return const_cast<SecretIdTable*>(this)->find(id, kind);
    }

    // Asks the processor for the key's home slot ahead of a lookup: a walk
    // over a long list of ids then overlaps the slots' memory waits instead
    // of taking them one after another.
    void prefetch(std::uint64_t id, std::uint8_t kind = 0) const noexcept {
        if (!slots_.empty()) __builtin_prefetch(&slots_[home(id, kind)]);
    }

    // The value under the key, made from `fresh` when the key is new; the
    // flag says whether it was.
    std::pair<Value*, bool> insert(std::uint64_t id, std::uint8_t kind, const Value& fresh) {
        if (2 * (size_ + 1) > slots_.size()) grow();
        for (std::size_t at = home(id, kind);; at = (at + 1) & mask()) {
            Slot& s = slots_[at];
            if (!s.used) {
                s = Slot{id, fresh, kind, true};
                ++size_;
                return {&s.value, true};
            }
            if (s.id == id && s.kind == kind) return {&s.value, false};
        }
    }

    void erase(std::uint64_t id, std::uint8_t kind = 0) noexcept {
        if (slots_.empty()) return;
        std::size_t hole = home(id, kind);
        for (;; hole = (hole + 1) & mask()) {
            const Slot& s = slots_[hole];
            if (!s.used) return;
            if (s.id == id && s.kind == kind) break;
        }
        // Later slots of the run move back into the hole when their home
        // does not lie strictly between the hole and them.
        for (std::size_t next = (hole + 1) & mask();; next = (next + 1) & mask()) {
            Slot& s = slots_[next];
            if (!s.used) break;
            const std::size_t want = home(s.id, s.kind);
            const bool stays = ((next - want) & mask()) < ((next - hole) & mask());
            if (stays) continue;
            slots_[hole] = s;
            hole = next;
        }
        slots_[hole].used = false;
        --size_;
    }

private:
    struct Slot {
        std::uint64_t id = 0;
        Value value{};
        std::uint8_t kind = 0;
        bool used = false;
    };

    std::size_t mask() const noexcept { return slots_.size() - 1; }
    std::size_t home(std::uint64_t id, std::uint8_t kind) const noexcept {
        return static_cast<std::size_t>(secret_hash(key_, id, kind)) & mask();
    }
    void grow() { rehash(slots_.empty() ? 16 : slots_.size() * 2); }
    void rehash(std::size_t slots) {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(slots, Slot{});
        size_ = 0;
        for (const Slot& s : old)
            if (s.used) insert(s.id, s.kind, s.value);
    }

    SecretKey key_;
    std::vector<Slot> slots_;  // a power of two in size, or none
    std::size_t size_ = 0;
};

}  // namespace tovek::net
