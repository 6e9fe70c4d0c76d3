/*
 * Checks that a session manifest agrees with itself: that its entries and published artifacts are
 * exactly those its modules, clients, weather and ambience call for, with matching hashes, kinds
 * and sizes, within one byte budget. The public overloads differ in whether the canonical length
 * is given and whether a ledger is charged, and all lead to one check that stops at the first
 * failure. It first gathers the required keys, then compares counts, and last walks the keys and
 * the published artifacts through a shared tally.
 */
#include "assets/manifest/composition_check.hpp"

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>

#include "assets/manifest/streamed_digest.hpp"
#include "core/assert.hpp"
#include "core/numeric.hpp"
#include "defs/canonical.hpp"
#include "defs/client_components.hpp"
#include "defs/client_declaration.hpp"
#include "defs/composition.hpp"
#include "defs/declarations.hpp"
#include "defs/identifiers.hpp"
#include "defs/scene.hpp"
#include "defs/weather_roles.hpp"
#include "defs/weather_validation.hpp"
#include "platform/crypto/sha256.hpp"
#include "platform/json/writer.hpp"

namespace tovek::assets {
namespace {

using defs::ArtifactKind;
using Requirements = std::map<std::string, ArtifactKind>;

core::Status<> refuse(std::string message) { return core::fail(core::invalid_data(std::move(message))); }
// Keeps the message but replaces the error's kind, so a refusal by a called validator looks like
// one made here.
core::Status<> pass_on(core::Error error) { return core::fail(core::invalid_data(std::move(error).message())); }

// The digests of a module's declaration and of a client component's
// metadata, each hashed as its canonical text is written. Both records
// passed validation before, so their writer cannot refuse them: a refusal
// is a fault of the client's own.
crypto::Sha256Digest declaration_digest(const defs::Declaration& declaration) {
    return streamed_digest([&](json::Sink& sink) {
        TOVEK_ASSERT(defs::serialize_public_declaration(declaration, sink).ok(), "validated public declaration");
    });
}

crypto::Sha256Digest client_metadata_digest(const defs::ClientMetadata& metadata) {
    return streamed_digest([&](json::Sink& sink) {
        TOVEK_ASSERT(defs::canonical_client_metadata(metadata, sink).ok(), "validated client metadata");
    });
}

// These names are built from list positions further down, so a module's role under one of them
// could pass for a generated key. The dot belongs to the prefix: "mod.0" is reserved, "modular" is
// not. "map.current" is reserved only as a whole.
bool has_reserved_prefix(std::string_view role) {
    for (const std::string_view prefix : {"mod.", "server.", "client.", "client-declaration."}) {
        if (role.starts_with(prefix)) return true;
    }
    return role == "map.current";
}

// Size and kind by hash, over entries and published together, and the
// running content total.
class ContentTally {
public:
    // The total starts at the length of the manifest's own text, which counts against the budget
    // like the artifacts.
    explicit ContentTally(std::uint64_t start) : total_(start) {}

    // False when the hash is known with another size or kind; adds a new
    // hash to the total. `over_budget` tells a budget failure apart.
    bool add(const defs::Reference& ref, bool& over_budget) {
        // A budget failure returns true with `over_budget` set, so callers test the result first
        // and the flag second. In that case the hash is recorded but the total is not raised, and
        // the callers stop there.
        over_budget = false;
        const auto [it, fresh] = sizes_.try_emplace(ref.hash, ref.bytes, ref.kind);
        // A hash seen before costs nothing more, as the same content is counted once, but it must
        // come with the same size and kind.
        if (!fresh) return it->second.first == ref.bytes && it->second.second == ref.kind;
        // Compares with what is left instead of adding first, so a huge size cannot wrap around.
        // With a budget of 100 and a total of 90, 10 bytes fit and 11 do not. The min keeps the
        // subtraction from going below zero.
        if (ref.bytes > kSessionContentBudget - std::min(total_, kSessionContentBudget)) {
            over_budget = true;
            return true;
        }
        total_ += ref.bytes;
        return true;
    }

    using Sizes = std::map<defs::Sha256Digest, std::pair<std::uint64_t, ArtifactKind>>;

private:
    Sizes sizes_;
    std::uint64_t total_;
};

// The required keys in ascending order: the roles held in a map merged with
// the ambience keys "map.audio.{id}", which come in their ids' order (one
// prefix before each) and are built one at a time in a reused buffer.
class RequiredKeys {
public:
    RequiredKeys(const Requirements& roles, const std::map<std::string, defs::Ambience>& ambience)
        : role_(roles.begin()), roles_end_(roles.end()), sound_(ambience.begin()), sounds_end_(ambience.end()) {}

