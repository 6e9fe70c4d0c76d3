#include "map/json_disposal_stack.hpp"

#include <new>
#include <utility>

#include "core/assert.hpp"

namespace tovek::map {

MapResult<JsonDisposalStack> JsonDisposalStack::create() {
    JsonDisposalStack s;
    try {
        s.frames_.reserve(kJsonDisposalFrames);
    } catch (const std::bad_alloc&) {
        return map_fail("map metadata disposal workspace unavailable");
    }
    return s;
}

void JsonDisposalStack::push_value(json::JsonValue value) {
    const auto kind = value.kind();
    if (kind != json::JsonValue::Kind::Array && kind != json::JsonValue::Kind::Object) return;  // released here
    TOVEK_ASSERT(frames_.size() < kJsonDisposalFrames, "validated JSON parser nesting");
    Frame f;
    if (kind == json::JsonValue::Kind::Array) {
        f.elements = value.take_array();
    } else {
        f.members = value.take_object();
    }
    frames_.push_back(std::move(f));  // within the reserved capacity: no allocation
}

bool JsonDisposalStack::step() {
    if (frames_.empty()) return true;
    Frame& top = frames_.back();
    const std::size_t size = top.elements.empty() ? top.members.size() : top.elements.size();
    if (top.next == size) {
        frames_.pop_back();
        return false;
    }
    json::JsonValue element;
    if (!top.elements.empty()) {
        element = std::move(top.elements[top.next]);
    } else {
        auto& member = top.members[top.next];
        std::string().swap(member.key);  // the key goes at once
        element = std::move(member.value);
    }
    ++top.next;
    push_value(std::move(element));  // may invalidate `top`
    return false;
}

}  // namespace tovek::map
