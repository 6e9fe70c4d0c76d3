// Session manifest admission, the composition check and preparation over
// one coherent manifest built in code, changed one thing at a time.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "assets/manifest/composition_check.hpp"
#include "assets/manifest/manifest_admission.hpp"
#include "assets/manifest/manifest_preparation.hpp"
#include "assets/manifest/manifest_text.hpp"
#include "defs/client_components.hpp"
#include "defs/definition.hpp"
#include "manifest_fixture.hpp"

namespace tovek::assets {
namespace {

using namespace std::chrono_literals;
using testing::Blob;
using testing::manifest_fixture;
using testing::ManifestFixture;

std::string outcome(const core::Status<>& s) { return s.ok() ? "ok" : s.error().message(); }

Blob document_of(const defs::SessionManifest& m) { return testing::text_bytes(canonical_manifest_bytes(m)); }

world::LoadingLedger& roomy_ledger() {
    static world::LoadingLedger ledger(
        [] { return core::Result<os::MemoryStatus>(os::MemoryStatus{1ull << 40, 1ull << 40, 1ull << 40}); });
    return ledger;
}

std::string admission(const Blob& document) {
    auto admitted = parse_session_manifest(document, roomy_ledger());
    return admitted.ok() ? "ok" : admitted.error().message();
}

TEST(ManifestAdmission, TheCanonicalTextIsAdmittedAndIsItsOwnDigest) {
    const ManifestFixture f = manifest_fixture(1);
    ASSERT_EQ(outcome(validate_composition(f.manifest)), "ok");
    const Blob document = document_of(f.manifest);
    auto admitted = parse_session_manifest(document, roomy_ledger());
    ASSERT_TRUE(admitted.ok()) << admitted.error().message();
    EXPECT_EQ(admitted->manifest, f.manifest);
    EXPECT_EQ(session_manifest_digest(admitted->manifest), crypto::sha256(document));
    EXPECT_EQ(serialize_session_manifest(admitted->manifest).value(), canonical_manifest_bytes(f.manifest));
}

// Digests are taken as the text is written, piece by piece: a client
// declaration and a manifest far longer than one piece (the manifest with a
// run longer than one) have the digests of their whole canonical texts.
TEST(ManifestAdmission, DigestsAreOfTheWholeTextsHashedAsWritten) {
    ManifestFixture f = manifest_fixture(1);
    defs::ClientConfigSchema::List list;
    for (int i = 0; i < 2000; ++i) list.values.push_back("v" + std::to_string(i));
    list.default_value = list.values;
    list.max = list.values.size();
    f.manifest.clients[0].config.emplace("picks", defs::ConfigValue{list.default_value});
    f.manifest.clients[0].metadata.config = {{"picks", {list}}};
    f.bind();
    // The published declaration's hash is of its whole text.
    ASSERT_GT(defs::canonical_json_text(f.manifest.clients[0].metadata).size(), 4 * json::Sink::kStreamPiece);
    EXPECT_EQ(outcome(validate_composition(f.manifest)), "ok");

    f.manifest.composition.mods[0].metadata.clock_labels = {std::string(3 * json::Sink::kStreamPiece + 5, 't')};
    const std::string text = canonical_manifest_bytes(f.manifest);
    ASSERT_GT(text.size(), 10 * json::Sink::kStreamPiece);
    EXPECT_EQ(session_manifest_digest(f.manifest),
              crypto::sha256(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())));
}

TEST(ManifestAdmission, NoncanonicalTextsAreRefusedAfterTheCompositionCheck) {
    const ManifestFixture f = manifest_fixture();
    const std::string canonical = canonical_manifest_bytes(f.manifest);

    std::string spaced = canonical;
    spaced.insert(spaced.find(":28") + 1, " ");
    EXPECT_EQ(admission(testing::text_bytes(spaced)), "noncanonical session manifest");

    // Swap the two members of entries into descending key order.
    const std::size_t open = canonical.find("\"entries\":{") + 11;
    const std::size_t split = canonical.find("},\"", open) + 1;
    const std::size_t close = canonical.find("}}", split) + 1;
    const std::string first = canonical.substr(open, split - open);
    const std::string second = canonical.substr(split + 1, close - split - 1);
    ASSERT_EQ(first.rfind("\"mod.0\"", 0), 0u);
    ASSERT_EQ(second.rfind("\"player.head.model\"", 0), 0u);
    std::string swapped = canonical;
    swapped.replace(open, close - open, second + "," + first);
    EXPECT_EQ(admission(testing::text_bytes(swapped)), "noncanonical session manifest");

    // A reader failure on the first line carries its position.
    EXPECT_NE(admission(testing::text_bytes("{\"version\":28]")).find(" at line 1 column "), std::string::npos);

    // A render distance beyond f32 is refused, never asserted on.
    std::string huge = canonical;
    huge.replace(huge.find("\"render_distance\":128.0") + 18, 5, "1e39");
    EXPECT_NE(admission(testing::text_bytes(huge)), "ok");
}

TEST(ManifestAdmission, ByteAndNestingBudgetsComeBeforeReading) {
    Blob document(201'326'593, ' ');
    const std::span<const std::uint8_t> whole(document);
    auto at_budget = parse_session_manifest(whole.first(201'326'592), roomy_ledger());
    ASSERT_FALSE(at_budget.ok());
    EXPECT_NE(at_budget.error().message(), "document byte budget exceeded");
    EXPECT_EQ(parse_session_manifest(whole, roomy_ledger()).error().message(), "document byte budget exceeded");

    const auto nested = [](std::string prefix, int depth) {
        for (int i = 0; i < depth; ++i) prefix += "[\"]\\\"[{\",";
        return testing::text_bytes(prefix);
    };
    EXPECT_NE(admission(nested("", 48)), "JSON nesting budget exceeded");
    EXPECT_EQ(admission(nested("", 49)), "JSON nesting budget exceeded");
    EXPECT_NE(admission(nested("]]}", 48)), "JSON nesting budget exceeded");
    EXPECT_EQ(admission(nested("]]}", 49)), "JSON nesting budget exceeded");
}

// The records a manifest is read into are charged to the ledger as they
// are built and travel with the admitted manifest; a ledger without room
// for them refuses the manifest with its own message and keeps nothing.
TEST(ManifestAdmission, TheParsedRecordsAreChargedAsTheyAreBuilt) {
    ManifestFixture f = manifest_fixture(1);
    const defs::Reference sound = f.add(testing::audio_payload().b, defs::ArtifactKind::Audio);
    defs::Ambience ambience;
    ambience.gain = 0.75f;
    ambience.region = defs::SoundRegion{world::Position{{-10, 0, -10}, {0.25f, 0, 0.5f}},
                                        world::Position{{10, 20, 10}, {0.5f, 0.125f, 0}}, 4.5f};
    constexpr std::size_t kSounds = 3000;
    for (std::size_t i = 0; i < kSounds; ++i) {
        const std::string id = "wind-" + std::to_string(i);
        f.manifest.ambience[id] = ambience;
        f.manifest.entries["map.audio." + id] = sound;
    }
    const Blob document = document_of(f.manifest);
    // What the records hold at the least, not counting any node or heap
    // bytes: an ambience and a reference, each with its key.
    const std::uint64_t records = kSounds * (2 * sizeof(std::string) + sizeof(defs::Ambience) + sizeof(defs::Reference));

    std::uint64_t charged = 0;
    {
        auto admitted = parse_session_manifest(document, roomy_ledger());
        ASSERT_TRUE(admitted.ok()) << admitted.error().message();
        charged = admitted->charge.reserved();
        EXPECT_GE(charged, records);
        EXPECT_EQ(roomy_ledger().state().reserved, charged);
    }
    EXPECT_EQ(roomy_ledger().state().reserved, 0u);

    // Capacity is half of the least memory figure: room for half the records.
    world::LoadingLedger tight([&] {
        return core::Result<os::MemoryStatus>(os::MemoryStatus{records, records, records});
    });
    auto refused = parse_session_manifest(document, tight);
    ASSERT_FALSE(refused.ok());
    EXPECT_TRUE(refused.error().message().starts_with("loading memory is busy at line 1 column "))
        << refused.error().message();
    EXPECT_EQ(tight.state().reserved, 0u);
}

// A manifest whose nested lists hold 100,000 entries: a client's
// dependencies (read straight from the text) and a control point's links
// (read from its buffered form, its "kind" given last).
constexpr std::size_t kNestedEntries = 100'000;

Blob nested_dependencies() {
    ManifestFixture f = manifest_fixture(2);
    f.manifest.clients[1].metadata.dependencies.assign(kNestedEntries, f.manifest.clients[0].metadata.id);
    f.bind();
    return document_of(f.manifest);
}

Blob nested_links_kind_last() {
    ManifestFixture f = manifest_fixture();
    defs::ControlPointDef point;
    point.id = "a";
    point.label = "A";
    point.links.assign(kNestedEntries, "b");
    f.manifest.composition.definitions.push_back(point);
    f.bind();
    std::string text = canonical_manifest_bytes(f.manifest);
    const std::string kind = "\"kind\":\"control_point\",";
    const std::size_t at = text.find("{" + kind);
    EXPECT_NE(at, std::string::npos);
    text.erase(at + 1, kind.size());
    const std::size_t close = text.find("]}", text.find("\"links\":[", at)) + 1;
    text.insert(close, ",\"kind\":\"control_point\"");
    return testing::text_bytes(text);
}

// Every entry of a nested list is charged as the list grows, on the text
// path and on the buffered one, whether or not the list is a manifest's
// own; the charge goes when the admitted manifest does, and a ledger with
// no room for the entries refuses the manifest with its own message before
// they are taken.
TEST(ManifestAdmission, NestedListsAreChargedForWhatTheyHold) {
    const std::uint64_t entries = kNestedEntries * sizeof(std::string);
    const struct {
        const char* name;
        Blob document;
    } rows[] = {{"dependencies", nested_dependencies()}, {"links, kind last", nested_links_kind_last()}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        {
            auto admitted = admit_json_document(row.document, kManifestByteBudget, roomy_ledger());
            ASSERT_TRUE(admitted.ok()) << admitted.error();
            EXPECT_GE(admitted->charge.reserved(), entries);
            EXPECT_EQ(roomy_ledger().state().reserved, admitted->charge.reserved());
        }
        EXPECT_EQ(roomy_ledger().state().reserved, 0u);

        // Capacity is half the least memory figure: room for the rest of the
        // manifest and its buffered values, not for the entries.
        world::LoadingLedger tight([&] {
            return core::Result<os::MemoryStatus>(os::MemoryStatus{entries, entries, entries});
        });
        auto refused = parse_session_manifest(row.document, tight);
        ASSERT_FALSE(refused.ok());
        EXPECT_TRUE(refused.error().message().starts_with("loading memory is busy at line 1 column "))
            << refused.error().message();
        EXPECT_EQ(tight.state().reserved, 0u);
    }
}

// A manifest of weapons at their defaults: each weapon is held in a record
// of its own on the heap, several times larger than its place in the list.
constexpr std::size_t kWeapons = 2'000;

// The same text with every "kind" member moved last, so each definition is
// read from its buffered form.
std::string kind_last(const std::string& text, std::string_view kind) {
    const std::string first = "{\"kind\":\"" + std::string(kind) + "\",";
    std::string out;
    out.reserve(text.size());
    std::size_t from = 0;
    for (std::size_t at = text.find(first); at != std::string::npos; at = text.find(first, from)) {
        out.append(text, from, at + 1 - from);
        std::size_t i = at + first.size();
        int depth = 1;
        for (bool quoted = false; depth > 0; ++i) {
            const char ch = text[i];
            if (quoted) {
                if (ch == '\\') ++i;
                else if (ch == '"') quoted = false;
            } else if (ch == '"') {
                quoted = true;
            } else if (ch == '{' || ch == '[') {
                ++depth;
            } else if (ch == '}' || ch == ']') {
                --depth;
            }
        }
        // i is one past the definition's closing brace.
        out.append(text, at + first.size(), i - 1 - (at + first.size()));
        out += ",\"kind\":\"" + std::string(kind) + "\"}";
        from = i;
    }
    out.append(text, from);
    return out;
}

// Every boxed record is reserved before it is made, read straight from the
// text or from a buffered form: a ledger with room for the rest of the
// manifest but only half the boxes refuses it with its own message.
TEST(ManifestAdmission, BoxedDefinitionsAreChargedBeforeTheyAreMade) {
    ManifestFixture f = manifest_fixture();
    for (std::size_t i = 0; i < kWeapons; ++i) {
        defs::WeaponDef weapon;
        weapon.id = "w" + std::to_string(i);
        weapon.label = "W";
        f.manifest.composition.definitions.push_back(weapon);
    }
    f.bind();
    const std::string canonical = canonical_manifest_bytes(f.manifest);
    const std::string moved = kind_last(canonical, "weapon");
    ASSERT_EQ(moved.find("{\"kind\":\"weapon\""), std::string::npos);
    ASSERT_EQ(moved.size(), canonical.size());
    const std::uint64_t boxes = kWeapons * sizeof(defs::WeaponDef);
    // What the definitions hold at the least: their places in the list and
    // their boxes.
    const std::uint64_t held = kWeapons * sizeof(defs::Definition) + boxes;
    const struct {
        const char* name;
        Blob document;
    } rows[] = {{"kind first", testing::text_bytes(canonical)},
                {"kind last", testing::text_bytes(moved)}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        {
            auto admitted = admit_json_document(row.document, kManifestByteBudget, roomy_ledger());
            ASSERT_TRUE(admitted.ok()) << admitted.error();
            EXPECT_EQ(admitted->manifest.composition.definitions.size(), kWeapons);
            EXPECT_GE(admitted->charge.reserved(), held);
        }
        EXPECT_EQ(roomy_ledger().state().reserved, 0u);

        // Capacity is half the least memory figure: room for everything the
        // list takes, not for the boxes.
        world::LoadingLedger tight([&] {
            return core::Result<os::MemoryStatus>(os::MemoryStatus{boxes, boxes, boxes});
        });
        auto refused = admit_json_document(row.document, kManifestByteBudget, tight);
        ASSERT_FALSE(refused.ok());
        EXPECT_TRUE(refused.error().starts_with("loading memory is busy at line 1 column ")) << refused.error();
        EXPECT_EQ(tight.state().reserved, 0u);
    }
}

// The composition check orders the clients in tables as long as their
// dependencies: a ledger with room for the parsed manifest but not for
// those tables refuses it with its own message, and keeps nothing. (The
// repeated dependencies are refused by the check itself, which the
// ledger's refusal comes before.)
TEST(ManifestAdmission, TheClientOrderingIsReservedBeforeItIsBuilt) {
    // As many as a client declaration's size limit lets through.
    constexpr std::size_t kDependencies = 30'000;
    ManifestFixture f = manifest_fixture(2);
    f.manifest.clients[1].metadata.dependencies.assign(kDependencies, f.manifest.clients[0].metadata.id);
    f.bind();
    const Blob document = document_of(f.manifest);
    std::uint64_t parsed = 0;
    {
        auto read = admit_json_document(document, kManifestByteBudget, roomy_ledger());
        ASSERT_TRUE(read.ok()) << read.error();
        parsed = read->charge.reserved();
        EXPECT_EQ(parse_session_manifest(document, roomy_ledger()).error().message(),
                  "invalid client permissions, slots or dependencies");
    }
    // Capacity is half the least memory figure: the parse and half of one
    // entry per dependency.
    const std::uint64_t room = 2 * (parsed + kDependencies * sizeof(std::size_t) / 2);
    world::LoadingLedger tight([&] { return core::Result<os::MemoryStatus>(os::MemoryStatus{room, room, room}); });
    auto refused = parse_session_manifest(document, tight);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message(), "loading memory is busy");
    EXPECT_EQ(tight.state().reserved, 0u);
}

