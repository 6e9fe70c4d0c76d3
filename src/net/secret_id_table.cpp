#include "net/secret_id_table.hpp"

#include <array>
#include <chrono>
#include <cstring>
#include <span>

#include "platform/crypto/random.hpp"

namespace tovek::net {
namespace {

// A full-avalanche bijection of 64 bits: every input bit reaches every
// output bit, so the secret words mixed in before each round decide where
// any id lands.
std::uint64_t avalanche(std::uint64_t x) noexcept {
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    x ^= x >> 33;
    return x;
}

}  // namespace

SecretKey SecretKey::draw(const void* place) noexcept {
    std::array<std::uint8_t, 16> bytes{};
    SecretKey key;
    if (crypto::system_random().fill(bytes)) {
        std::memcpy(&key.mask, bytes.data(), 8);
        std::memcpy(&key.salt, bytes.data() + 8, 8);
        return key;
    }
    const auto now = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    key.mask = avalanche(now);
    key.salt = avalanche(reinterpret_cast<std::uintptr_t>(place) ^ ~now);
    return key;
}

std::uint64_t secret_hash(const SecretKey& key, std::uint64_t id, std::uint8_t kind) noexcept {
    const std::uint64_t first = avalanche(id ^ key.mask);
    return avalanche(first ^ key.salt ^ (std::uint64_t{kind} * 0x9e3779b97f4a7c15ULL));
}

}  // namespace tovek::net
