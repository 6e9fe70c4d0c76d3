#pragma once
// Reading a configuration value: the whole value is buffered, then the
// shapes are tried in order (boolean, signed 64-bit integer, any other
// number, string, list of strings, list of loadouts, object of strings) and
// anything else is kept as a free JSON value, so a well-formed value always
// reads. A loadout that fails to read only means the shape does not fit.

#include "defs/client_config_value.hpp"
#include "platform/json/cursor.hpp"
#include "platform/json/kit/buffered.hpp"

namespace tovek::defs {

struct ConfigValueForm {
    using value_type = ConfigValue;
    static json::JsonStatus read(json::Cursor& c, ConfigValue& out);
    static json::JsonStatus read(json::BufferedRef v, ConfigValue& out);
};

// Unit-enum form of a client permission (a name, or {name: null}).
struct ClientPermissionForm {
    using value_type = ClientPermission;
    static json::JsonStatus read(json::Cursor& c, ClientPermission& out);
    static json::JsonStatus read(json::BufferedRef v, ClientPermission& out);
};

}  // namespace tovek::defs
