#pragma once
// The loopback game server playing one shape at one size over real UDP on
// 127.0.0.1. It serves the join fixture's session as the loopback server
// does; once switched on, every step whose last message has gone out sends
// the shape's next state (tick and input acknowledgement as a server keeps
// them) with what rides beside it. Large messages are paced to what the
// client's receive buffer holds, so a state of thousands of frame parts
// arrives over a few ticks instead of overflowing the socket.
//
// Social events are numbered in the order sent and logged; the shape may
// lose some the first time they go, and a resync (the client's Ack) is
// answered with every logged event after the one it names, as a server
// does.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "net/loopback/hostile/hostile_shapes.hpp"
#include "net/loopback/server/loopback_server.hpp"

namespace tovek::test::hostile {

class HostileServer {
public:
    HostileServer(const Shape& shape, std::size_t n, const JoinFixture& fixture);

    const transport::SocketAddress& address() const noexcept { return server_.address(); }
    LoopbackServer& loopback() noexcept { return server_; }

    // Off: the served session's own state every step (the join). On: the
    // shape's states.
    bool hostile = false;

    void step(os::MonotonicTime now);

    std::uint32_t states_sent() const noexcept { return states_; }
    std::size_t resyncs() const noexcept { return resyncs_; }
    std::size_t events_sent() const noexcept { return next_event_; }
    std::size_t events_lost() const noexcept { return lost_.size(); }
    // The largest message of the latest hostile step, encoded.
    const std::vector<std::uint8_t>& largest_message() const noexcept { return largest_; }

private:
    void take_received();
    void send_event(protocol::social::EventKind event);

    const Shape& shape_;
    std::size_t n_;
    const JoinFixture& fixture_;
    LoopbackServer server_;
    std::mt19937_64 random_{0x5eed};
    std::size_t received_seen_ = 0;
    bool joined_ = false;
    std::uint32_t last_input_ = 0;
    std::uint32_t tick_ = 0;
    std::uint32_t states_ = 0;
    std::uint32_t next_event_ = 0;
    std::size_t resyncs_ = 0;
    std::vector<std::uint8_t> largest_;
    std::deque<std::pair<std::uint32_t, protocol::GameMessage>> log_;
    std::set<std::uint32_t> lost_;
};

}  // namespace tovek::test::hostile
