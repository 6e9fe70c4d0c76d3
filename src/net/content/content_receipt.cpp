/*
 * Tracks one object from lookup to verified bytes. create tries the cache and charges the ledger;
 * accept_chunk then assembles the object piece by piece, or fill supplies it whole, and both set
 * the flags that decide completion. finish hands the bytes to a verification on its first
 * successful pass and advances it on that and later calls, after which take moves the result out.
 * A charge held for the bytes goes with them when they are handed on, so the receipt's own
 * reservation is replaced at those points.
 */
#include "net/content/content_receipt.hpp"

#include <algorithm>
#include <cstring>
#include <string>

#include "assets/charged_bytes.hpp"
#include "core/reserve.hpp"

namespace tovek::net {
namespace {

core::Error receipt_error(std::string_view text) { return core::other_error(std::string(text)); }

// Rounds up: 1024 bytes make one chunk, 1025 make two.
std::uint64_t chunks_for(std::uint64_t length) { return (length + kContentChunkBytes - 1) / kContentChunkBytes; }

}  // namespace

core::Result<ContentReceipt> ContentReceipt::create(const assets::ContentHash& hash, std::uint64_t length,
                                                    const assets::ObjectCache* cache, os::MonotonicTime now,
                                                    const ContentServices& services, ByteCharge bytes) {
    if (length == 0 || length > kSharedDownloadBudget) return core::fail(receipt_error(kObjectExceedsBudget));
    const std::uint64_t chunks = chunks_for(length);

    ContentReceipt receipt;
    receipt.services_ = services;
    receipt.hash_ = hash;
    receipt.length_ = length;
    receipt.last_progress_ = now;

    assets::SharedBytes found;
    if (cache != nullptr) {
        receipt.cache_read_.emplace(
            assets::CacheRead::create(cache->root(), hash, length, *services.clock, *services.ledger));
        assets::CachePoll first = receipt.cache_read_->poll(services.worker());
        if (first.state == assets::CachePollState::Ready && first.bytes) {
            found = first.reservation ? assets::attach_charge(std::move(first.bytes), std::move(*first.reservation))
                                      : std::move(first.bytes);
        }
        // Only a pending lookup is kept, for poll_cache_read to continue; any other outcome is
        // settled here.
        if (first.state != assets::CachePollState::Pending) receipt.cache_read_.reset();
    }

    // Charge the flags, and the object's bytes unless the cache already
    // holds them under its own charge or the owner pays for them, before
    // allocating anything.
    receipt.reservation_ = world::LoadingReservation(*services.ledger);
    // For 2500 bytes there are 3 chunks with one flag byte each: the charge is 2503, or 3 when the
    // bytes are paid for elsewhere.
    const std::uint64_t charge = found || bytes == ByteCharge::Owner ? chunks : chunks + length;
    if (!services.ledger->refresh().ok() || !receipt.reservation_.grow_to(charge).ok() ||
        !core::try_reserve(receipt.received_, chunks)) {
        return core::fail(receipt_error(kReceiptOutOfMemory));
    }
    receipt.received_.assign(chunks, found ? 1 : 0);
    if (found) {
        receipt.received_count_ = chunks;
        receipt.filled_ = std::move(found);
        receipt.from_cache_ = true;
    }
    return receipt;
}

bool ContentReceipt::accept_chunk(const assets::ContentHash& hash, std::uint32_t index,
                                  std::span<const std::uint8_t> bytes, os::MonotonicTime now) {
    if (hash != hash_ || index >= received_.size()) return false;
    const std::uint64_t offset = std::uint64_t{index} * kContentChunkBytes;
    // Only the last chunk may be short: of 2500 bytes, chunk 2 starts at 2048 and must have
    // exactly 452.
    if (bytes.size() != std::min(length_ - offset, kContentChunkBytes)) return false;
    // Duplicates stop before the window and the counters, so a repeated chunk neither adds to
    // received_count_ nor refreshes last_progress_.
    if (received_[index] != 0) return true;
    if (data_.empty()) {
        // A refused allocation leaves the flag unset, so the same chunk can be accepted later.
        if (!core::try_reserve(data_, length_)) return false;
        data_.resize(length_);
    }
    window_.acknowledge(index, now);
    std::memcpy(data_.data() + offset, bytes.data(), bytes.size());
    received_[index] = 1;
    ++received_count_;
    last_progress_ = now;
    while (first_missing_ < received_.size() && received_[first_missing_] != 0) ++first_missing_;
    return true;
}

// Chunks that arrive after this count as duplicates, so they no longer touch data_.
void ContentReceipt::mark_all_received() {
    std::fill(received_.begin(), received_.end(), std::uint8_t{1});
    received_count_ = received_.size();
    first_missing_ = received_.size();
}

core::Status<> ContentReceipt::fill(assets::SharedBytes bytes, FilledCharge charge) {
    const std::uint64_t flags = received_.size();
    if (charge == FilledCharge::Receipt && bytes) {
        // The bytes take this receipt's charge with them; the flags get a
        // charge of their own, taken first so that a refusal changes nothing.
        world::LoadingReservation flags_charge(*services_.ledger);
        if (!services_.ledger->refresh().ok() || !flags_charge.grow_to(flags).ok()) {
            return core::fail(receipt_error(kReceiptOutOfMemory));
        }
        filled_ = assets::attach_charge(std::move(bytes), std::move(reservation_));
        reservation_ = std::move(flags_charge);
    } else {
        // The filled bytes carry their own charge: keep only the flags
        // charged here. Released bytes are admissible again only after a
        // refresh, which the flags' new charge therefore needs first.
        filled_ = std::move(bytes);
        // Equal amounts mean that only the flags are charged here, as with ByteCharge::Owner.
        // Otherwise, for 2500 bytes, 2503 is given back and 3 taken anew.
        if (reservation_.reserved() != flags) {
            reservation_.release();
            if (!services_.ledger->refresh().ok() || !reservation_.grow_to(flags).ok()) {
                return core::fail(receipt_error(kReceiptOutOfMemory));
            }
        }
    }
    data_ = {};
    mark_all_received();
    return core::ok_unit;
}

core::Result<bool> ContentReceipt::finish(std::chrono::nanoseconds budget) {
    if (received_count_ != received_.size()) return core::fail(receipt_error(kIncompleteDownload));
    if (!verification_) {
        assets::SharedBytes shared;
        if (filled_) {
            if (filled_->size() != length_) return core::fail(receipt_error(kDownloadLengthMismatch));
            shared = filled_;
        } else {
            if (data_.size() != length_) return core::fail(receipt_error(kDownloadLengthMismatch));
            // The charge for the bytes travels with them.
            shared = assets::share_charged(std::move(data_), std::move(reservation_));
            // Both members were moved from, so they are given a definite empty state.
            data_ = {};
            reservation_ = world::LoadingReservation(*services_.ledger);
        }
        verification_.emplace(std::move(shared), hash_, *services_.clock);
    }
    return verification_->step(budget);
}

core::Result<assets::SharedBytes> ContentReceipt::take() && {
    // A receipt for which finish never set up a verification is refused here; otherwise the
    // verification itself decides the result.
    if (!verification_) return core::fail(receipt_error(kUnverifiedDownload));
    return std::move(*verification_).finish();
}

// The lookup stays in place after a hit or a miss, so cache_read_pending() holds until
// drop_cache_read() is called.
assets::CachePoll ContentReceipt::poll_cache_read() {
    if (!cache_read_) return {assets::CachePollState::Miss, nullptr, std::nullopt};
    assets::CachePoll poll = cache_read_->poll(services_.worker());
    if (poll.state == assets::CachePollState::Ready && poll.bytes && poll.reservation) {
        poll.bytes = assets::attach_charge(std::move(poll.bytes), std::move(*poll.reservation));
        poll.reservation.reset();
    }
    return poll;
}

std::uint64_t ContentReceipt::progress() const noexcept {
    if (verification_) return verification_->position();
    // Counting the last chunk as full can overshoot: 3 chunks give 3072 for a 2500-byte object,
    // hence the bound by length_.
    return std::min(length_, received_count_ * kContentChunkBytes);
}

}  // namespace tovek::net
