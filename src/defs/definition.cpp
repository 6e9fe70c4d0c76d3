#include "defs/definition.hpp"

#include <array>

#include "defs/canonical.hpp"

namespace tovek::defs {
namespace {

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

void write(Writer& w, const Definition& d) {
    Fields f(w);
    f.field("kind", kind_name(d));
    std::visit(
        [&f](const auto& payload) {
            if constexpr (requires { *payload; }) {
                write_fields(f, *payload);
            } else {
                write_fields(f, payload);
            }
        },
        d);
    f.end();
}

}  // namespace tovek::defs
