#pragma once
// The public content of one session as the client receives it: the
// composed modules with their declarations and selected features, the
// capability provider table, the definitions in force and the asset roles.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "defs/declarations.hpp"
#include "defs/definition.hpp"
#include "world/loading_ledger.hpp"

namespace tovek::defs {

inline constexpr std::string_view kPresentationContract = "tovek.game.presentation/73";
inline constexpr std::size_t kCompositionByteBudget = 201326592;

struct PublicMod {
    std::string hash;
    Declaration metadata;
    std::vector<std::string> capabilities;  // provided ids, ascending, distinct
    std::vector<std::string> features;      // selected feature ids
    bool enabled = false;
    friend bool operator==(const PublicMod&, const PublicMod&) = default;
};

struct ClientComposition {
    std::uint32_t version = 1;
    std::string presentation;
    std::vector<PublicMod> mods;
    std::map<std::string, std::vector<std::uint64_t>> capabilities;  // id -> provider module indices
    std::vector<Definition> definitions;
    std::map<std::string, AssetKind> roles;

    // The clock labels of the lifecycle provider; empty when there is none.
    std::vector<std::string> player_lifecycle() const;
    // The number of the action whose handle "mod.<declaration>.<action>" is
    // given, counting the actions of every active presentation in order.
    std::optional<std::uint8_t> public_action_index(std::string_view handle) const;
    friend bool operator==(const ClientComposition&, const ClientComposition&) = default;
};

void write(json::Writer& w, const PublicMod& r);
void write(json::Writer& w, const ClientComposition& r);

// One active part of a module: the declaration's own contribution or that
// of one selected feature.
struct ActivePart {
    const Presentation* presentation;
    const std::vector<RolePattern>* roles;
    const std::vector<Capability>* provides;
};

// None when the module is disabled; else the declaration's own part
// followed by each selected feature's in the declaration's feature order.
std::vector<ActivePart> active_parts(const PublicMod& mod);

core::Status<> validate_public_composition(const ClientComposition& composition);
// The same check for an outside composition, whose role table is charged to
// `ledger` as it grows past what public_composition_check_bytes reserved: a
// refused reservation refuses the composition with the ledger's message.
core::Status<> validate_public_composition(const ClientComposition& composition, world::LoadingLedger& ledger);
// The most validate_public_composition holds beside the composition for its
// tables that grow with the number of definitions (an outside count without
// a limit of its own), so a caller checking an outside composition reserves
// this from the loading ledger first.
std::uint64_t public_composition_check_bytes(const ClientComposition& composition);

}  // namespace tovek::defs
