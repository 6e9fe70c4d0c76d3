#pragma once
// Reading a client permission: its name, or an object of one member whose
// key is the name and whose value is null.

#include "defs/client_permission.hpp"
#include "platform/json/cursor.hpp"
#include "platform/json/kit/buffered.hpp"

namespace tovek::defs {

struct ClientPermissionForm {
    using value_type = ClientPermission;
    static json::JsonStatus read(json::Cursor& c, ClientPermission& out);
    static json::JsonStatus read(json::BufferedRef v, ClientPermission& out);
};

}  // namespace tovek::defs
