#pragma once
// Reading the capabilities a declaration provides and the asset-role
// patterns it declares, in object or array form.

#include <string_view>

#include "defs/capability.hpp"
#include "defs/content_roles.hpp"
#include "platform/json/cursor.hpp"
#include "platform/json/kit/buffered.hpp"

namespace tovek::defs {

struct CapabilityForm {
    using value_type = Capability;
    static json::JsonStatus read(json::Cursor& c, Capability& out);
    static json::JsonStatus read(json::BufferedRef v, Capability& out);
};

// `system` and `weapons` may be null (none); an array form may end before
// `weapons`.
struct RolePatternForm {
    using value_type = RolePattern;
    static json::JsonStatus read(json::Cursor& c, RolePattern& out);
    static json::JsonStatus read(json::BufferedRef v, RolePattern& out);
};

json::JsonResult<Capability> read_capability_json(std::string_view text);
json::JsonResult<RolePattern> read_role_pattern_json(std::string_view text);

}  // namespace tovek::defs
