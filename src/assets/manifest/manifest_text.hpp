#pragma once
// The canonical text of a session manifest and its digest. An admitted
// manifest is exactly this text, so re-serialising it gives the received
// bytes back and its digest is theirs.

#include <string>

#include "core/result.hpp"
#include "defs/session_manifest.hpp"
#include "platform/crypto/sha256.hpp"

namespace tovek::assets {

// The canonical compact text.
core::Result<std::string> serialize_session_manifest(const defs::SessionManifest& manifest);
// For a manifest that passed the composition check: its canonical text.
std::string canonical_manifest_bytes(const defs::SessionManifest& manifest);
// SHA-256 of the canonical text.
crypto::Sha256Digest session_manifest_digest(const defs::SessionManifest& manifest);

}  // namespace tovek::assets
