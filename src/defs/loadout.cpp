/*
 * Writes a loadout and its items as JSON objects through chained field calls, leaving absent
 * optional values out. The field list is separate from the object's end, so a definition can put
 * its tag first.
 */
#include "defs/loadout.hpp"

#include "defs/canonical.hpp"

namespace tovek::defs {

void write(Writer& w, const LoadoutItem& r) {
    Fields f(w);
    f.field("weapon", r.weapon).unless_absent("stock", r.stock).unless_absent("reserve", r.reserve);
    f.end();
}

// Does not end the object; the caller does.
void write_fields(Fields& f, const LoadoutDef& r) {
    f.field("id", r.id)
        .field("label", r.label)
        .unless_absent("teams", r.teams)
        .field("health", r.health)
        .field("blocks", r.blocks)
        .field("speed_multiplier", r.speed_multiplier)
        .field("items", r.items);
}

void write(Writer& w, const LoadoutDef& r) {
    Fields f(w);
    write_fields(f, r);
    f.end();
}

}  // namespace tovek::defs
