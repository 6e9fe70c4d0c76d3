/*
 * Reads loadouts and their items through field tables shared by two record descriptions, which
 * differ in how they count a short array form. The plain description serves LoadoutForm and the
 * element reader; the entry description serves LoadoutEntryForm and both readers of a "loadout"
 * definition. A key added to the field table therefore reaches all of them at once.
 */
#include "defs/json/loadout_json.hpp"

#include "defs/json/definition_content.hpp"
#include "defs/json/record_tables.hpp"
#include "platform/json/kit/forms.hpp"

namespace tovek::defs {
namespace {

using namespace tables;

constexpr FieldDesc kItemFields[] = {
    field<&LoadoutItem::weapon, form::Str>("weapon"),
    field<&LoadoutItem::stock, form::Opt<form::U8>>("stock", Presence::OptionalExcused),
    field<&LoadoutItem::reserve, form::Opt<form::U16>>("reserve", Presence::OptionalExcused),
};
constexpr RecordOf<LoadoutItem> kItem{{"LoadoutItem", {}, kItemFields}};
using Items = form::List<form::Rec<&kItem>>;

// The order is also the order of the array form. For a two-element array, id and label are filled,
// the keys at positions 2 to 5 may be missing, and items at position 6 is the first one required,
// hence "invalid length 6" in the plain form.
constexpr FieldDesc kLoadoutFields[] = {
    field<&LoadoutDef::id, form::Str>("id"),
    field<&LoadoutDef::label, form::Str>("label"),
    field<&LoadoutDef::teams, form::Opt<form::List<form::Str>>>("teams", Presence::OptionalExcused),
    field<&LoadoutDef::health, form::U8>("health", Presence::Default),
    field<&LoadoutDef::blocks, form::U8>("blocks", Presence::Default),
    field<&LoadoutDef::speed_multiplier, form::F32>("speed_multiplier", Presence::Default),
    field<&LoadoutDef::items, Items>("items"),
};
constexpr RecordOf<LoadoutDef> kLoadout{{"LoadoutDef", {}, kLoadoutFields}};
// With ElementsHeld the same two-element array reports 2.
constexpr RecordOf<LoadoutDef> kLoadoutEntry{
    {"LoadoutDef", {}, kLoadoutFields, {json::UnknownKeys::Refuse, json::LengthCount::ElementsHeld}}};

}  // namespace

json::JsonStatus LoadoutForm::read(json::Cursor& c, LoadoutDef& out) { return json::read_record(c, kLoadout, &out); }
json::JsonStatus LoadoutForm::read(json::BufferedRef v, LoadoutDef& out) {
    return json::read_record(v, kLoadout, &out);
}

json::JsonStatus LoadoutEntryForm::read(json::Cursor& c, LoadoutDef& out) {
    return json::read_record(c, kLoadoutEntry, &out);
}
json::JsonStatus LoadoutEntryForm::read(json::BufferedRef v, LoadoutDef& out) {
    return json::read_record(v, kLoadoutEntry, &out);
}

// Uses the plain description, so its length errors match LoadoutForm and not LoadoutEntryForm.
json::JsonStatus read_loadout_def_element_content(json::BufferedRef v, LoadoutDef& out) {
    return json::read_record(v, kLoadout, &out);
}
json::JsonStatus read_loadout_item_list_content(json::BufferedRef v, std::vector<LoadoutItem>& out) {
    return Items::read(v, out);
}
json::JsonStatus read_loadout_item_element_content(json::BufferedRef v, LoadoutItem& out) {
    return json::read_record(v, kItem, &out);
}

json::JsonResult<LoadoutDef> read_loadout_json(std::string_view text) { return json::read_document<LoadoutForm>(text); }

json::JsonStatus read_loadout_def_content(const json::BufferedRest& rest, LoadoutDef& out) {
    return json::read_record(rest, kLoadoutEntry, &out);
}
// Has to name the same description as the reader above, so that moving the tag does not change the
// count.
json::JsonStatus read_loadout_def_after_tag(json::Cursor& c, LoadoutDef& out, std::string_view tag) {
    return json::read_record_rest(c, kLoadoutEntry, &out, tag);
}

}  // namespace tovek::defs
