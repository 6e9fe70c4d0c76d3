#include "assets/manifest/manifest_text.hpp"

#include "assets/manifest/streamed_digest.hpp"

namespace tovek::assets {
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
    // Hashed as it is written: the canonical text may be 192 MiB.
    return streamed_digest([&](json::Sink& sink) { (void)defs::write_session_manifest(manifest, sink); });
}

}  // namespace tovek::assets
