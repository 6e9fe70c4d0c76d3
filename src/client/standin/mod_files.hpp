#pragma once
// Stand-ins for the client-mod host's declaration reader and the local mod
// provider until they land: the bytes of an approved local mod file, and
// the id and contract declared in the module's "tovek.client/2" custom
// section.

#include <cstdint>
#include <string>
#include <vector>

#include "core/result.hpp"
#include "settings/client_policy.hpp"

namespace tovek::client {

inline constexpr std::uint64_t kLocalModFileLimit = 1'048'576;

struct ClientDeclaration {
    std::string id;
    std::string contract;
};

// The content of the grant's local file: "no local mod provider", "local
// client provider is not a file", "native asset exceeds size limit" above
// 1 MiB, or the system's error.
core::Result<std::vector<std::uint8_t>> read_local_client_provider(const settings::Grant& grant);

// The declaration in the module's "tovek.client/2" custom section.
core::Result<ClientDeclaration> read_client_declaration(const std::vector<std::uint8_t>& module);

}  // namespace tovek::client
