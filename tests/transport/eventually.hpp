#pragma once
// Loopback delivery is nearly always complete when sendto returns, but a
// loaded machine may defer it. Tests that expect a datagram retry their
// check for a bounded real time instead of assuming it is already there.

#include <chrono>
#include <thread>

namespace tovek::test {

template <class Check>
bool eventually(Check check, std::chrono::milliseconds budget = std::chrono::milliseconds(2000)) {
    const auto deadline = std::chrono::steady_clock::now() + budget;
    for (;;) {
        if (check()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}

}  // namespace tovek::test
