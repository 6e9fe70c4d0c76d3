#pragma once
// Stepping the client and the test coordinator together over real UDP on
// 127.0.0.1 until a condition holds.

#include <chrono>
#include <thread>

#include "support/coordinator/test_coordinator.hpp"

namespace tovek::test {

// Steps the coordinator, then runs `poll` (which returns true when done),
// up to about two seconds of wall time.
template <class Poll>
bool run_until(TestCoordinator& coordinator, const os::Clock& clock, Poll&& poll) {
    for (int i = 0; i < 2000; ++i) {
        coordinator.step(clock.now_monotonic());
        if (poll()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// A UDP port on 127.0.0.1 with nothing behind it: bound, read, released.
inline transport::SocketAddress closed_udp_port() {
    auto probe = transport::UdpSocket::bind(loopback_v4()).value();
    return probe.local_address().value();
}

}  // namespace tovek::test
