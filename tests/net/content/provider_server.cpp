/*
 * Plays a content provider for the tests on top of the in-process responder. Each step pumps the
 * responder, decodes the datagrams not yet read and hands them to answer, which replies at once or
 * queues chunks in asked_. That queue is drained later in the same step or in following ones, by
 * send_paced or by the fixed interval, so delayed chunks move only while the test keeps calling
 * step. Every reply is sealed on the responder's data channel, so connect has to succeed before
 * anything useful can be sent.
 */
#include "net/content/provider_server.hpp"

#include <algorithm>

#include "protocol/codec.hpp"
#include "protocol/content_messages.hpp"
#include "protocol/message_kind.hpp"
#include "transport/eventually.hpp"
#include "transport/handshake_fixture.hpp"

namespace tovek::test {

using namespace transport;

ProviderServer::ProviderServer(std::uint8_t seed)
    : identity_(build_noise(seed_of(seed)).value()), responder_(identity_) {
    foreign_.emplace(UdpSocket::bind(loopback_v4()).value());
    foreign_->set_nonblocking().value();
}

std::optional<TransportSocket> ProviderServer::connect(const os::Clock& clock) {
    auto identity = build_noise(seed_of(200)).value();
    TransportSocket socket = TransportSocket::connect(address(), identity, std::nullopt, clock).value();
    std::array<std::uint8_t, poll_buffer_size> buffer{};
    // Pumps the responder directly, not through step, so requests arriving meanwhile wait in its
    // received data until the first step.
    const bool established = eventually([&] {
        (void)socket.service();
        for (int i = 0; i < 16; ++i) {
            if (!socket_poll(socket, buffer).ok()) break;
        }
        responder_.step(clock.now_monotonic());
        return socket.is_established();
    });
    if (!established) return std::nullopt;
    return socket;
}

void ProviderServer::send(const protocol::GameMessage& message) {
    std::vector<std::uint8_t> encoded;
    if (!protocol::encode_message(message, encoded, protocol::DATAGRAM_LIMIT).ok()) return;
    const Bytes sealed = responder_.core.seal(SealedChannel::Data, encoded);
    // The payload is sealed by the same session either way; only the source address differs.
    if (foreign_sender) {
        if (responder_.client) (void)foreign_->send_to(sealed, *responder_.client);
        return;
    }
    responder_.send(sealed);
}

void ProviderServer::step(os::MonotonicTime now) {
    now_ = now;
    responder_.step(now);
    const auto& data = responder_.core.received_data();
    // taken_ persists between steps, so each received datagram is looked at once.
    for (; taken_ < data.size(); ++taken_) {
        if (data[taken_].empty()) continue;
        auto message = protocol::decode_message(data[taken_], protocol::DATAGRAM_LIMIT);
        if (message.ok()) answer(*message);
    }
    if (pace) send_paced();
    if (chunk_interval && !asked_.empty() && (!next_chunk_at_ || now >= *next_chunk_at_)) {
        // Copied, not referenced, because the entry is erased before its values are used.
        const auto [hash, index] = *asked_.begin();
        asked_.erase(asked_.begin());
        trickled_.emplace(hash, index);
        send_chunk(hash, index, trickle_request_);
        // Counted from this send, so a late step releases one chunk and does not catch up.
        next_chunk_at_ = now + *chunk_interval;
    }
}

void ProviderServer::send_paced() {
    for (auto it = asked_.begin(); it != asked_.end();) {
        const auto& [hash, index] = *it;
        const auto found = objects.find(hash);
        const auto from = paced_from_.find(hash);
        if (found == objects.end() || from == paced_from_.end()) {
            it = asked_.erase(it);
            continue;
        }
        const double count = static_cast<double>((found->second.size() + protocol::CHUNK_SIZE - 1) / protocol::CHUNK_SIZE);
        const double left = std::chrono::duration<double>(pace->budget_end - from->second).count();
        // With share 0.35, 300 s left and 100 chunks, chunk 1 is due after 1.05 s. With 20 chunks
        // it would be 5.25 s, so a longest gap of 1.9 s wins. Index 0 is due immediately.
        const double by_share = pace->share * std::max(0.0, left) * index / count;
        const double by_gap = std::chrono::duration<double>(pace->longest_gap).count() * index;
        const auto due = from->second + std::chrono::duration_cast<std::chrono::nanoseconds>(
                                            std::chrono::duration<double>(std::min(by_share, by_gap)));
        if (now_ < due) {
            ++it;
            continue;
        }
        trickled_.emplace(hash, index);
        send_chunk(hash, index, trickle_request_);
        // Erased last, since hash and index refer into this entry.
        it = asked_.erase(it);
    }
}

void ProviderServer::send_chunk(const protocol::Hash& hash, std::uint32_t index, std::uint64_t request) {
    const auto found = objects.find(hash);
    if (found == objects.end()) return;
    const std::size_t from = std::size_t{index} * protocol::CHUNK_SIZE;
    if (from >= found->second.size()) return;
    const std::size_t to = std::min(found->second.size(), from + protocol::CHUNK_SIZE);
    send(protocol::ArtifactChunk{request, hash, index,
                                 Bytes(found->second.begin() + static_cast<std::ptrdiff_t>(from),
                                       found->second.begin() + static_cast<std::ptrdiff_t>(to))});
}

void ProviderServer::answer(const protocol::GameMessage& message) {
    if (const auto* request = std::get_if<protocol::ArtifactRequest>(&message)) {
        ++artifact_requests;
        if (silent || !request->hash) return;
        const auto found = objects.find(*request->hash);
        std::uint32_t length = found == objects.end() ? 0 : static_cast<std::uint32_t>(found->second.size());
        if (offer_zero) length = 0;
        if (offered_length) length = *offered_length;
        // emplace keeps the first time, so a repeated request does not restart the schedule.
        if (pace) paced_from_.emplace(*request->hash, now_);
        send(protocol::ArtifactOffer{request->session, offered_hash.value_or(*request->hash), length});
    } else if (const auto* chunks = std::get_if<protocol::ArtifactChunkRequest>(&message)) {
        ++chunk_requests;
        const auto found = objects.find(chunks->hash);
        if (silent || stop_chunks || found == objects.end()) return;
        for (std::uint32_t j = 0; j < 32; ++j) {
            // Bit j stands for chunk first + j: first 32 with mask 5 asks for chunks 32 and 34.
            if ((chunks->mask >> j & 1) == 0) continue;
            const std::uint32_t index = chunks->first + j;
            const std::size_t from = std::size_t{index} * protocol::CHUNK_SIZE;
            if (from >= found->second.size()) continue;
            // Erasing the index makes the loss happen once; the next request for it is served. The
            // index counts for whichever object asks first.
            if (drop_once.erase(index) != 0) continue;
            if (pace || (chunk_interval && index >= burst_chunks)) {
                trickle_request_ = chunks->session;
                // A chunk already sent late is not queued again.
                if (!trickled_.contains({chunks->hash, index})) asked_.emplace(chunks->hash, index);
                continue;
            }
            send_chunk(chunks->hash, index, chunks->session);
        }
    }
}

}  // namespace tovek::test
