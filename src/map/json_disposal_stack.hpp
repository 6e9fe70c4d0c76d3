#pragma once
// Releasing a JSON value one node per step, so that dropping deeply nested
// or long map mod data neither recurses nor blocks a frame. The frames are
// reserved once and never grown: map JSON is read with a nesting limit far
// below the frame count, so disposal allocates nothing.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "map/map_error.hpp"
#include "platform/json/value.hpp"

namespace tovek::map {

inline constexpr std::size_t kJsonDisposalFrames = 128;

class JsonDisposalStack {
public:
    // Reserves the frames; "map metadata disposal workspace unavailable"
    // when that fails.
    static MapResult<JsonDisposalStack> create();

    // Takes the value: an array or object becomes the new top frame, any
    // other value is released at once.
    void push_value(json::JsonValue value);
    // Releases one element or one exhausted frame; true when the stack was
    // empty and nothing was done.
    bool step();

    bool empty() const noexcept { return frames_.empty(); }
    std::size_t depth() const noexcept { return frames_.size(); }

private:
    JsonDisposalStack() = default;
    // The remainder of one array or object: elements before `next` are gone.
    struct Frame {
        json::JsonValue::Array elements;
        json::JsonValue::Object members;
        std::size_t next = 0;
    };
    std::vector<Frame> frames_;
};

}  // namespace tovek::map
