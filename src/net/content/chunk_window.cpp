/*
 * Chooses which chunks to request and adapts the resend timeout to measured round trips. plan
 * either resends from the oldest overdue request or goes on at the cursor of chunks not yet asked
 * for, and records each request in a slot. acknowledge empties that slot and feeds the smoothed
 * round trip from which the next plan's timeout comes. Each newly received chunk needs its
 * acknowledge call, as a slot left occupied lowers the number of requests in flight and can keep
 * pulling the window back to its chunk.
 */
#include "net/content/chunk_window.hpp"

#include <algorithm>

namespace tovek::net {
namespace {

using std::chrono::nanoseconds;
constexpr nanoseconds kInitialRto = std::chrono::milliseconds(500);
constexpr nanoseconds kMinRto = std::chrono::milliseconds(100);
constexpr nanoseconds kMaxRto = std::chrono::seconds(2);
constexpr nanoseconds kMaxSlotTimeout = std::chrono::seconds(5);
constexpr nanoseconds kMinSample = std::chrono::microseconds(1);
constexpr nanoseconds kMaxSample = std::chrono::seconds(10);

// A start time after `now` counts as zero elapsed, never as a negative time.
nanoseconds elapsed_since(os::MonotonicTime then, os::MonotonicTime now) noexcept {
    return now > then ? nanoseconds(now - then) : nanoseconds(0);
}

}  // namespace

nanoseconds chunk_request_timeout(nanoseconds rto, std::uint32_t attempts) noexcept {
    // rto is at most 2 s here, so 16 × rto cannot overflow.
    const nanoseconds scaled = rto * (std::int64_t{1} << std::min<std::uint32_t>(attempts, 4));
    // With rto 500 ms the timeouts run 0.5, 1, 2 and 4 s, then 5 s, where the cap cuts off 8 s.
    return std::min(scaled, kMaxSlotTimeout);
}

nanoseconds ChunkWindow::retransmission_timeout() const noexcept {
    if (!srtt_) return kInitialRto;
    // A first sample of 80 ms gives 80 + 4 × 40 = 240 ms; one of 20 ms gives 60 ms, which is
    // raised to 100 ms.
    return std::clamp(*srtt_ + 4 * rttvar_, kMinRto, kMaxRto);
}

std::optional<ChunkWindow::Request> ChunkWindow::plan(std::uint64_t first_missing, std::span<const std::uint8_t> received,
                                                      os::MonotonicTime now) {
    const nanoseconds rto = retransmission_timeout();
    const std::uint64_t count = received.size();
    auto is_received = [&](std::uint64_t chunk) { return chunk < count && received[chunk] != 0; };
    auto is_due = [&](const Slot& slot) {
        return slot.sent_at && elapsed_since(*slot.sent_at, now) >= chunk_request_timeout(rto, slot.attempts);
    };

    next_unrequested_ = std::max(next_unrequested_, first_missing);
    while (next_unrequested_ < count && is_received(next_unrequested_)) ++next_unrequested_;

    // The oldest due request leads the window, so a lost chunk is asked for
    // again before anything new.
    const Slot* oldest_due = nullptr;
    for (const Slot& slot : slots_) {
        if (!is_due(slot)) continue;
        if (oldest_due == nullptr || *slot.sent_at < *oldest_due->sent_at ||
            (*slot.sent_at == *oldest_due->sent_at && slot.chunk < oldest_due->chunk)) {
            oldest_due = &slot;
        }
    }
    const std::uint64_t base = oldest_due ? oldest_due->chunk : next_unrequested_;

    std::uint32_t mask = 0;
    for (std::uint32_t j = 0; j < kSlots; ++j) {
        if (base > UINT64_MAX - j) break;
        const std::uint64_t w = base + j;
        if (w >= count || is_received(w)) continue;
        Slot* chosen = nullptr;
        auto tracking = std::find_if(slots_.begin(), slots_.end(),
                                     [&](const Slot& s) { return s.sent_at && s.chunk == w; });
        if (tracking != slots_.end()) {
            if (!is_due(*tracking)) continue;
            chosen = &*tracking;
            if (chosen->attempts != UINT32_MAX) ++chosen->attempts;
        } else {
            auto free_slot = std::find_if(slots_.begin(), slots_.end(), [](const Slot& s) { return !s.sent_at; });
            // The loop goes on without a free slot: a later chunk in the window may already own a
            // slot that is due, and resending needs no new one.
            if (free_slot == slots_.end()) continue;
            chosen = &*free_slot;
            chosen->attempts = 0;
            next_unrequested_ = std::max(next_unrequested_, w + 1);
        }
        chosen->sent_at = now;
        chosen->chunk = w;
        mask |= std::uint32_t{1} << j;
    }
    if (mask == 0) return std::nullopt;
    // Chunk indexes fit 32 bits: an object has at most 196,608 chunks.
    return Request{static_cast<std::uint32_t>(base), mask};
}

void ChunkWindow::acknowledge(std::uint64_t chunk, os::MonotonicTime now) {
    auto slot = std::find_if(slots_.begin(), slots_.end(), [&](const Slot& s) { return s.sent_at && s.chunk == chunk; });
    if (slot == slots_.end()) return;
    const os::MonotonicTime sent_at = *slot->sent_at;
    const std::uint32_t attempts = slot->attempts;
    *slot = Slot{};
    // A retransmitted request cannot tell which send the chunk answers.
    if (attempts != 0) return;
    const nanoseconds sample = std::clamp(elapsed_since(sent_at, now), kMinSample, kMaxSample);
    if (!srtt_) {
        srtt_ = sample;
        rttvar_ = sample / 2;
        return;
    }
    // The deviation is taken from the old average, before it moves. An average of 80 ms, a
    // variation of 40 ms and a sample of 120 ms give a variation of (120 + 40) / 4 = 40 ms and an
    // average of (560 + 120) / 8 = 85 ms.
    const nanoseconds deviation = *srtt_ > sample ? *srtt_ - sample : sample - *srtt_;
    rttvar_ = (3 * rttvar_ + deviation) / 4;
    srtt_ = (7 * *srtt_ + sample) / 8;
}

}  // namespace tovek::net
