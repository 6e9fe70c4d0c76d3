#include <gtest/gtest.h>

#include "coordinator/endpoints.hpp"
#include "support/coordinator/fixtures.hpp"

namespace tovek::coordinator {
namespace {

// The built-in coordinator passes the setting's checks, and its key is none
// of the keys the tests derive from one-byte seed fills (test coordinators,
// relays, servers and players).
TEST(DefaultCoordinator, IsAValidEndpointWithNoTestKey) {
    const auto defaults = settings::default_coordinators();
    ASSERT_EQ(defaults.size(), 1u);
    EXPECT_TRUE(validate_coordinator_endpoints(defaults).ok());
    for (int fill = 0; fill < 256; ++fill) {
        EXPECT_NE(defaults[0].key, test::key_hex(static_cast<std::uint8_t>(fill))) << "seed fill " << fill;
    }
}

}  // namespace
}  // namespace tovek::coordinator
