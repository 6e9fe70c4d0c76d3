#pragma once
// Dialling one host by its resolved addresses: a new attempt every 250 ms
// while the earlier ones keep running; the first established wins, an
// identity refusal ends the dial at once.

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "core/result.hpp"
#include "platform/crypto/random.hpp"
#include "platform/os/clock.hpp"
#include "transport/transport_socket.hpp"

namespace tovek::transport {

inline constexpr std::size_t max_dial_addresses = 128;
inline constexpr std::chrono::milliseconds dial_attempt_spacing{250};

struct DialPending {};
struct Dialled {
    SocketAddress address;
    TransportSocket socket;
};
// Pending, or finished with the winner or an error.
using DialOutcome = std::variant<DialPending, Dialled, core::Error>;

class DialState {
public:
    bool finished() const noexcept { return finished_; }
    std::size_t queued() const noexcept { return queue_.size(); }

private:
    friend core::Result<DialState> start_dial(std::vector<SocketAddress>, std::shared_ptr<const LocalIdentity>,
                                              std::optional<IdentityKey>, const os::Clock&, crypto::RandomSource&);
    friend DialOutcome dial_server(DialState&);
    DialState(std::deque<SocketAddress> queue, std::shared_ptr<const LocalIdentity> identity,
              std::optional<IdentityKey> pinned, const os::Clock& clock, crypto::RandomSource& random)
        : queue_(std::move(queue)),
          next_attempt_(clock.now_monotonic()),
          identity_(std::move(identity)),
          pinned_(std::move(pinned)),
          clock_(&clock),
          random_(&random) {}
    void abandon() noexcept;

    std::deque<SocketAddress> queue_;
    std::vector<std::pair<SocketAddress, TransportSocket>> attempts_;
    os::MonotonicTime next_attempt_;
    std::shared_ptr<const LocalIdentity> identity_;
    std::optional<IdentityKey> pinned_;
    std::optional<core::Error> last_error_;
    bool finished_ = false;
    const os::Clock* clock_;
    crypto::RandomSource* random_;
};

// 1 to 128 unicast addresses, queued in order.
core::Result<DialState> start_dial(std::vector<SocketAddress> addresses, std::shared_ptr<const LocalIdentity> identity,
                                   std::optional<IdentityKey> pinned, const os::Clock& clock = os::system_clock(),
                                   crypto::RandomSource& random = crypto::system_random());

// One step of the dial; after it finished, every call is pending.
DialOutcome dial_server(DialState& dial);

}  // namespace tovek::transport