    // The next key (valid until the next call) and its kind; none at the end.
    std::optional<std::pair<std::string_view, ArtifactKind>> next() {
        // The key is built at the start of a call and not right after the previous one was handed
        // out, because the caller's view still points into this buffer until then.
        if (sound_ != sounds_end_ && !sound_ready_) {
            sound_key_.resize(defs::kMapAudioPrefix.size());
            sound_key_ += sound_->first;
            sound_ready_ = true;
        }
        // Merges two sorted sequences by taking the smaller head: roles "lamp" and "mod.0" with
        // the sound "map.audio.rain" give lamp, map.audio.rain, mod.0. Equal keys would come out
        // twice, so the caller refuses them beforehand.
        const bool sound_first = sound_ready_ && (role_ == roles_end_ || sound_key_ < role_->first);
        if (sound_first) {
            ++sound_;
            sound_ready_ = false;
            return std::pair<std::string_view, ArtifactKind>{sound_key_, ArtifactKind::Audio};
        }
        if (role_ == roles_end_) return std::nullopt;
        // The references point into the map's node and stay valid after the iterator has moved on.
        const auto& [key, kind] = *role_++;
        return std::pair<std::string_view, ArtifactKind>{key, kind};
    }

private:
    Requirements::const_iterator role_;
    Requirements::const_iterator roles_end_;
    std::map<std::string, defs::Ambience>::const_iterator sound_;
    std::map<std::string, defs::Ambience>::const_iterator sounds_end_;
    std::string sound_key_{defs::kMapAudioPrefix};
    bool sound_ready_ = false;
};

constexpr std::string_view kBudgetExceeded = "session content byte budget exceeded";

// An empty artifact is refused whatever its kind.
bool size_fits(const defs::Reference& ref) { return ref.bytes >= 1 && ref.bytes <= artifact_size_limit(ref.kind); }

// The composition's modules by declared id, sorted once: each client finds
// the module it reuses or pairs with by a search, not by a scan of every
// module. Answers as defs::find_named_entry and
// defs::find_matching_declaration do.
class ModulesById {
public:
    // Keeps pointers into the given list, which must neither change nor go away while this object
    // is in use.
    explicit ModulesById(const std::vector<defs::PublicMod>& mods) {
        by_id_.reserve(mods.size());
        for (const defs::PublicMod& mod : mods) by_id_.push_back(&mod);
        // Equal ids keep their list order by their places in the list, so
        // the sort needs no buffer of its own.
        std::sort(by_id_.begin(), by_id_.end(), [](const defs::PublicMod* a, const defs::PublicMod* b) {
            return a->metadata.id != b->metadata.id ? a->metadata.id < b->metadata.id : a < b;
        });
    }

    bool named(std::string_view id) const { return !with_id(id).empty(); }

    bool pairs_with(std::string_view server_hash, const defs::Component& component) const {
        for (const defs::PublicMod* mod : with_id(component.metadata.id)) {
            // An id may match several modules, so a disabled one or one with another hash is
            // passed over and the search goes on. A module without a client contract pairs with
            // nothing.
            if (mod->hash != server_hash || !mod->enabled) continue;
            if (mod->metadata.client_contract && *mod->metadata.client_contract == component.metadata.contract) {
                return true;
            }
        }
        return false;
    }

private:
    std::span<const defs::PublicMod* const> with_id(std::string_view id) const {
        const auto [first, last] = std::equal_range(
            by_id_.begin(), by_id_.end(), id, Order{});
        return {first, last};
    }
    // Both argument orders are needed, because equal_range compares element with id for the lower
    // bound and id with element for the upper.
    struct Order {
        bool operator()(const defs::PublicMod* m, std::string_view id) const { return m->metadata.id < id; }
        bool operator()(std::string_view id, const defs::PublicMod* m) const { return id < m->metadata.id; }
    };

