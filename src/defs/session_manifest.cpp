/*
 * Writes the session manifest in its canonical form and answers questions about the composed
 * content: whether the weather has the providers it needs, and whether a module list holds an id
 * or a matching declaration. The searches are linear and the functions keep no state.
 */
#include "defs/session_manifest.hpp"

#include <array>

#include "defs/canonical.hpp"
#include "defs/compact_run.hpp"

namespace tovek::defs {

std::string_view name(ArtifactKind v) noexcept {
    // Indexed by the enum's value, so the names must stay in the order of ArtifactKind. A value
    // past the end gives an empty text.
    constexpr std::array<std::string_view, 7> kNames{"model",      "audio",          "mod", "declaration",
                                                     "client_mod", "client_declaration", "map"};
    const auto i = static_cast<std::size_t>(v);
    return i < kNames.size() ? kNames[i] : std::string_view();
}

// A manifest holds thousands of references: each goes out as one run.
void write(json::Writer& w, const Reference& r) {
    // At most 9 + 71 + 10 + 20 + 9 + 18 + 2 = 139 bytes.
    CompactRun<144> run;
    // The 20 bytes allowed for the length hold the largest 64-bit number, and the 18 for the kind
    // hold "client_declaration"; a longer kind name would raise the bound.
    run.text(R"({"hash":")").text(sha256_identity_text(r.hash).view()).text(R"(","bytes":)").u64(r.bytes);
    run.text(R"(,"kind":")").text(name(r.kind)).text(R"("})");
    run.write(w);
}

void write(json::Writer& w, const SessionManifest& r) {
    // The order of these calls fixes the bytes, so moving or renaming a field changes the text of
    // every manifest.
    Fields(w)
        .field("version", r.version)
        .field("environment", r.environment)
        .field("ambience", r.ambience)
        .field("weather", r.weather)
        .field("composition", r.composition)
        .field("clients", r.clients)
        .field("entries", r.entries)
        .field("published", r.published)
        .end();
}

std::string write_session_manifest(const SessionManifest& manifest) { return canonical_json_text(manifest); }

json::JsonStatus write_session_manifest(const SessionManifest& manifest, json::Sink& sink) {
    return serialize_canonical(manifest, sink);
}

namespace {

// Exactly one provider selected for the capability.
bool has_one_provider(const ClientComposition& composition, std::string_view capability) {
    const auto it = composition.capabilities.find(std::string(capability));
    // A capability that is missing, has an empty list or has two providers fails alike.
    return it != composition.capabilities.end() && it->second.size() == 1;
}

}  // namespace

core::Status<> validate_environment_roles(const Weather& weather, const SessionManifest& manifest) {
    const ClientComposition& composition = manifest.composition;
    // Storm is left out because it is judged separately below: a storm that is not dynamic and has
    // neither tornadoes nor coastal waves needs just the lightning provider.
    const bool needs_environment = weather.dynamic || !weather.tornadoes.empty() || !weather.coastal.empty();
    if (needs_environment && !has_one_provider(composition, kEnvironmentCapability)) {
        return core::fail(core::invalid_data(std::string(kDynamicWeatherNeedsProvider)));
    }
    if (weather.storm && !has_one_provider(composition, kLightningCapability)) {
        return core::fail(core::invalid_data(std::string(kStormWeatherNeedsProvider)));
    }
    return core::ok_unit;
}

bool find_named_entry(const std::vector<PublicMod>& mods, std::string_view id) noexcept {
    for (const PublicMod& mod : mods) {
        // A disabled module counts here as well, unlike in find_matching_declaration.
        if (mod.metadata.id == id) return true;
    }
    return false;
}

bool find_matching_declaration(const std::vector<PublicMod>& mods, std::string_view server_hash,
                               const Component& component) noexcept {
    for (const PublicMod& mod : mods) {
        if (mod.hash != server_hash || !mod.enabled) continue;
        if (mod.metadata.id != component.metadata.id) continue;
        // A module without a client contract never matches; the test comes before the dereference.
        // On a mismatch the search goes on, as a later module may still fit.
        if (mod.metadata.client_contract && *mod.metadata.client_contract == component.metadata.contract) return true;
    }
    return false;
}

}  // namespace tovek::defs
