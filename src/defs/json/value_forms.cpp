/*
 * Reads positions, hit boxes and duration ranges, from text through a Cursor or from buffered
 * content through a BufferedRef. Both sources of a form share one table or template, so they
 * follow the same rules. EncodedPositionForm and ValidPosition use the same fields, but only the
 * latter runs admit_position_offsets.
 */
#include "defs/json/value_forms.hpp"

#include <cmath>

namespace tovek::defs::jsonform {
namespace {

using json::field;

// Adapts the typed rule to the untyped hook in the record description. The cast holds only because
// kPosition describes an EncodedPosition.
json::JsonStatus check_offsets(void* record) {
    return admit_position_offsets(*static_cast<world::EncodedPosition*>(record));
}

constexpr json::FieldDesc kPositionFields[] = {
    field<&world::EncodedPosition::cell, form::Fixed<form::I64, 3>>("cell"),
    field<&world::EncodedPosition::offset, Vector3>("offset"),
};
constexpr json::RecordOf<world::EncodedPosition> kPosition{{"EncodedPosition", {}, kPositionFields, {}, &check_offsets}};
// Same name and fields as kPosition without the check, so an offset of 1.5 is accepted here and
// refused there.
constexpr json::RecordOf<world::EncodedPosition> kPositionAsWritten{{"EncodedPosition", {}, kPositionFields}};

constexpr json::FieldDesc kHitBoxFields[] = {
    field<&HitBox::min, Vector3>("min"),
    field<&HitBox::max, Vector3>("max"),
};
constexpr json::RecordOf<HitBox> kHitBox{{"HitBox", {}, kHitBoxFields}};

}  // namespace

json::JsonStatus HitBoxForm::read(json::Cursor& c, HitBox& out) { return json::read_record(c, kHitBox, &out); }
json::JsonStatus HitBoxForm::read(json::BufferedRef v, HitBox& out) { return json::read_record(v, kHitBox, &out); }

namespace {
template <class Source>
json::JsonStatus read_range(Source source, DurationRange& out) {
    // Reads into a local pair, so a failed read leaves out untouched.
    form::SecondsTicksPair::value_type pair{};
    TOVEK_TRY_STATUS(form::SecondsTicksPair::read(source, pair));
    out = DurationRange{pair[0], pair[1]};
    return core::ok_unit;
}
}  // namespace

json::JsonStatus SecondsRange::read(json::Cursor& c, DurationRange& out) { return read_range<json::Cursor&>(c, out); }
json::JsonStatus SecondsRange::read(json::BufferedRef v, DurationRange& out) { return read_range(v, out); }

json::JsonStatus admit_position_offsets(world::EncodedPosition& position) {
    for (float& o : position.offset) {
        // The upper bound is open: 0.999 passes, 1.0 is refused.
        if (!(std::isfinite(o) && o >= 0.0f && o < 1.0f)) {
            return core::fail(json::JsonError(std::string(world::EncodedPosition::kInvalidOffsetMessage),
                                              json::ErrorCategory::Data));
        }
        // Negative zero compares equal to zero, so it passes the range test and only this
        // assignment drops its sign.
        if (o == 0.0f) o = 0.0f;  // -0 is held as +0
    }
    return core::ok_unit;
}

json::JsonStatus EncodedPositionForm::read(json::Cursor& c, world::EncodedPosition& out) {
    return json::read_record(c, kPositionAsWritten, &out);
}
json::JsonStatus EncodedPositionForm::read(json::BufferedRef v, world::EncodedPosition& out) {
    return json::read_record(v, kPositionAsWritten, &out);
}

json::JsonStatus ValidPosition::read(json::Cursor& c, world::EncodedPosition& out) {
    return json::read_record(c, kPosition, &out);
}
json::JsonStatus ValidPosition::read(json::BufferedRef v, world::EncodedPosition& out) {
    return json::read_record(v, kPosition, &out);
}

}  // namespace tovek::defs::jsonform
