#pragma once
// A float's text as the writer puts it in a document, for tests that compare
// texts.

#include <string>

#include "platform/json/number.hpp"

namespace tovek::json {

inline std::string f32_text(float value) {
    char buf[kFloatTextMax];
    return std::string(buf, format_f32(value, buf));
}

inline std::string f64_text(double value) {
    char buf[kFloatTextMax];
    return std::string(buf, format_f64(value, buf));
}

}  // namespace tovek::json
