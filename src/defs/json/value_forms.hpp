#pragma once
// Value forms shared by the definition record readers: fixed-size number
// lists, unit enums named by their writers' names, and the validated
// position.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "defs/body.hpp"
#include "defs/values.hpp"
#include "platform/json/kit/forms.hpp"
#include "platform/json/kit/ticks.hpp"
#include "world/position.hpp"

namespace tovek::defs::jsonform {

namespace form = json::form;

using Vector3 = form::Fixed<form::F32, 3>;
using Pair2 = form::Fixed<form::F32, 2>;
using Colour3 = form::Fixed<form::U8, 3>;
using Colour4 = form::Fixed<form::U8, 4>;

// The names of a unit enum E of K values, taken from its writer's name(E) so
// that the reader accepts exactly what the writer writes, in value order.
template <class E, std::size_t K>
const std::array<std::string_view, K>& enum_names() {
    static const std::array<std::string_view, K> names = [] {
        std::array<std::string_view, K> n{};
        for (std::size_t i = 0; i < K; ++i) n[i] = name(static_cast<E>(i));
        return n;
    }();
    return names;
}

template <class E, std::size_t K>
struct NamedEnum {
    using value_type = E;
    static json::JsonStatus read(json::Cursor& c, E& out) {
        return json::detail::assign(json::read_name(c, enum_names<E, K>()), out);
    }
    static json::JsonStatus read(json::BufferedRef v, E& out) {
        return json::detail::assign(json::read_name(v, enum_names<E, K>()), out);
    }
};

// An EncodedPosition as written: only the value kinds are tested.
struct EncodedPositionForm {
    using value_type = world::EncodedPosition;
    static json::JsonStatus read(json::Cursor& c, world::EncodedPosition& out);
    static json::JsonStatus read(json::BufferedRef v, world::EncodedPosition& out);
};

// The offset rule of a position admitted as a world position: each offset
// finite and in [0, 1), a negative zero held as zero. A refusal has no
// position of its own: the reader that applies the rule gives it one.
json::JsonStatus admit_position_offsets(world::EncodedPosition& position);

// An EncodedPosition whose offsets are finite and in [0, 1); negative zero
// is held as zero. A refused offset fails the position with its own text.
struct ValidPosition {
    using value_type = world::EncodedPosition;
    static json::JsonStatus read(json::Cursor& c, world::EncodedPosition& out);
    static json::JsonStatus read(json::BufferedRef v, world::EncodedPosition& out);
};

// Two durations in seconds, held as ticks (minimum, then maximum).
struct SecondsRange {
    using value_type = DurationRange;
    static json::JsonStatus read(json::Cursor& c, DurationRange& out);
    static json::JsonStatus read(json::BufferedRef v, DurationRange& out);
};

// A box given by its two corners (bodies and shields).
struct HitBoxForm {
    using value_type = HitBox;
    static json::JsonStatus read(json::Cursor& c, HitBox& out);
    static json::JsonStatus read(json::BufferedRef v, HitBox& out);
};

}  // namespace tovek::defs::jsonform
