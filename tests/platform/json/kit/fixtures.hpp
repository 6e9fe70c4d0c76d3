/*
 * Describes small structs to the reading kit through constant tables: a field table binds members
 * and forms to JSON keys, a record names its field table, and a tagged or untagged value lists
 * readers for the alternatives of a std::variant. The tables refer to one another by address, so
 * each is defined before the one that uses it. Being inline, they are shared by the tests that
 * include this header. Names and their order are part of the tests, since expected messages quote
 * both.
 */
#pragma once
// Small record tables shaped like the manifest's and mod records, built only
// for the reading-kit tests.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/json/kit/forms.hpp"

namespace tovek::json::test {

// Two required keys (the mod records' worked example).
struct Capability {
    std::string id;
    bool exclusive = false;
};
// Array form fills the members in this order, ["a",true] giving id and then exclusive, and
// messages list the keys the same way. Neither entry names a Presence, so both keys are required.
inline constexpr FieldDesc kCapabilityFields[] = {
    field<&Capability::id, form::Str>("id"),
    field<&Capability::exclusive, form::Bool>("exclusive"),
};
inline constexpr RecordOf<Capability> kCapability{{"Capability", {}, kCapabilityFields}};

struct Penetration {
    float depth = 0;
    float stop_speed = 0;
};
inline constexpr FieldDesc kPenetrationFields[] = {
    field<&Penetration::depth, form::F32>("depth"),
    field<&Penetration::stop_speed, form::F32>("stop_speed"),
};
// Messages show this name and not the C++ type: a short array is reported against struct
// BulletPenetration.
inline constexpr RecordOf<Penetration> kPenetration{{"BulletPenetration", {}, kPenetrationFields}};

struct Scope {
    float radius = 0;
};
inline constexpr FieldDesc kScopeFields[] = {field<&Scope::radius, form::F32>("radius")};
inline constexpr RecordOf<Scope> kScope{{"ScopeDef", {}, kScopeFields}};

using Colour = std::array<std::uint8_t, 3>;
using ColourForm = form::Fixed<form::U8, 3>;

struct Team {
    std::string id;
    std::string label;
    Colour color{};
};
inline constexpr FieldDesc kTeamFields[] = {
    field<&Team::id, form::Str>("id"),
    field<&Team::label, form::Str>("label"),
    field<&Team::color, ColourForm>("color"),
};
inline constexpr RecordOf<Team> kTeam{{"TeamDef", {}, kTeamFields}};

enum class Trigger : std::uint8_t { Fuse, ContactOrFuse };
// A name stands at the index of the enumerator it reads as: fuse at 0, contact_or_fuse at 1.
inline constexpr std::array<std::string_view, 2> kTriggerNames{"fuse", "contact_or_fuse"};
using TriggerForm = form::Enum<Trigger, &kTriggerNames>;

// A tagged value nested inside a tagged value.
struct Timed {
    std::uint32_t delay = 0;
};
struct Remote {
    float range = 0;
    bool sticky = false;
};
using Activation = std::variant<Timed, Remote>;
inline constexpr FieldDesc kTimedFields[] = {field<&Timed::delay, form::U32>("delay")};
inline constexpr RecordOf<Timed> kTimed{{"Timed", "SurfaceChargeActivation", kTimedFields}};
// sticky may be left out, so {"kind":1,"range":2} is a full value when buffered and leaves sticky
// false.
inline constexpr FieldDesc kRemoteFields[] = {
    field<&Remote::range, form::F32>("range"),
    field<&Remote::sticky, form::Bool>("sticky", Presence::Default),
};
inline constexpr RecordOf<Remote> kRemote{{"Remote", "SurfaceChargeActivation", kRemoteFields}};
// The number in each reader is the alternative's place in Activation and must follow that variant.
// Row order counts as well: in a buffered value a numeric tag selects by it, 1 being remote, while
// 2 is refused as outside 0 <= i < 2.
inline constexpr VariantDesc kActivationVariants[] = {
    {"timed", &variant_record<Activation, 0, &kTimed>},
    {"remote", &variant_record<Activation, 1, &kRemote>},
};
inline constexpr TaggedOf<Activation> kActivation{{"SurfaceChargeActivation", "kind", kActivationVariants}};

struct Weapon {
    std::string id;
    std::uint16_t damage = 0;
    float speed = 0;
    Trigger trigger = Trigger::Fuse;
    std::optional<Penetration> penetration;
    std::optional<Activation> activation;
    std::vector<std::string> tags;
};
// Only id lacks a Presence, so ["w"] is a complete weapon. A default covers an absent key, not a
// null one: a null damage is refused as not a u16. OptionalExcused lets a short array end before
// the key, whereas plain Optional, as in kTrioOptional, counts it as a missing element.
inline constexpr FieldDesc kWeaponFields[] = {
    field<&Weapon::id, form::Str>("id"),
    field<&Weapon::damage, form::U16>("damage", Presence::Default),
    field<&Weapon::speed, form::F32>("speed", Presence::Default),
    field<&Weapon::trigger, TriggerForm>("trigger", Presence::Default),
    field<&Weapon::penetration, form::Opt<form::Rec<&kPenetration>>>("penetration", Presence::OptionalExcused),
    field<&Weapon::activation, form::Opt<form::Tagged<&kActivation>>>("activation", Presence::OptionalExcused),
    field<&Weapon::tags, form::List<form::Str>>("tags", Presence::Default),
};
inline constexpr RecordOf<Weapon> kWeapon{{"WeaponDef", {}, kWeaponFields}};

struct Named {
    std::string id;
    std::string label;
    std::string model;
};
inline constexpr FieldDesc kNamedFields[] = {
    field<&Named::id, form::Str>("id"),
    field<&Named::label, form::Str>("label"),
    field<&Named::model, form::Str>("model"),
};
// The second name marks a variant's record: its messages say struct variant Definition::Named.
inline constexpr RecordOf<Named> kNamed{{"Named", "Definition", kNamedFields}};

// The other variants carry nothing in these tests.
struct Other {};
// Without fields, a key besides the tag is refused with "there are no fields".
inline constexpr RecordOf<Other> kOther{{"Other", "Definition", {}}};

using Definition = std::variant<Team, Weapon, Named, Other>;
template <std::size_t I, const auto* D>
inline constexpr VariantReader kDef = &variant_record<Definition, I, D>;
// Names that share index 3 cannot be told apart once read. The unknown-variant message quotes this
// order in full, so a new or moved row also changes kDefinitionNames in the reading table.
inline constexpr VariantDesc kDefinitionVariants[] = {
    {"control_point", kDef<3, &kOther>}, {"map_supply", kDef<3, &kOther>},
    {"resource_bank", kDef<3, &kOther>}, {"damageable_target", kDef<3, &kOther>},
    {"environment", kDef<3, &kOther>},   {"team", kDef<0, &kTeam>},
    {"weapon", kDef<1, &kWeapon>},       {"loadout", kDef<3, &kOther>},
    {"movement", kDef<3, &kOther>},      {"terrain", kDef<3, &kOther>},
    {"humanoid", kDef<3, &kOther>},      {"navigation", kDef<3, &kOther>},
    {"damage_policy", kDef<3, &kOther>}, {"named", kDef<2, &kNamed>},
};
inline constexpr TaggedOf<Definition> kDefinition{{"Definition", "kind", kDefinitionVariants}};
using DefinitionForm = form::Tagged<&kDefinition>;

// Untagged: tried in order, first fit wins.
using ConfigValue = std::variant<std::int64_t, double, std::string, std::vector<std::string>, JsonValue>;
// Order decides where forms overlap: I64 comes before F64 so that 3 stays an integer, and Json,
// which takes what the others leave, has to be last. A syntax fault is not a failed shape: [1,]
// ends with its own message.
inline constexpr ShapeReader kConfigShapes[] = {
    &untagged_shape<ConfigValue, 0, form::I64>,
    &untagged_shape<ConfigValue, 1, form::F64>,
    &untagged_shape<ConfigValue, 2, form::Str>,
    &untagged_shape<ConfigValue, 3, form::List<form::Str>>,
    &untagged_shape<ConfigValue, 4, form::Json>,
};
inline constexpr UntaggedOf<ConfigValue> kConfigValue{{"ConfigValue", kConfigShapes}};

// An untagged value with one shape, inside a record that skips unknown keys.
using Limit = std::variant<bool>;
// With a single shape, 0 has nothing further to try and gets the message that no variant matched.
inline constexpr ShapeReader kLimitShapes[] = {&untagged_shape<Limit, 0, form::Bool>};
inline constexpr UntaggedOf<Limit> kLimit{{"Limit", kLimitShapes}};
struct Settings {
    std::uint32_t width = 1280;
    Limit fps{};
    std::map<std::string, std::vector<std::string>> bindings;
};
inline constexpr FieldDesc kSettingsFields[] = {
    field<&Settings::width, form::U32>("width", Presence::Default),
    field<&Settings::fps, form::Untagged<&kLimit>>("fps", Presence::Default),
    field<&Settings::bindings, form::Map<form::List<form::Str>>>("bindings", Presence::Default),
};
// Skipped keys may repeat, so {"x":1,"x":2} is ok while width twice is a duplicate. Their values
// must still be well-formed: {"x":[1,]} fails on the comma.
inline constexpr RecordOf<Settings> kSettings{
    {"Settings", {}, kSettingsFields, RecordOptions{UnknownKeys::Skip, LengthCount::KeyPosition}}};

// A tagged value whose tag key is "type" (configuration schemas).
struct IntegerSchema {
    std::uint64_t max = 0;
};
struct BoolSchema {};
using Schema = std::variant<BoolSchema, IntegerSchema>;
inline constexpr FieldDesc kIntegerSchemaFields[] = {
    field<&IntegerSchema::max, form::Usize>("max", Presence::Default),
};
inline constexpr RecordOf<IntegerSchema> kIntegerSchema{{"Integer", "Schema", kIntegerSchemaFields}};
inline constexpr RecordOf<BoolSchema> kBoolSchema{{"Bool", "Schema", {}}};
inline constexpr VariantDesc kSchemaVariants[] = {
    {"bool", &variant_record<Schema, 0, &kBoolSchema>},
    {"integer", &variant_record<Schema, 1, &kIntegerSchema>},
};
inline constexpr TaggedOf<Schema> kSchema{{"Schema", "type", kSchemaVariants}};

// The two array-form count rules, with a defaulted key between two required.
struct Trio {
    std::uint8_t a = 0;
    std::uint8_t b = 7;
    std::uint8_t c = 0;
    std::optional<std::uint8_t> d;
};
// For [1], a is read, b takes its default, and c is the first key with nothing to fall back on.
// Counting by key position reports 2, the index of c; counting elements held reports 1, the length
// of the array.
inline constexpr FieldDesc kTrioFields[] = {
    field<&Trio::a, form::U8>("a"),
    field<&Trio::b, form::U8>("b", Presence::Default),
    field<&Trio::c, form::U8>("c"),
};
inline constexpr RecordOf<Trio> kTrioByPosition{{"Trio", {}, kTrioFields}};
inline constexpr RecordOf<Trio> kTrioByHeld{
    {"Trio", {}, kTrioFields, RecordOptions{UnknownKeys::Refuse, LengthCount::ElementsHeld}}};
// Follows the path: for [1] it reports 2 from the text and 1 from a buffered value.
inline constexpr RecordOf<Trio> kTrioByHeldBuffered{
    {"Trio", {}, kTrioFields, RecordOptions{UnknownKeys::Refuse, LengthCount::ElementsHeldBuffered}}};
// With b and c left out, d is the second element in array form: [1,null] is complete and [1] is
// one short.
inline constexpr FieldDesc kTrioOptionalFields[] = {
    field<&Trio::a, form::U8>("a"),
    field<&Trio::d, form::Opt<form::U8>>("d", Presence::Optional),
};
inline constexpr RecordOf<Trio> kTrioOptional{{"Duo", {}, kTrioOptionalFields}};

// A record-specific check after the keys are settled.
struct Offsets {
    float x = 0;
};
// The pointer is untyped, so this check may be attached only to a record table for Offsets.
inline JsonStatus check_offsets(void* record) {
    const float x = static_cast<Offsets*>(record)->x;
    // Negating the accepted range also catches NaN, for which every ordered comparison is false. 0
    // passes and 1.0 is refused.
    if (!(x >= 0.0f && x < 1.0f)) {
        return core::fail(custom_error("position offsets must be finite and between zero inclusive and one exclusive"));
    }
    return core::ok_unit;
}
inline constexpr FieldDesc kOffsetsFields[] = {field<&Offsets::x, form::F32>("x")};
inline constexpr RecordOf<Offsets> kOffsets{{"Offsets", {}, kOffsetsFields, {}, &check_offsets}};

// The buffered-content worked member: both keys required, and a short
// array form names the number of elements it holds.
struct MagazineReload {
    bool chamber = false;
    std::uint16_t empty_extra_ticks = 0;
};
inline constexpr FieldDesc kMagazineReloadFields[] = {
    field<&MagazineReload::chamber, form::Bool>("chamber"),
    field<&MagazineReload::empty_extra_ticks, form::U16>("empty_extra_ticks"),
};
inline constexpr RecordOf<MagazineReload> kMagazineReload{
    {"MagazineReload", {}, kMagazineReloadFields, RecordOptions{UnknownKeys::Refuse, LengthCount::ElementsHeld}}};

// A tagged value read from the text whose variants carry nothing here.
struct Surge {};
struct Tsunami {};
using Wave = std::variant<Surge, Tsunami>;
inline constexpr RecordOf<Surge> kSurge{{"Surge", "Wave", {}}};
inline constexpr RecordOf<Tsunami> kTsunami{{"Tsunami", "Wave", {}}};
inline constexpr VariantDesc kWaveVariants[] = {
    {"surge", &variant_record<Wave, 0, &kSurge>},
    {"tsunami", &variant_record<Wave, 1, &kTsunami>},
};
inline constexpr TaggedOf<Wave> kWave{{"Wave", "kind", kWaveVariants}};

struct Nested {
    std::vector<Capability> caps;
};
// An error in an element keeps the position found there: a key missing from the second capability
// is placed at that object's closing brace, not at the end of the list.
inline constexpr FieldDesc kNestedFields[] = {
    field<&Nested::caps, form::List<form::Rec<&kCapability>>>("caps"),
};
inline constexpr RecordOf<Nested> kNested{{"Nested", {}, kNestedFields}};

}  // namespace tovek::json::test
