#pragma once
// What the client-mod host hands to mods and takes from them: the public
// match state of one dispatch and the panel lines mods write.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tovek::modhost {

struct PublicTeam {
    std::string label;
    std::array<std::uint8_t, 3> colour{};
    std::uint32_t value = 0;
    friend bool operator==(const PublicTeam&, const PublicTeam&) = default;
};

// Shared read-only by every mod of one dispatch.
struct PublicSnapshot {
    std::vector<PublicTeam> teams;
    std::int64_t tick = 0;
    std::uint32_t phase = 0;
};

// One line of text in a client panel (slot 0 upper centre, 1 lower centre).
struct PanelLine {
    std::string owner;
    std::string text;
    std::uint32_t slot = 0;
    std::array<std::uint8_t, 3> rgb{};
    friend bool operator==(const PanelLine&, const PanelLine&) = default;
};

}  // namespace tovek::modhost
