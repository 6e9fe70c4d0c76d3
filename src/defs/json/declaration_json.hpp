#pragma once
// Reading a mod's public declaration: the record reader, and the whole
// admission of downloaded bytes (budgets, reading, validation and the
// canonical comparison).

#include <string_view>

#include "core/result.hpp"
#include "defs/declarations.hpp"
#include "platform/json/charge.hpp"
#include "platform/json/cursor.hpp"
#include "platform/json/kit/buffered.hpp"

namespace tovek::defs {

struct DeclarationForm {
    using value_type = Declaration;
    static json::JsonStatus read(json::Cursor& c, Declaration& out);
    static json::JsonStatus read(json::BufferedRef v, Declaration& out);
};

// A whole document holding one declaration (no budgets, no validation).
json::JsonResult<Declaration> read_declaration_json(std::string_view text);

// Budgets, then the reader (its message with the position when it has
// one), then validation and the canonical comparison. The parsed form is
// reserved from `charge` as it is built, when one is given.
core::Result<Declaration> read_public_declaration(std::string_view bytes, json::BufferCharge* charge = nullptr);

}  // namespace tovek::defs
