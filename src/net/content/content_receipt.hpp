#pragma once
// The arrival record of one content object (the session manifest or one
// artifact), named by its SHA-256 and length: found in the object cache,
// filled whole by a content provider, or assembled from 1024-byte chunks.
// It plans chunk requests through its window and verifies the complete bytes
// in time slices. Malformed or foreign chunks are not errors: they are
// refused and the receipt is unchanged.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "assets/cache_worker.hpp"
#include "assets/object_cache.hpp"
#include "assets/shared_bytes.hpp"
#include "core/result.hpp"
#include "net/content/chunk_window.hpp"
#include "net/content/content_services.hpp"
#include "net/content/verification.hpp"
#include "world/loading_ledger.hpp"

namespace tovek::net {

inline constexpr std::uint64_t kContentChunkBytes = 1024;
// The largest content object, and the largest session manifest.
inline constexpr std::uint64_t kSharedDownloadBudget = 201'326'592;

inline constexpr std::string_view kObjectExceedsBudget = "content object exceeds shared download budget";
inline constexpr std::string_view kReceiptOutOfMemory = "not enough memory for content receipt tracking";
inline constexpr std::string_view kIncompleteDownload = "incomplete download";
inline constexpr std::string_view kDownloadLengthMismatch = "download length mismatch";
inline constexpr std::string_view kUnverifiedDownload = "unverified download";

// Who pays the loading ledger for the object's bytes while they arrive: the
// receipt itself, or an owner that already holds that charge (the
// resolution whose own receipt waits for a provider's bytes), so that one
// object is never charged twice.
enum class ByteCharge : std::uint8_t { Receipt, Owner };

// What a filled object's charge is: carried by the bytes themselves (a cache
// hit), or this receipt's own, which then goes with them.
enum class FilledCharge : std::uint8_t { Carried, Receipt };

class ContentReceipt {
public:
    // Fails with "content object exceeds shared download budget" for a
    // length of 0 or above 192 MiB, and with "not enough memory for content
    // receipt tracking" when the ledger or the allocator refuses the flags
    // and the object's bytes. With a cache, a lookup starts and is polled
    // once.
    static core::Result<ContentReceipt> create(const assets::ContentHash& hash, std::uint64_t length,
                                               const assets::ObjectCache* cache, os::MonotonicTime now,
                                               const ContentServices& services = {},
                                               ByteCharge bytes = ByteCharge::Receipt);

    ContentReceipt(ContentReceipt&&) noexcept = default;
    ContentReceipt& operator=(ContentReceipt&&) noexcept = default;

    // Whether the chunk was taken: a chunk for another hash, beyond the
    // object or of the wrong size is refused; a duplicate counts as taken
    // and changes nothing.
    bool accept_chunk(const assets::ContentHash& hash, std::uint32_t index, std::span<const std::uint8_t> bytes,
                      os::MonotonicTime now);
    // The whole object, obtained elsewhere (cache, provider, replay). The
    // owner refreshes last_progress and marks a cache hit. Fails with "not
    // enough memory for content receipt tracking" when the ledger refuses
    // the flags their own charge.
    core::Status<> fill(assets::SharedBytes bytes, FilledCharge charge = FilledCharge::Carried);
    // True once verified, false while verification needs more time.
    core::Result<bool> finish(std::chrono::nanoseconds budget);
    // The verified bytes, shared.
    core::Result<assets::SharedBytes> take() &&;

    // The pending cache lookup, polled at most once per call.
    bool cache_read_pending() const noexcept { return cache_read_.has_value(); }
    assets::CachePoll poll_cache_read();
    void drop_cache_read() noexcept { cache_read_.reset(); }

    const assets::ContentHash& hash() const noexcept { return hash_; }
    std::uint64_t length() const noexcept { return length_; }
    std::uint64_t chunk_count() const noexcept { return received_.size(); }
    std::span<const std::uint8_t> received() const noexcept { return received_; }
    std::uint64_t received_count() const noexcept { return received_count_; }
    std::uint64_t first_missing() const noexcept { return first_missing_; }
    bool complete() const noexcept { return received_count_ == received_.size(); }
    bool verifying() const noexcept { return verification_.has_value(); }
    // Bytes hashed once verification runs, else the bytes received.
    std::uint64_t progress() const noexcept;

    bool from_cache() const noexcept { return from_cache_; }
    void set_from_cache() noexcept { from_cache_ = true; }
    os::MonotonicTime last_progress() const noexcept { return last_progress_; }
    void set_last_progress(os::MonotonicTime now) noexcept { last_progress_ = now; }
    ChunkWindow& window() noexcept { return window_; }

private:
    ContentReceipt() = default;
    void mark_all_received();

    std::optional<assets::CacheRead> cache_read_;
    std::vector<std::uint8_t> data_;  // assembled chunks, allocated whole on the first
    assets::SharedBytes filled_;      // or the whole object from elsewhere
    world::LoadingReservation reservation_;
    std::vector<std::uint8_t> received_;
    os::MonotonicTime last_progress_{};
    ChunkWindow window_;
    std::optional<Verification> verification_;
    assets::ContentHash hash_{};
    std::uint64_t length_ = 0;
    std::uint64_t received_count_ = 0;
    std::uint64_t first_missing_ = 0;
    bool from_cache_ = false;
    ContentServices services_;
};

}  // namespace tovek::net
