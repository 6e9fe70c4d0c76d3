/*
 * Fetches one artifact by hash from a content provider over a datagram transport, advanced by
 * repeated calls to step. Each step services the transport, repeats the artifact request until an
 * offer is accepted, drains waiting datagrams, checks the time limits, then asks for missing
 * chunks or verifies a complete receipt. The receipt, made by the offer or supplied beforehand,
 * carries state between steps. An error from step ends the attempt; success leaves a result to be
 * taken once.
 */
#include "net/content/provider_download.hpp"

#include <array>
#include <string>

#include "assets/step_estimate.hpp"
#include "net/session/outgoing.hpp"
#include "protocol/codec.hpp"
#include "protocol/content_messages.hpp"
#include "protocol/join_messages.hpp"
#include "protocol/message_kind.hpp"
#include "transport/net/udp_socket.hpp"

namespace tovek::net {
namespace {

using assets::elapsed_between;
using std::chrono::nanoseconds;

core::Error failure(core::ErrorKind kind, std::string_view text) { return core::Error(kind, std::string(text)); }

}  // namespace

// The budget here counts bytes, whereas the one given to step is time. The transport must already
// be bound to the same peer, since receive drops datagrams from other sources.
core::Result<ProviderDownload> ProviderDownload::create(const transport::SocketAddress& peer,
                                                        const assets::ContentHash& hash, std::uint64_t budget,
                                                        transport::TransportSocket transport,
                                                        const ContentServices& services, crypto::RandomSource& random) {
    if (budget == 0 || budget > kSharedDownloadBudget || transport.peer_address() != peer) {
        return core::fail(failure(core::ErrorKind::InvalidInput, kInvalidDownloadBudget));
    }
    std::array<std::uint8_t, 8> id{};
    if (auto drawn = random.fill(id); !drawn.ok()) return core::fail(std::move(drawn).error());

    ProviderDownload download(std::move(transport));
    download.services_ = services;
    download.peer_ = peer;
    download.budget_ = budget;
    download.requested_ = hash;
    // Assembles the id with the lowest byte first: bytes 1, 2 and six zeros give 1 + 2 * 256 =
    // 513. Messages carry this id as their session, which ties replies to this download.
    for (std::size_t i = 0; i < id.size(); ++i) download.request_id_ |= std::uint64_t{id[i]} << (8 * i);
    download.started_ = services.clock->now_monotonic();
    return download;
}

// Length 0 is the provider's way of saying it lacks the object, so it gets its own NotFound kind,
// and it is tested before a receipt could be created for it.
core::Status<> ProviderDownload::accept_offer(const assets::ContentHash& hash, std::uint32_t length,
                                              os::MonotonicTime now) {
    if (hash != requested_) return core::fail(failure(core::ErrorKind::Other, kProviderChangedHash));
    if (length == 0) return core::fail(failure(core::ErrorKind::NotFound, kNotPublished));
    if (length > budget_) return core::fail(failure(core::ErrorKind::Other, kProviderExceedsBudget));
    // A receipt may exist before the offer, through set_receipt. It is then kept with its chunks,
    // provided the offered length agrees.
    if (!receipt_) {
        auto receipt = ContentReceipt::create(hash, length, nullptr, now, services_);
        if (!receipt.ok()) return core::fail(core::other_error(receipt.error().message()));
        receipt_.emplace(std::move(receipt).value());
    } else if (receipt_->length() != length) {
        return core::fail(failure(core::ErrorKind::Other, kProviderChangedLength));
    }
    offered_ = true;
    return core::ok_unit;
}

core::Status<> ProviderDownload::receive(os::MonotonicTime call_start, nanoseconds budget) {
    std::array<std::uint8_t, transport::poll_buffer_size> buffer{};
    for (int i = 0; i < kProviderDatagramsPerStep; ++i) {
        const os::MonotonicTime now = services_.clock->now_monotonic();
        // The first poll happens whatever the time budget, so even a zero budget takes in one
        // datagram per step.
        if (i > 0 && elapsed_between(call_start, now) >= budget) break;
        auto event = transport::socket_poll(transport_, buffer);
        if (!event.ok()) {
            if (event.error().kind() == core::ErrorKind::WouldBlock) break;
            // An oversized datagram is dropped without ending the download, but still uses up one
            // of the loop's turns, as do those filtered out below.
            if (transport::is_message_too_long(event.error())) continue;
            return core::fail(std::move(event).error());
        }
        if (event->kind != transport::PollEvent::Kind::Datagram || event->source != peer_ || event->len == 0) continue;
        auto message = protocol::decode_message(std::span(buffer).first(event->len), protocol::DATAGRAM_LIMIT);
        if (!message.ok()) {
            return core::fail(core::other_error(std::string(kInvalidProviderMessage) +
                                                std::string(protocol::decode_error_name(message.error()))));
        }
        if (const auto* offer = std::get_if<protocol::ArtifactOffer>(&*message)) {
            // Once an offer is accepted, repeats are ignored, so a late duplicate cannot alter the
            // length or fail the download.
            if (offer->session == request_id_ && !offered_) TOVEK_TRY_STATUS(accept_offer(offer->hash, offer->length, now));
        } else if (const auto* chunk = std::get_if<protocol::ArtifactChunk>(&*message)) {
            if (chunk->session == request_id_ && receipt_) receipt_->accept_chunk(chunk->hash, chunk->chunk, chunk->data, now);
        } else if (const auto* close = std::get_if<protocol::ServerClose>(&*message)) {
            return core::fail(core::other_error(close->reason));
        }
    }
    return core::ok_unit;
}

// Estimates when the last chunk will arrive, or nothing while there is no rate to judge by. With a
// quarter received after 2 seconds, the overall rate leaves 2 * 3 / 1 = 6 seconds.
std::optional<os::MonotonicTime> ProviderDownload::projected_finish(os::MonotonicTime now) const noexcept {
    if (!offered_ || !last_request_ || !receipt_ || receipt_->complete() || receipt_->received_count() == 0) {
        return std::nullopt;
    }
    // Measured from the request the offer answered (none is sent after
    // it), and only after a second: a rate needs some chunks to go by.
    const nanoseconds observed = elapsed_between(*last_request_, now);
    if (observed < std::chrono::seconds(1)) return std::nullopt;
    const std::uint64_t length = receipt_->length();
    const std::uint64_t received = std::min(length, receipt_->received_count() * kContentChunkBytes);
    const double elapsed = static_cast<double>(observed.count());
    double rest = elapsed * static_cast<double>(length - received) / static_cast<double>(received);
    if (rate_window_) {
        // No chunk in the window counts as one, the next may be about to
        // come.
        const std::uint64_t missing = receipt_->chunk_count() - receipt_->received_count();
        const std::uint64_t recent = std::max<std::uint64_t>(1, receipt_->received_count() - rate_window_->received);
        const double window = static_cast<double>(elapsed_between(rate_window_->at, now).count());
        // The slower of the two estimates wins, so a fast start cannot hide a recent slowdown.
        // With 30 chunks missing and 5 received in a 2-second window, the rest is at least 2 * 30
        // / 5 = 12 seconds.
        rest = std::max(rest, window * static_cast<double>(missing) / static_cast<double>(recent));
    }
    // Beyond a day is as good as never.
    const double capped = std::min(rest, static_cast<double>(std::chrono::nanoseconds(std::chrono::hours(24)).count()));
    // The cap also keeps the value within the range of the 64-bit conversion.
    return now + nanoseconds(static_cast<std::int64_t>(capped));
}

core::Status<> ProviderDownload::step(nanoseconds budget) {
    const os::MonotonicTime call_start = services_.clock->now_monotonic();
    if (done_) return core::ok_unit;
    TOVEK_TRY_STATUS(transport_.service());
    if (auto text = transport_.failure_text()) return core::fail(core::other_error(*text));

    const bool established = transport_.is_established();
    SocketPacketSink sink(transport_);
    // The first request goes out as soon as the connection is established; later ones wait out the
    // interval, in case a request or its offer was lost.
    if (established && !offered_ &&
        (!last_request_ || elapsed_between(*last_request_, call_start) >= kArtifactRequestInterval)) {
        TOVEK_TRY_STATUS(send_message(sink, peer_, protocol::ArtifactRequest{request_id_, requested_}, scratch_));
        last_request_ = call_start;
    }

    TOVEK_TRY_STATUS(receive(call_start, budget));

    const os::MonotonicTime now = services_.clock->now_monotonic();
    mark_rate(now);
    // Without a receipt, the stall runs from the start of the download; with one, from its last
    // progress. A complete receipt cannot stall, but the overall limit still covers its
    // verification.
    const bool stalled = receipt_ ? !receipt_->complete() && elapsed_between(receipt_->last_progress(), now) > stall_limit_
                                  : elapsed_between(started_, now) > stall_limit_;
    if (elapsed_between(started_, now) > kProviderDownloadLimit || stalled) {
        return core::fail(failure(core::ErrorKind::Other, kProviderTimedOut));
    }
    if (!established || !receipt_) return core::ok_unit;

    if (!receipt_->complete()) {
        if (auto request = receipt_->window().plan(receipt_->first_missing(), receipt_->received(), now)) {
            TOVEK_TRY_STATUS(send_message(
                sink, peer_, protocol::ArtifactChunkRequest{request_id_, receipt_->hash(), request->base, request->mask},
                scratch_));
        }
        return core::ok_unit;
    }

    // Verification time never counts as a stall.
    receipt_->set_last_progress(now);
    const nanoseconds used = elapsed_between(call_start, now);
    if (budget > nanoseconds(0) && used >= budget) return core::ok_unit;
    // Verification gets only what receiving left over: with 5 ms given and 2 ms used, it has 3 ms.
    // If unfinished, the receipt stays in place and the next step continues.
    auto verified = receipt_->finish(budget - std::min(used, budget));
    if (!verified.ok()) return core::fail(failure(core::ErrorKind::Other, kProviderVerificationFailed));
    if (!*verified) return core::ok_unit;
    // The receipt leaves the member before its bytes are taken, so no half-emptied receipt remains
    // if taking them fails.
    ContentReceipt receipt = std::move(*receipt_);
    receipt_.reset();
    const assets::ContentHash hash = receipt.hash();
    auto bytes = std::move(receipt).take();
    if (!bytes.ok()) return core::fail(core::other_error(bytes.error().message()));
    result_ = ProviderResult{hash, std::move(bytes).value()};
    done_ = true;
    return core::ok_unit;
}

// Keeps two marks, the window starting at the older. Once two exist, the window spans at least one
// full interval; measuring from the newest mark would leave it nearly empty just after each
// renewal.
void ProviderDownload::mark_rate(os::MonotonicTime now) noexcept {
    if (!offered_ || !receipt_) return;
    if (rate_mark_ && elapsed_between(rate_mark_->at, now) < kRecentRateSpan) return;
    rate_window_ = rate_mark_;
    rate_mark_ = RateMark{now, receipt_->received_count()};
}

// Hands the result over once; later calls return nothing. The done flag stays set, so further
// steps do no work.
std::optional<ProviderResult> ProviderDownload::take_result() { return std::exchange(result_, std::nullopt); }

void ProviderDownload::set_receipt(ContentReceipt receipt) { receipt_.emplace(std::move(receipt)); }

}  // namespace tovek::net
