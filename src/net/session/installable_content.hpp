#pragma once
// What a finished content resolution hands the session to install. Only the
// files that install or present content need the resolved manifest's types.

#include <cstdint>
#include <optional>

#include "net/content/content_resolution.hpp"
#include "net/session/session_content.hpp"

namespace tovek::net {

// A finished resolution: the content to install, the admitted manifest with
// the verified objects it came from (for the application's presentation),
// and how they were obtained.
struct InstallableContent {
    SessionContent content;
    std::optional<ResolvedContent> resolved;
    bool client_mods = false;  // the resolution planned client mods to load
    std::uint64_t cached_objects = 0;
    std::uint64_t downloaded_bytes = 0;
    // The session's content providers' counts when the content was installed.
    std::uint64_t provider_objects = 0;
    std::uint64_t provider_bytes = 0;
};

}  // namespace tovek::net
