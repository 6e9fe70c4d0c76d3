#pragma once
// What a served session is made of for the join scenarios: a canonical
// session manifest (one module with a player model, a humanoid, a movement,
// two teams and six weapons, the map's scene, no client mods) and the
// artifacts it requires (served by ManifestChunk), a map description written
// by the native map encoder with the same scene, and a region snapshot of a
// floor with a short wall.

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "net/loopback/server/join_fixture_scale.hpp"
#include "net/loopback/server/loopback_server.hpp"
#include "net/session/session_content.hpp"

namespace tovek::test {

struct JoinFixture {
    std::vector<std::uint8_t> manifest;
    // The artifacts the manifest requires, by SHA-256.
    std::map<std::array<std::uint8_t, 32>, std::vector<std::uint8_t>> required;
    std::vector<std::uint8_t> description;
    std::vector<std::uint8_t> snapshot;
    net::SessionContent content;
    ServedSession served;
    // The same session as a match: the world the snapshot holds, where
    // each team spawns and where its flag stands.
    MatchSetup match;
    // The map's name, as the status reply gives it.
    std::string map_name = "harbour";
    // With `FixtureVariant::refused`: the content check's message; the
    // content is then empty and the session serves what a client refuses.
    std::optional<std::string> refusal;
};

// Session 4242, transfer 7 (revision 7), a 64 x 64 x 64 world, interest the
// whole world, capacity 16.
const JoinFixture& join_fixture();

// The same session with its content changed.
struct FixtureVariant {
    bool movement = true;      // false: no movement definition
    bool large_model = false;  // true: a player model of about 400 KB that every model role shares
    // true: the map's weather rains (one profile, "rain", with drops and
    // splashes drawn by the shared model), the match states carry it, and a
    // smoke grenade follows the six weapons.
    bool rain_and_smoke = false;
    // true: the rain and smoke grenade of `rain_and_smoke` under a deck of clouds
    // over the whole sky that casts its shadow on the world.
    bool clouds = false;
    // true: the local match a player tries (`scripts/run-local-match`):
    // the world of match_world.hpp with its water, the rain of
    // `rain_and_smoke` and its smoke grenade (offered as a throwable), two
    // teams of distinct names and colours, a block tool that colours its
    // blocks from the presentation's palette, a coloured model for every
    // tool and body part, and a navigation definition for the map and
    // minimap. The map is "Harbour" in the session and the status reply.
    bool local_match = false;
    // With `local_match`: water in the harbour basin (the program
    // `loopback_serve` serves it unless given `--dry`).
    bool harbour_water = false;
    bool humanoid = true;  // false: no humanoid hit-box definition
    // The rifle's first-person view drawn at a field of view of its own
    // (degrees); none: as the camera's.
    std::optional<float> rifle_view_fov{};
    // Team definitions (2 to 254): past the two named ones, "team.N".
    std::size_t teams = 2;
    // true: a launcher whose shells go off on contact follows the other
    // weapons.
    bool launcher = false;
    // true: every model role shares one model near the face cap (21,168
    // voxels apart, 127,008 faces, 508,032 vertices), and the block tool
    // colours its blocks with the build colour.
    bool model_at_face_cap = false;
    // Content at the scale a hostile server may declare (see
    // join_fixture_scale.hpp); each 0 leaves the content as it is.
    ScaledContent scaled{};
    // true: the content is expected to fail its own check (a hostile
    // server's), and the fixture keeps the refusal instead of stopping.
    bool refused = false;
};

// What the local match's content holds, by weapon index and id.
namespace local_match_content {
inline constexpr std::uint8_t kRifle = 0, kSmg = 1, kShotgun = 2, kBlock = 3, kSpade = 4, kGrenade = 5, kSmoke = 6;
inline constexpr std::string_view kMapName = "Harbour";
inline constexpr std::string_view kGameTitle = "Capture the flag";
inline constexpr std::string_view kNavigation = "navigation";
}  // namespace local_match_content
JoinFixture join_fixture(const FixtureVariant& variant);

// A map description of the fixture's world and information with `scene`.
std::vector<std::uint8_t> description_with_scene(const defs::Scene& scene);

}  // namespace tovek::test
