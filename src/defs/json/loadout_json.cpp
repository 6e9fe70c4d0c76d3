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

constexpr FieldDesc kLoadoutFields[] = {
    field<&LoadoutDef::id, form::Str>("id"),
    field<&LoadoutDef::label, form::Str>("label"),
    field<&LoadoutDef::teams, form::Opt<form::List<form::Str>>>("teams", Presence::OptionalExcused),
    field<&LoadoutDef::health, form::U8>("health", Presence::Default),
    field<&LoadoutDef::blocks, form::U8>("blocks", Presence::Default),
    field<&LoadoutDef::speed_multiplier, form::F32>("speed_multiplier", Presence::Default),
    field<&LoadoutDef::items, form::List<form::Rec<&kItem>>>("items"),
};
constexpr RecordOf<LoadoutDef> kLoadout{{"LoadoutDef", {}, kLoadoutFields}};

}  // namespace

json::JsonStatus LoadoutForm::read(json::Cursor& c, LoadoutDef& out) { return json::read_record(c, kLoadout, &out); }
json::JsonStatus LoadoutForm::read(json::BufferedRef v, LoadoutDef& out) {
    return json::read_record(v, kLoadout, &out);
}

json::JsonResult<LoadoutDef> read_loadout_json(std::string_view text) { return json::read_document<LoadoutForm>(text); }

json::JsonStatus read_loadout_def_content(const json::BufferedRest& rest, LoadoutDef& out) {
    return json::read_record(rest, kLoadout, &out);
}

}  // namespace tovek::defs
