/*
 * Builds session manifests in memory from fixed values, in three steps that rest on each other:
 * the minimal manifest sets a few fields, the full one starts from it and fills in the rest, and
 * the large one starts from the full one and repeats its definitions and clients. The local
 * helpers supply the nested parts, with the definitions and the rich weather and presentation
 * taken from the other fixtures. A change to a lower step therefore shows in those above it.
 */
#include "manifest_fixtures.hpp"

#include "definition_fixtures.hpp"
#include "presentation_fixtures.hpp"

namespace tovek::defs::fixtures {
namespace {

// Makes a recognisable pattern, not a real hash: byte i is seed + 7i modulo 256. Seed 99 gives 99,
// 106, 113 and so on, and the last of the 32 bytes is 316 - 256 = 60. No two bytes of a digest are
// equal, so a swapped or shifted byte shows.
Sha256Digest digest(std::uint8_t seed) {
    Sha256Digest d{};
    for (std::size_t i = 0; i < d.size(); ++i) d[i] = static_cast<std::uint8_t>(seed + i * 7);
    return d;
}

ClientConfigSchema schema(ClientConfigSchema::Variant v) { return ClientConfigSchema{std::move(v)}; }

ClientMetadata client_metadata() {
    using S = ClientConfigSchema;
    ClientMetadata m;
    m.info.name = "hud-kit";
    m.info.title = "HUD kit";
    // JSON has to escape the quotes and the tab, while the last character is two bytes of UTF-8
    // that may stand as they are.
    m.info.description = "Panels with \"quotes\", a tab\t and caf\xC3\xA9";
    m.info.authors = {"ana", "bo"};
    m.info.license = "MIT";
    m.info.origins = {Origin{"wasm", "hud.wasm", "sha256:" + std::string(64, 'a'), {{"opt", "O2"}, {"a", "b"}}}};
    m.abi = 3;
    m.id = "mod.hud";
    m.label = "HUD";
    m.contract = "tovek.client.hud/2";
    m.presentation = "tovek.game.presentation/73";
    m.permissions = {ClientPermission::PublicMatch, ClientPermission::HudPanels};
    m.slots = {PanelSlot::UpperCenter, PanelSlot::LowerCenter};
    m.dependencies = {"mod.base"};
    LoadoutDef kit;
    kit.id = "kit";
    kit.label = "Kit";
    kit.teams = std::vector<std::string>{"red"};
    kit.items = {LoadoutItem{"rifle", 31, 60}};
    // Each entry uses a different schema type. The auto entry holds the text "auto" in place of a
    // number, beside its bounds 0 and 8.
    m.config = {
        Config{"kits", schema(S::Loadouts{{kit}})},
        Config{"names", schema(S::Dictionary{{{"a", "A"}, {"b", "B"}}, 16, 64, "display names"})},
        Config{"on", schema(S::Bool{true})},
        Config{"count", schema(S::Integer{-3, -10, 10})},
        Config{"auto", schema(S::AutoInteger{ConfigValue{std::string("auto")}, 0, 8})},
        Config{"scale", schema(S::Float{0.5, 0.0, 2.0})},
        Config{"mode", schema(S::Enum{"a", {"a", "b"}})},
        Config{"tags", schema(S::List{{"x"}, {"x", "y"}, 0, 2})},
        Config{"title", schema(S::String{"hi", 32, "shown on top"})},
    };
    m.memory_pages = 64;
    return m;
}

std::vector<Component> clients() {
    Component paired;
    paired.hash = "sha256:" + std::string(64, 'b');
    paired.metadata = client_metadata();
    paired.required = true;
    // The same text as the hash of the first mod in composition_of; keep the two equal.
    paired.server_hash = "sha256:" + std::string(64, 'c');
    LoadoutDef kit;
    kit.id = "k";
    kit.label = "K";
    // The types are spelled out so that each value picks the intended alternative of ConfigValue,
    // and not one reached by conversion.
    paired.config = {
        {"b", ConfigValue{true}},
        {"i", ConfigValue{std::int64_t{-9}}},
        {"f", ConfigValue{2.5}},
        {"s", ConfigValue{std::string("text")}},
        {"l", ConfigValue{std::vector<std::string>{"x", "y"}}},
        {"k", ConfigValue{std::vector<LoadoutDef>{kit}}},
        {"d", ConfigValue{ConfigDictionary{{"k", "v"}}}},
        {"j", ConfigValue{json::JsonValue::array({json::JsonValue::string("a"), json::JsonValue()})}},
    };
    Component local;
    local.hash = "sha256:" + std::string(64, 'd');
    local.metadata = client_metadata();
    local.metadata.id = "mod.local";
    // Clearing the license gives the manifest one client with it and one without.
    local.metadata.info.license.reset();
    return {paired, local};
}

ClientComposition composition_of(std::vector<Definition> definitions) {
    ClientComposition c;
    c.presentation = std::string(kPresentationContract);
    Declaration d;
    d.id = "tovek.ctf/1";
    d.client_contract = "tovek.client.hud/2";
    d.clock_labels = {"round"};
    d.provides = {Capability{"game.teams", true}};
    d.presentation = testing::rich_presentation();
    d.features = {PublicFeature{"night", {Capability{"world.environment", false}},
                                {RolePattern{"player.*.model", "game.players", WeaponClass::Firearm, AssetKind::Model}}, Presentation{}}};
    d.roles = {RolePattern{"shot", std::nullopt, std::nullopt, AssetKind::Audio}};
    c.mods = {PublicMod{"sha256:" + std::string(64, 'c'), d, {"game.teams", "world.environment"}, {"night"}, true},
              PublicMod{"sha256:" + std::string(64, 'e'), Declaration{}, {}, {}, false}};
    // Both capabilities refer to 0, in line with the first mod, which lists the same two ids;
    // reordering c.mods would break that match.
    c.capabilities = {{"game.teams", {0}}, {"world.environment", {0}}};
    c.definitions = std::move(definitions);
    c.roles = {{"player.head.model", AssetKind::Model}, {"shot", AssetKind::Audio}};
    return c;
}

}  // namespace

SessionManifest minimal_manifest() {
    SessionManifest m;
    m.version = 28;
    // Six different numbers, so a writer or reader that mixes up sky and horizon or their channels
    // is noticed.
    m.environment.sky = {1, 2, 3};
    m.environment.horizon = {4, 5, 6};
    m.environment.light = 1.0f;
    m.environment.fog_end = 64.0f;
    m.environment.render_distance = 128.0f;
    m.composition.presentation = "p";
    return m;
}

SessionManifest full_manifest() {
    SessionManifest m = minimal_manifest();
    m.environment.fog_start = 8.5f;
    m.environment.acoustics = Acoustics{true, 343.0f, 40.0f, 0.25f, 0.5f, 1.5f, 4000.0f};
    Ambience wind;
    wind.gain = 0.3f;
    Ambience cave;
    cave.gain = 1.0f;
    // The third cell coordinate is the largest signed 64-bit value and 0.99999994f the largest
    // float below 1, so both ends of a position must survive writing and reading unrounded. The
    // dereference relies on create accepting these values.
    cave.region = SoundRegion{*world::Position::create({-4, 0, 9223372036854775807}, {0.0f, 0.5f, 0.99999994f}),
                              *world::Position::create({4, 8, 9223372036854775807}, {0.25f, 0.0f, 0.0f}), 6.0f};
    Ambience river;
    river.gain = 0.8f;
    river.water = WaterSound{3, 12.0f};
    m.ambience = {{"wind", wind}, {"cave", cave}, {"river", river}};
    m.weather = rich_weather();
    m.composition = composition_of(composition());
    m.clients = clients();
    // The loop steps through consecutive enumerators, so the keys must stay in the order of
    // ArtifactKind, and a key more than there are kinds would yield a value outside the enum. The
    // kind's number also seeds the digest and is added to 1000 for the size, so no two entries are
    // alike.
    ArtifactKind kind = ArtifactKind::Model;
    for (const char* key : {"model.a", "audio.b", "mod.c", "declaration.d", "client_mod.e", "client_declaration.f",
                            "map.g"}) {
        m.entries[key] = Reference{digest(static_cast<std::uint8_t>(kind)), 1000u + static_cast<unsigned>(kind), kind};
        kind = static_cast<ArtifactKind>(static_cast<int>(kind) + 1);
    }
    // The largest unsigned 64-bit value, which a detour through double would round.
    m.published = {{"map.current.png", Reference{digest(99), 18446744073709551615u, ArtifactKind::Map}}};
    return m;
}

SessionManifest large_manifest(std::size_t bytes) {
    SessionManifest m = full_manifest();
    const std::size_t one = write_session_manifest(m).size();
    // The originals are copied first: inserting a vector's own range into itself is not allowed,
    // and each pass must add one set, not double what is there.
    const std::vector<Definition> definitions = m.composition.definitions;
    const std::vector<Component> components = m.clients;
    // Sizes are estimated by counting a whole manifest per pass. If one is 1000 and 2500 bytes are
    // asked for, the loop runs at 1000 and 2000 and leaves three sets. A request no larger than
    // one returns the full manifest unchanged. Ids repeat, so the result suits reading and
    // writing, not duplicate checks.
    for (std::size_t size = one; size < bytes; size += one) {
        m.composition.definitions.insert(m.composition.definitions.end(), definitions.begin(), definitions.end());
        m.clients.insert(m.clients.end(), components.begin(), components.end());
    }
    return m;
}

}  // namespace tovek::defs::fixtures
