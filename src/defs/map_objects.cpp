/*
 * Writes the map-placed definitions and their tagged variants as canonical JSON fields. The write
 * overloads emit a complete nested object for a site or payload, while the write_fields overloads
 * add to an object the caller has opened; the site and payload fields of the latter lead back to
 * the former.
 */
#include "defs/map_objects.hpp"

#include "defs/canonical.hpp"

namespace tovek::defs {

void write(Writer& w, const ControlPointSite& r) {
    Fields f(w);
    if (const auto* relative = std::get_if<RelativeSite>(&r)) {
        f.field("kind", "relative").field("fraction", relative->fraction);
    } else {
        // With two alternatives this can only be a cell. A third would also land here, and
        // std::get would throw.
        f.field("kind", "cell").field("cell", std::get<CellSite>(r).cell);
    }
    f.end();
}

void write(Writer& w, const MapSupplyPayload& r) {
    Fields f(w);
    std::visit(
        [&f](const auto& p) {
            using P = std::decay_t<decltype(p)>;
            if constexpr (std::is_same_v<P, HealthPayload>) {
                f.field("kind", "health").field("amount", p.amount);
            } else if constexpr (std::is_same_v<P, AmmoPayload>) {
                // Ammo names its quantity "rounds"; the other three payloads use "amount".
                f.field("kind", "ammo").field("rounds", p.rounds);
            } else if constexpr (std::is_same_v<P, BlocksPayload>) {
                f.field("kind", "blocks").field("amount", p.amount);
            } else {
                // The last branch takes whatever is left, so a new payload type with an amount
                // member would compile and be tagged "resource" unless it gets a branch of its
                // own.
                f.field("kind", "resource").field("amount", p.amount);
            }
        },
        r);
    f.end();
}

// Like the overloads below, this neither writes the "kind" tag nor calls end(); both are left to
// the caller.
void write_fields(Fields& f, const ControlPointDef& r) {
    f.field("id", r.id)
        .field("label", r.label)
        .field("site", r.site)
        .field("search_radius", r.search_radius)
        .field("radius", r.radius)
        .field("height", r.height)
        .field("links", r.links);
}

void write_fields(Fields& f, const MapSupplyDef& r) {
    f.field("id", r.id)
        .field("label", r.label)
        .field("position", r.position)
        .field("model", r.model)
        .field("collection_radius", r.collection_radius)
        .field("payload", r.payload)
        .field("replenish_ticks", r.replenish_ticks);
}

void write_fields(Fields& f, const ResourceBankDef& r) {
    f.field("id", r.id).field("label", r.label).field("capacity", r.capacity).field("deposit_radius", r.deposit_radius);
}

void write_fields(Fields& f, const DamageableTargetDef& r) {
    f.field("id", r.id)
        .field("label", r.label)
        .field("position", r.position)
        .field("team", r.team)
        .field("model", r.model)
        .field("max_health", r.max_health);
}

}  // namespace tovek::defs
