#include "platform/json/kit/untagged.hpp"

namespace tovek::json {

JsonStatus read_untagged(Cursor& c, const UntaggedDesc& d, void* out, BufferCharge* charge) {
    auto v = capture_value(c, charge);
    if (!v.ok()) return core::fail(std::move(v).error());
    return read_untagged(v->root(), d, out);
}

JsonStatus read_untagged(BufferedRef v, const UntaggedDesc& d, void* out) {
    for (ShapeReader shape : d.shapes) {
        if (shape(v, out).ok()) return core::ok_unit;
    }
    return core::fail(untagged_no_match(d.name));
}

}  // namespace tovek::json
