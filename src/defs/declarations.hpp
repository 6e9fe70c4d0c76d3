#pragma once
// What one mod publishes to the clients about itself: its versioned
// identity, the client contract it targets, its lifecycle clock labels, the
// capabilities it provides (directly or through optional features), the
// asset role patterns it uses and the presentation it contributes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"
#include "defs/capability.hpp"
#include "defs/content_roles.hpp"
#include "defs/presentation.hpp"
#include "platform/json/error.hpp"
#include "platform/json/writer.hpp"

namespace tovek::defs {

struct PublicFeature {
    std::string id;
    std::vector<Capability> provides;
    std::vector<RolePattern> roles;
    Presentation presentation;
    friend bool operator==(const PublicFeature&, const PublicFeature&) = default;
};

struct Declaration {
    std::uint32_t version = 1;
    std::string id;
    std::optional<std::string> client_contract;
    std::vector<std::string> clock_labels;
    std::vector<Capability> provides;
    std::vector<PublicFeature> features;
    std::vector<RolePattern> roles;
    Presentation presentation;
    friend bool operator==(const Declaration&, const Declaration&) = default;
};

void write(json::Writer& w, const PublicFeature& r);
void write(json::Writer& w, const Declaration& r);

inline constexpr std::size_t kDeclarationByteBudget = 1048576;
inline constexpr std::size_t kDeclarationNestingBudget = 48;
inline constexpr std::size_t kMaxClockLabels = 65536;
inline constexpr std::string_view kPlayerLifecycleCapability = "game.player_lifecycle";

// True when the declaration's own `provides`, or the `provides` of one of
// its features, holds a capability with this id.
bool declaration_provides(const Declaration& declaration, std::string_view capability) noexcept;

// The limits tested before a declaration's text is parsed: its length, and
// the depth of arrays and objects opened outside strings. One pass, no
// allocation.
core::Status<> check_declaration_budgets(std::string_view bytes);

core::Status<> validate_public_declaration(const Declaration& declaration);

// A declaration's canonical compact JSON text: the text its hash and the
// comparison of a read declaration are taken over.
std::string serialize_public_declaration(const Declaration& declaration);
// The same text written through `sink`, so a digest can be taken as it is
// written; fails only when the sink refuses.
json::JsonStatus serialize_public_declaration(const Declaration& declaration, json::Sink& sink);

// The steps after parsing: the declaration must be valid and `bytes` must
// be exactly its canonical text.
core::Result<Declaration> accept_public_declaration(Declaration declaration, std::string_view bytes);

}  // namespace tovek::defs
