#pragma once
// The vocabulary the definition readers' record tables are written in: the
// kit's field and record types, the presence rules, and record forms by
// descriptor.

#include "platform/json/kit/forms.hpp"
#include "platform/json/kit/record.hpp"

namespace tovek::defs::tables {

namespace form = json::form;
using json::field;
using json::FieldDesc;
using json::Presence;
using json::RecordOf;

inline constexpr Presence kRequired = Presence::Required;
inline constexpr Presence kDefault = Presence::Default;
inline constexpr Presence kOptional = Presence::Optional;
inline constexpr Presence kExcused = Presence::OptionalExcused;

// Records whose buffered reader counts, in "invalid length", the elements a
// short array form holds (their text reader counts the missing key's
// position).
inline constexpr json::RecordOptions kCountHeld{json::UnknownKeys::Refuse, json::LengthCount::ElementsHeldBuffered};

// Records of a presentation: a server mod's metadata counts the elements a
// short array form holds, the session manifest the missing key's position.
inline constexpr json::RecordOptions kAsDocument{json::UnknownKeys::Refuse, json::LengthCount::AsDocument};

template <const auto* D>
using Rec = form::Rec<D>;
template <const auto* D>
using OptRec = form::Opt<form::Rec<D>>;

}  // namespace tovek::defs::tables

// A key named like its member.
#define TOVEK_KEY(R, member, Form, presence) ::tovek::json::field<&R::member, Form>(#member, presence)