    std::vector<const defs::PublicMod*> by_id_;
};

core::Status<> check_clients(const defs::SessionManifest& manifest) {
    auto closed = defs::required_is_closed(manifest.clients);
    if (!closed.ok()) return pass_on(closed.error());
    // An error above means the question could not be answered; false here means a required client
    // depends on an optional one.
    if (!*closed) return refuse("required client dependency is marked optional");

    const ModulesById modules(manifest.composition.mods);
    std::map<defs::PanelSlot, std::string> owners;
    for (std::size_t k = 0; k < manifest.clients.size(); ++k) {
        const defs::Component& component = manifest.clients[k];
        // A client without a server hash stands alone and may not carry a module's id. One with a
        // hash needs an enabled module of the same id, hash and contract.
        if (!component.server_hash) {
            if (modules.named(component.metadata.id)) {
                return refuse("unpaired client reuses a server mod identity");
            }
        } else if (!modules.pairs_with(*component.server_hash, component)) {
            return refuse("invalid server/client pairing: " + component.metadata.id);
        }
        auto code_hash = defs::parse_sha256_identity(component.hash);
        if (!code_hash.ok()) return pass_on(code_hash.error());
        const crypto::Sha256Digest metadata_digest = client_metadata_digest(component.metadata);

        // Published keys follow the client's position in the list: the second client needs
        // "client.1" for its code and "client-declaration.1" for its metadata. The metadata digest
        // is computed afresh here, so a published declaration that differs from the manifest's
        // metadata is found.
        const std::pair<std::string, std::pair<ArtifactKind, crypto::Sha256Digest>> published_pair[] = {
            {"client." + std::to_string(k), {ArtifactKind::ClientMod, *code_hash}},
            {"client-declaration." + std::to_string(k), {ArtifactKind::ClientDeclaration, metadata_digest}},
        };
        for (const auto& [key, wanted] : published_pair) {
            const auto found = manifest.published.find(key);
            if (found == manifest.published.end()) return refuse("missing published client artifact");
            if (found->second.kind != wanted.first || found->second.hash != wanted.second) {
                return refuse("client declaration/code publication mismatch");
            }
        }
        // Stands after the publication checks on purpose: an optional client must be published
        // correctly too, but it claims no panel slots.
        if (!component.required) continue;
        for (const defs::PanelSlot slot : component.metadata.slots) {
            // The emplace fails when the slot already has an owner, so two required clients can
            // never share one.
            if (!owners.emplace(slot, component.metadata.id).second) {
                return refuse("conflicting required client UI owners");
            }
        }
    }
    return core::ok_unit;
}

}  // namespace

// The largest size accepted for one artifact of a kind. A map has no practical limit of its own
// and is held back only by the session budget. A value outside the enumeration gets the same
// answer.
std::uint64_t artifact_size_limit(ArtifactKind kind) noexcept {
    switch (kind) {
        case ArtifactKind::Model: return 659'496;
        case ArtifactKind::Audio: return 964'120;
        case ArtifactKind::Mod:
        case ArtifactKind::Declaration:
        case ArtifactKind::ClientMod:
        case ArtifactKind::ClientDeclaration: return 1'048'576;
        case ArtifactKind::Map: break;
    }
    return std::numeric_limits<std::int64_t>::max();
}

namespace {

core::Status<> check_composition(const defs::SessionManifest& manifest, std::optional<std::uint64_t> canonical_length,
                                 world::LoadingLedger* ledger) {
    // The version comes first, as the remaining checks read the fields by the meaning they have in
    // this one version.
    if (manifest.version != defs::kSessionManifestVersion) return refuse("unsupported session manifest version");
    if (auto s = defs::validate_scene_environment(manifest.environment); !s.ok()) return pass_on(s.error());
    // The weather is checked for itself before its roles are compared with the manifest.
    if (manifest.weather) {
        if (auto s = defs::validate_weather(*manifest.weather, manifest.environment.render_distance); !s.ok()) {
            return pass_on(s.error());
        }
        if (auto s = defs::validate_environment_roles(*manifest.weather, manifest); !s.ok()) return pass_on(s.error());
    }
    const defs::ClientComposition& composition = manifest.composition;
    auto composed = ledger != nullptr ? defs::validate_public_composition(composition, *ledger)
                                      : defs::validate_public_composition(composition);
    if (!composed.ok()) return pass_on(composed.error());

    Requirements required;
    for (const auto& [role, kind] : composition.roles) {
        if (has_reserved_prefix(role)) return refuse("module role uses a reserved artifact namespace");
        required.emplace(role, kind == defs::AssetKind::Audio ? ArtifactKind::Audio : ArtifactKind::Model);
    }
    for (std::size_t i = 0; i < composition.mods.size(); ++i) {
        // The key is the module's place in the list, so reordering the modules changes which entry
        // each one is checked against.
        const std::string key = "mod." + std::to_string(i);
        required.emplace(key, ArtifactKind::Declaration);
        const auto entry = manifest.entries.find(key);
        if (entry == manifest.entries.end()) return refuse("missing required artifact " + key);
        // The entry must name the hash of the declaration text written from this very manifest,
        // which ties the artifact to the metadata that was validated above.
        if (entry->second.hash != declaration_digest(composition.mods[i].metadata)) {
            return refuse("public declaration binding differs from declared identity: " + key);
        }
    }

    // One artifact for each module, two for each client and the source map: 3 modules and 2
    // clients make 3 + 4 + 1 = 8. As each of these keys is also looked up by name below, an equal
    // count leaves no room for an unexpected one.
    if (manifest.published.size() != composition.mods.size() + 2 * manifest.clients.size() + 1) {
        return refuse("published components differ from composition");
    }
    const auto source_map = manifest.published.find("map.current");
    if (source_map == manifest.published.end() || source_map->second.kind != ArtifactKind::Map) {
        return refuse("missing published source map");
    }
    for (std::size_t i = 0; i < composition.mods.size(); ++i) {
        const auto server = manifest.published.find("server." + std::to_string(i));
        if (server == manifest.published.end()) return refuse("missing published server component");
        if (server->second.kind != ArtifactKind::Mod) return refuse("published server identity differs from composition");
        // The composition holds the hash as text and the artifact as a digest, so the text is
        // parsed before the two are compared.
        auto hash = defs::parse_sha256_identity(composition.mods[i].hash);
        if (!hash.ok()) return pass_on(hash.error());
        if (*hash != server->second.hash) return refuse("published server identity differs from composition");
    }
    TOVEK_TRY_STATUS(check_clients(manifest));

    if (manifest.weather) {
        for (const auto& [key, audio] : defs::weather_asset_roles(*manifest.weather)) {
            // A failed emplace means the key is already required, and keeping the first would
            // silently drop the weather's kind.
            if (!required.emplace(key, audio ? ArtifactKind::Audio : ArtifactKind::Model).second) {
                return refuse("map weather role conflicts with a module role");
            }
        }
    }
    // The ambience keys are never stored: they follow their ids' order, so
    // the walk below merges them with the other requirements.
    std::string sound_key;
    for (const auto& [id, ambience] : manifest.ambience) {
        if (auto s = defs::validate_ambience(ambience); !s.ok()) return pass_on(s.error());
        if (auto s = defs::write_map_audio_asset_id(id, sound_key); !s.ok()) return pass_on(s.error());
        // Needed for the count and the merged walk below, which both take the two sets of keys to
        // be disjoint.
        if (required.contains(sound_key)) return refuse("map ambience role conflicts with a module role");
    }
    // With 5 stored keys and 2 ambience sounds there must be 7 entries. Since the walk then finds
    // every required key, none of the entries can be a surplus one.
    if (manifest.entries.size() != required.size() + manifest.ambience.size()) {
        return refuse("session content roles differ from resolved requirements");
    }

    if (!canonical_length) {
        // Measured by counting, never by building 192 MiB of text.
        json::Sink counter = json::Sink::counting(kSessionContentBudget);
        // The counting sink refuses once the text passes the budget, so an oversized manifest ends
        // here.
        if (!defs::write_session_manifest(manifest, counter).ok() || counter.refused()) {
            return refuse(std::string(kBudgetExceeded));
        }
        canonical_length = counter.size();
    }
    // Still needed for a length handed in by the caller, which has not passed through the counter.
    if (*canonical_length > kSessionContentBudget) return refuse(std::string(kBudgetExceeded));
    ContentTally tally(*canonical_length);
    bool over_budget = false;
    // Both sequences are in key order and hold as many keys: walked side by
    // side, an entry under the same key needs no search. After the first
    // difference each key is searched, so the first missing one is named.
    RequiredKeys walk(required, manifest.ambience);
    auto beside = manifest.entries.begin();
    bool side_by_side = true;
    for (auto next = walk.next(); next; next = walk.next()) {
        const auto [key, kind] = *next;
        const defs::Reference* entry = nullptr;
        // Take entries a, b, d against required b, c, d: b differs from a, so it is searched and
        // found, then c is searched and reported missing.
        if (side_by_side && beside != manifest.entries.end() && beside->first == key) {
            entry = &beside->second;
            ++beside;
        } else {
            // Never set back to true, because after a difference `beside` no longer stands at the
            // matching place.
            side_by_side = false;
            const auto found = manifest.entries.find(std::string(key));
            if (found == manifest.entries.end()) return refuse("missing required artifact: " + std::string(key));
            entry = &found->second;
        }
        if (entry->kind != kind || !size_fits(*entry)) {
            return refuse("invalid artifact type/size for " + std::string(key));
        }
        if (!tally.add(*entry, over_budget)) return refuse("inconsistent type/length for same artifact hash");
        if (over_budget) return refuse(std::string(kBudgetExceeded));
    }
    for (const auto& [key, ref] : manifest.published) {
        if (!size_fits(ref)) return refuse("invalid published artifact size");
        // The same tally as for the entries, so an artifact listed in both is charged once and
        // must agree in size and kind.
        if (!tally.add(ref, over_budget)) return refuse("inconsistent published artifact");
        if (over_budget) return refuse(std::string(kBudgetExceeded));
    }
    return core::ok_unit;
}

}  // namespace

core::Status<> validate_composition(const defs::SessionManifest& manifest) {
    return check_composition(manifest, std::nullopt, nullptr);
}

core::Status<> validate_composition(const defs::SessionManifest& manifest, world::LoadingLedger& ledger,
                                    std::optional<std::uint64_t> canonical_length) {
    // A failed refresh ends the call before anything is reserved or checked.
    TOVEK_TRY_STATUS(ledger.refresh());
    core::Status<> checked = core::ok_unit;
    {
        world::LoadingReservation tables(ledger);
        // Charged before the tables are built, so a ledger without room refuses the check instead
        // of letting the memory be taken first.
        TOVEK_TRY_STATUS(tables.grow_to(composition_check_bytes(manifest)));
        checked = check_composition(manifest, canonical_length, &ledger);
    }
    // The inner block has ended the tables' charge by now, so this refresh runs without it. If it
    // fails, its error is returned in place of the check's result.
    TOVEK_TRY_STATUS(ledger.refresh());
    return checked;
}

// Estimates the memory the check's tables take, from counts and key lengths alone. Ambience keys
// are left out because they are built one at a time and never stored.
std::uint64_t composition_check_bytes(const defs::SessionManifest& manifest) {
    // A tree node holds its value, three links and its colour; a key copied
    // into one holds its text beside it when longer than a string's own
    // buffer.
    constexpr auto node = [](std::uint64_t value) { return value + 4 * sizeof(void*); };
    const std::uint64_t inline_text = std::string().capacity();
    const auto text_of = [&](const std::string& key) -> std::uint64_t {
        // One byte more for the terminator. Where the inline capacity is 15, a key of 15
        // characters adds nothing and one of 16 adds 17.
        return key.size() > inline_text ? key.size() + 1 : 0;
    };
    // Module keys add a node but no text, as "mod." with a list position is short enough for the
    // string's own buffer.
    std::uint64_t keys = manifest.composition.roles.size() + manifest.composition.mods.size();
    std::uint64_t texts = 0;
    for (const auto& [role, kind] : manifest.composition.roles) texts += text_of(role);
    if (manifest.weather) {
        for (const auto& [key, audio] : defs::weather_asset_roles(*manifest.weather)) {
            ++keys;
            texts += text_of(key);
        }
    }
    // Every entry and published artifact may bring a hash of its own.
    const std::uint64_t hashes = manifest.entries.size() + manifest.published.size();
    // The sums saturate, so absurd counts end at the largest value, which cannot pass for a small
    // request as a wrapped sum could.
    std::uint64_t total = defs::ordering_bytes(manifest.clients);
    total = core::saturating_add(total, defs::public_composition_check_bytes(manifest.composition));
    total = core::saturating_add(
        total, core::saturating_mul<std::uint64_t>(manifest.composition.mods.size(), sizeof(const defs::PublicMod*)));
    total = core::saturating_add(total, core::saturating_mul(keys, node(sizeof(Requirements::value_type))));
    total = core::saturating_add(total, texts);
    return core::saturating_add(total, core::saturating_mul(hashes, node(sizeof(ContentTally::Sizes::value_type))));
}

// For a caller that already knows the length of the canonical text: the measuring pass is skipped
// and no ledger is charged.
core::Status<> validate_composition(const defs::SessionManifest& manifest, std::uint64_t canonical_length) {
    return check_composition(manifest, canonical_length, nullptr);
}

}  // namespace tovek::assets
