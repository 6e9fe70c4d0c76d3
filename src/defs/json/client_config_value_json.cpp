/*
 * Reads a ConfigValue by trying a fixed row of shapes, and a ClientPermission by its name. Text
 * and buffered input share one table each.
 */
#include "defs/json/client_config_value_json.hpp"

#include "defs/json/loadout_json.hpp"
#include "defs/json/value_forms.hpp"
#include "platform/json/kit/forms.hpp"

namespace tovek::defs {
namespace {

namespace form = json::form;
using json::untagged_shape;

// The number picks the alternative of ConfigValue, so it must follow that type's order. The first
// fit wins: 5 stays an integer because I64 stands before F64, 5.5 falls through to F64, and []
// becomes a list of strings, not of loadouts. Json stands last since it takes whatever is left.
constexpr json::ShapeReader kShapes[] = {
    &untagged_shape<ConfigValue, 0, form::Bool>,
    &untagged_shape<ConfigValue, 1, form::I64>,
    &untagged_shape<ConfigValue, 2, form::F64>,
    &untagged_shape<ConfigValue, 3, form::Str>,
    &untagged_shape<ConfigValue, 4, form::List<form::Str>>,
    &untagged_shape<ConfigValue, 5, form::List<LoadoutForm>>,
    &untagged_shape<ConfigValue, 6, form::Map<form::Str>>,
    &untagged_shape<ConfigValue, 7, form::Json>,
};
constexpr json::UntaggedOf<ConfigValue> kConfigValue{{"ConfigValue", kShapes}};

using PermissionNames = jsonform::NamedEnum<ClientPermission, 2>;

}  // namespace

json::JsonStatus ConfigValueForm::read(json::Cursor& c, ConfigValue& out) {
    return json::read_untagged(c, kConfigValue, &out);
}
json::JsonStatus ConfigValueForm::read(json::BufferedRef v, ConfigValue& out) {
    return json::read_untagged(v, kConfigValue, &out);
}

json::JsonStatus ClientPermissionForm::read(json::Cursor& c, ClientPermission& out) {
    return PermissionNames::read(c, out);
}
json::JsonStatus ClientPermissionForm::read(json::BufferedRef v, ClientPermission& out) {
    return PermissionNames::read(v, out);
}

}  // namespace tovek::defs
