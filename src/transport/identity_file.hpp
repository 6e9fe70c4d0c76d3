#pragma once
// The player's identity file: 37 bytes, the magic TKID, version 1 and the
// 32-byte Ed25519 seed. Written once, whole, owner-only; never replaced.

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "core/result.hpp"
#include "platform/crypto/random.hpp"
#include "transport/identity.hpp"

namespace tovek::transport {

inline constexpr std::string_view identity_file_name = "player-identity.key";
inline constexpr std::size_t identity_file_size = 37;
inline constexpr std::uint8_t identity_file_version = 1;

// The seed of an identity file's bytes: exactly 37 bytes with the magic and
// version 1; nothing for any other form.
std::optional<crypto::Ed25519Seed> identity_file_seed(std::span<const std::uint8_t> bytes) noexcept;

// Reads and checks an existing identity file. A missing file gives kind
// NotFound; a link, a directory, another size, magic or version gives
// "invalid local identity file".
core::Result<std::shared_ptr<const LocalIdentity>> load_identity(const std::filesystem::path& path,
                                                                 crypto::RandomSource& random = crypto::system_random());

// The identity of an existing file, or a new one written to a file that did
// not exist (if another process created it meanwhile, that file is loaded).
core::Result<std::shared_ptr<const LocalIdentity>> load_or_create_identity(
    const std::filesystem::path& path, crypto::RandomSource& random = crypto::system_random());

}  // namespace tovek::transport
