/*
 * Reaches the tag, id, label and fields of a definition through its variant index or a visit, with
 * `unboxed` hiding which payloads are boxed.
 */
#include "defs/definition.hpp"

#include <array>

#include "defs/canonical.hpp"

namespace tovek::defs {
namespace {

// Follows the order of Definition's alternatives. A surplus name fails to compile, but a missing
// one would leave an empty tag at the end.
constexpr std::array<std::string_view, std::variant_size_v<Definition>> kKindNames{
    "control_point", "map_supply", "resource_bank", "damageable_target", "environment",
    "team",          "weapon",     "loadout",       "movement",          "terrain",
    "humanoid",      "navigation", "damage_policy", "named",
};

}  // namespace

void write_fields(Fields& f, const NamedDef& r) {
    f.field("system", r.system).field("id", r.id).field("label", r.label);
}

std::string_view kind_name(const Definition& d) noexcept { return kKindNames[d.index()]; }

namespace {

template <class Payload>
const Payload& unboxed(const Payload& p) noexcept {
    return p;
}
// More specialized than the overload above, so overload resolution picks it for boxed payloads.
template <class T>
const T& unboxed(const Box<T>& p) noexcept {
    return *p;
}

}  // namespace

const std::string& definition_id(const Definition& d) noexcept {
    return std::visit([](const auto& p) -> const std::string& { return unboxed(p).id; }, d);
}

const std::string& definition_label(const Definition& d) noexcept {
    return std::visit([](const auto& p) -> const std::string& { return unboxed(p).label; }, d);
}

void write(Writer& w, const Definition& d) {
    Fields f(w);
    f.field("kind", kind_name(d));
    // The payload's type selects the write_fields overload, so each alternative needs one.
    std::visit([&f](const auto& payload) { write_fields(f, unboxed(payload)); }, d);
    f.end();
}

}  // namespace tovek::defs
