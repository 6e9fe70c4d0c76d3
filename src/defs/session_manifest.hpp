#pragma once
// The session manifest: the one document a game server hands a joining
// client, naming the match's environment, ambience and weather, the
// composed public content, the client mods and the artifacts the session
// requires and publishes. A manifest is taken only when writing its parsed
// record again gives the received bytes exactly, so its writer here is the
// canonical form.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "defs/client_metadata.hpp"
#include "defs/composition.hpp"
#include "defs/identifiers.hpp"
#include "defs/scene.hpp"
#include "defs/weather.hpp"
#include "platform/json/writer.hpp"

namespace tovek::defs {

// What an artifact is, as its reference states it.
enum class ArtifactKind : std::uint8_t { Model, Audio, Mod, Declaration, ClientMod, ClientDeclaration, Map };
// "model", "audio", "mod", "declaration", "client_mod", "client_declaration", "map".
std::string_view name(ArtifactKind v) noexcept;

// One artifact by content: its SHA-256 digest, length and kind.
struct Reference {
    Sha256Digest hash{};
    std::uint64_t bytes = 0;
    ArtifactKind kind = ArtifactKind::Model;
    friend bool operator==(const Reference&, const Reference&) = default;
};

// The manifest root (named "Manifest" in reading errors).
struct SessionManifest {
    std::uint32_t version = 0;
    Environment environment;
    std::map<std::string, Ambience> ambience;  // by ambience id
    std::optional<Weather> weather;
    ClientComposition composition;
    std::vector<Component> clients;
    std::map<std::string, Reference> entries;    // by artifact key: what the session requires
    std::map<std::string, Reference> published;  // by artifact key: what it publishes
    friend bool operator==(const SessionManifest&, const SessionManifest&) = default;
};

// The manifest version this client takes.
inline constexpr std::uint32_t kSessionManifestVersion = 28;

// Canonical writers: every key in declaration order, no whitespace; an
// absent weather is written as null; a reference's hash as its identity
// text.
void write(json::Writer& w, const Reference& r);
void write(json::Writer& w, const SessionManifest& r);

// The canonical text of a manifest, nothing before or after it.
std::string write_session_manifest(const SessionManifest& manifest);
// The same through a sink (a counting or capped one); fails only when the
// sink refuses.
json::JsonStatus write_session_manifest(const SessionManifest& manifest, json::Sink& sink);

inline constexpr std::string_view kEnvironmentCapability = "world.environment";
inline constexpr std::string_view kLightningCapability = "world.lightning";
inline constexpr std::string_view kDynamicWeatherNeedsProvider =
    "dynamic weather requires exactly one selected world.environment provider";
inline constexpr std::string_view kStormWeatherNeedsProvider =
    "storm weather requires exactly one selected world.lightning provider";

// A weather whose dynamic state, tornadoes or coastal waves need the
// "world.environment" provider, or whose storm needs the "world.lightning"
// provider, passes only when the composition selects exactly one provider
// for each capability it needs. The environment requirement is judged
// first, and only its message is given when both fail (kind InvalidData).
core::Status<> validate_environment_roles(const Weather& weather, const SessionManifest& manifest);

// Whether a module of the composition declares this id. The whole list is
// searched on every call.
bool find_named_entry(const std::vector<PublicMod>& mods, std::string_view id) noexcept;
// Whether an enabled module carries this server hash, the component's
// declaration id and, as its client contract, the component's contract.
bool find_matching_declaration(const std::vector<PublicMod>& mods, std::string_view server_hash,
                               const Component& component) noexcept;

}  // namespace tovek::defs
