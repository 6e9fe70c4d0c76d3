#include "net/navigation_tracker.hpp"

#include <algorithm>
#include <limits>

#include "core/numeric.hpp"
#include "net/serial_tick.hpp"

namespace tovek::net {
namespace {

// The first element with the smallest `received` among those `eligible`.
template <class T, class Eligible>
typename std::vector<T>::iterator least_recent(std::vector<T>& list, Eligible eligible) {
    auto best = list.end();
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (!eligible(*it)) continue;
        if (best == list.end() || it->received < best->received) best = it;
    }
    return best;
}

std::uint64_t elapsed_since(std::uint64_t now, std::uint64_t then) noexcept { return now > then ? now - then : 0; }

}  // namespace

void NavigationTracker::reset(std::uint16_t player_capacity) {
    contacts_.clear();
    sightings_.clear();
    contact_capacity_ = player_capacity;
    sighting_capacity_ = std::size_t{player_capacity} * 2;
    last_tick_.reset();
    eviction_floor_.reset();
}

const NavigationSighting* NavigationTracker::sighting(std::uint64_t id) const noexcept {
    const auto it = std::find_if(sightings_.begin(), sightings_.end(), [&](const auto& s) { return s.id == id; });
    return it == sightings_.end() ? nullptr : &*it;
}

void NavigationTracker::mark_dead(std::uint64_t id, std::uint32_t tick) {
    for (auto& c : contacts_) {
        if (c.kind != 0 || c.id != id) continue;
        if (!c.seen_dead_at || tick_newer(tick, *c.seen_dead_at)) c.seen_dead_at = tick;
    }
}

void NavigationTracker::record_sighting(std::uint64_t id, std::uint32_t tick, std::uint64_t now, bool alive,
                                        bool from_players) {
    const NavigationSighting fresh{id, now, tick, alive, from_players, true};
    auto found = std::find_if(sightings_.begin(), sightings_.end(), [&](const auto& s) { return s.id == id; });
    if (found != sightings_.end()) {
        const bool replaces = tick_newer(tick, found->tick) ||
                              (tick == found->tick && from_players && !found->from_players);
        if (!replaces) return;
        *found = fresh;
    } else {
        if (eviction_floor_ && !tick_newer(tick, *eviction_floor_)) return;
        // No slots at all: nothing to evict, so the sighting is not kept.
        if (sighting_capacity_ == 0) return;
        if (sightings_.size() >= sighting_capacity_) {
            const auto evicted = least_recent(sightings_, [](const auto&) { return true; });
            const std::uint32_t evicted_tick = evicted->tick;
            *evicted = sightings_.back();
            sightings_.pop_back();
            if (!eviction_floor_ || tick_newer(evicted_tick, *eviction_floor_)) eviction_floor_ = evicted_tick;
        }
        sightings_.push_back(fresh);
    }
    if (!alive) mark_dead(id, tick);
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
    if (contacts_.size() < contact_capacity_) {
        contacts_.push_back(std::move(c));
        return;
    }
    const auto replaced = least_recent(contacts_, [](const NavigationContact& k) { return !k.seen; });
    if (replaced != contacts_.end()) *replaced = std::move(c);
    // Every slot already holds a contact of this update: the item is dropped.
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
    for (const auto& item : items) {
        std::optional<std::uint32_t> dead_at;
        if (item.kind == protocol::SubjectKind::Player) {
            if (const NavigationSighting* s = sighting(item.id); s != nullptr && !s->alive) dead_at = s->tick;
        }
        const auto kind = static_cast<std::uint8_t>(item.kind);
        auto existing = std::find_if(contacts_.begin(), contacts_.end(),
                                     [&](const NavigationContact& c) { return c.id == item.id && c.kind == kind; });
        if (existing == contacts_.end()) {
            place_contact(item, tick, now, dead_at);
            continue;
        }
        existing->lost_since.reset();
        if (dead_at && (!existing->seen_dead_at || !tick_newer(*existing->seen_dead_at, *dead_at)))
            existing->seen_dead_at = dead_at;
        existing->payload = item;
        existing->flags = item.kind_flag ? 1 : 0;
        existing->received = now;
        existing->tick = tick;
        existing->seen = true;
    }
    for (auto& c : contacts_)
        if (!c.seen && !c.lost_since) c.lost_since = now;
}

void NavigationTracker::apply_player_sightings(std::uint32_t tick, std::uint64_t now,
                                               std::span<const protocol::ReplicatedPlayer> players) {
    for (auto& s : sightings_)
        if (s.from_players) s.fresh = false;
    for (const auto& p : players) record_sighting(p.id, tick, now, p.alive != 0, true);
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
