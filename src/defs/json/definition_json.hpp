#pragma once
// Reading a definition from JSON text: the "kind" tag may stand anywhere in
// the object (or first in the array form); the other members are buffered
// and read as the tagged kind's record.

#include <string_view>

#include "defs/definition.hpp"
#include "platform/json/cursor.hpp"
#include "platform/json/kit/buffered.hpp"

namespace tovek::defs {

// The definition as a value form of the reading kit (lists of definitions
// are read with json::form::List<DefinitionForm>).
struct DefinitionForm {
    using value_type = Definition;
    static json::JsonStatus read(json::Cursor& c, Definition& out);
    static json::JsonStatus read(json::BufferedRef v, Definition& out);
};

// One definition at the cursor (leading white space skipped).
json::JsonResult<Definition> read_definition_json(json::Cursor& c);
// A whole document holding one definition.
json::JsonResult<Definition> read_definition_document(std::string_view text);

}  // namespace tovek::defs
