#include "platform/json/kit/json_value.hpp"

#include <cmath>
#include <string>
#include <string_view>

namespace tovek::json {
namespace {

// Recursion follows the captured nesting, which the cursor bounds at 127.
JsonValue convert(BufferedRef v) {
    switch (v.kind()) {
        case BufferedKind::Null: return JsonValue();
        case BufferedKind::Bool: return JsonValue::boolean(v.boolean());
        case BufferedKind::Unsigned: return JsonValue::unsigned_integer(v.unsigned_value());
        case BufferedKind::Negative: return JsonValue::signed_integer(v.negative_value());
        case BufferedKind::Float: {
            const double d = v.f64();
            return std::isfinite(d) ? JsonValue::floating(d) : JsonValue();
        }
        case BufferedKind::String: return JsonValue::string(std::string(v.string()));
        case BufferedKind::Array: {
            JsonValue::Array items;
            items.reserve(v.size());
            for (BufferedRef e : v.elements()) items.push_back(convert(e));
            return JsonValue::array(std::move(items));
        }
        case BufferedKind::Object: {
            JsonValue::Object members;
            members.reserve(v.size());
            for (const BufferedMember m : v.members()) members.push_back(JsonMember{std::string(m.key), convert(m.value)});
            return JsonValue::object(std::move(members));
        }
    }
    return JsonValue();
}

// Whether the object's keys are strictly ascending, so that its members are
// kept as they come; any other object is put in order while it is made.
bool keys_ascending(BufferedRef object) noexcept {
    bool first = true;
    std::string_view last;
    for (const BufferedMember m : object.members()) {
        if (!first && !(last < m.key)) return false;
        first = false;
        last = m.key;
    }
    return true;
}

}  // namespace

JsonResult<JsonValue> to_json_value(BufferedRef v) { return convert(v); }

std::size_t json_value_bytes(BufferedRef v) noexcept {
    // The nodes of v's subtree are contiguous; keys are string nodes, so
    // walking them once counts every container, string and key.
    const std::uint32_t end = v.next_sibling().index();
    const std::size_t inline_capacity = std::string().capacity();
    std::size_t bytes = 0;
    for (std::uint32_t i = v.index(); i < end; ++i) {
        const BufferedRef n(v.owner(), i);
        switch (n.kind()) {
            case BufferedKind::Array: bytes += std::size_t{n.size()} * sizeof(JsonValue); break;
            case BufferedKind::Object:
                bytes += std::size_t{n.size()} * sizeof(JsonMember);
                if (!keys_ascending(n)) bytes += JsonValue::object_order_bytes(n.size());
                break;
            case BufferedKind::String:
                if (n.string().size() > inline_capacity) bytes += n.string().size() + 1;
                break;
            default: break;
        }
    }
    return bytes;
}

}  // namespace tovek::json
