#include "defs/json/value_forms.hpp"

#include <cmath>

namespace tovek::defs::jsonform {
namespace {

using json::field;

json::JsonStatus check_offsets(void* record) {
    auto& p = *static_cast<world::EncodedPosition*>(record);
    for (float& o : p.offset) {
        if (!(std::isfinite(o) && o >= 0.0f && o < 1.0f)) {
            return core::fail(json::JsonError(std::string(world::EncodedPosition::kInvalidOffsetMessage),
                                              json::ErrorCategory::Data));
        }
        if (o == 0.0f) o = 0.0f;  // -0 is held as +0
    }
    return core::ok_unit;
}

constexpr json::FieldDesc kPositionFields[] = {
    field<&world::EncodedPosition::cell, form::Fixed<form::I64, 3>>("cell"),
    field<&world::EncodedPosition::offset, Vector3>("offset"),
};
constexpr json::RecordOf<world::EncodedPosition> kPosition{{"EncodedPosition", {}, kPositionFields, {}, &check_offsets}};

}  // namespace

json::JsonStatus ValidPosition::read(json::Cursor& c, world::EncodedPosition& out) {
    return json::read_record(c, kPosition, &out);
}
json::JsonStatus ValidPosition::read(json::BufferedRef v, world::EncodedPosition& out) {
    return json::read_record(v, kPosition, &out);
}

}  // namespace tovek::defs::jsonform
