#pragma once
// What the map and the scoreboard know about the things the player's side
// can see: contacts (players, team anchors and markers) kept across updates
// with the time they were lost, one life-state sighting per player from the
// navigation updates and from the replicated states, and the two timed lists
// of signals and sensor reports that lapse on their own.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "net/age_queue.hpp"
#include "net/secret_id_table.hpp"
#include "protocol/navigation_state.hpp"
#include "protocol/player_records.hpp"

namespace tovek::net {

struct NavigationContact {
    std::optional<std::uint64_t> lost_since;   // local tick the contact dropped out of the updates
    std::optional<std::uint32_t> seen_dead_at;  // server tick of the newest sighting of it dead (players)
    std::uint64_t id = 0;
    protocol::MapSubject payload;
    std::uint8_t kind = 0;    // 0: a player
    std::uint16_t flags = 0;  // low byte: alive
    std::uint64_t received = 0;
    std::uint32_t tick = 0;
    bool seen = false;  // contained in the update being applied
    friend bool operator==(const NavigationContact&, const NavigationContact&) = default;
};

struct NavigationSighting {
    std::uint64_t id = 0;
    std::uint64_t received = 0;
    std::uint32_t tick = 0;
    bool alive = false;
    bool from_players = false;  // from a replicated state, else from a navigation update
    bool fresh = false;         // confirmed by the latest update of its source
    friend bool operator==(const NavigationSighting&, const NavigationSighting&) = default;
};

class NavigationTracker {
public:
    // Empties everything and sizes the lists for the server's player slots:
    // one contact and two sightings per slot.
    void reset(std::uint16_t player_capacity);
    // Subjects are the update's contact items: kind 0 players carry their
    // alive flag in `kind_flag`.
    void apply_update(std::uint32_t tick, std::uint64_t now, std::span<const protocol::MapSubject> items);
    void record_sighting(std::uint64_t id, std::uint32_t tick, std::uint64_t now, bool alive, bool from_players);
    void apply_player_sightings(std::uint32_t tick, std::uint64_t now,
                                std::span<const protocol::ReplicatedPlayer> players);

    const std::vector<NavigationContact>& contacts() const noexcept { return contacts_; }
    const NavigationSighting* sighting(std::uint64_t id) const noexcept;
    const std::vector<NavigationSighting>& sightings() const noexcept { return sightings_; }
    std::optional<std::uint32_t> last_tick() const noexcept { return last_tick_; }

private:
    using Age = AgeQueue::Age;
    static constexpr std::size_t kNowhere = std::numeric_limits<std::size_t>::max();
    // Where an (id, kind)'s contact sits in its list, and for a player (kind
    // 0) its sighting too.
    struct Places {
        std::size_t sighting = kNowhere;
        std::size_t contact = kNowhere;
    };

    void mark_dead(const Places& places, std::uint32_t tick);
    void place_contact(const protocol::MapSubject& item, std::uint32_t tick, std::uint64_t now,
                       std::optional<std::uint32_t> dead_at);
    void evict_sighting();
    void note_age(std::size_t at);
    void forget_place(std::uint64_t id, std::uint8_t kind, const Places& places);
    std::size_t replaceable_contact();

    std::vector<NavigationContact> contacts_;
    std::vector<NavigationSighting> sightings_;
    // Where each contact and sighting sits, and the sightings from the least
    // recently received, the first in the list among equals: lookups and
    // evictions then cost a probe of a table or a step of a heap, not a walk
    // of the lists. The table's hash is keyed by a secret, since the server
    // chooses the ids.
    SecretIdTable<Places> places_;
    // Each sighting's (received, position) since it last changed, least
    // first; an entry no longer matching the sighting at its position is
    // stale and skipped, and the queue is rebuilt from the sightings when
    // stale entries outnumber them.
    AgeQueue ages_;
    // The contacts an update may still replace, oldest first, built when
    // the update first needs one; `replace_next_` skips those it has seen.
    std::vector<std::size_t> replaceable_;
    std::size_t replace_next_ = 0;
    bool replaceable_built_ = false;
    std::size_t contact_capacity_ = 0;
    std::size_t sighting_capacity_ = 0;
    std::optional<std::uint32_t> last_tick_;
    std::optional<std::uint32_t> eviction_floor_;
};

// The server ticks an entry is valid between: [start, end).
inline std::pair<std::uint64_t, std::uint64_t> entry_span(const protocol::MapSignal& s) noexcept {
    return {s.issued, s.expires};
}
inline std::pair<std::uint64_t, std::uint64_t> entry_span(const protocol::MapSensorReport& r) noexcept {
    return {r.observed, r.expires};
}

// Whether an entry is active at server tick t: t - start (mod 2^32) below
// end - start; an entry that ends before it starts never is.
bool entry_active(std::uint64_t start, std::uint64_t end, std::uint32_t t) noexcept;

// Entries as received, thinned to those still active. The first list of an
// update runs on an estimate of the server's tick that only moves forward,
// so a late update does not bring back what has lapsed; the second is judged
// at the update's own tick.
template <class Entry>
class TimedNavigationList {
public:
    struct Clock {
        std::uint32_t server = 0;
        std::uint64_t local = 0;
        friend bool operator==(const Clock&, const Clock&) = default;
    };

    void reset() noexcept { *this = TimedNavigationList{}; }
    void apply_estimated(std::uint32_t tick, std::uint64_t now, std::vector<Entry> list);
    void apply_at_tick(std::uint32_t tick, std::uint64_t now, std::vector<Entry> list);
    // Between updates, at local tick `now`: the estimated list moves its
    // clock on and drops what has lapsed (everything after 2^31 - 1 ticks
    // without an update); the at-tick list drops what has lapsed since its
    // update's tick.
    void expire_estimated(std::uint64_t now);
    void expire_at_tick(std::uint64_t now);

    const std::vector<Entry>& entries() const noexcept { return entries_; }
    std::optional<std::uint32_t> last_tick() const noexcept { return last_tick_; }
    const std::optional<Clock>& clock() const noexcept { return clock_; }

private:
    std::vector<Entry> entries_;
    std::optional<std::uint32_t> last_tick_;
    std::optional<Clock> clock_;
    std::uint64_t update_local_ = 0;
};

extern template class TimedNavigationList<protocol::MapSignal>;
extern template class TimedNavigationList<protocol::MapSensorReport>;

// The session's navigation view: what the full map and the minimap draw and
// where the scoreboard looks up a player's life state.
struct NavigationView {
    NavigationTracker tracker;
    TimedNavigationList<protocol::MapSignal> signals;
    TimedNavigationList<protocol::MapSensorReport> sensor_reports;

    void reset(std::uint16_t player_capacity);
    // An update already checked against the session's definitions, its
    // signals already those the viewer may see; now is the session's local
    // tick. Sensor reports run on the estimated server clock the map draws
    // them by; signals are judged at the update's own tick.
    void apply(protocol::NavigationState update, std::uint64_t now);
    // Every tick: the timed lists lose what has lapsed.
    void expire(std::uint64_t now);
};

}  // namespace tovek::net
