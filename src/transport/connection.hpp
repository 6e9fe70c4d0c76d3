#pragma once
// The encrypted state two ends share once their handshake finished: the key
// set in use, the one being replaced (kept 2 s to open late datagrams) and
// the one being negotiated by a key refresh; sealing and opening of sealed
// datagrams; and the counters diagnostics read. This side is always the
// initiator: it starts refreshes, the peer answers them.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "platform/crypto/random.hpp"
#include "platform/os/clock.hpp"
#include "transport/anti_replay.hpp"
#include "transport/datagram.hpp"
#include "transport/datagram_sink.hpp"
#include "transport/identity.hpp"

namespace tovek::transport {

using std::chrono::nanoseconds;

inline constexpr std::chrono::seconds refresh_interval_default{600};
inline constexpr std::uint64_t refresh_byte_limit_default = 268'435'456;
inline constexpr std::chrono::seconds previous_keys_lifetime{2};
inline constexpr std::chrono::seconds minimum_key_age_for_refresh{2};
inline constexpr std::chrono::seconds refresh_time_limit{10};
inline constexpr std::chrono::milliseconds refresh_resend_interval{250};
inline constexpr std::chrono::milliseconds confirm_ack_interval{250};
inline constexpr std::size_t refresh_id_size = 16;

// One set of keys sealing and opening datagrams under one connection id.
struct KeySet {
    AntiReplayWindow window;
    os::MonotonicTime created;
    TransportCiphers transport;
    ConnectionId id{};
    IdentityKey peer_identity;
    crypto::X25519Public peer_static{};
    std::uint64_t send_counter = 0;
    std::uint64_t byte_count = 0;  // saturating

    // Switches a finished handshake into transport mode. "missing
    // authenticated process key" when it holds no peer static key.
    static core::Result<KeySet> from_handshake(const HandshakeState& handshake, const ConnectionId& id,
                                               const IdentityKey& peer_identity, os::MonotonicTime now);
    void count_bytes(std::size_t n) noexcept;
};

struct Stats {
    std::uint64_t cookies_issued = 0;
    std::uint64_t cookie_rejected = 0;
    std::uint64_t handshakes = 0;
    std::uint64_t rate_limited = 0;
    std::uint64_t auth_rejected = 0;
    std::uint64_t authenticated_packets = 0;
    std::uint64_t rekeys_started = 0;
    std::uint64_t rekeys_completed = 0;
    std::uint64_t rekeys_failed = 0;
    friend bool operator==(const Stats&, const Stats&) = default;
};

struct ConnectionStats {
    Stats traffic;
    nanoseconds received_ago{0};
    nanoseconds key_age{0};
    bool refreshing = false;
    bool previous_key = false;
};

struct KeyRefresh {
    std::optional<KeySet> new_keys;
    std::vector<std::uint8_t> message;  // refresh id and Noise message, for resending
    std::optional<HandshakeState> handshake;
    os::MonotonicTime started;
    os::MonotonicTime last_sent;
    ConnectionId refresh_id{};
    SealedChannel phase = SealedChannel::RefreshHello;
};

class Connection {
public:
    Connection(std::shared_ptr<const LocalIdentity> identity, os::MonotonicTime now,
               crypto::RandomSource& random = crypto::system_random());

    // Sets the connection up around its first key set: no previous set, no
    // refresh, nothing failed, counters zero.
    void install(KeySet current, os::MonotonicTime now);
    // Drops every key set (a handshake that timed out).
    void drop_keys() noexcept;

    // Seals one datagram under the current set and sends it. True when sent,
    // false when the send would block (the counter stays spent).
    core::Result<bool> seal_datagram(DatagramSink& sink, const SocketAddress& peer, SealedChannel channel,
                                     std::span<const std::uint8_t> payload);
    // Opens a received sealed datagram; the length of a delivered Data
    // payload copied into buffer, or nothing.
    core::Result<std::optional<std::size_t>> open_sealed(DatagramSink& sink, const SocketAddress& peer,
                                                         std::span<const std::uint8_t> datagram,
                                                         std::span<std::uint8_t> buffer, os::MonotonicTime now);
    // Key-refresh timers.
    core::Status<> service_keys(DatagramSink& sink, const SocketAddress& peer, os::MonotonicTime now);
    ConnectionStats stats(os::MonotonicTime now) const;

    bool refresh_due(os::MonotonicTime now) const;
    core::Status<> start_refresh(DatagramSink& sink, const SocketAddress& peer, os::MonotonicTime now);

    const KeySet* current() const noexcept { return current_ ? &*current_ : nullptr; }
    const KeySet* previous() const noexcept { return previous_ ? &*previous_ : nullptr; }
    const KeyRefresh* refresh() const noexcept { return refresh_ ? &*refresh_ : nullptr; }
    std::optional<std::string_view> failure_text() const noexcept { return failure_; }
    const Stats& traffic() const noexcept { return traffic_; }
    const std::shared_ptr<const LocalIdentity>& identity() const noexcept { return identity_; }

private:
    core::Result<bool> seal_with(KeySet& keys, DatagramSink& sink, const SocketAddress& peer, SealedChannel channel,
                                 std::span<const std::uint8_t> payload);
    core::Status<> handle_refresh_message(DatagramSink& sink, const SocketAddress& peer, SealedChannel channel,
                                          std::span<const std::uint8_t> body, os::MonotonicTime now);
    void promote(os::MonotonicTime now);
    void fail_refresh(std::string_view text) noexcept;

    std::optional<KeySet> current_;
    std::optional<KeySet> previous_;
    os::MonotonicTime previous_expiry_{};
    std::optional<KeyRefresh> refresh_;
    os::MonotonicTime last_received_;
    std::optional<os::MonotonicTime> last_acknowledgement_;
    std::shared_ptr<const LocalIdentity> identity_;
    crypto::RandomSource* random_;
    std::optional<std::string_view> failure_;
    Stats traffic_;
};

}  // namespace tovek::transport
