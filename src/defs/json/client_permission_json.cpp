/*
 * Reads a client permission through one helper over the enum's names, shared by text and buffered
 * input so both know the same names.
 */
#include "defs/json/client_permission_json.hpp"

#include "defs/json/value_forms.hpp"

namespace tovek::defs {

using PermissionNames = jsonform::NamedEnum<ClientPermission, 2>;

json::JsonStatus ClientPermissionForm::read(json::Cursor& c, ClientPermission& out) {
    return PermissionNames::read(c, out);
}
json::JsonStatus ClientPermissionForm::read(json::BufferedRef v, ClientPermission& out) {
    return PermissionNames::read(v, out);
}

}  // namespace tovek::defs