TEST(CompositionCheck, PublishedMembersFollowModulesAndClients) {
    ManifestFixture none = manifest_fixture(0);
    EXPECT_EQ(none.manifest.published.size(), 2u);  // the source map and the one server module
    EXPECT_EQ(outcome(validate_composition(none.manifest)), "ok");
    ManifestFixture one = manifest_fixture(1);
    EXPECT_EQ(one.manifest.published.size(), 4u);
    EXPECT_EQ(outcome(validate_composition(one.manifest)), "ok");

    one.manifest.published.erase("client-declaration.0");
    EXPECT_EQ(outcome(validate_composition(one.manifest)), "published components differ from composition");
    none.manifest.published["map.current"].kind = defs::ArtifactKind::Mod;
    EXPECT_EQ(outcome(validate_composition(none.manifest)), "missing published source map");
}

TEST(CompositionCheck, EachRuleNamesItsFailure) {
    struct Case {
        const char* name;
        std::function<void(ManifestFixture&)> change;
        std::string message;
    };
    auto model_bytes = [](std::uint64_t n) {
        return [n](ManifestFixture& f) { f.manifest.entries["player.head.model"].bytes = n; };
    };
    // Ambience sounds, each with its "map.audio.{}" entry.
    auto with_sounds = [](ManifestFixture& f, std::initializer_list<const char*> ids) {
        const defs::Reference sound = f.add(testing::audio_payload().b, defs::ArtifactKind::Audio);
        defs::Ambience ambience;
        ambience.gain = 0.5f;
        ambience.region = defs::SoundRegion{world::Position{{0, 0, 0}, {0, 0, 0}}, world::Position{{4, 4, 4}, {0, 0, 0}}, 1.0f};
        for (const char* id : ids) {
            f.manifest.ambience[id] = ambience;
            f.manifest.entries[std::string("map.audio.") + id] = sound;
        }
    };
    auto renamed_entry = [](const char* to) {
        return [to](ManifestFixture& f) {
            f.manifest.entries[to] = f.manifest.entries["player.head.model"];
            f.manifest.entries.erase("player.head.model");
        };
    };
    // Ambience "rain" and "wind" around a module role "map.audio.surf"; the
    // entries named in `moved` are held under other keys.
    auto with_sound_role = [&](ManifestFixture& f, std::vector<std::string> moved) {
        with_sounds(f, {"rain", "wind"});
        f.manifest.composition.mods[0].metadata.roles.push_back(
            {"map.audio.surf", std::nullopt, std::nullopt, defs::AssetKind::Audio});
        f.manifest.composition.roles["map.audio.surf"] = defs::AssetKind::Audio;
        f.manifest.entries["map.audio.surf"] = f.add(Blob(50, 1), defs::ArtifactKind::Audio);
        f.bind();
        for (std::size_t i = 0; i < moved.size(); ++i) {
            f.manifest.entries["zz.other" + std::to_string(i)] = f.manifest.entries[moved[i]];
            f.manifest.entries.erase(moved[i]);
        }
    };
    // A weather with sounds: it requires "map.weather.rain" and
    // "map.weather.wind", of kind audio.
    auto with_weather_sounds = [](ManifestFixture& f) {
        defs::Weather weather;
        weather.initial = "clear";
        defs::WeatherProfile& clear = weather.profiles["clear"];
        clear.values.fog_start = 16;
        clear.values.fog_end = 64;
        clear.values.light = 1;
        clear.hold_seconds = {600, 1200};
        clear.blend_seconds = {60, 120};
        weather.audio = defs::Audio{};
        f.manifest.weather = weather;
        const defs::Reference sound = f.add(testing::audio_payload().b, defs::ArtifactKind::Audio);
        f.manifest.entries["map.weather.rain"] = sound;
        f.manifest.entries["map.weather.wind"] = sound;
    };
    // A second model role, "player.body.model".
    auto with_body_role = [](ManifestFixture& f, const defs::Reference& body) {
        f.manifest.composition.mods[0].metadata.roles.push_back(
            {"player.body.model", std::nullopt, std::nullopt, defs::AssetKind::Model});
        f.manifest.composition.roles["player.body.model"] = defs::AssetKind::Model;
        f.manifest.entries["player.body.model"] = body;
        f.bind();
    };
    const Case cases[] = {
        {"weather sounds", with_weather_sounds, "ok"},
        {"a weather sound under another key",
         [&](auto& f) {
             with_weather_sounds(f);
             f.manifest.entries["zz.other"] = f.manifest.entries["map.weather.rain"];
             f.manifest.entries.erase("map.weather.rain");
         },
         "missing required artifact: map.weather.rain"},
        {"a weather sound a module role holds",
         [&](auto& f) {
             with_weather_sounds(f);
             f.manifest.composition.mods[0].metadata.roles.push_back(
                 {"map.weather.wind", std::nullopt, std::nullopt, defs::AssetKind::Audio});
             f.manifest.composition.roles["map.weather.wind"] = defs::AssetKind::Audio;
             f.bind();
         },
         "map weather role conflicts with a module role"},
        // Two keys naming one artifact: the same size and kind pass (and
        // count once), another size does not.
        {"two roles, one model", [&](auto& f) { with_body_role(f, f.manifest.entries["player.head.model"]); }, "ok"},
        {"two roles, one hash, two sizes",
         [&](auto& f) {
             defs::Reference body = f.manifest.entries["player.head.model"];
             ++body.bytes;
             with_body_role(f, body);
         },
         "inconsistent type/length for same artifact hash"},
        // The declaration's binding is its hash alone; its kind is judged
        // with the other entries.
        {"declaration entry of kind model",
         [](auto& f) { f.manifest.entries["mod.0"].kind = defs::ArtifactKind::Model; },
         "invalid artifact type/size for mod.0"},
        {"model at its limit", model_bytes(659'496), "ok"},
        {"model of one byte", model_bytes(1), "ok"},
        {"ambience sound at the audio limit",
         [&](auto& f) {
             with_sounds(f, {"rain"});
             f.manifest.entries["map.audio.rain"].bytes = 964'120;
         },
         "ok"},
        {"ambience sound one byte over the audio limit",
         [&](auto& f) {
             with_sounds(f, {"rain"});
             f.manifest.entries["map.audio.rain"].bytes = 964'121;
         },
         "invalid artifact type/size for map.audio.rain"},
        {"client declaration at its limit",
         [](auto& f) { f.manifest.published["client-declaration.0"].bytes = 1'048'576; }, "ok"},
        {"client declaration one byte over",
         [](auto& f) { f.manifest.published["client-declaration.0"].bytes = 1'048'577; },
         "invalid published artifact size"},
        {"three ambience sounds", [&](auto& f) { with_sounds(f, {"rain", "surf", "wind"}); }, "ok"},
        {"an ambience key a module role holds",
         [&](auto& f) {
             with_sounds(f, {"rain", "surf", "wind"});
             f.manifest.composition.mods[0].metadata.roles.push_back(
                 {"map.audio.surf", std::nullopt, std::nullopt, defs::AssetKind::Audio});
             f.manifest.composition.roles["map.audio.surf"] = defs::AssetKind::Audio;
             f.bind();
         },
         "map ambience role conflicts with a module role"},
        // As many entries as requirements, one under another key: the first
        // required key without an entry is named, wherever the other sorts.
        {"a required entry under a key before it", renamed_entry("a.other"),
         "missing required artifact: player.head.model"},
        {"a required entry under a key after it", renamed_entry("zz.other"),
         "missing required artifact: player.head.model"},
        // Ambience keys and a module role under the same prefix: the
        // requirements are taken in one key order, so the first missing one
        // is named whichever kind it is.
        {"a module role among ambience keys", [&](auto& f) { with_sound_role(f, {}); }, "ok"},
        {"a module role missing before an ambience key",
         [&](auto& f) { with_sound_role(f, {"map.audio.surf", "map.audio.wind"}); },
         "missing required artifact: map.audio.surf"},
        {"an ambience key missing before a module role",
         [&](auto& f) { with_sound_role(f, {"map.audio.rain", "map.audio.surf"}); },
         "missing required artifact: map.audio.rain"},
        {"model one byte over", model_bytes(659'497), "invalid artifact type/size for player.head.model"},
        {"empty model", model_bytes(0), "invalid artifact type/size for player.head.model"},
        {"audio kind for a model role",
         [](auto& f) { f.manifest.entries["player.head.model"].kind = defs::ArtifactKind::Audio; },
         "invalid artifact type/size for player.head.model"},
        {"an extra entry",
         [](auto& f) { f.manifest.entries["zz.extra"] = f.manifest.entries["player.head.model"]; },
         "session content roles differ from resolved requirements"},
        {"version 27", [](auto& f) { f.manifest.version = 27; }, "unsupported session manifest version"},
        {"declaration bound to other bytes", [](auto& f) { f.manifest.entries["mod.0"].hash[0] ^= 1; },
         "public declaration binding differs from declared identity: mod.0"},
        {"no declaration entry", [](auto& f) { f.manifest.entries.erase("mod.0"); }, "missing required artifact mod.0"},
        {"server of another hash", [](auto& f) { f.manifest.published["server.0"].hash[5] ^= 1; },
         "published server identity differs from composition"},
        {"one hash, two sizes",
         [](auto& f) {
             f.manifest.published["server.0"].hash = f.manifest.entries["player.head.model"].hash;
             f.manifest.composition.mods[0].hash =
                 defs::sha256_identity_of_digest(f.manifest.published["server.0"].hash);
         },
         "inconsistent published artifact"},
        {"client code of another hash", [](auto& f) { f.manifest.published["client.0"].hash[0] ^= 1; },
         "client declaration/code publication mismatch"},
        {"client reusing the module's id", [](auto& f) { f.manifest.clients[0].metadata.id = "acme.base/1"; },
         "unpaired client reuses a server mod identity"},
        {"client paired with nothing", [](auto& f) { f.manifest.clients[0].server_hash = f.manifest.composition.mods[0].hash; },
         "invalid server/client pairing: acme.hud0/1"},
        // Each client component is checked on its own as the components are
        // ordered for the required-mark closure, before any pairing.
        {"client written against another presentation",
         [](auto& f) { f.manifest.clients[0].metadata.presentation = "tovek.game.presentation/72"; },
         "unsupported client presentation contract"},
        {"client setting left unresolved",
         [](auto& f) {
             f.manifest.clients[0].metadata.config = {{"speed", {defs::ClientConfigSchema::Integer{2, 0, 5}}}};
         },
         "incomplete resolved client configuration"},
    };
    for (const Case& c : cases) {
        ManifestFixture f = manifest_fixture(1);
        c.change(f);
        EXPECT_EQ(outcome(validate_composition(f.manifest)), c.message) << c.name;
    }
}

// Among several modules, a client pairs only with the enabled module of its
// own id, server hash and client contract, and an unpaired client may not
// take a module's id, whichever module it is.
TEST(CompositionCheck, ClientsFindTheirModuleAmongMany) {
    const auto fixture = [] {
        ManifestFixture f = manifest_fixture(1);
        for (const char* id : {"acme.aaa/1", "acme.zzz/1"}) {
            defs::PublicMod other = f.manifest.composition.mods[0];
            other.metadata.id = id;
            other.metadata.roles.clear();
            f.manifest.composition.mods.push_back(other);
        }
        f.manifest.composition.mods[0].metadata.client_contract = f.manifest.clients[0].metadata.contract;
        f.bind();
        return f;
    };
    struct Case {
        const char* name;
        std::function<void(ManifestFixture&)> change;
        std::string message;
    };
    const auto pair_with = [](std::size_t module, const std::string& id) {
        return [module, id](ManifestFixture& f) {
            f.manifest.clients[0].metadata.id = id;
            f.manifest.clients[0].server_hash = f.manifest.composition.mods[module].hash;
        };
    };
    const Case cases[] = {
        {"unpaired, an id of its own", [](ManifestFixture&) {}, "ok"},
        {"paired with its module", pair_with(0, "acme.base/1"), "ok"},
        {"paired with another module's hash", pair_with(2, "acme.base/1"),
         "invalid server/client pairing: acme.base/1"},
        {"paired under another module's id", pair_with(0, "acme.zzz/1"), "invalid server/client pairing: acme.zzz/1"},
        {"paired against another contract",
         [&](ManifestFixture& f) {
             pair_with(0, "acme.base/1")(f);
             f.manifest.clients[0].metadata.contract = "acme.other-contract/1";
         },
         "invalid server/client pairing: acme.base/1"},
        {"unpaired under the last module's id", [](ManifestFixture& f) { f.manifest.clients[0].metadata.id = "acme.zzz/1"; },
         "unpaired client reuses a server mod identity"},
        {"unpaired under the first module's id",
         [](ManifestFixture& f) { f.manifest.clients[0].metadata.id = "acme.aaa/1"; },
         "unpaired client reuses a server mod identity"},
    };
    for (const Case& c : cases) {
        ManifestFixture f = fixture();
        c.change(f);
        f.bind();
        EXPECT_EQ(outcome(validate_composition(f.manifest)), c.message) << c.name;
    }
}

// Each run of the composition check reserves its tables from the ledger:
// one byte short of them, the run is refused with the ledger's message and
// keeps nothing; with room for them it passes.
TEST(CompositionCheck, EachRunReservesItsTables) {
    ManifestFixture f = manifest_fixture(2);
    f.manifest.clients[1].metadata.dependencies = {f.manifest.clients[0].metadata.id};
    f.bind();
    const std::uint64_t tables = composition_check_bytes(f.manifest);
    EXPECT_GE(tables, defs::ordering_bytes(f.manifest.clients));
    const auto ledger_of = [](std::uint64_t capacity) {
        return std::make_unique<world::LoadingLedger>([capacity] {
            // The capacity is half the least memory figure.
            return core::Result<os::MemoryStatus>(os::MemoryStatus{2 * capacity, 2 * capacity, 2 * capacity});
        });
    };
    const auto tight = ledger_of(tables - 1);
    EXPECT_EQ(outcome(validate_composition(f.manifest, *tight)), "loading memory is busy");
    auto refused = start_manifest_preparation(f.content(), os::system_clock(), *tight);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message(), "loading memory is busy");
    EXPECT_EQ(tight->state().reserved, 0u);

    const auto enough = ledger_of(tables);
    EXPECT_EQ(outcome(validate_composition(f.manifest, *enough)), "ok");
    EXPECT_TRUE(start_manifest_preparation(f.content(), os::system_clock(), *enough).ok());
    EXPECT_EQ(enough->state().reserved, 0u);
}

// The canonical manifest and every distinct artifact share 192 MiB: a
// source map that brings the total to exactly the budget passes, one byte
// more does not.
TEST(CompositionCheck, TheManifestAndItsDistinctArtifactsShareTheContentBudget) {
    ManifestFixture f = manifest_fixture(1);
    defs::Reference& map = f.manifest.published["map.current"];
    map.bytes = 100'000'000;  // written with as many digits as the sizes tried below
    const std::uint64_t text = canonical_manifest_bytes(f.manifest).size();
    std::uint64_t others = 0;
    std::set<ContentHash> counted{map.hash};
    for (const auto* references : {&f.manifest.entries, &f.manifest.published}) {
        for (const auto& [key, reference] : *references) {
            if (counted.insert(reference.hash).second) others += reference.bytes;
        }
    }
    map.bytes = kSessionContentBudget - text - others;
    EXPECT_EQ(outcome(validate_composition(f.manifest)), "ok");
    ++map.bytes;
    EXPECT_EQ(outcome(validate_composition(f.manifest)), "session content byte budget exceeded");
}

TEST(CompositionCheck, RequiredClientsOwnTheirPanelsAndTheirDependencies) {
    ManifestFixture f = manifest_fixture(2);
    f.manifest.clients[0].required = true;
    f.bind();
    EXPECT_EQ(outcome(validate_composition(f.manifest)), "ok");  // an optional client may share the slot
    f.manifest.clients[1].required = true;
    f.bind();
    EXPECT_EQ(outcome(validate_composition(f.manifest)), "conflicting required client UI owners");

    f.manifest.clients[1].required = false;
    f.manifest.clients[1].metadata.slots = {defs::PanelSlot::LowerCenter};
    f.manifest.clients[0].metadata.dependencies = {"acme.hud1/1"};
    f.bind();
    EXPECT_EQ(outcome(validate_composition(f.manifest)), "required client dependency is marked optional");
    f.manifest.clients[1].required = true;
    EXPECT_EQ(outcome(validate_composition(f.manifest)), "ok");
}

TEST(CompositionCheck, ReservedNamespacesAreNotRoles) {
    for (const std::string role : {"map.current", "mod.x", "server.x", "client.x", "client-declaration.x", "client-x"}) {
        ManifestFixture f = manifest_fixture();
        f.manifest.composition.mods[0].metadata.roles.push_back({role, std::nullopt, std::nullopt, defs::AssetKind::Audio});
        f.manifest.composition.roles[role] = defs::AssetKind::Audio;
        f.manifest.entries[role] = f.add(Blob(50, 1), defs::ArtifactKind::Audio);
        f.bind();
        const std::string expected = role == "client-x" ? "ok" : "module role uses a reserved artifact namespace";
        EXPECT_EQ(outcome(validate_composition(f.manifest)), expected) << role;
    }
}

TEST(ManifestPreparation, HashesIn64KiBStepsThenChecksEachArtifact) {
    ManifestFixture f = manifest_fixture();
    // A 65,537-byte audio role: two hashing steps, then its content check.
    testing::AudioSpec spec;
    spec.sample_count = static_cast<std::uint32_t>((65'537 - 24 - spec.metadata.size()) / 2);
    if ((65'537 - 24 - spec.metadata.size()) % 2 != 0) {
        spec.metadata.replace(spec.metadata.find("\"a\""), 3, "\"ab\"");
        spec.sample_count = static_cast<std::uint32_t>((65'537 - 24 - spec.metadata.size()) / 2);
    }
    const Blob audio = testing::audio_payload(spec).b;
    ASSERT_EQ(audio.size(), 65'537u);
    f.manifest.composition.mods[0].metadata.roles.push_back(
        {"player.voice", std::nullopt, std::nullopt, defs::AssetKind::Audio});
    f.manifest.composition.roles["player.voice"] = defs::AssetKind::Audio;
    f.manifest.entries["player.voice"] = f.add(audio, defs::ArtifactKind::Audio);
    f.bind();
    auto preparation = start_manifest_preparation(f.content());
    ASSERT_TRUE(preparation.ok()) << preparation.error().message();

    // Three artifacts, in order mod.0, player.head.model, player.voice.
    // mod.0 and the model are small: one hashing step and one check each.
    for (int i = 0; i < 4; ++i) ASSERT_EQ(prepare_manifest_step(*preparation).value(), false);
    EXPECT_EQ(preparation->index(), 2u);
    ASSERT_EQ(prepare_manifest_step(*preparation).value(), false);
    EXPECT_EQ(preparation->offset(), 65'536u);
    EXPECT_FALSE(preparation->verified());
    ASSERT_EQ(prepare_manifest_step(*preparation).value(), false);
    EXPECT_TRUE(preparation->verified());
    ASSERT_EQ(prepare_manifest_step(*preparation).value(), true);
    EXPECT_EQ(prepare_manifest_step(*preparation).value(), true);
    auto content = finish_manifest_preparation(std::move(*preparation));
    ASSERT_TRUE(content.ok());
    EXPECT_EQ(required_artifact_bytes(*content, "player.voice").value().size(), 65'537u);
    EXPECT_EQ(required_artifact_bytes(*content, "map.current").value().size(), 300u);
    EXPECT_EQ(required_artifact_bytes(*content, "nothing").error().message(), "missing required artifact: nothing");
}

// The smallest description, its title one byte longer where needed, so
// that the samples fill `room` bytes with it exactly.
std::string metadata_fitting(std::size_t room) {
    std::string metadata(testing::kSmallestInfo);
    if ((room - metadata.size()) % 2 != 0) metadata.replace(metadata.find("\"T\""), 3, "\"TT\"");
    return metadata;
}

// An artifact is hashed 64 KiB a step: exactly 65,536 bytes take one
// hashing step, one byte more two; its content check takes the next step.
TEST(ManifestPreparation, HashingStepsFollowTheArtifactsLength) {
    for (const std::size_t length : {std::size_t{65'536}, std::size_t{65'537}}) {
        ManifestFixture f = manifest_fixture();
        testing::AudioSpec spec;
        spec.metadata = metadata_fitting(length - 24);
        spec.sample_count = static_cast<std::uint32_t>((length - 24 - spec.metadata.size()) / 2);
        const Blob audio = testing::audio_payload(spec).b;
        ASSERT_EQ(audio.size(), length);
        f.manifest.composition.mods[0].metadata.roles.push_back(
            {"zz.voice", std::nullopt, std::nullopt, defs::AssetKind::Audio});
        f.manifest.composition.roles["zz.voice"] = defs::AssetKind::Audio;
        f.manifest.entries["zz.voice"] = f.add(audio, defs::ArtifactKind::Audio);
        f.bind();
        auto preparation = start_manifest_preparation(f.content());
        ASSERT_TRUE(preparation.ok()) << preparation.error().message();
        // mod.0 and player.head.model: one hashing step and one check each.
        for (int i = 0; i < 4; ++i) ASSERT_EQ(prepare_manifest_step(*preparation).value(), false);
        ASSERT_EQ(preparation->index(), 2u);
        int hashing = 0;
        while (!preparation->verified() && hashing < 4) {
            ASSERT_EQ(prepare_manifest_step(*preparation).value(), false);
            ++hashing;
        }
        EXPECT_EQ(hashing, length == 65'536 ? 1 : 2) << length;
        EXPECT_EQ(prepare_manifest_step(*preparation).value(), true) << length;
    }
}

TEST(ManifestPreparation, FailuresStayAndFinishingEarlyIsRefused) {
    ManifestFixture f = manifest_fixture();
    {
        auto content = f.content();
        const ContentHash declaration = f.manifest.entries["mod.0"].hash;
        Blob longer = f.objects[declaration];
        longer.push_back(' ');
        content.objects[declaration] = std::make_shared<const Blob>(longer);
        auto preparation = start_manifest_preparation(std::move(content));
        ASSERT_TRUE(preparation.ok());
        // One byte too long fails before any hashing, and stays failed.
        EXPECT_EQ(run_manifest_preparation_slice(*preparation, 0ns).error().message(),
                  "artifact mod.0 failed SHA-256 verification");
        EXPECT_EQ(preparation->offset(), 0u);
        EXPECT_EQ(run_manifest_preparation_slice(*preparation, 1s).error().message(),
                  "artifact mod.0 failed SHA-256 verification");
        EXPECT_EQ(finish_manifest_preparation(std::move(*preparation)).error().message(),
                  "artifact mod.0 failed SHA-256 verification");
    }
    {
        auto content = f.content();
        content.objects.erase(f.manifest.entries["player.head.model"].hash);
        auto preparation = start_manifest_preparation(std::move(content));
        ASSERT_TRUE(preparation.ok());
        // A zero budget still runs exactly one step per slice.
        EXPECT_EQ(run_manifest_preparation_slice(*preparation, 0ns).value(), false);
        EXPECT_EQ(preparation->index(), 0u);
        EXPECT_TRUE(preparation->verified());
        EXPECT_EQ(run_manifest_preparation_slice(*preparation, 1s).error().message(),
                  "required artifact player.head.model unavailable");
    }
    {
        auto preparation = start_manifest_preparation(f.content());
        ASSERT_TRUE(preparation.ok());
        ASSERT_EQ(prepare_manifest_step(*preparation).value(), false);
        EXPECT_EQ(finish_manifest_preparation(std::move(*preparation)).error().message(),
                  "incomplete content preparation");
    }
    {
        ManifestFixture broken = manifest_fixture();
        const ContentHash model = broken.manifest.entries["player.head.model"].hash;
        broken.objects[model][0] = 'X';  // still its declared length, but no longer its digest
        auto preparation = start_manifest_preparation(broken.content());
        EXPECT_EQ(run_manifest_preparation_slice(*preparation, 1s).error().message(),
                  "artifact player.head.model failed SHA-256 verification");
    }
}

// A public declaration read to be compared with its module is reserved
// from the ledger while it is held: a ledger with no room left once the
// preparation has started (and its composition check has run) refuses it
// with its own message.
TEST(ManifestPreparation, PublicDeclarationsAreReadUnderTheLedger) {
    ManifestFixture f = manifest_fixture();
    // Capacity is half the least memory figure: room for the check's tables
    // while the check runs (measured before it and after), none later.
    const std::uint64_t room = 2 * composition_check_bytes(f.manifest);
    int measured = 0;
    world::LoadingLedger full([&] {
        const std::uint64_t now = ++measured <= 2 ? room : 0;
        return core::Result<os::MemoryStatus>(os::MemoryStatus{now, now, now});
    });
    auto preparation = start_manifest_preparation(f.content(), os::system_clock(), full);
    ASSERT_TRUE(preparation.ok()) << preparation.error().message();
    auto refused = run_manifest_preparation_slice(*preparation, 1s);
    ASSERT_FALSE(refused.ok());
    EXPECT_TRUE(refused.error().message().starts_with("loading memory is busy")) << refused.error().message();
    EXPECT_EQ(preparation->index(), 0u);  // mod.0, the first artifact
    EXPECT_EQ(full.state().reserved, 0u);
}

// Entries that name one artifact: its bytes are hashed and checked for the
// first key in key order, and each later key takes one step; a failure
// names that first key.
TEST(ManifestPreparation, AnArtifactThatSeveralEntriesNameIsVerifiedOnce) {
    const auto naming_one = [](const Blob& bytes) {
        ManifestFixture f = manifest_fixture();
        const defs::Reference sound = f.add(bytes, defs::ArtifactKind::Audio);
        for (const std::string role : {"sound.c", "sound.a", "sound.b"}) {
            f.manifest.composition.mods[0].metadata.roles.push_back(
                {role, std::nullopt, std::nullopt, defs::AssetKind::Audio});
            f.manifest.composition.roles[role] = defs::AssetKind::Audio;
            f.manifest.entries[role] = sound;
        }
        f.bind();
        return f;
    };
    const Blob audio = testing::audio_payload().b;
    ManifestFixture f = naming_one(audio);
    auto preparation = start_manifest_preparation(f.content());
    ASSERT_TRUE(preparation.ok()) << preparation.error().message();
    // mod.0, player.head.model and sound.a: one hashing step and one check
    // each; sound.b and sound.c: one step each.
    int steps = 0;
    for (bool finished = false; !finished && steps < 20; ++steps) {
        auto step = prepare_manifest_step(*preparation);
        ASSERT_TRUE(step.ok()) << step.error().message();
        finished = *step;
    }
    EXPECT_EQ(steps, 8);
    auto content = finish_manifest_preparation(std::move(*preparation));
    ASSERT_TRUE(content.ok()) << content.error().message();
    EXPECT_EQ(content->objects.size(), f.objects.size());
    EXPECT_EQ(required_artifact_bytes(*content, "sound.c").value().size(), audio.size());

    Blob changed = audio;
    changed.back() ^= 1;
    ManifestFixture corrupt = naming_one(audio);
    auto with_changed = corrupt.content();
    with_changed.objects[crypto::sha256(audio)] = std::make_shared<const Blob>(changed);
    auto failing = start_manifest_preparation(std::move(with_changed));
    ASSERT_TRUE(failing.ok());
    EXPECT_EQ(run_manifest_preparation_slice(*failing, 1s).error().message(),
              "artifact sound.a failed SHA-256 verification");

    ManifestFixture unreadable = naming_one(Blob(100, 7));
    auto refused = start_manifest_preparation(unreadable.content());
    ASSERT_TRUE(refused.ok());
    EXPECT_TRUE(run_manifest_preparation_slice(*refused, 1s).error().message().starts_with("artifact sound.a: "));
}

TEST(ManifestPreparation, DeclarationIndexes) {
    struct Case {
        std::string_view rest;
        std::optional<std::uint64_t> index;
    };
    const Case cases[] = {{"+2", 2},          {"0", 0},     {"", std::nullopt},  {"+", std::nullopt},
                          {"-1", std::nullopt}, {"x", std::nullopt}, {"18446744073709551615", ~0ull},
                          {"18446744073709551616", std::nullopt}, {"1 ", std::nullopt}};
    for (const Case& c : cases) EXPECT_EQ(public_declaration_index(c.rest), c.index) << c.rest;
}

}  // namespace
}  // namespace tovek::assets
