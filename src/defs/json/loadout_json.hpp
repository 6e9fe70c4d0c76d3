#pragma once
// Reading loadouts. The plain form (without a definition tag) is how
// client configuration holds them, as elements of a list; the definition of
// kind "loadout" and the elements of a loadouts schema's default are read
// with the same keys, but a short array form there counts the elements it
// holds rather than the position of the first missing key.

#include <string_view>
#include <vector>

#include "defs/loadout.hpp"
#include "platform/json/cursor.hpp"
#include "platform/json/kit/buffered.hpp"

namespace tovek::defs {

// The plain form ("invalid length 6" for a two-element array).
struct LoadoutForm {
    using value_type = LoadoutDef;
    static json::JsonStatus read(json::Cursor& c, LoadoutDef& out);
    static json::JsonStatus read(json::BufferedRef v, LoadoutDef& out);
};

// The form of a loadout definition's body and of a loadouts schema's
// default ("invalid length 2" for a two-element array).
struct LoadoutEntryForm {
    using value_type = LoadoutDef;
    static json::JsonStatus read(json::Cursor& c, LoadoutDef& out);
    static json::JsonStatus read(json::BufferedRef v, LoadoutDef& out);
};

// Buffered readers by reference: the value is left as it was, so that a
// caller trying several shapes can go on with the next one.
json::JsonStatus read_loadout_def_element_content(json::BufferedRef v, LoadoutDef& out);
json::JsonStatus read_loadout_item_list_content(json::BufferedRef v, std::vector<LoadoutItem>& out);
json::JsonStatus read_loadout_item_element_content(json::BufferedRef v, LoadoutItem& out);

json::JsonResult<LoadoutDef> read_loadout_json(std::string_view text);

}  // namespace tovek::defs
