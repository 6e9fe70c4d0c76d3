/*
 * Maps each sample format to fixed text; the views point at string literals, so they never dangle.
 */
#include "platform/audio/audio_layer.hpp"

namespace tovek::audio_layer {

std::string_view format_name(SampleFormat format) noexcept {
    switch (format) {
        case SampleFormat::F32: return "F32";
        case SampleFormat::I16: return "I16";
        case SampleFormat::U16: return "U16";
        case SampleFormat::I32: return "I32";
        case SampleFormat::U8: return "U8";
        case SampleFormat::I8: return "I8";
        case SampleFormat::F64: return "F64";
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer.
    return "?";
}

}  // namespace tovek::audio_layer
