/*
 * Compares two socket addresses after bringing both to one form, so that an IPv4 peer reported in
 * mapped IPv6 form still matches its plain address.
 */
#include "net/session/peer_match.hpp"

#include <algorithm>

namespace tovek::net {

namespace {

transport::SocketAddress normalised(const transport::SocketAddress& address) noexcept {
    if (address.ip.family == transport::IpAddress::Family::V4) return address;
    if (const auto v4 = address.ip.ipv4()) {
        // The port is carried over, while flow information and scope id are left behind.
        return transport::SocketAddress{transport::IpAddress::v4((*v4)[0], (*v4)[1], (*v4)[2], (*v4)[3]),
                                        address.port};
    }
    return address;
}

}  // namespace

bool same_destination(const transport::SocketAddress& a, const transport::SocketAddress& b) noexcept {
    const auto x = normalised(a);
    const auto y = normalised(b);
    if (x.ip.family != y.ip.family || x.port != y.port) return false;
    if (x.ip.family == transport::IpAddress::Family::V4) {
        // Only the first four bytes hold an IPv4 address, so the rest are not compared.
        return std::equal(x.ip.bytes.begin(), x.ip.bytes.begin() + 4, y.ip.bytes.begin());
    }
    return x.ip.bytes == y.ip.bytes && x.flow_info == y.flow_info && x.scope_id == y.scope_id;
}

}  // namespace tovek::net
