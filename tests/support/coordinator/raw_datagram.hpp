#pragma once
// Coordinator datagrams written as they stand, for tests that must send
// what the client's own writer refuses (listings a public coordinator may
// not carry, keys that are not canonical, paths to unusable addresses): the
// same compact JSON, the magic first, without any value check. The kinds a
// test coordinator answers with are covered.

#include <cstdint>
#include <vector>

#include "coordinator/message.hpp"

namespace tovek::test {

std::vector<std::uint8_t> raw_directory_datagram(const coordinator::msg::Directory& message);
std::vector<std::uint8_t> raw_path_datagram(const coordinator::msg::Path& message);
std::vector<std::uint8_t> raw_relay_path_datagram(const coordinator::msg::RelayPath& message);
std::vector<std::uint8_t> raw_relay_candidate_datagram(const coordinator::msg::RelayCandidate& message);

}  // namespace tovek::test
