#include "net/navigation_tracker.hpp"

#include <algorithm>
#include <limits>

#include "core/numeric.hpp"
#include "net/serial_tick.hpp"

namespace tovek::net {
namespace {

// How far ahead of the id being recorded a long list's ids are looked up.
constexpr std::size_t kSightingsLookAhead = 16;

std::uint64_t elapsed_since(std::uint64_t now, std::uint64_t then) noexcept { return now > then ? now - then : 0; }

}  // namespace

void NavigationTracker::reset(std::uint16_t player_capacity) {
    contacts_.clear();
    sightings_.clear();
    // Room for every key and every age the capacity allows, made now: the
    // first long lists then never grow the table or the heap mid-tick.
    places_.clear(std::size_t{player_capacity} * 3);
    places_.reserve(std::size_t{player_capacity} * 3);
    ages_.clear();
    ages_.reserve(std::size_t{player_capacity} * 4 + 16);
    replaceable_.clear();
    replaceable_built_ = false;
    contact_capacity_ = player_capacity;
    sighting_capacity_ = std::size_t{player_capacity} * 2;
    last_tick_.reset();
    eviction_floor_.reset();
}

const NavigationSighting* NavigationTracker::sighting(std::uint64_t id) const noexcept {
    const Places* places = places_.find(id);
    return places == nullptr || places->sighting == kNowhere ? nullptr : &sightings_[places->sighting];
}

void NavigationTracker::mark_dead(const Places& places, std::uint32_t tick) {
    if (places.contact == kNowhere) return;
    NavigationContact& c = contacts_[places.contact];
    if (!c.seen_dead_at || tick_newer(tick, *c.seen_dead_at)) c.seen_dead_at = tick;
}

// A key that has neither a sighting nor a contact leaves the index.
void NavigationTracker::forget_place(std::uint64_t id, std::uint8_t kind, const Places& places) {
    if (places.sighting == kNowhere && places.contact == kNowhere) places_.erase(id, kind);
}

void NavigationTracker::note_age(std::size_t at) {
    if (ages_.size() >= 2 * sightings_.size() + 16) {
        ages_.clear();
        for (std::size_t i = 0; i < sightings_.size(); ++i) ages_.push(Age{sightings_[i].received, i});
        return;
    }
    ages_.push(Age{sightings_[at].received, at});
}

// The sighting received longest ago, the first in the list of equals, goes;
// the last sighting moves into its place.
void NavigationTracker::evict_sighting() {
    const auto stale = [&](const Age& a) {
        return a.second >= sightings_.size() || sightings_[a.second].received != a.first;
    };
    while (stale(ages_.top())) ages_.pop();
    const std::size_t gone = ages_.top().second;
    ages_.pop();
    const std::uint32_t evicted_tick = sightings_[gone].tick;
    const std::uint64_t evicted_id = sightings_[gone].id;
    Places* evicted = places_.find(evicted_id);
    evicted->sighting = kNowhere;
    forget_place(evicted_id, 0, *evicted);
    const std::size_t last = sightings_.size() - 1;
    if (gone != last) {
        sightings_[gone] = sightings_[last];
        places_.find(sightings_[gone].id)->sighting = gone;
    }
    sightings_.pop_back();
    if (gone != last) note_age(gone);
    if (!eviction_floor_ || tick_newer(evicted_tick, *eviction_floor_)) eviction_floor_ = evicted_tick;
    // The likely next one to go: its index entry is asked for now, so a run
    // of evictions does not wait on each one's in turn.
    if (!ages_.empty() && ages_.top().second < sightings_.size()) places_.prefetch(sightings_[ages_.top().second].id);
}

void NavigationTracker::record_sighting(std::uint64_t id, std::uint32_t tick, std::uint64_t now, bool alive,
                                        bool from_players) {
    const NavigationSighting fresh{id, now, tick, alive, from_players, true};
    Places* places = places_.find(id);
    if (places != nullptr && places->sighting != kNowhere) {
        const std::size_t at = places->sighting;
        NavigationSighting& held = sightings_[at];
        const bool replaces = tick_newer(tick, held.tick) || (tick == held.tick && from_players && !held.from_players);
        if (!replaces) return;
        const bool aged = held.received != now;
        held = fresh;
        if (aged) note_age(at);
    } else {
        if (eviction_floor_ && !tick_newer(tick, *eviction_floor_)) return;
        // No slots at all: nothing to evict, so the sighting is not kept.
        if (sighting_capacity_ == 0) return;
        // The eviction never takes this id's entry: it has no sighting.
        if (sightings_.size() >= sighting_capacity_) evict_sighting();
        // Looked up again: the eviction may have moved or removed entries.
        places = places_.insert(id, 0, Places{}).first;
        places->sighting = sightings_.size();
        sightings_.push_back(fresh);
        note_age(sightings_.size() - 1);
    }
    if (!alive) mark_dead(*places, tick);
}

// Among the contacts this update has not yet seen, the one received longest
// ago, the first in the list of equals; the list's size when none is left.
// A contact leaves the candidates only by being seen, and its `received`
// does not change until then, so one ordering serves the whole update.
std::size_t NavigationTracker::replaceable_contact() {
    if (!replaceable_built_) {
        replaceable_.clear();
        for (std::size_t i = 0; i < contacts_.size(); ++i)
            if (!contacts_[i].seen) replaceable_.push_back(i);
        std::sort(replaceable_.begin(), replaceable_.end(), [&](std::size_t a, std::size_t b) {
            return Age{contacts_[a].received, a} < Age{contacts_[b].received, b};
        });
        replace_next_ = 0;
        replaceable_built_ = true;
    }
    while (replace_next_ < replaceable_.size() && contacts_[replaceable_[replace_next_]].seen) ++replace_next_;
    return replace_next_ < replaceable_.size() ? replaceable_[replace_next_] : contacts_.size();
}

void NavigationTracker::place_contact(const protocol::MapSubject& item, std::uint32_t tick, std::uint64_t now,
                                      std::optional<std::uint32_t> dead_at) {
    NavigationContact c;
    c.seen_dead_at = dead_at;
    c.id = item.id;
    c.payload = item;
    c.kind = static_cast<std::uint8_t>(item.kind);
    c.flags = item.kind_flag ? 1 : 0;
    c.received = now;
    c.tick = tick;
    c.seen = true;
    std::size_t at = contacts_.size();
    if (contacts_.size() < contact_capacity_) {
        contacts_.push_back(std::move(c));
    } else {
        at = replaceable_contact();
        // Every slot already holds a contact of this update: the item is dropped.
        if (at == contacts_.size()) return;
        const NavigationContact& old = contacts_[at];
        Places* places = places_.find(old.id, old.kind);
        places->contact = kNowhere;
        forget_place(old.id, old.kind, *places);
        contacts_[at] = std::move(c);
    }
    const NavigationContact& placed = contacts_[at];
    places_.insert(placed.id, placed.kind, Places{}).first->contact = at;
}

void NavigationTracker::apply_update(std::uint32_t tick, std::uint64_t now, std::span<const protocol::MapSubject> items) {
    if (last_tick_ && !tick_newer(tick, *last_tick_)) return;
    last_tick_ = tick;

    for (auto& s : sightings_)
        if (!s.from_players) s.fresh = false;
    // Sightings first, so a player reported dead in this update is stored
    // dead with it.
    for (const auto& item : items)
        if (item.kind == protocol::SubjectKind::Player) record_sighting(item.id, tick, now, item.kind_flag, false);

    for (auto& c : contacts_) c.seen = false;
    replaceable_built_ = false;
    for (const auto& item : items) {
        std::optional<std::uint32_t> dead_at;
        std::size_t at = kNowhere;
        if (const Places* places = places_.find(item.id, static_cast<std::uint8_t>(item.kind)); places != nullptr) {
            const std::size_t s = places->sighting;
            if (s != kNowhere && !sightings_[s].alive) dead_at = sightings_[s].tick;
            at = places->contact;
        }
        if (at == kNowhere) {
            place_contact(item, tick, now, dead_at);
            continue;
        }
        NavigationContact& existing = contacts_[at];
        existing.lost_since.reset();
        if (dead_at && (!existing.seen_dead_at || !tick_newer(*existing.seen_dead_at, *dead_at)))
            existing.seen_dead_at = dead_at;
        existing.payload = item;
        existing.flags = item.kind_flag ? 1 : 0;
        existing.received = now;
        existing.tick = tick;
        existing.seen = true;
    }
    for (auto& c : contacts_)
        if (!c.seen && !c.lost_since) c.lost_since = now;
}

void NavigationTracker::apply_player_sightings(std::uint32_t tick, std::uint64_t now,
                                               std::span<const protocol::ReplicatedPlayer> players) {
    for (auto& s : sightings_)
        if (s.from_players) s.fresh = false;
    for (std::size_t i = 0; i < players.size(); ++i) {
        if (i + kSightingsLookAhead < players.size()) places_.prefetch(players[i + kSightingsLookAhead].id);
        record_sighting(players[i].id, tick, now, players[i].alive != 0, true);
    }
}

bool entry_active(std::uint64_t start, std::uint64_t end, std::uint32_t t) noexcept {
    const std::uint32_t since = t - static_cast<std::uint32_t>(start);
    const std::uint64_t span = end < start ? 0 : end - start;
    return since < span;
}

template <class Entry>
void TimedNavigationList<Entry>::apply_estimated(std::uint32_t tick, std::uint64_t now, std::vector<Entry> list) {
    if (last_tick_ && !tick_newer(tick, *last_tick_)) return;
    last_tick_ = tick;
    // A late update keeps the running estimate: the clock never goes back.
    if (!clock_ || tick_newer(tick, clock_->server + static_cast<std::uint32_t>(elapsed_since(now, clock_->local))))
        clock_ = Clock{tick, now};
    entries_ = std::move(list);
    const std::uint64_t elapsed = elapsed_since(now, clock_->local);
    const std::uint32_t estimate = clock_->server + static_cast<std::uint32_t>(elapsed);
    if (!entries_.empty() && elapsed > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
        entries_.clear();
    } else {
        std::erase_if(entries_, [&](const Entry& e) {
            const auto [start, end] = entry_span(e);
            return !entry_active(start, end, estimate);
        });
    }
    clock_ = Clock{estimate, now};
}

template <class Entry>
void TimedNavigationList<Entry>::apply_at_tick(std::uint32_t tick, std::uint64_t now, std::vector<Entry> list) {
    if (last_tick_ && !tick_newer(tick, *last_tick_)) return;
    last_tick_ = tick;
    update_local_ = now;
    entries_ = std::move(list);
    std::erase_if(entries_, [&](const Entry& e) {
        const auto [start, end] = entry_span(e);
        const bool started = static_cast<std::int32_t>(tick - static_cast<std::uint32_t>(start)) >= 0;
        return !started || !entry_active(start, end, tick);
    });
}

template <class Entry>
void TimedNavigationList<Entry>::expire_estimated(std::uint64_t now) {
    if (!clock_) return;
    const std::uint64_t elapsed = elapsed_since(now, clock_->local);
    if (elapsed > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
        entries_.clear();
    } else {
        const std::uint32_t estimate = clock_->server + static_cast<std::uint32_t>(elapsed);
        std::erase_if(entries_, [&](const Entry& e) {
            const auto [start, end] = entry_span(e);
            return !entry_active(start, end, estimate);
        });
    }
    clock_ = Clock{clock_->server + static_cast<std::uint32_t>(elapsed), now};
}

template <class Entry>
void TimedNavigationList<Entry>::expire_at_tick(std::uint64_t now) {
    if (!last_tick_) return;
    const std::uint64_t elapsed = elapsed_since(now, update_local_);
    std::erase_if(entries_, [&](const Entry& e) {
        const auto [start, end] = entry_span(e);
        const std::int32_t ahead = static_cast<std::int32_t>(*last_tick_ - static_cast<std::uint32_t>(start));
        if (ahead < 0) return true;
        const std::uint64_t span = end < start ? 0 : end - start;
        return !(core::saturating_add(elapsed, static_cast<std::uint64_t>(ahead)) < span);
    });
}

template class TimedNavigationList<protocol::MapSignal>;
template class TimedNavigationList<protocol::MapSensorReport>;

void NavigationView::reset(std::uint16_t player_capacity) {
    tracker.reset(player_capacity);
    signals.reset();
    sensor_reports.reset();
}

void NavigationView::expire(std::uint64_t now) {
    sensor_reports.expire_estimated(now);
    signals.expire_at_tick(now);
}

void NavigationView::apply(protocol::NavigationState update, std::uint64_t now) {
    tracker.apply_update(update.tick, now, update.subjects);
    sensor_reports.apply_estimated(update.tick, now, std::move(update.sensor_reports));
    signals.apply_at_tick(update.tick, now, std::move(update.signals));
}

}  // namespace tovek::net
