#pragma once
// Reading a session's composed public content: the modules with their
// declarations, the capability providers, the definitions and the asset
// roles.

#include <string_view>

#include "defs/composition.hpp"
#include "platform/json/cursor.hpp"
#include "platform/json/kit/buffered.hpp"

namespace tovek::defs {

struct CompositionForm {
    using value_type = ClientComposition;
    static json::JsonStatus read(json::Cursor& c, ClientComposition& out);
    static json::JsonStatus read(json::BufferedRef v, ClientComposition& out);
};

// A whole document holding one composition (no budgets, no validation).
json::JsonResult<ClientComposition> read_composition_json(std::string_view text);

}  // namespace tovek::defs
