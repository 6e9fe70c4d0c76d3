#include "platform/json/kit/untagged.hpp"

namespace tovek::json {

JsonStatus read_untagged(Cursor& c, const UntaggedDesc& d, void* out, BufferCharge* charge) {
    auto v = capture_value(c, charge);
    if (!v.ok()) return core::fail(std::move(v).error());
    return read_untagged(v->root(), d, out);
}

JsonStatus read_untagged(BufferedRef v, const UntaggedDesc& d, void* out) {
    for (ShapeReader shape : d.shapes) {
        // A shape that does not read drops what it built: its charge is
        // given back before the next is tried.
        BufferCharge* const outer = v.owner().decoded_charge();
        ChargeTally tally(outer);
        if (outer != nullptr) v.owner().redirect_decoded_charge(&tally);
        const bool read = shape(v, out).ok();
        v.owner().redirect_decoded_charge(outer);
        if (read) return core::ok_unit;
        tally.give_back();
    }
    return core::fail(untagged_no_match(d.name));
}

}  // namespace tovek::json
