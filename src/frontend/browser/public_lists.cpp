#include "frontend/browser/public_lists.hpp"

#include <algorithm>

#include "transport/address_text.hpp"

namespace tovek::frontend {

namespace {

using namespace std::chrono_literals;

constexpr std::uint64_t kDirectoryBytes = 1'048'576;

std::uint64_t slot_budget(std::size_t slots) {
    const std::uint64_t n = std::max<std::size_t>(slots, 1);
    return n > kDirectoryBytes ? 0 : kDirectoryBytes / n / 2;
}

}  // namespace

std::string_view public_list_failure_label(const core::Error& error) {
    const std::string& text = error.message();
    if (text.find("identity changed") != std::string::npos) return "Identity changed";
    if (text.find("hostname") != std::string::npos || text.find("lookup") != std::string::npos) return "Lookup failed";
    return "No response";
}

void PublicLists::fail_slot(CoordinatorSlot& slot, const core::Error& error, os::MonotonicTime now) {
    if (lines_) lines_("coordinator " + slot.endpoint.address + ": " + error.message());
    slot.failure = std::string(public_list_failure_label(error));
    slot.retry_at = now + 30s;
}

bool PublicLists::apply_coordinators(const std::vector<settings::Endpoint>& endpoints, const VanishedSink& vanished) {
    if (slots_.size() == endpoints.size() &&
        std::equal(slots_.begin(), slots_.end(), endpoints.begin(),
                   [](const CoordinatorSlot& s, const settings::Endpoint& e) { return s.endpoint == e; })) {
        return false;
    }
    const os::MonotonicTime now = clock_->now_monotonic();
    std::vector<CoordinatorSlot> old = std::move(slots_);
    slots_.clear();
    for (const settings::Endpoint& endpoint : endpoints) {
        auto reused = std::find_if(old.begin(), old.end(), [&](const CoordinatorSlot& s) {
            return s.endpoint == endpoint;
        });
        if (reused != old.end()) {
            slots_.push_back(std::move(*reused));
            old.erase(reused);
        } else {
            CoordinatorSlot slot;
            slot.endpoint = endpoint;
            slot.retry_at = now;
            slot.fresh_until = now;
            slots_.push_back(std::move(slot));
        }
    }
    for (CoordinatorSlot& slot : slots_) {
        slot.subscription.reset();
        slot.retry_at = now;
    }
    notice_.reset();
    auto next = merge(clock_->now_monotonic());
    if (next != index_) replace_index(std::move(next), vanished);
    return true;
}

void PublicLists::restart() {
    const os::MonotonicTime now = clock_->now_monotonic();
    for (CoordinatorSlot& slot : slots_) {
        slot.subscription.reset();
        slot.retry_at = now;
    }
    notice_.reset();
}

bool PublicLists::poll(const VanishedSink& vanished) {
    const os::MonotonicTime now = clock_->now_monotonic();
    bool changed = false;
    for (CoordinatorSlot& slot : slots_) {
        if (!slot.directory.empty() && now >= slot.fresh_until) {
            slot.directory.clear();
            changed = true;
        }
    }
    const std::size_t n = slots_.size();
    if (enabled && n > 0) {
        const os::MonotonicTime t0 = clock_->now_monotonic();
        bool started = false;
        for (std::size_t visited = 0; visited < n; ++visited) {
            CoordinatorSlot& slot = slots_[cursor_ % n];
            ++cursor_;
            if (!slot.subscription) {
                if (now >= slot.retry_at && !started) {
                    started = true;
                    auto subscription = source_ ? source_(slot.endpoint, slot_budget(n))
                                                : core::Result<std::unique_ptr<DirectorySubscription>>(core::fail(
                                                      core::Error(core::ErrorKind::Unsupported, "no coordinator client")));
                    if (!subscription.ok()) {
                        fail_slot(slot, subscription.error(), now);
                    } else {
                        slot.subscription = std::move(*subscription);
                    }
                }
            }
            if (slot.subscription) {
                auto polled = slot.subscription->poll(slot.directory);
                if (polled.ok()) {
                    slot.failure.reset();
                    slot.ready = slot.subscription->ready();
                    if (slot.ready) slot.fresh_until = slot.subscription->progress_at() + 15s;
                    changed = changed || *polled;
                } else {
                    fail_slot(slot, polled.error(), now);
                    slot.subscription.reset();
                    if (!slot.directory.empty()) changed = true;
                    slot.directory.clear();
                    slot.fresh_until = now;
                }
            }
            if (clock_->now_monotonic() - t0 >= 1ms) break;
        }
    }
    const auto unavailable =
        std::count_if(slots_.begin(), slots_.end(), [](const CoordinatorSlot& s) { return s.failure.has_value(); });
    if (unavailable == 0 || !enabled) {
        notice_.reset();
    } else {
        notice_ = "Public list: " + std::to_string(unavailable) + "/" + std::to_string(n) +
                  " coordinators unavailable. Direct join and LAN remain available.";
    }
    if (!changed) return false;
    auto next = merge(now);
    if (next == index_) return false;
    replace_index(std::move(next), vanished);
    return true;
}

std::map<std::string, Listing> PublicLists::merge(os::MonotonicTime now) const {
    std::map<std::string, Listing> working;  // by key text
    for (const CoordinatorSlot& slot : slots_) {
        if (slot.fresh_until <= now) continue;
        for (const auto& [key, listing] : slot.directory) {
            auto [entry, fresh] = working.try_emplace(listing.key, listing);
            if (!fresh && entry->second.instance != listing.instance) continue;
            auto& list = entry->second.addresses;
            const auto add = [&list](const transport::SocketAddress& a) {
                if (std::find(list.begin(), list.end(), a) == list.end()) list.push_back(a);
            };
            add(listing.address);
            for (const auto& a : listing.addresses) add(a);
        }
    }
    std::map<std::string, Listing> index;
    for (auto& [key, listing] : working) index[transport::format_socket_address(listing.address)] = listing;
    return index;
}

void PublicLists::replace_index(std::map<std::string, Listing> next, const VanishedSink& vanished) {
    if (vanished) {
        for (const auto& [address, listing] : index_) {
            if (!next.contains(address)) vanished(address);
        }
    }
    index_ = std::move(next);
    ++index_version_;
    by_any_address_.clear();
    for (const auto& [address, listing] : index_) {
        // The first listing in index order that shows the address.
        by_any_address_.try_emplace(transport::format_socket_address(listing.address), &listing);
        for (const auto& a : listing.addresses) by_any_address_.try_emplace(transport::format_socket_address(a), &listing);
    }
}

const Listing* PublicLists::listing_shown_as(std::string_view address) const {
    const auto it = by_any_address_.find(address);
    return it == by_any_address_.end() ? nullptr : it->second;
}

}  // namespace tovek::frontend
