#pragma once
// One object fetched from one content provider over the provider's own
// encrypted connection: ArtifactRequest until the provider offers it, then
// 1024-byte chunks requested through the chunk window, then verification.
// Only datagrams from the provider's address are read; the request id is
// random per download, so replies to another download are ignored.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "assets/object_cache.hpp"
#include "assets/shared_bytes.hpp"
#include "core/result.hpp"
#include "net/content/content_receipt.hpp"
#include "net/content/content_services.hpp"
#include "platform/crypto/random.hpp"
#include "transport/address.hpp"
#include "transport/transport_socket.hpp"

namespace tovek::net {

inline constexpr std::string_view kInvalidDownloadBudget = "invalid download budget or transport";
inline constexpr std::string_view kNotPublished = "artifact is not published by this provider";
inline constexpr std::string_view kProviderChangedHash = "provider changed requested hash";
inline constexpr std::string_view kProviderChangedLength = "provider changed expected object length";
inline constexpr std::string_view kProviderExceedsBudget = "provider object exceeds byte budget";
inline constexpr std::string_view kProviderTimedOut = "published artifact download timed out";
inline constexpr std::string_view kProviderVerificationFailed = "provider artifact failed SHA-256 verification";
inline constexpr std::string_view kInvalidProviderMessage = "invalid provider message: ";

inline constexpr std::chrono::seconds kProviderStallLimit{10};
inline constexpr std::chrono::seconds kProviderDownloadLimit{300};
inline constexpr std::chrono::milliseconds kArtifactRequestInterval{250};
inline constexpr int kProviderDatagramsPerStep = 256;
// How often the count of chunks received is marked for the recent rate: long
// enough that chunks a second or more apart still give a steady rate.
inline constexpr std::chrono::seconds kRecentRateSpan{4};

struct ProviderResult {
    assets::ContentHash hash{};
    assets::SharedBytes bytes;
};

class ProviderDownload {
public:
    // Fails (invalid input) when the budget is outside 1..192 MiB or the
    // transport's peer is not `peer`, closing the transport; with the random
    // source's error when no request id can be drawn.
    static core::Result<ProviderDownload> create(const transport::SocketAddress& peer, const assets::ContentHash& hash,
                                                 std::uint64_t budget, transport::TransportSocket transport,
                                                 const ContentServices& services = {},
                                                 crypto::RandomSource& random = crypto::system_random());

    ProviderDownload(ProviderDownload&&) noexcept = default;
    ProviderDownload& operator=(ProviderDownload&&) noexcept = default;

    // One slice of work within the offered time; done() tells completion.
    // Errors carry kind NotFound (not published), InvalidInput or Other.
    core::Status<> step(std::chrono::nanoseconds budget);
    bool done() const noexcept { return done_; }
    // The verified object once done.
    std::optional<ProviderResult> take_result();
    // Ends the download, giving the connection back.
    transport::TransportSocket into_transport() && { return std::move(transport_); }

    // Installs a receipt created before any offer, when the size is known.
    void set_receipt(ContentReceipt receipt);
    void set_stall_limit(std::chrono::nanoseconds limit) noexcept { stall_limit_ = limit; }
    bool offered() const noexcept { return offered_; }
    // Bytes hashed once verification runs, else bytes received; 0 before an
    // offer.
    std::uint64_t progress() const noexcept { return receipt_ ? receipt_->progress() : 0; }
    // When the last chunk would arrive at the slower of two rates: the one
    // since the request and the one over the last four to eight seconds, so
    // that a burst cannot hide the trickle after it. None in the first
    // second after the request, before the first chunk and once every chunk
    // is in.
    std::optional<os::MonotonicTime> projected_finish(os::MonotonicTime now) const noexcept;
    // Every chunk is in and the bytes are being checked.
    bool verifying() const noexcept { return receipt_ && receipt_->complete(); }

private:
    ProviderDownload(transport::TransportSocket transport) : transport_(std::move(transport)) {}
    core::Status<> accept_offer(const assets::ContentHash& hash, std::uint32_t length, os::MonotonicTime now);
    core::Status<> receive(os::MonotonicTime call_start, std::chrono::nanoseconds budget);
    void mark_rate(os::MonotonicTime now) noexcept;

    // Chunks received by an instant: the latest mark, taken every recent
    // rate span, and the one before it, which starts the recent window.
    struct RateMark {
        os::MonotonicTime at{};
        std::uint64_t received = 0;
    };

    std::optional<ContentReceipt> receipt_;
    transport::TransportSocket transport_;
    std::vector<std::uint8_t> scratch_;
    std::optional<ProviderResult> result_;
    os::MonotonicTime started_{};
    std::chrono::nanoseconds stall_limit_ = kProviderStallLimit;
    std::optional<os::MonotonicTime> last_request_;
    std::optional<RateMark> rate_mark_;
    std::optional<RateMark> rate_window_;
    transport::SocketAddress peer_;
    std::uint64_t budget_ = 0;
    std::uint64_t request_id_ = 0;
    assets::ContentHash requested_{};
    bool offered_ = false;
    bool done_ = false;
    ContentServices services_;
};

}  // namespace tovek::net
