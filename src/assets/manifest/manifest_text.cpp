#include "assets/manifest/manifest_text.hpp"

#include <span>

namespace tovek::assets {
namespace {

std::span<const std::uint8_t> bytes_of(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

core::Result<std::string> serialize_session_manifest(const defs::SessionManifest& manifest) {
    // The writer writes a number that is not finite as null, which the
    // canonical comparison then refuses; it cannot fail into a string.
    std::string out;
    out.reserve(128);
    out += defs::write_session_manifest(manifest);
    return out;
}

std::string canonical_manifest_bytes(const defs::SessionManifest& manifest) {
    return defs::write_session_manifest(manifest);
}

crypto::Sha256Digest session_manifest_digest(const defs::SessionManifest& manifest) {
    return crypto::sha256(bytes_of(canonical_manifest_bytes(manifest)));
}

}  // namespace tovek::assets
