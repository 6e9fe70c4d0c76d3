#pragma once
// The polite leave of an admitted client: Depart goes out every 100 ms
// during the first second until the server echoes it. Each call does at most
// one send and one short receive pass; the outcome is logged once.

#include <cstdint>
#include <optional>
#include <string_view>

#include "net/session/log_line.hpp"
#include "platform/os/clock.hpp"
#include "transport/transport_socket.hpp"

namespace tovek::net {

enum class DepartureOutcome : std::uint8_t { Acknowledged = 0, Expired = 1, TransportLost = 2 };

std::string_view departure_outcome_name(DepartureOutcome outcome) noexcept;

class Departure {
public:
    // Starts pending; the first call of depart_session sends at once.
    Departure(transport::TransportSocket connection, std::uint64_t session, os::MonotonicTime started,
              const os::Clock& clock, LineSink& lines);

    std::uint64_t session() const noexcept { return session_; }
    std::uint32_t attempts() const noexcept { return attempts_; }
    std::optional<DepartureOutcome> outcome() const noexcept { return outcome_; }

private:
    friend std::optional<DepartureOutcome> depart_session(Departure& departure, os::MonotonicTime now);
    // Records the outcome and writes the departure's one log line.
    DepartureOutcome finish_departure(DepartureOutcome outcome, os::MonotonicTime now);

    transport::TransportSocket connection_;
    os::MonotonicTime started_;
    os::MonotonicTime next_send_;
    std::uint64_t session_;
    std::uint32_t attempts_ = 0;
    std::optional<DepartureOutcome> outcome_;
    const os::Clock* clock_;
    LineSink* lines_;
};

// Advances the departure; its outcome once it has ended, nothing while it
// is pending. Later calls return the same outcome and do nothing else.
std::optional<DepartureOutcome> depart_session(Departure& departure, os::MonotonicTime now);

}  // namespace tovek::net
