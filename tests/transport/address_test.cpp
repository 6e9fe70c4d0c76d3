/*
 * Runs one table of addresses through two independent checks, whether an address and port can be a
 * unicast peer and whether the address counts as local. Keeping both verdicts in each row shows
 * that neither implies the other.
 */
#include <gtest/gtest.h>

#include <string>

#include "transport/address.hpp"

using namespace tovek;
using namespace tovek::transport;

namespace {

// Takes the parsed value without checking, so the text must be a valid numeric address.
SocketAddress socket_of(const std::string& ip, std::uint16_t port) {
    return SocketAddress{IpAddress::parse(ip).value(), port};
}

}  // namespace

TEST(AddressRules, Table) {
    struct Row {
        const char* ip;
        std::uint16_t port;
        bool unicast;
        bool local;
    };
    // Many rows sit on both sides of a range's edge: 172.16 and 172.31 are local while 172.15 and
    // 172.32 are not, and febf:: is local while fec0:: is not. IPv4-mapped addresses are judged by
    // the IPv4 address inside. Port 0 spoils only the unicast verdict.
    const Row rows[] = {
        {"::1", 27777, true, true},
        {"127.0.0.1", 27777, true, true},
        {"127.0.0.1", 0, false, true},
        {"0.0.0.0", 27777, false, false},
        {"255.255.255.255", 27777, false, false},
        {"239.1.2.3", 27777, false, false},
        {"224.0.0.1", 27777, false, false},
        {"223.255.255.255", 27777, true, false},
        {"240.0.0.1", 27777, true, false},
        {"ff02::1", 27777, false, false},
        {"::", 27777, false, false},
        {"::ffff:224.0.0.1", 27777, false, false},
        {"::ffff:0.0.0.0", 27777, false, false},
        {"::ffff:192.168.1.1", 27777, true, true},
        {"172.31.255.255", 1, true, true},
        {"172.16.0.0", 1, true, true},
        {"172.32.0.1", 1, true, false},
        {"172.15.255.255", 1, true, false},
        {"169.254.1.1", 1, true, true},
        {"169.253.1.1", 1, true, false},
        {"10.1.2.3", 1, true, true},
        {"192.168.0.1", 1, true, true},
        {"192.169.0.1", 1, true, false},
        {"100.64.0.1", 1, true, false},
        {"203.0.113.7", 1, true, false},
        {"fd00::1", 1, true, true},
        {"fc00::1", 1, true, true},
        {"fe80::1", 1, true, true},
        {"febf::1", 1, true, true},
        {"fec0::1", 1, true, false},
        {"2001:db8::1", 1, true, false},
        {"::2", 1, true, false},
        {"::1", 0, false, true},
    };
    for (const Row& r : rows) {
        const SocketAddress a = socket_of(r.ip, r.port);
        const auto status = require_unicast_address(a);
        EXPECT_EQ(status.ok(), r.unicast) << r.ip << " port " << r.port;
        // A bad address and a zero port share one error, so the text is the same for every refused
        // row.
        if (!status.ok()) {
            EXPECT_EQ(status.error().kind(), core::ErrorKind::InvalidInput);
            EXPECT_EQ(status.error().message(), "unicast address and port required");
        }
        EXPECT_EQ(is_local_address(a.ip), r.local) << r.ip;
    }
}
