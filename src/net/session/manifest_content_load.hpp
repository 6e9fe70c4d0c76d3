#pragma once
// The session's content resolution: the content library's resolution of
// the manifest a session description names (cache, content providers, then
// the game server's chunks; SHA-256 checks; manifest admission and artifact
// preparation), seen through the session's ContentResolution interface. The
// finished manifest becomes the session's definitions and records.

#include <memory>

#include "core/result.hpp"
#include "net/session/session_content.hpp"
#include "net/session/session_seams.hpp"
#include "world/loading_ledger.hpp"

namespace tovek::defs {
struct SessionManifest;
}

namespace tovek::net {

// The session content of an admitted manifest: the composition's
// definitions, the scene from its environment and ambience, its weather and
// the stages of its player lifecycle. The definitions and the composition
// are copied, and each copy holds at most what the manifest's parsed form
// holds, `parsed_bytes` (its charge): twice that, and the definitions'
// tables, are reserved from `ledger` before they are made and kept with
// them. Fails with the ledger's text.
core::Result<SessionContent> session_content_of(const defs::SessionManifest& manifest, std::uint64_t parsed_bytes,
                                                world::LoadingLedger& ledger);

// The composition's actions that aim at a point, bit i for the i-th action
// (the first 32).
std::uint32_t point_action_bits(const defs::ClientComposition& composition);

// Starts resolving the request's manifest; fails with the resolution's text.
core::Result<std::unique_ptr<ContentResolution>> start_manifest_content(const ContentRequest& request);

}  // namespace tovek::net
