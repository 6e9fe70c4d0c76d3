#include "platform/json/budget.hpp"

namespace tovek::json {

JsonStatus check_document_budgets(std::string_view text, std::uint64_t max_bytes, std::uint32_t max_depth) {
    if (text.size() > max_bytes) return core::fail(custom_error("document byte budget exceeded"));
    std::uint32_t depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (const char c : text) {
        if (in_string) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
            continue;
        }
        switch (c) {
            case '"': in_string = true; break;
            case '[':
            case '{':
                if (depth >= max_depth) return core::fail(custom_error("JSON nesting budget exceeded"));
                ++depth;
                break;
            case ']':
            case '}':
                if (depth > 0) --depth;
                break;
            default: break;
        }
    }
    return core::ok_unit;
}

}  // namespace tovek::json
