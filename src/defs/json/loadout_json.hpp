#pragma once
// Reading a loadout in its plain form (without a definition tag), as the
// client configuration holds it; the definition of kind "loadout" is read
// by the definition reader with the same table.

#include <string_view>

#include "defs/loadout.hpp"
#include "platform/json/cursor.hpp"
#include "platform/json/kit/buffered.hpp"

namespace tovek::defs {

struct LoadoutForm {
    using value_type = LoadoutDef;
    static json::JsonStatus read(json::Cursor& c, LoadoutDef& out);
    static json::JsonStatus read(json::BufferedRef v, LoadoutDef& out);
};

json::JsonResult<LoadoutDef> read_loadout_json(std::string_view text);

}  // namespace tovek::defs
