/*
 * Matches two clicks by key, then time, then distance.
 */
#include "present/double_click.hpp"

namespace tovek::present {

bool Click::is_double_click_of(const Click& previous) const noexcept {
    if (key != previous.key) return false;
    constexpr auto kLimit = std::chrono::nanoseconds(500'000'000);
    if (time > previous.time && time - previous.time > kLimit) return false;
    const float dx = position[0] - previous.position[0];
    const float dy = position[1] - previous.position[1];
    // Compared squared, so no root is needed: offsets of 3 and 2 give 13 and pass.
    return dx * dx + dy * dy <= 16.0f;
}

}  // namespace tovek::present
